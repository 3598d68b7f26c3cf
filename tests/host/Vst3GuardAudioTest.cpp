// The guard's own audio path through the VST3 interfaces, as a host that talks to them directly
// reaches it: what a process call costs on the audio thread, how many of the host's parameter
// points it reads, and the audio it gives against the framework client's own process path, which
// the guard still takes for what it leaves to the client.

#include "host/HostProcessData.h"
#include "host/Vst3Instance.h"
#include "host/Vst3Module.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace Steinberg;
using tamp::testing::HostAudio;
using tamp::testing::HostChanges;
using tamp::testing::processSpan;
using tamp::testing::Vst3Instance;

constexpr double rate = 48000.0;

// The parameters whose changes the audio thread applies itself: all but "lookahead" and
// "oversampling", which reach it through the plug-in's latency timer, at a moment no test fixes.
constexpr const char* audioThreadParameterIds[] = {
    "mode",   "threshold", "ratio",    "attack",    "release",    "knee",        "makeup", "mix",
    "colour", "schpf",     "hold",     "range",     "auto",       "autorelease", "rms",    "extkey",
    "bypass", "duck",      "duckrate", "duckdepth", "ducklength", "duckshape",
};

class Vst3GuardAudio : public tamp::testing::Vst3ModuleTest
{
};

TEST_F (Vst3GuardAudio, AProcessCallAllocatesFreesAndLocksNothing)
{
    // Counted at the VST3 boundary, on Linux through the interposed allocator and lock functions
    // and on Windows through the module's own imports of them (its runtime is linked in): the
    // framework's client would allocate twice and lock once in every call.
    if (! tamp::testing::countCallsOfModule (loadedModule().nativeHandle()))
        GTEST_SKIP() << "the allocator and the locks are not counted in this build";
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo, mono = Vst::SpeakerArr::kMono;
    struct Layout
    {
        const char* name;
        Vst::SpeakerArrangement main, key;
        bool keyActive;
    };
    for (const auto& layout :
         { Layout { "stereo, stereo key", stereo, stereo, true }, Layout { "stereo, mono key", stereo, mono, true },
           Layout { "stereo, key off", stereo, stereo, false } })
    {
        SCOPED_TRACE (layout.name);
        Vst3Instance instance (factory());
        ASSERT_TRUE (instance.complete());
        Vst::SpeakerArrangement inputs[] = { layout.main, layout.key }, outputs[] = { layout.main };
        ASSERT_EQ (instance.processor->setBusArrangements (inputs, 2, outputs, 1), kResultOk);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, rate };
        ASSERT_EQ (instance.processor->setupProcessing (setup), kResultOk);
        for (auto direction : { Vst::kInput, Vst::kOutput })
            for (int32 bus = 0; bus < instance.component->getBusCount (Vst::kAudio, direction); ++bus)
                ASSERT_EQ (instance.component->activateBus (Vst::kAudio, direction, bus,
                                                            layout.keyActive || direction != Vst::kInput || bus == 0),
                           kResultOk);
        ASSERT_EQ (instance.component->setActive (true), kResultOk);
        HostAudio audio (4096);
        HostChanges threshold, none;
        threshold.add ("threshold", { { 10, 0.25 } });
        const int32 keyChannels = layout.key == mono ? 1 : 2;
        processSpan (*instance.processor, audio, 0, 512, &threshold, keyChannels); // warm, a value set
        // (A parameter change notifies the framework's listeners, each behind a lock of the
        // framework's: the one thing left to the client, which applies the changes.)
        for (int32 length : { 512, 1, 0, 333, 4096 })
        {
            tamp::testing::ScopedAllocationCount counted;
            EXPECT_EQ (processSpan (*instance.processor, audio, 0, length, &none, keyChannels), kResultOk) << length;
            EXPECT_EQ (counted.count(), 0u) << length << " samples";
            EXPECT_EQ (counted.frees(), 0u) << length << " samples";
            EXPECT_EQ (counted.locks(), 0u) << length << " samples";
        }
        EXPECT_TRUE (audio.outputIsFinite());
        EXPECT_GT (audio.outputPeak(), 0.01f);

        // The counters see the client's work: a block whose output is written over the main
        // input's channels crossed is left to the framework's client, which locks.
        float* main[2] = { audio.in[0].data(), audio.in[1].data() };
        float* key[2] = { audio.key[0].data(), audio.key[1].data() };
        float* crossed[2] = { audio.in[1].data(), audio.in[0].data() };
        Vst::AudioBusBuffers inBuses[2], outBuses[1];
        inBuses[0].numChannels = 2;
        inBuses[0].channelBuffers32 = main;
        inBuses[1].numChannels = keyChannels;
        inBuses[1].channelBuffers32 = key;
        outBuses[0].numChannels = 2;
        outBuses[0].channelBuffers32 = crossed;
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = 512;
        data.numInputs = 2;
        data.numOutputs = 1;
        data.inputs = inBuses;
        data.outputs = outBuses;
        {
            tamp::testing::ScopedAllocationCount counted;
            EXPECT_EQ (instance.processor->process (data), kResultOk);
            EXPECT_GT (counted.locks(), 0u) << "the counters do not see the plug-in's calls";
        }

        // Separate buffers again, of the same length: the guard's own path once more.
        tamp::testing::ScopedAllocationCount counted;
        EXPECT_EQ (processSpan (*instance.processor, audio, 0, 512, &none, keyChannels), kResultOk);
        EXPECT_EQ (counted.locks(), 0u) << "after a block the client took";
    }
}

