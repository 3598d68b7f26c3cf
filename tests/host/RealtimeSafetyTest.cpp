// Real-time safety of the audio callback, proven on the built Fenmo.vst3: what the audio
// thread allocates, frees and locks while the plug-in processes, and what near-silence costs.

#include "host/HostLoader.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <dlfcn.h>
#include <thread>
#include <vector>

namespace
{
using tamp::testing::ThreadEvent;

constexpr double rate = 48000.0;
constexpr int maximumBlock = 512;

std::unique_ptr<juce::AudioPluginInstance> loadStereoWithKey()
{
    juce::String error;
    auto plugin = tamp::host::loadPlugin (tamp::host::builtPluginBundle(), rate, maximumBlock, error);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << error;
        return plugin;
    }
    auto layout = plugin->getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (plugin->setBusesLayout (layout));
    plugin->prepareToPlay (rate, maximumBlock);
    return plugin;
}

/** True when the code at address lies in the loaded plug-in binary. */
bool isInPlugin (const void* address)
{
    Dl_info info {};
    return address != nullptr && dladdr (address, &info) != 0 && info.dli_fname != nullptr
           && juce::File (info.dli_fname).getFileName() == "Fenmo.so";
}

/** What one host process call did on the audio thread, on both sides of the VST3 boundary
    (JUCE's hosting in this test and everything in the plug-in binary). */
struct CallReport
{
    size_t allocations = 0, frees = 0, locks = 0;
    size_t pluginAllocations = 0, pluginFrees = 0, pluginLocks = 0; // by code in the plug-in binary
};

CallReport analyse (const ThreadEvent* events, size_t count)
{
    CallReport report;
    for (size_t i = 0; i < count; ++i)
    {
        const auto& e = events[i];
        switch (e.kind)
        {
            case ThreadEvent::Kind::allocation:
                ++report.allocations;
                report.pluginAllocations += isInPlugin (e.caller) ? 1u : 0u;
                break;
            case ThreadEvent::Kind::release:
                ++report.frees;
                report.pluginFrees += isInPlugin (e.caller) ? 1u : 0u;
                break;
            case ThreadEvent::Kind::lock:
            case ThreadEvent::Kind::wait:
                ++report.locks;
                report.pluginLocks += isInPlugin (e.caller) ? 1u : 0u;
                break;
            case ThreadEvent::Kind::unlock:
                break;
        }
    }
    return report;
}

/** What one process call of buffer does, its parameter changes settled before. */
CallReport plainCall (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    std::vector<ThreadEvent> events (4096);
    plugin.processBlock (buffer, midi); // settles pending parameter changes first
    size_t recorded = 0;
    {
        tamp::testing::ScopedEventTrace trace (events.data(), events.size());
        plugin.processBlock (buffer, midi);
        recorded = trace.size();
    }
    return analyse (events.data(), recorded);
}

