// Fenmo.vst3 as a VST3 host sees it below any framework: the module's entry and class factory,
// then the component, processor, controller and unit interfaces called directly. Every
// expectation is the plug-in's published identity, bus set, parameter set and state format.

#include "host/HostLoader.h"
#include "host/Vst3Instance.h"
#include "host/Vst3Module.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vstspeaker.h>
#include <public.sdk/source/common/memorystream.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace Steinberg;
namespace SpeakerArr = Vst::SpeakerArr;
using tamp::testing::streamOf;
using tamp::testing::text128;
using tamp::testing::vstParamId;
using Instance = tamp::testing::Vst3Instance;

// Position of value on a logarithmic scale that is 0 at start and 1 at end, so equal ratios cover
// equal distances. Both ends must be above zero and differ. The attack default of 10 in 0.02 to
// 250 gives ln 500 / ln 12500, about 0.659.
double logTimeNormalised (double value, double start, double end)
{
    return std::log (value / start) / std::log (end / start);
}

// Position of value on a power curve bent so that centre lands on 0.5. The centre must lie
// strictly between start and end, and value must not be below start, or the logarithm or the power
// has no usable result.
double skewedNormalised (double value, double start, double end, double centre)
{
    // Solves p^skew = 0.5 for p, the linear position of centre. For the ratio, p = 7/99 and skew
    // is about 0.262, so the default of 4 (linear position 3/99) comes out near 0.401.
    const double skew = std::log (0.5) / std::log ((centre - start) / (end - start));
    return std::pow ((value - start) / (end - start), skew);
}

// One row of the published parameter list. The parameter test compares the rows with the
// controller by position, and the state test takes the defaults from them.
struct ParameterExpectation
{
    // The plug-in's own text ID; vstParamId turns it into the numeric ID that the controller is
    // asked for.
    const char* id;
    const char* title;
    int stepCount; // 0 for continuous parameters
    // In the host's 0 to 1 range, not in real units. A stepped parameter's value is its index over
    // stepCount, so index 1 of 0..7 is 1/7.
    double defaultNormalised;
    // Decides whether kCanAutomate is expected in the parameter's flags.
    bool automatable;
};

// The 24 parameters in host order. Stepped ones are bools (2 values) and the stepped ints
// ("mode", "duckrate", "duckshape" 0..7, "oversampling" 0..3).
const std::vector<ParameterExpectation>& expectedParameters()
{
    // Built once, on the first call, and shared by the tests that need it. The row order is part
    // of the expectation: row i is checked against the controller's parameter i, so a moved row
    // fails just as a wrong value does.
    static const std::vector<ParameterExpectation> table {
        { "mode", "Mode", 7, 1.0 / 7.0, true },
        { "threshold", "Threshold", 0, 42.0 / 60.0, true },
        { "ratio", "Ratio", 0, skewedNormalised (4.0, 1.0, 100.0, 8.0), true },
        { "attack", "Attack", 0, logTimeNormalised (10.0, 0.02, 250.0), true },
        { "release", "Release", 0, logTimeNormalised (120.0, 5.0, 2500.0), true },
        { "knee", "Knee", 0, 6.0 / 24.0, true },
        { "makeup", "Makeup", 0, 12.0 / 36.0, true },
        { "mix", "Mix", 0, 1.0, true },
        { "colour", "Colour", 0, 0.5, true },
        { "schpf", "Sidechain HPF", 0, 0.0, true },
        { "hold", "Hold", 0, 0.0, true },
        { "range", "Range", 0, 1.0, true },
        { "lookahead", "Lookahead", 0, 0.0, false },
        { "auto", "Auto Makeup", 1, 0.0, true },
        { "autorelease", "Auto Release", 1, 0.0, true },
        { "rms", "RMS Detector", 1, 0.0, true },
        { "extkey", "External Sidechain", 1, 0.0, true },
        { "oversampling", "Quality", 3, 1.0 / 3.0, false },
        { "bypass", "Bypass", 1, 0.0, true },
        { "duck", "Duck", 1, 0.0, true },
        { "duckrate", "Duck Rate", 7, 1.0 / 7.0, true },
        { "duckdepth", "Duck Depth", 0, 1.0, true },
        { "ducklength", "Duck Length", 0, 30.0 / 80.0, true },
        { "duckshape", "Duck Shape", 7, 0.0, true },
    };
    return table;
}

class Vst3Conformance : public tamp::testing::Vst3ModuleTest
{
};

