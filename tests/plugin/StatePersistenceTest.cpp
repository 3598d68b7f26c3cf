/*
 * Checks how a processor's saved state survives being handed back by a host: what is written, what
 * is read, and what is refused. A typical test builds a state, either from a real save or from
 * hand-written XML in the framework's binary wrapper, passes it to setStateInformation, then
 * compares parameter values and drawer fields with what was set beforehand. Refused data must
 * leave the processor as it was, whereas an accepted state gives a default to whatever it lacks.
 * Values are therefore usually moved off their defaults before a restore, so that "kept", "reset"
 * and "restored" can be told apart.
 */
#include "plugin/StateBounds.h"
#include "plugin/TampProcessor.h"
#include "support/StateBytes.h"

#include <gtest/gtest.h>

namespace
{
// Gives the value in the parameter's own units (threshold in dB, mode as an index), not the host's
// 0 to 1 form. The id must be one the processor declares, because the pointer is dereferenced
// unchecked.
float raw (TampProcessor& p, const char* paramId) { return p.valueTreeState.getRawParameterValue (paramId)->load(); }

void set (TampProcessor& p, const char* paramId, float value)
{
    auto* param = p.valueTreeState.getParameter (paramId);
    // The host-side setter takes 0 to 1, so the plain value is mapped first. That trip through
    // float can round, so a value read back may need a tolerance.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Goes through the same call a host makes, so the block holds the wrapper as well as the XML. Each
// call saves afresh.
juce::MemoryBlock saved (TampProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (TampProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

/** A stored state as a host would hand it back: XML text in the framework's binary wrapper. */
juce::MemoryBlock stateFromXml (const juce::String& xmlText)
{
    // The text is parsed and written out again, so the block holds the framework's rendering of
    // the elements, not these exact characters. States that must arrive byte for byte, such as
    // ones with a document type, use wrappedXmlText instead.
    const auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// Nothing is escaped here, so an id must be free of quotes and markup.
juce::String param (const char* paramId, double value)
{
    return "<PARAM id=\"" + juce::String (paramId) + "\" value=\"" + juce::String (value) + "\"/>";
}

/** Counts host notifications per parameter index. */
struct NotificationCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Keyed by host index. Reading an index that was never notified inserts 0, so a check on it
    // fails cleanly instead of crashing.
    std::map<int, int> changes;
};

TEST (StatePersistence, SaveAfterConstructionHoldsVersionDrawerAndAllParameters)
{
    TampProcessor p;
    const auto block = saved (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("STATE"));
    // The fallback of -1 matters for these three attributes: a missing drawerOpen would otherwise
    // read as its expected 0.
    EXPECT_EQ (xml->getIntAttribute ("stateVersion", -1), 3);
    EXPECT_EQ (xml->getIntAttribute ("drawerOpen", -1), 0);
    EXPECT_EQ (xml->getIntAttribute ("drawerPage", -1), 0);
    EXPECT_EQ (xml->getNumChildElements(), 24);
    for (auto* child : xml->getChildIterator())
        EXPECT_TRUE (child->hasTagName ("PARAM"));

    TampProcessor other;
    restore (other, block);
    for (auto* parameter : p.getParameters())
    {
        // The processor hands out the base parameter type, which has no paramID; the cast reaches
        // the type that does.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Compared exactly, so a default may not shift by even a rounding step on its way through
        // the text.
        EXPECT_EQ (raw (other, ranged->paramID.toRawUTF8()), raw (p, ranged->paramID.toRawUTF8())) << ranged->paramID;
    }
}

TEST (StatePersistence, RoundTripKeepsChangedValuesAndDrawer)
{
    TampProcessor p;
    set (p, "threshold", -31.5f);
    set (p, "mode", 2.0f);
    set (p, "duck", 1.0f);
    set (p, "release", 800.0f);
    p.drawerOpen = true;
    p.drawerPage = 1;
    const auto block = saved (p);

    TampProcessor q;
    restore (q, block);
    EXPECT_FLOAT_EQ (raw (q, "threshold"), -31.5f);
    EXPECT_FLOAT_EQ (raw (q, "mode"), 2.0f);
    EXPECT_FLOAT_EQ (raw (q, "duck"), 1.0f);
    // Release is compared within 0.01, as the conversions to and from 0 to 1 may not return
    // exactly 800.
    EXPECT_NEAR (raw (q, "release"), 800.0f, 0.01f);
    EXPECT_TRUE (q.drawerOpen.load());
    EXPECT_EQ (q.drawerPage.load(), 1);
}

TEST (StatePersistence, VersionOneStatesRestoreAsTheOldSound)
{
    TampProcessor p;
    // With no stateVersion attribute the state counts as version one. Mode, colour, oversampling
    // and duck are then forced to 0 although the text stores 2, 80, 2 and 1, while threshold and
    // ratio keep their stored values.
    restore (p, stateFromXml ("<STATE>" + param ("mode", 2) + param ("colour", 80) + param ("oversampling", 2)
                              + param ("duck", 1) + param ("threshold", -30) + param ("ratio", 10) + "</STATE>"));
    EXPECT_FLOAT_EQ (raw (p, "mode"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "colour"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "oversampling"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "duck"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "threshold"), -30.0f);
    EXPECT_FLOAT_EQ (raw (p, "ratio"), 10.0f);
}

TEST (StatePersistence, VersionTwoTurnsDuckingOffAndVersionThreeKeepsEverything)
{
    TampProcessor p;
    const auto body = param ("mode", 3) + param ("colour", 70) + param ("duck", 1) + param ("oversampling", 2);
    restore (p, stateFromXml ("<STATE stateVersion=\"2\">" + body + "</STATE>"));
    EXPECT_FLOAT_EQ (raw (p, "duck"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "mode"), 3.0f);
    EXPECT_FLOAT_EQ (raw (p, "colour"), 70.0f);

    // The same body under version 3. Duck was left at 0 by the first restore, so reading 1 now
    // shows that the stored value was taken.
    restore (p, stateFromXml ("<STATE stateVersion=\"3\">" + body + "</STATE>"));
    EXPECT_FLOAT_EQ (raw (p, "duck"), 1.0f);
    EXPECT_FLOAT_EQ (raw (p, "mode"), 3.0f);
    EXPECT_FLOAT_EQ (raw (p, "oversampling"), 2.0f);
}

TEST (StatePersistence, MissingParametersTakeTheirDefaultAndTheHostIsTold)
{
    TampProcessor p;
    // Moved off its default of 0, so that the reset caused by its absence from the state is a
    // visible change.
    set (p, "duckshape", 3.0f);
    set (p, "threshold", -40.0f);
    NotificationCounter counter;
    // Added only after the two set calls, whose own notifications would otherwise be counted.
    p.addListener (&counter);
    restore (p, stateFromXml ("<STATE stateVersion=\"3\">" + param ("threshold", -40) + "</STATE>"));
    // The counter is destroyed before the processor, being declared later, so it must be unhooked
    // first.
    p.removeListener (&counter);

    EXPECT_FLOAT_EQ (raw (p, "duckshape"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "threshold"), -40.0f);
    EXPECT_GE (counter.changes[23], 1); // "duckshape" is host index 23
}

TEST (StatePersistence, NonFiniteStoredValuesCountAsMissing)
{
    TampProcessor p;
    restore (p, stateFromXml ("<STATE stateVersion=\"3\"><PARAM id=\"threshold\" value=\"nan\"/>"
                              "<PARAM id=\"ratio\" value=\"inf\"/><PARAM id=\"knee\" value=\"-inf\"/>"
                              + param ("makeup", 3) + "</STATE>"));
    // -18, 4 and 6 are the defaults. Makeup, stored as an ordinary 3, shows that one bad value
    // does not spoil its neighbours.
    EXPECT_FLOAT_EQ (raw (p, "threshold"), -18.0f);
    EXPECT_FLOAT_EQ (raw (p, "ratio"), 4.0f);
    EXPECT_FLOAT_EQ (raw (p, "knee"), 6.0f);
    EXPECT_FLOAT_EQ (raw (p, "makeup"), 3.0f);
    for (auto* parameter : p.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue()));
}

TEST (StatePersistence, DrawerValuesAreClamped)
{
    TampProcessor p;
    // Pages run from 0 to 1, so 7 becomes 1, and -1 below becomes 0.
    restore (p, stateFromXml ("<STATE stateVersion=\"3\" drawerOpen=\"1\" drawerPage=\"7\"/>"));
    EXPECT_TRUE (p.drawerOpen.load());
    EXPECT_EQ (p.drawerPage.load(), 1);
    // This state has no drawerOpen. The flag was true after the previous restore, so a missing
    // attribute must close the drawer rather than leave it alone.
    restore (p, stateFromXml ("<STATE stateVersion=\"3\" drawerPage=\"-1\"/>"));
    EXPECT_FALSE (p.drawerOpen.load());
    EXPECT_EQ (p.drawerPage.load(), 0);
    restore (p, stateFromXml ("<STATE stateVersion=\"3\" drawerOpen=\"yes\"/>"));
    EXPECT_FALSE (p.drawerOpen.load());
}

TEST (StatePersistence, UnreadableDataChangesNothing)
{
    TampProcessor p;
    set (p, "threshold", -12.0f);
    const char garbage[] = "definitely not a plug-in state";
    p.setStateInformation (garbage, sizeof (garbage));
    p.setStateInformation (nullptr, 0);
    // The wrapper and XML are well formed here; only the root tag is wrong, and that alone must
    // keep -50 from being applied.
    restore (p, stateFromXml ("<OTHER>" + param ("threshold", -50) + "</OTHER>"));
    EXPECT_FLOAT_EQ (raw (p, "threshold"), -12.0f);
}

TEST (StatePersistence, OverrideStoredParamSetsOrAppends)
{
    juce::ValueTree tree ("STATE");
    TampProcessor::overrideStoredParam (tree, "mode", 2.0);
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "PARAM");
    EXPECT_EQ (tree.getChild (0)["id"].toString(), "mode");
    // The child is found by its id and its value overwritten, so the count stays at 1 instead of a
    // second "mode" being appended.
    TampProcessor::overrideStoredParam (tree, "mode", 0.0);
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_DOUBLE_EQ (static_cast<double> (tree.getChild (0)["value"]), 0.0);
}

TEST (StatePersistence, RestoreOnTheMessageThreadAppliesLookaheadAtOnce)
{
    TampProcessor p;
    p.prepareToPlay (48000.0, 512);
    ASSERT_EQ (p.getLatencySamples(), 3); // "High Quality" at 48 kHz
    // Lookahead adds 10 ms * 48 samples per ms = 480 to the 3 samples already reported, giving
    // 483. No message loop runs between restore and the checks, so the latency has to be updated
    // within the call.
    restore (p, stateFromXml ("<STATE stateVersion=\"3\">" + param ("lookahead", 10) + param ("oversampling", 1)
                              + "</STATE>"));
    EXPECT_EQ (p.getLatencySamples(), 3 + 480);
    EXPECT_FLOAT_EQ (p.getPublishedLookaheadMs(), 10.0f);
}
TEST (StatePersistence, TextThatIsNotUtf8IsIgnoredWithoutReadingPastTheData)
{
    // Found by fuzzing: lead bytes of multi-byte UTF-8 sequences with nothing after them made
    // the framework's XML reader run past the end of the text.
    TampProcessor p;
    set (p, "threshold", -31.5f);
    const juce::String xml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE><PARAM id=\"attack\" value=\"3\"/");
    juce::MemoryBlock block;
    const auto text = xml.toRawUTF8();
    // Counts the XML, the 40 stray bytes and the closing zero, so the header agrees with what the
    // block holds and the length is no reason for refusal.
    const auto length = static_cast<uint32_t> (xml.getNumBytesAsUTF8() + 40 + 1);
    block.append ("VC2!", 4);
    block.append (&length, 4);
    block.append (text, xml.getNumBytesAsUTF8());
    // 0xE7 announces a three-byte sequence, but what follows is another lead byte or the final
    // zero, never a continuation byte.
    for (int i = 0; i < 40; ++i)
        block.append ("\xe7", 1);
    block.append ("", 1);
    restore (p, block);
    EXPECT_FLOAT_EQ (raw (p, "threshold"), -31.5f);
    // The text stores 3 for attack; staying at the default of 10 shows that no part of it was
    // applied.
    EXPECT_FLOAT_EQ (raw (p, "attack"), 10.0f);
}

TEST (StatePersistence, ValuesThatAreNoNumbersTakeTheirDefault)
{
    TampProcessor p;
    set (p, "threshold", -40.0f);
    set (p, "ratio", 10.0f);
    set (p, "attack", 50.0f);
    // Two of these would pass a lenient number reader: "0x7fffffff" as hexadecimal, and "12 dB" as
    // 12 from its leading digits. The whole text must be a decimal number, so knee gets its
    // default of 6, not 12.
    restore (p, stateFromXml ("<STATE stateVersion=\"3\"><PARAM id=\"threshold\" value=\"loud\"/>"
                              "<PARAM id=\"ratio\" value=\"\"/><PARAM id=\"attack\" value=\"0x7fffffff\"/>"
                              "<PARAM id=\"knee\" value=\"12 dB\"/>"
                              + param ("mix", 25) + "</STATE>"));
    EXPECT_FLOAT_EQ (raw (p, "threshold"), -18.0f);
    EXPECT_FLOAT_EQ (raw (p, "ratio"), 4.0f);
    EXPECT_NEAR (raw (p, "attack"), 10.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ (raw (p, "knee"), 6.0f);
    EXPECT_FLOAT_EQ (raw (p, "mix"), 25.0f);
}

TEST (StatePersistence, OnlyWhatThisVersionKnowsIsKept)
{
    // Unknown properties, unknown children, unknown parameters, extra attributes and a second
    // child for the same parameter (the first counts) are not carried into later saves.
    TampProcessor p;
    restore (p, stateFromXml ("<STATE stateVersion=\"3\" drawerPage=\"1\" colourScheme=\"dark\" drawerOpen=\"open\">"
                              "<PARAM id=\"threshold\" value=\"-24\" note=\"x\"/>"
                              + param ("threshold", -6) + param ("loudness", 3)
                              + "<MIDI cc=\"7\"><PARAM id=\"mix\" value=\"10\"/></MIDI></STATE>"));
    // The first threshold child wins, so -24 holds and the later -6 is ignored.
    EXPECT_FLOAT_EQ (raw (p, "threshold"), -24.0f);
    // The mix value of 10 sits inside the unknown MIDI element. Only direct children of STATE are
    // read, so mix keeps its default.
    EXPECT_FLOAT_EQ (raw (p, "mix"), 100.0f);
    EXPECT_EQ (p.drawerPage.load(), 1);
    EXPECT_FALSE (p.drawerOpen.load());

    // Pointer and size come from two separate saves, which relies on an unchanged processor saving
    // the same length twice. Both temporaries live until the full expression ends.
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (saved (p).getData(), static_cast<int> (saved (p).getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 3); // stateVersion, drawerOpen, drawerPage
    EXPECT_EQ (xml->getNumChildElements(), 24);
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        // Just id and value may remain; the "note" attribute on threshold must be gone.
        EXPECT_LE (child->getNumAttributes(), 2) << child->getStringAttribute ("id");
    }
}

TEST (StatePersistence, NestingAndSizeBeyondTheLimitsAreIgnored)
{
    const auto nested = [] (int depth)
    {
        // STATE is the first level; unknown elements nested inside it make the rest.
        juce::String text ("<STATE stateVersion=\"3\">" + param ("threshold", -30));
        // Starts at 1 because STATE is already one level: depth 8 writes seven <x> elements, depth
        // 9 writes eight.
        for (int i = 1; i < depth; ++i)
            text << "<x>";
        for (int i = 1; i < depth; ++i)
            text << "</x>";
        return tamp::testing::wrappedXmlText ((text + "</STATE>").toStdString());
    };
    TampProcessor p;
    restore (p, nested (8));
    EXPECT_FLOAT_EQ (raw (p, "threshold"), -30.0f);
    // Moves threshold away from the -30 that both states store, so a wrongly accepted second state
    // would show.
    set (p, "threshold", -12.0f);
    restore (p, nested (9));
    EXPECT_FLOAT_EQ (raw (p, "threshold"), -12.0f);

    juce::String padding;
    // 1 << 20 is 1,048,576 characters of filler, before the surrounding markup is added.
    padding << "<!--" << juce::String::repeatedString ("x", 1 << 20) << "-->";
    restore (p, tamp::testing::wrappedXmlText (
                    ("<STATE stateVersion=\"3\">" + param ("threshold", -30) + padding + "</STATE>").toStdString()));
    EXPECT_FLOAT_EQ (raw (p, "threshold"), -12.0f);
}

TEST (StatePersistence, DocumentTypeDeclarationsAreIgnored)
{
    // The framework's reader expands the entities a document type declares. Found by fuzzing:
    // an entity whose text has a ';' before its '&' grows without end when it is referred to.
    // A parameter entity of n words referred to n times takes time growing faster than n^3
    // (n = 200 a tenth of a second; 2000, a few kilobytes, hold the host for minutes). A saved
    // state never declares a document type, so a state that does is refused whole.
    const auto words = juce::String::repeatedString ("x ", 200);
    const juce::String states[] = {
        "<!DOCTYPE STATE [<!ENTITY a \"xx;yy&b\">]><STATE stateVersion=\"&a;\">" + param ("threshold", -30)
            + "</STATE>",
        "<!DOCTYPE STATE [<!ENTITY % a \"" + words + "\">" + juce::String::repeatedString ("%a; ", 200)
            + "]><STATE stateVersion=\"&b;\">" + param ("threshold", -30) + "</STATE>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE STATE [<!ENTITY v \"-30\">]><STATE stateVersion=\"3\">"
            + param ("threshold", -30) + "</STATE>",
        // Wherever it stands: readers differ in where a comment or header ends.
        "<?xml > <!-- ?><!doctype STATE> --><STATE stateVersion=\"3\">" + param ("threshold", -30) + "</STATE>",
    };
    TampProcessor p;
    set (p, "threshold", -12.0f);
    for (const auto& text : states)
    {
        // Wrapped verbatim: stateFromXml would have the framework's reader expand the entities
        // here, before the processor saw the state.
        restore (p, tamp::testing::wrappedXmlText (text.toStdString()));
        EXPECT_FLOAT_EQ (raw (p, "threshold"), -12.0f) << text.substring (0, 120);
    }
}
} // namespace

namespace
{
TEST (StatePersistence, EverySavedStateIsAWholePlainState)
{
    // Whatever the values, what the plug-in saves passes the checks every reader of it makes.
    for (const float normalised : { 0.0f, 0.37f, 1.0f })
    {
        // A new processor for each value, so nothing carries over. 0 and 1 are the ends of the
        // normalised range and 0.37 lies between them.
        TampProcessor p;
        for (auto* parameter : p.getParameters())
            parameter->setValueNotifyingHost (normalised);
        p.drawerOpen = true;
        p.drawerPage = 1;
        const auto block = saved (p);
        EXPECT_EQ (tamp::storedStateProblem (block.getData(), static_cast<int> (block.getSize())), juce::String())
            << normalised;
    }
}

TEST (StatePersistence, AStateCutShortChangesNothing)
{
    TampProcessor source;
    set (source, "threshold", -31.5f);
    set (source, "mode", 2.0f);
    const auto whole = saved (source);
    // The framework's binary XML: magic, text length, text, terminator.
    const auto textEnd = 8 + juce::ByteOrder::littleEndianInt (static_cast<const char*> (whole.getData()) + 4);
    // Eight header bytes plus the text length give textEnd, and one terminator follows: a text of
    // 100 bytes would end at 108 in a block of 109.
    ASSERT_EQ (textEnd + 1, whole.getSize());

    TampProcessor p;
    // -12 and 10 differ from the source's values and from the defaults of -18 and 4, so both a
    // partial restore and a reset to defaults would be caught.
    set (p, "threshold", -12.0f);
    set (p, "ratio", 10.0f);
    // Tries every cut from an empty block to one missing just the last byte of text, including
    // cuts inside the header.
    for (size_t length = 0; length < textEnd; ++length)
    {
        restore (p, juce::MemoryBlock (whole.getData(), length));
        ASSERT_FLOAT_EQ (raw (p, "threshold"), -12.0f) << length;
        ASSERT_FLOAT_EQ (raw (p, "ratio"), 10.0f) << length;
        ASSERT_FLOAT_EQ (raw (p, "mode"), 1.0f) << length;
    }
    // The header's length leaves the terminator out, so this block still holds the full text and
    // must restore.
    restore (p, juce::MemoryBlock (whole.getData(), textEnd)); // only the terminator lost
    EXPECT_FLOAT_EQ (raw (p, "threshold"), -31.5f);
    EXPECT_FLOAT_EQ (raw (p, "mode"), 2.0f);
}
} // namespace