TEST (RealtimeSafety, ProcessBlockAllocatesFreesAndLocksNothingWhileSettingsChange)
{
    if (! tamp::testing::countsSystemCalls())
        GTEST_SKIP() << "malloc and the pthread locks are owned by the sanitizer runtime in this build";

    auto plugin = loadStereoWithKey();
    ASSERT_NE (plugin, nullptr);
    auto& parameters = plugin->getParameters();
    ASSERT_GE (parameters.size(), 24);
    auto* mode = tamp::host::findParameter (*plugin, "Mode");
    auto* quality = tamp::host::findParameter (*plugin, "Quality");
    auto* lookahead = tamp::host::findParameter (*plugin, "Lookahead");
    auto* bypass = tamp::host::findParameter (*plugin, "Bypass");
    auto* duck = tamp::host::findParameter (*plugin, "Duck");
    ASSERT_TRUE (mode != nullptr && quality != nullptr && lookahead != nullptr && bypass != nullptr && duck != nullptr);

    juce::AudioBuffer<float> buffer (4, maximumBlock);
    const auto loud = tamp::testing::noise (1.0, 4 * maximumBlock, 17);
    for (int c = 0; c < 4; ++c)
        buffer.copyFrom (c, 0, loud.data() + c * maximumBlock, maximumBlock);

    // Every path warm: a first block in each quality (the framework's own first-call work is
    // not the plug-in's).
    juce::MidiBuffer midi;
    for (float q : { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f })
    {
        quality->setValue (q);
        plugin->processBlock (buffer, midi);
        tamp::host::pumpMessages (60);
        plugin->processBlock (buffer, midi);
    }

    // The audio thread renders with random settings while the message thread runs the loop
    // that carries the plug-in's latency timer and the host's restart handling.
    std::atomic<bool> done { false };
    CallReport total, unchanged;
    int calls = 0, callsWithChanges = 0;
    size_t overflowed = 0;

    std::thread audio (
        [&]
        {
            uint32_t state = 12345u;
            auto next = [&state]
            {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                return static_cast<float> (state) / 4294967296.0f;
            };
            std::vector<ThreadEvent> events (8192);
            for (int block = 0; block < 3000; ++block)
            {
                // Host automation, flipping mode, quality, lookahead, bypass and ducking often.
                bool changed = false;
                const auto set = [&changed] (juce::AudioProcessorParameter* parameter, float value)
                {
                    parameter->setValue (value);
                    changed = true;
                };
                if (next() < 0.5f)
                    set (parameters[static_cast<int> (next() * 23.99f)], next());
                if (next() < 0.1f)
                    set (mode, static_cast<float> (static_cast<int> (next() * 5.0f)) / 7.0f);
                if (next() < 0.05f)
                    set (quality, static_cast<float> (static_cast<int> (next() * 4.0f)) / 3.0f);
                if (next() < 0.05f)
                    set (lookahead, next());
                if (next() < 0.05f)
                    set (bypass, next() < 0.5f ? 0.0f : 1.0f);
                if (next() < 0.05f)
                    set (duck, next() < 0.5f ? 0.0f : 1.0f);

                const int n = static_cast<int> (next() * maximumBlock);
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 4, n);
                size_t seen = 0, recorded = 0;
                {
                    tamp::testing::ScopedEventTrace trace (events.data(), events.size());
                    plugin->processBlock (view, midi);
                    seen = trace.seen();
                    recorded = trace.size();
                }
                overflowed += seen - recorded;
                const auto report = analyse (events.data(), recorded);
                ++calls;
                callsWithChanges += changed ? 1 : 0;
                for (auto* into : { &total, &unchanged })
                {
                    if (into == &unchanged && changed)
                        continue;
                    into->allocations += report.allocations;
                    into->frees += report.frees;
                    into->locks += report.locks;
                    into->pluginLocks += report.pluginLocks;
                    into->pluginAllocations += report.pluginAllocations;
                    into->pluginFrees += report.pluginFrees;
                }
                // Refill what the plug-in overwrote, so the input stays loud.
                for (int c = 0; c < 4; ++c)
                    buffer.copyFrom (c, 0, loud.data() + c * maximumBlock, maximumBlock);
                if (block % 64 == 0)
                    std::this_thread::sleep_for (std::chrono::milliseconds (2)); // let the timer run between
            }
            done = true;
        });
    while (! done)
        tamp::host::pumpMessages (5);
    audio.join();

    EXPECT_EQ (overflowed, 0u);
    EXPECT_GT (callsWithChanges, calls / 4);
    EXPECT_LT (callsWithChanges, calls);
    // Nothing in the plug-in allocates or frees, in any call; a call that changes no parameter
    // allocates nothing on either side of the VST3 boundary.
    EXPECT_EQ (total.pluginAllocations, 0u) << "of " << calls << " calls";
    EXPECT_EQ (total.pluginFrees, 0u) << "of " << calls << " calls";
    EXPECT_EQ (unchanged.allocations + unchanged.frees, 0u);
    // A call that changes no parameter locks nothing in the plug-in. Setting a parameter notifies
    // its listeners, which the framework guards with a lock each: shown, not judged, as is what
    // JUCE's hosting does on its side.
    EXPECT_EQ (unchanged.pluginLocks, 0u) << "in " << calls - callsWithChanges << " calls without parameter changes";
    std::cout << "real-time safety: " << calls << " calls, " << callsWithChanges
              << " of them with parameter changes: " << total.locks - unchanged.locks << " locks in those ("
              << total.pluginLocks - unchanged.pluginLocks
              << " in the plug-in binary: the framework's parameter listeners); the host side made "
              << total.allocations << " allocations\n";
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

