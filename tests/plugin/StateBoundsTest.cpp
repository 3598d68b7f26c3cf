#include "plugin/StateBounds.h"
#include "support/StateBytes.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
TEST (StateBounds, DecimalNumbersAndEverythingElse)
{
    for (const char* number : { "0", "-18", "+3", "0.5", ".5", "5.", "-0.25", "1e-05", "2.5E+3", " 7 " })
        EXPECT_TRUE (tamp::isDecimalNumber (number)) << number;
    for (const char* other :
         { "", " ", "loud", "0x7fffffff", "12 dB", "1e", "1e+", "--1", "nan", "inf", "-inf", "1e999", "1,5", "5-" })
        EXPECT_FALSE (tamp::isDecimalNumber (other)) << other;
}

bool withinLimits (const std::string& text)
{
    const auto block = tamp::testing::wrappedXmlText (text);
    return tamp::isStateWithinLimits (block.getData(), static_cast<int> (block.getSize()));
}

bool withinLimits (const juce::String& text) { return withinLimits (text.toStdString()); }

juce::String nestedText (int depth, const juce::String& openTag = "<a>", const juce::String& closeTag = "</a>")
{
    return juce::String::repeatedString (openTag, depth) + juce::String::repeatedString (closeTag, depth);
}

TEST (StateBounds, NestingDepthIsCountedBeforeAnyParser)
{
    EXPECT_TRUE (withinLimits (nestedText (8)));
    EXPECT_FALSE (withinLimits (nestedText (9)));
    // Self-closing elements and closing tags bring the depth back down.
    EXPECT_TRUE (withinLimits ("<r>" + juce::String::repeatedString ("<a/>", 1000) + nestedText (7) + "</r>"));
    // A "/>" or ">" inside an attribute value closes nothing.
    EXPECT_FALSE (withinLimits (nestedText (9, "<a v=\"/>\">", "</a>")));
    EXPECT_FALSE (withinLimits (nestedText (9, "<a v='>'>", "</a>")));
    // Comments, declarations and CDATA sections are no part of a saved state: refused, whatever
    // they contain, so no reader can take what they hold for elements.
    EXPECT_FALSE (withinLimits (
        "<?xml version=\"1.0\"?><!-- <a><a><a><a><a><a><a><a><a> --><![CDATA[<a><a><a><a><a><a><a><a><a>]]>"
        + nestedText (8)));
}

// Each hides the elements after it from a count that follows quotes through every tag, while
// the framework's reader, which reads them, recurses once per element.
juce::String hiddenNesting (const juce::String& trick, int depth)
{
    return "<STATE stateVersion=\"3\"><b>" + trick + juce::String::repeatedString ("<a>", depth) + "\">"
           + juce::String::repeatedString ("</a>", depth) + "</STATE>";
}

const char* const nestingTricks[] = {
    "</b q=\">", // the reader closes a tag at its first '>', quotes or not
    "<c q=\"&x\" ; r=\">", // an unknown entity runs to the next ';', past a quote
    "<c <?x \"?>>", // the reader skips a processing instruction where it looks for white space
    "<c <!-- \" -->>", // ... and a comment
};

TEST (StateBounds, NestingCannotHideFromTheCount)
{
    for (const char* trick : nestingTricks)
        for (int depth : { 1, 30000 })
            EXPECT_FALSE (withinLimits (hiddenNesting (trick, depth))) << trick << " " << depth;
}

