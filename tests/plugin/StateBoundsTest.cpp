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

bool withinLimits (const juce::String& text)
{
    const auto block = tamp::testing::wrappedXmlText (text.toStdString());
    return tamp::isStateWithinLimits (block.getData(), static_cast<int> (block.getSize()));
}

juce::String nestedText (int depth, const juce::String& openTag = "<a>", const juce::String& closeTag = "</a>")
{
    return juce::String::repeatedString (openTag, depth) + juce::String::repeatedString (closeTag, depth);
}

TEST (StateBounds, NestingDepthIsCountedBeforeAnyParser)
{
    EXPECT_TRUE (withinLimits (nestedText (8)));
    EXPECT_FALSE (withinLimits (nestedText (9)));
    // Self-closing elements and closing tags bring the depth back down.
    EXPECT_TRUE (withinLimits (juce::String::repeatedString ("<a/>", 1000) + nestedText (8)));
    // A "/>" or ">" inside an attribute value closes nothing.
    EXPECT_FALSE (withinLimits (nestedText (9, "<a v=\"/>\">", "</a>")));
    EXPECT_FALSE (withinLimits (nestedText (9, "<a v='>'>", "</a>")));
    // Comments, declarations and CDATA sections open nothing, whatever they contain.
    EXPECT_TRUE (withinLimits (
        "<?xml version=\"1.0\"?><!-- <a><a><a><a><a><a><a><a><a> --><![CDATA[<a><a><a><a><a><a><a><a><a>]]>"
        + nestedText (8)));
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