TEST_F (Vst3GuardAudio, DenseAutomationReadsAFewPointsPerPieceAndSoundsAsItsLastPoints)
{
    // 10 000 points on each of 23 queues in one block of 4096: the framework's client applies
    // the last point of each queue that falls into a piece, so the host sending each piece only
    // those last points must give the same audio; and the guard reads a few dozen points per
    // queue and piece, not all of them.
    constexpr int32 length = 4096, points = 10000;
    for (int32 prepared : { 4096, 512 })
    {
        SCOPED_TRACE (prepared);
        HostChanges dense, lastOnly;
        // 22 parameters and one ID the plug-in does not have, which it ignores.
        std::vector<Vst::ParamID> ids;
        for (const char* id : audioThreadParameterIds)
            ids.push_back (tamp::testing::vstParamId (id));
        ids.push_back (0x7ffffff0);
        int queues = 0;
        for (const auto id : ids)
        {
            std::vector<std::pair<int32, double>> all;
            for (int32 k = 0; k < points; ++k)
                all.emplace_back (static_cast<int32> (static_cast<int64_t> (k) * length / points),
                                  0.5 + 0.45 * std::sin (0.001 * k + queues));
            std::vector<std::pair<int32, double>> last;
            for (int32 begin = 0; begin < length; begin += prepared)
            {
                const std::pair<int32, double>* inPiece = nullptr;
                for (const auto& point : all)
                    if (point.first >= begin && point.first < begin + prepared)
                        inPiece = &point;
                if (inPiece != nullptr)
                    last.push_back (*inPiece);
            }
            dense.queues.push_back (std::make_unique<tamp::testing::HostQueue> (id, all));
            lastOnly.queues.push_back (std::make_unique<tamp::testing::HostQueue> (id, last));
            ++queues;
        }
        ASSERT_EQ (queues, 23);

        Vst3Instance reading (factory()), reference (factory());
        ASSERT_TRUE (reading.complete() && reference.complete());
        reading.activate (rate, prepared);
        reference.activate (rate, prepared);
        HostAudio heard (length), expected (length);
        EXPECT_EQ (processSpan (*reading.processor, heard, 0, length, &dense), kResultOk);
        EXPECT_EQ (processSpan (*reference.processor, expected, 0, length, &lastOnly), kResultOk);
        EXPECT_TRUE (heard.outputIsFinite());
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (heard.out[c].data(), expected.out[c].data(), sizeof (float) * length), 0)
                << "channel " << c;
        const int64_t pieces = length / prepared;
        EXPECT_LE (dense.reads(), pieces * queues * (2 * 15 + 1)) << "of " << int64_t (queues) * points << " points";
        EXPECT_EQ (reading.component->setActive (false), kResultOk);
        EXPECT_EQ (reference.component->setActive (false), kResultOk);
    }
}

/** Host buffers of a stereo render with a stereo key, processed block by block through one
    instance; the output either in buffers of its own or written over the buffers the host
    passed as inputs (the key's, or the main input's channels crossed), which is what the
    guard leaves to the framework's client: its own process path, as an independent reference. */
struct BlockRender
{
    enum class Output
    {
        own,
        overKey,
        overCrossedInput
    };