// Checks the identity a host reads before it creates anything, then creates one instance to
// confirm that its component names the same controller class as the factory lists.
TEST_F (Vst3Conformance, FactoryAndClassInformation)
{
    PFactoryInfo factoryInfo {};
    ASSERT_EQ (factory().getFactoryInfo (&factoryInfo), kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Corvane");
    EXPECT_STREQ (factoryInfo.url, "");
    EXPECT_STREQ (factoryInfo.email, "");
    EXPECT_EQ (factoryInfo.flags, 16); // Unicode only

    ASSERT_EQ (factory().countClasses(), 2);
    // The pointer queries the factory for the extended interface and stays null if it is not
    // offered, hence the assertion before its use below.
    FUnknownPtr<IPluginFactory2> factory2 (&factory());
    ASSERT_TRUE (factory2);

    PClassInfo component {}, controller {};
    const int32 componentIndex = tamp::testing::findClass (factory(), kVstAudioEffectClass, component);
    const int32 controllerIndex = tamp::testing::findClass (factory(), kVstComponentControllerClass, controller);
    // An index below zero counts as not found. Stopping here keeps such an index, and a class
    // record that was never filled, out of the checks below.
    ASSERT_GE (componentIndex, 0);
    ASSERT_GE (controllerIndex, 0);
    for (int32 index : { componentIndex, controllerIndex })
    {
        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (index, &info), kResultOk);
        EXPECT_STREQ (info.name, "Fenmo");
        EXPECT_STREQ (info.subCategories, "Fx|Dynamics");
        EXPECT_STREQ (info.vendor, "Corvane");
        EXPECT_STREQ (info.version, "1.0.3");
        // The SDK the module was really built with (JUCE 7.0.5 carries 3.7.2).
        EXPECT_STREQ (info.sdkVersion, kVstVersionString);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
    }

    // Both class IDs carry the manufacturer code 'Vorn' and the plug-in code 'Tamp'.
    for (const auto* info : { &component, &controller })
    {
        // The third and fourth 32-bit words of the class ID hold the two codes as ASCII: 0x56 0x6f
        // 0x72 0x6e reads "Vorn" and 0x54 0x61 0x6d 0x70 reads "Tamp".
        const auto id = FUID::fromTUID (info->cid);
        EXPECT_EQ (id.getLong3(), 0x566f726eu) << info->category;
        EXPECT_EQ (id.getLong4(), 0x54616d70u) << info->category;
    }

    Instance instance (factory());
    ASSERT_TRUE (instance.complete());
    TUID controllerId {};
    // A host uses this ID to create the matching controller from the factory, so it has to equal
    // the controller class ID found above.
    ASSERT_EQ (instance.component->getControllerClassId (controllerId), kResultOk);
    EXPECT_TRUE (FUID::fromTUID (controllerId) == FUID::fromTUID (controller.cid));
}

TEST_F (Vst3Conformance, BusesNamesTypesAndDefaults)
{
    Instance instance (factory());
    ASSERT_TRUE (instance.complete());
    auto& component = *instance.component;

    struct BusExpectation
    {
        Vst::BusDirection direction;
        int32 index;
        const char* name;
        Vst::BusType type;
    };
    // The indices count per direction: the sidechain is input 1, behind the main input, while the
    // only output is output 0.
    const BusExpectation buses[] = {
        { Vst::kInput, 0, "Input", Vst::kMain },
        { Vst::kOutput, 0, "Output", Vst::kMain },
        { Vst::kInput, 1, "Sidechain", Vst::kAux },
    };
    EXPECT_EQ (component.getBusCount (Vst::kAudio, Vst::kInput), 2);
    EXPECT_EQ (component.getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kInput), 0); // no MIDI either way
    EXPECT_EQ (component.getBusCount (Vst::kEvent, Vst::kOutput), 0);
    for (const auto& bus : buses)
    {
        Vst::BusInfo info {};
        ASSERT_EQ (component.getBusInfo (Vst::kAudio, bus.direction, bus.index, info), kResultOk) << bus.name;
        EXPECT_EQ (text128 (info.name), bus.name);
        EXPECT_EQ (info.mediaType, Vst::kAudio) << bus.name;
        EXPECT_EQ (info.direction, bus.direction) << bus.name;
        EXPECT_EQ (info.busType, bus.type) << bus.name;
        EXPECT_EQ (info.channelCount, 2) << bus.name;
        // Masked to the one flag of interest, so other bus flags do not affect the result. The
        // sidechain, too, has to be active by default.
        EXPECT_EQ (info.flags & Vst::BusInfo::kDefaultActive, Vst::BusInfo::kDefaultActive) << bus.name;
    }
}