TEST (RealtimeSafety, NearSilenceAfterALoudBurstCostsNoMoreThanLoudAudio)
{
    // Denormal arithmetic costs tens to hundreds of cycles per operation on x86; the engine
    // flushes it for the whole callback. This is a coarse ratio of CPU time, not a speed goal:
    // silence decaying through the filters, the oversampler and the release must not cost
    // several times what loud audio costs.
    auto plugin = loadStereoWithKey();
    ASSERT_NE (plugin, nullptr);
    for (const auto& [name, text] : { std::pair { "Quality", "High Quality 4x" },
                                      { "Colour", "100" },
                                      { "Release", "2500" },
                                      { "Mode", "VARI-MU" },
                                      { "Lookahead", "5" } })
        ASSERT_TRUE (tamp::host::setParameterText (*plugin, name, text)) << name;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (4, maximumBlock);
    plugin->processBlock (buffer, midi);
    tamp::host::pumpMessages (200); // quality and lookahead through the latency timer

    const auto loud = tamp::testing::noise (1.0, maximumBlock, 5);
    auto render = [&] (int blocks, bool silent)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < maximumBlock; ++i)
                    buffer.setSample (c, i, silent ? ((i % 97) == 0 ? 1.0e-40f : 0.0f) : loud[static_cast<size_t> (i)]);
            plugin->processBlock (buffer, midi);
        }
    };

    const int blocksPerSecond = static_cast<int> (rate) / maximumBlock;
    double loudBest = 1.0e9, quietBest = 1.0e9;
    for (int round = 0; round < 3; ++round)
    {
        render (blocksPerSecond / 2, false); // the burst
        auto start = threadCpuSeconds();
        render (blocksPerSecond, true);
        quietBest = std::min (quietBest, threadCpuSeconds() - start);

        start = threadCpuSeconds();
        render (blocksPerSecond, false);
        loudBest = std::min (loudBest, threadCpuSeconds() - start);
    }
    std::cout << "one second of audio: loud " << loudBest * 1000.0 << " ms CPU, near-silence after a burst "
              << quietBest * 1000.0 << " ms CPU\n";
    EXPECT_LT (quietBest, 3.0 * loudBest);
}
TEST (RealtimeSafety, DenormalInputIsReadAsZeroForTheWholeCallback)
{
    // The CPU ratio above is coarse: on this kind of machine the engine's double-precision
    // states cost well under twice as much without flushing. This one is exact: with
    // denormals treated as zero for the whole callback, an input of nothing but values below
    // the normal float range is silence, and silence comes out as exact zeros.
    auto plugin = loadStereoWithKey();
    ASSERT_NE (plugin, nullptr);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (4, maximumBlock);
    for (const char* quality : { "Performance", "High Quality", "High Quality 4x" })
    {
        ASSERT_TRUE (tamp::host::setParameterText (*plugin, "Quality", quality));
        for (int block = 0; block < 40; ++block)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            tamp::host::pumpMessages (5);
        }
        for (int block = 0; block < 20; ++block)
        {
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < maximumBlock; ++i)
                    buffer.setSample (c, i,
                                      ((i + c) % 3 == 0 ? -1.0f : 1.0f) * 1.0e-40f * static_cast<float> (1 + i % 7));
            plugin->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < maximumBlock; ++i)
                    ASSERT_EQ (buffer.getSample (c, i), 0.0f)
                        << quality << ", block " << block << ", channel " << c << ", sample " << i;
        }
    }
}

TEST (RealtimeSafety, AProcessCallAllocatesFreesAndLocksNothingInAnyLayout)
{
    // JUCE 7.0.5's VST3 client maps the host's buses to a buffer of its own before every
    // processBlock, copying each input bus's channel mapping (a std::vector) on the way, and
    // holds its callback lock around the call: two allocations, two frees and a lock per call,
    // in every layout. The plug-in's guard processes the audio itself, on the host's buffers,
    // so a call costs none of them, counted on both sides of the VST3 boundary.
    if (! tamp::testing::countsSystemCalls())
        GTEST_SKIP() << "malloc and the pthread locks are owned by the sanitizer runtime in this build";

    auto plugin = loadStereoWithKey();
    ASSERT_NE (plugin, nullptr);
    juce::AudioBuffer<float> buffer (4, maximumBlock);
    const auto loud = tamp::testing::noise (1.0, 4 * maximumBlock, 29);
    for (int c = 0; c < 4; ++c)
        buffer.copyFrom (c, 0, loud.data() + c * maximumBlock, maximumBlock);

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set main, key;
    };
    size_t hostLocks = 0;
    for (const auto& c : { Case { Set::stereo(), Set::stereo() }, Case { Set::stereo(), Set::mono() },
                           Case { Set::stereo(), Set::disabled() }, Case { Set::mono(), Set::disabled() },
                           Case { Set::mono(), Set::mono() } })
    {
        plugin->releaseResources();
        auto layout = plugin->getBusesLayout();
        layout.inputBuses.getReference (0) = c.main;
        layout.outputBuses.getReference (0) = c.main;
        layout.inputBuses.getReference (1) = c.key;
        ASSERT_TRUE (plugin->setBusesLayout (layout));
        plugin->prepareToPlay (rate, maximumBlock);

        for (int n : { maximumBlock, 1, 0, maximumBlock / 3 })
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
            const auto report = plainCall (*plugin, view);
            const auto key =
                c.main.getDescription() + ", key " + c.key.getDescription() + ", " + juce::String (n) + " samples";
            EXPECT_EQ (report.allocations, 0u) << key;
            EXPECT_EQ (report.frees, 0u) << key;
            EXPECT_EQ (report.pluginLocks, 0u) << key;
            hostLocks = std::max (hostLocks, report.locks - report.pluginLocks);
        }
    }
    // JUCE's hosting takes locks of its own around the call: the host's work, shown, not judged.
    std::cout << "the host side took at most " << hostLocks << " locks per call\n";
}
} // namespace