    static std::vector<float> render (Vst3Instance& instance, const HostAudio& signal, int32 block, Output where,
                                      std::function<HostChanges (int32 begin, int32 length)> changesFor, bool keyBus,
                                      size_t& allocations,
                                      std::function<int32 (int32 begin)> outputChannelsFor = nullptr)
    {
        const auto length = static_cast<int32> (signal.in[0].size());
        std::vector<float> result (2 * static_cast<size_t> (length));
        std::vector<float> in[2], key[2], out[2];
        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid
                        | Vst::ProcessContext::kProjectTimeMusicValid | Vst::ProcessContext::kTimeSigValid
                        | Vst::ProcessContext::kBarPositionValid;
        context.sampleRate = rate;
        context.tempo = 128.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        for (int32 begin = 0; begin < length; begin += block)
        {
            const int32 n = std::min (block, length - begin);
            for (int c = 0; c < 2; ++c)
            {
                in[c].assign (signal.in[c].begin() + begin, signal.in[c].begin() + begin + n);
                key[c].assign (signal.key[c].begin() + begin, signal.key[c].begin() + begin + n);
                out[c].assign (static_cast<size_t> (n), 0.0f);
            }
            float* mainPointers[2] = { in[0].data(), in[1].data() };
            float* keyPointers[2] = { key[0].data(), key[1].data() };
            float* outPointers[2] = { out[0].data(), out[1].data() };
            if (where == Output::overKey)
                std::copy (keyPointers, keyPointers + 2, outPointers);
            if (where == Output::overCrossedInput)
                outPointers[0] = in[1].data(), outPointers[1] = in[0].data();
            Vst::AudioBusBuffers inputs[2] {}, outputs[1] {};
            inputs[0].numChannels = 2;
            inputs[0].channelBuffers32 = mainPointers;
            inputs[1].numChannels = keyBus ? 2 : 0;
            inputs[1].channelBuffers32 = keyPointers;
            const int32 outputChannels = outputChannelsFor != nullptr ? outputChannelsFor (begin) : 2;
            outputs[0].numChannels = outputChannels;
            outputs[0].channelBuffers32 = outPointers;
            auto changes = changesFor (begin, n);
            context.projectTimeSamples = begin;
            context.continousTimeSamples = begin;
            context.projectTimeMusic = begin / rate * context.tempo / 60.0;
            context.barPositionMusic = std::floor (context.projectTimeMusic / 4.0) * 4.0;
            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = n;
            data.numInputs = 2;
            data.numOutputs = 1;
            data.inputs = inputs;
            data.outputs = outputs;
            data.inputParameterChanges = &changes;
            data.processContext = &context;
            {
                tamp::testing::ScopedAllocationCount counted;
                EXPECT_EQ (instance.processor->process (data), kResultOk);
                allocations += counted.count();
            }
            for (int c = 0; c < outputChannels; ++c)
                std::copy (outPointers[c], outPointers[c] + n, result.begin() + c * length + begin);
        }
        return result;
    }
};

TEST_F (Vst3GuardAudio, TheGuardsOwnPathSoundsAsTheFrameworksClient)
{
    // Automation of threshold, ratio, mix, mode, bypass and ducking over two seconds, with the
    // key bus on (external key) and off, in blocks shorter and longer than prepared.
    constexpr int32 length = 48000;
    HostAudio signal (length);
    HostChanges automation;
    std::vector<std::pair<int32, double>> threshold, ratio, mix, mode, bypass;
    for (int32 at = 0; at < length; at += 997)
    {
        threshold.emplace_back (at, 0.3 + 0.3 * std::sin (at * 1.0e-4));
        ratio.emplace_back (at + 13, 0.4 + 0.3 * std::cos (at * 3.0e-4));
        mix.emplace_back (at + 500, 0.6 + 0.4 * std::sin (at * 2.0e-4));
    }
    for (int32 at = 0; at < length; at += 24000)
    {
        mode.emplace_back (at + 100, (at / 24000 % 5) / 7.0);
        bypass.emplace_back (at + 7000, 1.0);
        bypass.emplace_back (at + 9000, 0.0);
    }
    automation.add ("threshold", threshold);
    automation.add ("ratio", ratio);
    automation.add ("mix", mix);
    automation.add ("mode", mode);
    automation.add ("bypass", bypass);
    automation.add ("duck", { { 0, 1.0 } });
    automation.add ("colour", { { 0, 0.7 } });

    for (bool keyOn : { true, false })
        for (int32 prepared : { 512, 4096 })
            for (int32 block : { 32, 64, 512, 4096 })
            {
                SCOPED_TRACE (juce::String ("key ") + (keyOn ? "on" : "off") + ", prepared " + juce::String (prepared)
                              + ", block " + juce::String (block));
                Vst3Instance direct (factory()), client (factory());
                ASSERT_TRUE (direct.complete() && client.complete());
                for (auto* instance : { &direct, &client })
                {
                    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, prepared, rate };
                    ASSERT_EQ (instance->processor->setupProcessing (setup), kResultOk);
                    for (auto direction : { Vst::kInput, Vst::kOutput })
                        for (int32 bus = 0; bus < instance->component->getBusCount (Vst::kAudio, direction); ++bus)
                            ASSERT_EQ (instance->component->activateBus (Vst::kAudio, direction, bus,
                                                                         keyOn || direction != Vst::kInput || bus == 0),
                                       kResultOk);
                    ASSERT_EQ (instance->component->setActive (true), kResultOk);
                }
                const auto changesFor = [&] (int32 begin, int32 n)
                {
                    auto part = automation.slice (begin, n);
                    if (keyOn && begin == 0)
                        part.add ("extkey", { { 0, 1.0 } });
                    return part;
                };
                size_t directAllocations = 0, clientAllocations = 0;
                const auto heard = BlockRender::render (direct, signal, block, BlockRender::Output::own, changesFor,
                                                        keyOn, directAllocations);
                const auto expected = BlockRender::render (
                    client, signal, block, keyOn ? BlockRender::Output::overKey : BlockRender::Output::overCrossedInput,
                    changesFor, keyOn, clientAllocations);
                if (tamp::testing::countsSystemCalls())
                {
                    // The two really took different paths: the client's allocates in every call.
                    EXPECT_EQ (directAllocations, 0u);
                    EXPECT_GT (clientAllocations, 0u);
                }
                ASSERT_EQ (heard.size(), expected.size());
                float peak = 0.0f;
                for (float x : heard)
                    peak = std::max (peak, std::abs (x));
                EXPECT_GT (peak, 0.01f);
                size_t differing = 0;
                for (size_t i = 0; i < heard.size(); ++i)
                    differing += std::memcmp (&heard[i], &expected[i], sizeof (float)) == 0 ? 0u : 1u;
                EXPECT_EQ (differing, 0u) << "of " << heard.size() << " samples";
            }
}

