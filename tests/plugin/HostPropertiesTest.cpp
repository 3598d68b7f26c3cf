/*
 * Checks what the processor tells a host about itself: accepted bus layouts, tail length, name,
 * programs, MIDI flags, buses and bypass parameter. The rules for layouts and tail are free
 * functions, tested with literal values, and a processor is then asked too, so that its answers
 * have to agree with them. Nothing is prepared or rendered.
 */
#include "plugin/HostProperties.h"
#include "plugin/TampProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// The position in each list is the bus index: the first input is the main bus, the second the key.
// An empty list means no bus at all, which is a different case from a bus that is present but
// disabled.
juce::AudioProcessor::BusesLayout layout (std::initializer_list<Set> inputs, std::initializer_list<Set> outputs)
{
    juce::AudioProcessor::BusesLayout l;
    for (const auto& s : inputs)
        l.inputBuses.add (s);
    for (const auto& s : outputs)
        l.outputBuses.add (s);
    return l;
}

TEST (HostProperties, LayoutRules)
{
    struct Case
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    // In the accepted rows the main input and output have the same width, mono or stereo, and the
    // key is absent, disabled, mono or stereo. A second output does not affect the answer.
    const Case cases[] = {
        { "stereo, no key bus", layout ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono, no key bus", layout ({ Set::mono() }, { Set::mono() }), true },
        { "stereo with stereo key", layout ({ Set::stereo(), Set::stereo() }, { Set::stereo() }), true },
        { "stereo with mono key", layout ({ Set::stereo(), Set::mono() }, { Set::stereo() }), true },
        { "mono with disabled key", layout ({ Set::mono(), Set::disabled() }, { Set::mono() }), true },
        { "stereo with 5.1 key", layout ({ Set::stereo(), Set::create5point1() }, { Set::stereo() }), false },
        { "mono to stereo", layout ({ Set::mono() }, { Set::stereo() }), false },
        { "stereo to mono", layout ({ Set::stereo() }, { Set::mono() }), false },
        { "disabled output", layout ({ Set::stereo() }, { Set::disabled() }), false },
        { "no output bus", layout ({ Set::stereo() }, {}), false },
        { "no input bus", layout ({}, { Set::stereo() }), false },
        { "disabled input", layout ({ Set::disabled() }, { Set::stereo() }), false },
        { "5.1 main buses", layout ({ Set::create5point1() }, { Set::create5point1() }), false },
        { "extra output bus ignored", layout ({ Set::stereo() }, { Set::stereo(), Set::create5point1() }), true },
    };
    TampProcessor processor;
    for (const auto& c : cases)
    {
        EXPECT_EQ (tamp::isLayoutAccepted (c.layout), c.accepted) << c.what;
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.accepted) << c.what;
    }
}

TEST (HostProperties, TailLength)
{
    // The first argument is the release in milliseconds and the second the mode index. The tail is
    // one second plus 5 releases in modes 0 and 1, or 40 releases in modes 3 and 4.
    EXPECT_DOUBLE_EQ (tamp::tailLengthSeconds (120.0f, 1.0f, 0.0f), 1.6);   // defaults: 1 + 5 x 0.12
    EXPECT_DOUBLE_EQ (tamp::tailLengthSeconds (5.0f, 3.0f, 0.0f), 1.2);     // OPTO: 1 + 40 x 0.005
    // A third argument of 1 brings the factor 40 to mode 1 as well: 1 + 40 x 2.5 = 101, cut to the
    // limit of 30.
    EXPECT_DOUBLE_EQ (tamp::tailLengthSeconds (2500.0f, 1.0f, 1.0f), 30.0); // 101 s, clamped
    EXPECT_DOUBLE_EQ (tamp::tailLengthSeconds (5.0f, 0.0f, 0.0f), 1.025);
    EXPECT_DOUBLE_EQ (tamp::tailLengthSeconds (100.0f, 4.0f, 0.0f), 5.0);   // VARI-MU
    EXPECT_DOUBLE_EQ (tamp::tailLengthSeconds (5.0f, 0.0f, 0.0f), 1.025);

    TampProcessor processor;
    // A new processor has 120 ms of release and mode 1, the values of the first case.
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 1.6);
}

TEST (HostProperties, IdentityProgramsAndMidi)
{
    TampProcessor processor;
    EXPECT_EQ (processor.getName(), "Fenmo");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.supportsMPE());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_TRUE (processor.getProgramName (1).isEmpty());

    // Fatal, because getBus returns null for an index that does not exist and the lines below
    // dereference it.
    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    // The key bus starts enabled and stereo like the main buses, although layouts without it are
    // accepted too.
    for (auto* bus : { processor.getBus (true, 0), processor.getBus (false, 0), processor.getBus (true, 1) })
    {
        EXPECT_EQ (bus->getDefaultLayout(), Set::stereo());
        EXPECT_TRUE (bus->isEnabledByDefault());
    }

    auto* bypass = processor.getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // Compares pointers: the host's bypass has to be the tree's own parameter, not a second one
    // with the same value.
    EXPECT_EQ (bypass, processor.valueTreeState.getParameter ("bypass"));
}
} // namespace
