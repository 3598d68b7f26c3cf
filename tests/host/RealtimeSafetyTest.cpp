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

/** What one host process call did on the audio thread, split at the wrapper's callback lock:
    JUCE's VST3 client holds that one lock around processBlock, so whatever the thread does
    while holding it is the plug-in's own processBlock. */
struct CallReport
{
    bool sawCallbackScope = false;
    size_t insideAllocations = 0, insideFrees = 0, insideLocks = 0;
    size_t allocations = 0, frees = 0, locks = 0;
    // The part of the work around processBlock that the plug-in binary's framework code did
    // (JUCE's VST3 client), the callback lock included.
    size_t clientAllocations = 0, clientFrees = 0, clientLocks = 0;
};

CallReport analyse (const ThreadEvent* events, size_t count, const void* callbackLock)
{
    CallReport report;
    int depth = 0; // how often the callback lock is held (it is recursive)
    for (size_t i = 0; i < count; ++i)
    {
        const auto& e = events[i];
        const bool isCallbackLock = e.object == callbackLock && callbackLock != nullptr;
        if (isCallbackLock && e.kind == ThreadEvent::Kind::lock)
        {
            if (depth++ == 0)
            {
                report.sawCallbackScope = true;
                ++report.locks;
                ++report.clientLocks;
                continue;
            }
        }
        if (isCallbackLock && e.kind == ThreadEvent::Kind::unlock && depth > 0)
        {
            --depth;
            continue;
        }
        const bool inside = depth > 0;
        const size_t client = ! inside && isInPlugin (e.caller) ? 1 : 0;
        switch (e.kind)
        {
            case ThreadEvent::Kind::allocation:
                ++report.allocations;
                report.insideAllocations += inside ? 1 : 0;
                report.clientAllocations += client;
                break;
            case ThreadEvent::Kind::release:
                ++report.frees;
                report.insideFrees += inside ? 1 : 0;
                report.clientFrees += client;
                break;
            case ThreadEvent::Kind::lock:
            case ThreadEvent::Kind::wait:
                ++report.locks;
                report.insideLocks += inside ? 1 : 0;
                report.clientLocks += client;
                break;
            case ThreadEvent::Kind::unlock:
                break;
        }
    }
    return report;
}

/** The mutex that the plug-in binary locks in a plain process call (no parameter change):
    the VST3 client's callback lock. Null unless there is exactly one. */
const void* findCallbackLock (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer)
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
    const void* found = nullptr;
    for (size_t i = 0; i < recorded; ++i)
        if (events[i].kind == ThreadEvent::Kind::lock && isInPlugin (events[i].caller))
        {
            if (found != nullptr && found != events[i].object)
                return nullptr;
            found = events[i].object;
        }
    return found;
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

    const void* callbackLock = findCallbackLock (*plugin, buffer);
    ASSERT_NE (callbackLock, nullptr) << "the plug-in binary did not lock exactly one mutex in a plain process call: "
                                         "the counter does not see the plug-in's calls";

    // The audio thread renders with random settings while the message thread runs the loop
    // that carries the plug-in's latency timer and the host's restart handling.
    std::atomic<bool> done { false };
    CallReport total;
    int callsWithoutScope = 0, calls = 0, callsWithOtherClientHeapWork = 0;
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
                if (next() < 0.5f)
                    parameters[static_cast<int> (next() * 23.99f)]->setValue (next());
                if (next() < 0.1f)
                    mode->setValue (static_cast<float> (static_cast<int> (next() * 5.0f)) / 7.0f);
                if (next() < 0.05f)
                    quality->setValue (static_cast<float> (static_cast<int> (next() * 4.0f)) / 3.0f);
                if (next() < 0.05f)
                    lookahead->setValue (next());
                if (next() < 0.05f)
                    bypass->setValue (next() < 0.5f ? 0.0f : 1.0f);
                if (next() < 0.05f)
                    duck->setValue (next() < 0.5f ? 0.0f : 1.0f);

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
                const auto report = analyse (events.data(), recorded, callbackLock);
                ++calls;
                callsWithoutScope += report.sawCallbackScope ? 0 : 1;
                callsWithOtherClientHeapWork += report.clientAllocations == 2 && report.clientFrees == 2 ? 0 : 1;
                total.insideAllocations += report.insideAllocations;
                total.insideFrees += report.insideFrees;
                total.insideLocks += report.insideLocks;
                total.allocations += report.allocations;
                total.frees += report.frees;
                total.locks += report.locks;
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
    EXPECT_EQ (callsWithoutScope, 0) << "of " << calls << " calls";
    EXPECT_EQ (total.insideAllocations, 0u);
    EXPECT_EQ (total.insideFrees, 0u);
    EXPECT_EQ (total.insideLocks, 0u);
    // Around processBlock the framework's VST3 client does heap work of its own: two
    // allocations and two frees in every call, whatever the settings (see the test below).
    EXPECT_EQ (callsWithOtherClientHeapWork, 0) << "of " << calls << " calls";
    // Besides, the callback lock, the listener locks of automated parameters and the host's own
    // work: shown, not judged.
    std::cout << "real-time safety: " << calls << " calls; outside processBlock the framework made "
              << total.allocations << " allocations, " << total.frees << " frees and " << total.locks << " locks\n";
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