// Walks the controller's list in host order and compares each entry with the table row at the same
// index.
TEST_F (Vst3Conformance, ParametersAsTheHostListsThem)
{
    Instance instance (factory());
    ASSERT_TRUE (instance.complete());
    auto& controller = *instance.controller;

    // The VST3 client adds nothing of its own here: no program parameter (there is only one
    // program), no bypass of its own ("bypass" is the plug-in's) and no MIDI controller
    // parameters (the plug-in takes no MIDI).
    const auto& expected = expectedParameters();
    // Has to be an assertion: the loop runs to the controller's count and indexes the table with
    // it, so a longer list would read past the table's end.
    ASSERT_EQ (controller.getParameterCount(), static_cast<int32> (expected.size()));
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        const auto& e = expected[static_cast<size_t> (i)];
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultOk) << e.id;
        EXPECT_EQ (info.id, vstParamId (e.id)) << e.id;
        EXPECT_EQ (text128 (info.title), e.title) << e.id;
        EXPECT_EQ (text128 (info.units), "") << e.id;
        EXPECT_EQ (info.stepCount, e.stepCount) << e.id;
        EXPECT_NEAR (info.defaultNormalizedValue, e.defaultNormalised, 1.0e-5) << e.id;
        // Nothing has been set on this new instance, so the current value must equal the default
        // as well.
        EXPECT_NEAR (controller.getParamNormalized (info.id), e.defaultNormalised, 1.0e-5) << e.id;
        EXPECT_EQ (info.unitId, Vst::kRootUnitId) << e.id;
        // The whole flag word is compared, so an unexpected extra flag fails too. "bypass" expects
        // kCanAutomate and kIsBypass together; "lookahead" and "oversampling" expect 0.
        const int32 flags = (e.automatable ? Vst::ParameterInfo::kCanAutomate : 0)
                            | (std::strcmp (e.id, "bypass") == 0 ? Vst::ParameterInfo::kIsBypass : 0);
        EXPECT_EQ (info.flags, flags) << e.id;
    }
}

TEST_F (Vst3Conformance, EveryProgramHasAName)
{
    // What a validator's program scan checks: each program of each program list has a name.
    Instance instance (factory());
    ASSERT_TRUE (instance.complete());
    // Program lists belong to the unit interface, which is queried from the controller and is null
    // if the controller does not offer it.
    FUnknownPtr<Vst::IUnitInfo> units (instance.controller);
    ASSERT_TRUE (units);
    // Counts over all the lists together, so the final check holds however the programs are
    // divided among them.
    int programs = 0;
    for (int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Vst::ProgramListInfo info {};
        ASSERT_EQ (units->getProgramListInfo (list, info), kResultOk);
        EXPECT_GT (info.programCount, 0) << text128 (info.name);
        for (int32 program = 0; program < info.programCount; ++program, ++programs)
        {
            Vst::String128 name {};
            ASSERT_EQ (units->getProgramName (info.id, program, name), kResultOk);
            EXPECT_FALSE (text128 (name).isEmpty()) << text128 (info.name) << ", program " << program;
        }
    }
    EXPECT_EQ (programs, 1); // the plug-in's one program, as the client publishes it
}