TEST_F (Vst3GuardAudio, OddBusesSoundAsTheFrameworksClientWithoutItsCost)
{
    // What the framework's client does with an enabled key bus the host never activates (the
    // processor hears a silent key) and with an output narrower than its layout (cleared, the
    // processor running on): the guard's own path does the same, allocating nothing.
    constexpr int32 length = 24000, block = 480;
    HostAudio signal (length);
    const auto changesFor = [] (int32 begin, int32)
    {
        HostChanges part;
        if (begin == 0)
        {
            part.add ("extkey", { { 0, 1.0 } });
            part.add ("threshold", { { 0, 0.2 } });
        }
        return part;
    };
    struct Case
    {
        const char* name;
        bool keyActivated;
        std::function<int32 (int32)> outputChannels;
    };
    for (const auto& c : { Case { "key never activated", false, nullptr },
                           Case { "every third output one channel wide", true,
                                  [] (int32 begin) { return begin / block % 3 == 1 ? 1 : 2; } } })
    {
        SCOPED_TRACE (c.name);
        Vst3Instance direct (factory()), client (factory());
        ASSERT_TRUE (direct.complete() && client.complete());
        for (auto* instance : { &direct, &client })
        {
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, block, rate };
            ASSERT_EQ (instance->processor->setupProcessing (setup), kResultOk);
            for (auto direction : { Vst::kInput, Vst::kOutput })
                for (int32 bus = 0; bus < instance->component->getBusCount (Vst::kAudio, direction); ++bus)
                {
                    if (c.keyActivated || direction != Vst::kInput || bus == 0)
                    {
                        ASSERT_EQ (instance->component->activateBus (Vst::kAudio, direction, bus, true), kResultOk);
                    }
                }
            ASSERT_EQ (instance->component->setActive (true), kResultOk);
        }
        size_t directAllocations = 0, clientAllocations = 0;
        const auto heard = BlockRender::render (direct, signal, block, BlockRender::Output::own, changesFor, true,
                                                directAllocations, c.outputChannels);
        const auto expected = BlockRender::render (client, signal, block, BlockRender::Output::overCrossedInput,
                                                   changesFor, true, clientAllocations, c.outputChannels);
        if (tamp::testing::countsSystemCalls())
        {
            EXPECT_EQ (directAllocations, 0u);
            EXPECT_GT (clientAllocations, 0u);
        }
        float peak = 0.0f;
        for (float x : heard)
            peak = std::max (peak, std::abs (x));
        EXPECT_GT (peak, 0.01f);
        size_t differing = 0;
        for (size_t i = 0; i < heard.size(); ++i)
            differing += std::memcmp (&heard[i], &expected[i], sizeof (float)) == 0 ? 0u : 1u;
        EXPECT_EQ (differing, 0u) << "of " << heard.size() << " samples";
    }
}
} // namespace