TEST (RealtimeSafety, TheVst3ClientAllocatesOncePerInputBusInEveryCall)
{
    // JUCE 7.0.5's VST3 client maps the host's buses to one buffer before every processBlock
    // and, on the way, copies each input bus's channel mapping, which holds a std::vector (the
    // copy in ClientBufferMapperData::setUpInputChannels of juce_VST3Common.h): one allocation
    // and one free per input bus in every call. A disabled bus keeps the mapping of its last
    // enabled layout, so no layout, channel count or setting avoids it; only dropping the
    // "Sidechain" bus would halve it. The figures are pinned here: a change of them is a
    // change in the framework, to be looked at.
    if (! tamp::testing::countsSystemCalls())
        GTEST_SKIP() << "malloc and the pthread locks are owned by the sanitizer runtime in this build";

    auto plugin = loadStereoWithKey();
    ASSERT_NE (plugin, nullptr);
    juce::AudioBuffer<float> buffer (4, maximumBlock);
    const void* callbackLock = findCallbackLock (*plugin, buffer);
    ASSERT_NE (callbackLock, nullptr);

    auto plainCall = [&]
    {
        juce::MidiBuffer midi;
        std::vector<ThreadEvent> events (4096);
        plugin->processBlock (buffer, midi);
        size_t recorded = 0;
        {
            tamp::testing::ScopedEventTrace trace (events.data(), events.size());
            plugin->processBlock (buffer, midi);
            recorded = trace.size();
        }
        return analyse (events.data(), recorded, callbackLock);
    };

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set main, key;
    };
    for (const auto& c : { Case { Set::stereo(), Set::stereo() }, Case { Set::stereo(), Set::mono() },
                           Case { Set::stereo(), Set::disabled() }, Case { Set::mono(), Set::disabled() } })
    {
        plugin->releaseResources();
        auto layout = plugin->getBusesLayout();
        layout.inputBuses.getReference (0) = c.main;
        layout.outputBuses.getReference (0) = c.main;
        layout.inputBuses.getReference (1) = c.key;
        ASSERT_TRUE (plugin->setBusesLayout (layout));
        plugin->prepareToPlay (rate, maximumBlock);

        const auto report = plainCall();
        const auto key = c.main.getDescription() + ", key " + c.key.getDescription();
        EXPECT_EQ (report.insideAllocations + report.insideFrees + report.insideLocks, 0u) << key;
        EXPECT_EQ (report.clientAllocations, 2u) << key;
        EXPECT_EQ (report.clientFrees, 2u) << key;
        EXPECT_EQ (report.clientLocks, 1u) << key << ": the callback lock only";
        EXPECT_EQ (report.allocations, report.clientAllocations) << key << ": the host side allocates nothing";
    }
}
} // namespace