TEST (StateBounds, OnlyPlainXmlPasses)
{
    // What the plug-in writes, and what a reader may take the same way as every other reader.
    const std::string plain[] = {
        "<STATE/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STATE a=\"1\"><PARAM id=\"mode\" value=\"2\"/></STATE>\n",
        "  <STATE a = '1' b=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x41;>\"\r\n></STATE >",
        "<STATE>text &amp; more<a/>\xc3\xa9</STATE>",
    };
    for (const auto& text : plain)
        EXPECT_TRUE (withinLimits (text)) << text;

    const std::string other[] = {
        "<STATE><!-- note --></STATE>",
        "<STATE><![CDATA[x]]></STATE>",
        "<!DOCTYPE STATE><STATE/>",
        "<STATE/><?pi?>",
        "<STATE><?xml version=\"1.0\"?></STATE>",
        "<STATE a=\"<\"/>",
        "<STATE a=\"&b;\"/>",
        "<STATE>&b;</STATE>",
        "<STATE a=\"&#0;\"/>",
        "<STATE a=\"&#1114112;\"/>",
        "<STATE a=\"&#x;\"/>",
        "<STATE a=\"&\"/>",
        "<STATE a/>",
        "<STATE a=1/>",
        "< STATE/>",
        "<STATE></STATE x=\"1\">",
        "<STATE></STATE/>",
        "<STATE/></a>",
        "<STATE/><STATE/>",
        "<STATE/>text",
        "text<STATE/>",
        "<ST\xc3\x89/>",
        "",
        "   ",
    };
    for (const auto& text : other)
        EXPECT_FALSE (withinLimits (text)) << text;
}

TEST (StateBounds, TextCutShortIsRefused)
{
    const std::string whole ("<?xml version=\"1.0\"?><STATE v=\"3\"><PARAM id=\"mode\" value=\"2\"/>"
                             "<PARAM id=\"mix\" value=\"&#52;0\"/></STATE>");
    ASSERT_TRUE (withinLimits (whole));
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_FALSE (withinLimits (whole.substr (0, length))) << whole.substr (0, length);

    // A wrapper whose header promises more text than it holds is cut short, even when the text
    // it holds would parse.
    auto block = tamp::testing::wrappedXmlText (whole);
    block.setSize (block.getSize() - 1); // without its terminator, which the length leaves out
    for (const auto& [length, within] : { std::pair { whole.size(), true }, std::pair { whole.size() + 1, false } })
    {
        const auto header = static_cast<uint32_t> (length);
        block.copyFrom (&header, 4, 4);
        EXPECT_EQ (tamp::isStateWithinLimits (block.getData(), static_cast<int> (block.getSize())), within) << length;
    }
}

TEST (StateBounds, AStoredStateIsAWrapperAroundOneStateElement)
{
    const auto problem = [] (const juce::MemoryBlock& block)
    { return tamp::storedStateProblem (block.getData(), static_cast<int> (block.getSize())); };
    EXPECT_TRUE (problem (tamp::testing::wrappedXmlText ("<STATE/>")).isEmpty());
    EXPECT_TRUE (problem (tamp::testing::wrappedXmlText ("<OTHER/>")).isNotEmpty());
    EXPECT_TRUE (problem (tamp::testing::wrappedXmlText ("<STATE><!-- --></STATE>")).isNotEmpty());
    EXPECT_TRUE (problem (juce::MemoryBlock ("<STATE/>", 8)).isNotEmpty());
    EXPECT_TRUE (problem ({}).isNotEmpty());
    auto otherMagic = tamp::testing::wrappedXmlText ("<STATE/>");
    static_cast<char*> (otherMagic.getData())[0] ^= 1;
    EXPECT_TRUE (problem (otherMagic).isNotEmpty());
}

TEST (StateBounds, SizeAndTextAreChecked)
{
    EXPECT_TRUE (withinLimits ("<STATE>" + juce::String::repeatedString ("x", 1000) + "</STATE>"));
    EXPECT_FALSE (withinLimits ("<STATE>" + juce::String::repeatedString ("x", 1 << 20) + "</STATE>"));
    const char truncated[] = { '<', 'S', '>', '\xe7', '\0' };
    const auto block = tamp::testing::wrappedXmlText (""); // header only, then a broken lead byte
    juce::MemoryBlock damaged (block);
    damaged.setSize (8);
    damaged.append (truncated, sizeof (truncated));
    const uint32_t length = sizeof (truncated);
    damaged.copyFrom (&length, 4, 4);
    EXPECT_FALSE (tamp::isStateWithinLimits (damaged.getData(), static_cast<int> (damaged.getSize())));
    // Data that is no such wrapper is left to the framework, which refuses it.
    EXPECT_TRUE (tamp::isStateWithinLimits (nullptr, 0));
    EXPECT_TRUE (tamp::isStateWithinLimits ("abc", 3));
}
} // namespace