// Offers the layouts one after another to the same inactive instance, then fixes stereo and
// activates it to read latency and tail.
TEST_F (Vst3Conformance, ProcessorArrangementsSampleSizesLatencyAndTail)
{
    Instance instance (factory());
    ASSERT_TRUE (instance.complete());
    auto& processor = *instance.processor;

    struct Arrangement
    {
        Vst::SpeakerArrangement input, key, output;
        // Whether setBusArrangements must answer kResultTrue. In the rows below, an accepted
        // layout has the same mono or stereo arrangement on main input and output, while the key
        // may be mono, stereo or empty.
        bool accepted;
    };
    const Arrangement arrangements[] = {
        { SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kStereo, true },
        { SpeakerArr::kMono, SpeakerArr::kMono, SpeakerArr::kMono, true },
        { SpeakerArr::kStereo, SpeakerArr::kMono, SpeakerArr::kStereo, true },
        { SpeakerArr::kMono, SpeakerArr::kStereo, SpeakerArr::kMono, true },
        { SpeakerArr::kStereo, SpeakerArr::kEmpty, SpeakerArr::kStereo, true }, // key bus disabled
        { SpeakerArr::kMono, SpeakerArr::kStereo, SpeakerArr::kStereo, false }, // mono to stereo
        { SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kMono, false }, // stereo to mono
        { SpeakerArr::kStereo, SpeakerArr::k51, SpeakerArr::kStereo, false },
        { SpeakerArr::k51, SpeakerArr::kStereo, SpeakerArr::k51, false },
        { SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kEmpty, false }, // main output disabled
        { SpeakerArr::kEmpty, SpeakerArr::kStereo, SpeakerArr::kStereo, false }, // no main input
    };
    for (const auto& a : arrangements)
    {
        Vst::SpeakerArrangement inputs[] = { a.input, a.key };
        Vst::SpeakerArrangement outputs[] = { a.output };
        const auto described =
            "in " + std::to_string (a.input) + ", key " + std::to_string (a.key) + ", out " + std::to_string (a.output);
        // Any answer other than kResultTrue counts as a refusal, whichever code it is.
        EXPECT_EQ (processor.setBusArrangements (inputs, 2, outputs, 1) == kResultTrue, a.accepted) << described;
        // Only an accepted layout is read back, since a refused one need not be in force
        // afterwards. The key bus is not read back.
        if (a.accepted)
        {
            Vst::SpeakerArrangement now = 0;
            EXPECT_EQ (processor.getBusArrangement (Vst::kOutput, 0, now), kResultOk);
            EXPECT_EQ (now, a.output) << described;
            EXPECT_EQ (processor.getBusArrangement (Vst::kInput, 0, now), kResultOk);
            EXPECT_EQ (now, a.input) << described;
        }
    }

    EXPECT_EQ (processor.canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (processor.canProcessSampleSize (Vst::kSample64), kResultFalse);

    Vst::SpeakerArrangement stereo[] = { SpeakerArr::kStereo, SpeakerArr::kStereo };
    // The loop ends on refused layouts, so stereo is set explicitly before activation. The one
    // array serves both directions; with an output count of 1 only its first entry is used there.
    ASSERT_EQ (processor.setBusArrangements (stereo, 2, stereo, 1), kResultTrue);
    instance.activate();
    // Defaults: "High Quality" 2x oversampling (3 samples at 48 kHz) and no lookahead; the
    // tail is 1 + 5 x 120 ms = 1.6 s.
    EXPECT_EQ (processor.getLatencySamples(), 3u);
    // 1.6 s at 48 kHz is 76800 samples.
    EXPECT_EQ (processor.getTailSamples(), 76800u);
    EXPECT_EQ (instance.component->setActive (false), kResultOk);
}

TEST_F (Vst3Conformance, StateRoundTripsThroughAFreshInstanceAndItsController)
{
    // A stored state written as the plug-in stores it: the tree "STATE" with "PARAM" children
    // in real units; parameters it does not mention take their defaults.
    juce::XmlElement tree ("STATE");
    tree.setAttribute ("stateVersion", 3);
    tree.setAttribute ("drawerOpen", 1);
    tree.setAttribute ("drawerPage", 1);
    struct Stored
    {
        const char* id;
        double value, normalised;
    };
    const Stored stored[] = {
        { "mode", 3.0, 3.0 / 7.0 }, { "threshold", -30.0, 0.5 },    { "lookahead", 10.0, 0.5 },
        { "duck", 1.0, 1.0 },       { "duckrate", 2.0, 2.0 / 7.0 }, { "mix", 25.0, 0.25 },
    };
    for (const auto& s : stored)
    {
        auto* param = tree.createNewChildElement ("PARAM");
        param->setAttribute ("id", s.id);
        param->setAttribute ("value", s.value);
    }
    juce::MemoryBlock written;
    juce::AudioProcessor::copyXmlToBinary (tree, written);

    Instance first (factory());
    ASSERT_TRUE (first.complete());
    first.activate();
    ASSERT_EQ (first.component->setState (streamOf (written)), kResultOk);
    const auto saved = first.state();
    ASSERT_GT (saved.getSize(), 0u);

    Instance fresh (factory());
    ASSERT_TRUE (fresh.complete());
    fresh.activate();
    ASSERT_EQ (fresh.component->setState (streamOf (saved)), kResultOk);
    EXPECT_TRUE (fresh.state() == saved) << "the restored instance stores different bytes";
    // JUCE 7's controller takes the values from its component and then answers with the SDK
    // base class's kNotImplemented; what counts is that it shows the restored values.
    fresh.controller->setComponentState (streamOf (saved));

    for (const auto& e : expectedParameters())
    {
        double normalised = e.defaultNormalised;
        for (const auto& s : stored)
            if (std::strcmp (s.id, e.id) == 0)
                normalised = s.normalised;
        EXPECT_NEAR (fresh.controller->getParamNormalized (vstParamId (e.id)), normalised, 1.0e-5) << e.id;
    }

    // The restored 10 ms lookahead reaches the reported latency through the plug-in's own
    // timer: 480 samples plus the oversampler's 3. A busy machine runs that timer late.
    uint32 latency = fresh.processor->getLatencySamples();
    for (int waited = 0; latency != 483u && waited < 30000; waited += 10)
    {
        tamp::host::pumpMessages (10);
        latency = fresh.processor->getLatencySamples();
    }
    EXPECT_EQ (latency, 483u);
    EXPECT_EQ (fresh.component->setActive (false), kResultOk);
    EXPECT_EQ (first.component->setActive (false), kResultOk);
}
} // namespace
