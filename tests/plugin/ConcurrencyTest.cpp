// The processor's threads at once: the audio thread renders with host automation while the
// message thread runs the latency timer and an open editor (its display ticks and parameter
// attachments), and another thread saves and restores the state. Built under
// ThreadSanitizer this is the data-race check; in the normal build it is a smoke test.

#include "plugin/TampProcessor.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

namespace juce
{
// The platform's single-message dispatch (juce_events); the plug-in build has no modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace tamp::testing;

/** Milliseconds to run; FENMO_CONCURRENCY_MS sets a longer run by hand. */
int runMilliseconds()
{
    if (const char* s = std::getenv ("FENMO_CONCURRENCY_MS"))
        return std::max (100, std::atoi (s));
    return 3000;
}

uint32_t nextRandom (uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

float unitRandom (uint32_t& state) { return static_cast<float> (nextRandom (state) >> 8) / 16777216.0f; }

TEST (Concurrency, AudioMessageAndStateThreadsTogether)
{
    TampProcessor processor;
    constexpr double rate = 48000.0;
    constexpr int maximumBlock = 512;
    processor.setRateAndBufferSizeDetails (rate, maximumBlock);
    processor.prepareToPlay (rate, maximumBlock);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    editor->setSize (editor->getWidth(), editor->getHeight());

    // A saved state of another setting to restore from the state thread.
    juce::MemoryBlock original, altered;
    processor.getStateInformation (original);
    {
        TampProcessor other;
        auto set = [&other] (const char* id, float v)
        {
            auto* p = other.valueTreeState.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (v));
        };
        set ("oversampling", 2.0f);
        set ("lookahead", 7.5f);
        set ("mode", 3.0f);
        set ("duck", 1.0f);
        other.drawerOpen = true;
        other.getStateInformation (altered);
    }

    auto& parameters = processor.getParameters();
    std::atomic<bool> stop { false };
    std::atomic<int> nonFinite { 0 }, blocks { 0 }, restores { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (4, maximumBlock);
            juce::MidiBuffer midi;
            const auto loud = noise (1.0, maximumBlock, 3);
            uint32_t state = 99u;
            while (! stop)
            {
                // Host automation arrives on the audio thread, as the VST3 client delivers it.
                if (unitRandom (state) < 0.3f)
                    parameters[static_cast<int> (unitRandom (state) * 23.99f)]->setValueNotifyingHost (
                        unitRandom (state));
                const int n = static_cast<int> (unitRandom (state) * maximumBlock);
                buffer.setSize (4, n, false, false, true);
                for (int c = 0; c < 4; ++c)
                    buffer.copyFrom (c, 0, loud.data(), n);
                processor.processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        if (! std::isfinite (buffer.getSample (c, i)))
                            ++nonFinite;
                ++blocks;
            }
        });

    std::thread stateThread (
        [&]
        {
            int round = 0;
            while (! stop)
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                const auto& restore = (round++ % 2 == 0) ? altered : original;
                processor.setStateInformation (restore.getData(), static_cast<int> (restore.getSize()));
                ++restores;
                std::this_thread::sleep_for (std::chrono::milliseconds (7));
            }
        });

    // The message thread: the processor's 20 ms timer, the editor's timer and attachments,
    // and now and then a user's change of the latency settings.
    auto* quality = processor.valueTreeState.getParameter ("oversampling");
    auto* lookahead = processor.valueTreeState.getParameter ("lookahead");
    uint32_t state = 7u;
    const auto end = juce::Time::getMillisecondCounterHiRes() + runMilliseconds();
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        for (int i = 0; i < 10; ++i)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        if (unitRandom (state) < 0.2f)
            quality->setValueNotifyingHost (unitRandom (state));
        if (unitRandom (state) < 0.2f)
            lookahead->setValueNotifyingHost (unitRandom (state));
        processor.drawerPage = static_cast<int> (nextRandom (state) % 2);
    }
    stop = true;
    audio.join();
    stateThread.join();
    editor.reset();

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (restores.load(), 2);
    EXPECT_GT (processor.displayFeed.blockCounter.load(), 10);
}
} // namespace

namespace
{
TEST (Concurrency, ActivationOnAnotherThreadWhileTheLatencyTimerReports)
{
    // A host that activates from a thread of its own while the message thread's timer reports
    // the latency of the user's changes: both end up telling the host, one at a time.
    TampProcessor processor;
    auto set = [&processor] (const char* id, float v)
    {
        auto* p = processor.valueTreeState.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    };
    set ("oversampling", 0.0f);
    std::atomic<bool> stop { false };
    std::thread host (
        [&]
        {
            for (int round = 0; ! stop; ++round)
            {
                const double rate = round % 2 == 0 ? 44100.0 : 96000.0;
                processor.setRateAndBufferSizeDetails (rate, 256);
                processor.prepareToPlay (rate, 256);
            }
            processor.setRateAndBufferSizeDetails (48000.0, 256);
            processor.prepareToPlay (48000.0, 256);
        });

    const auto pump = [] (double milliseconds, const std::function<void()>& eachTurn)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
            eachTurn();
        }
    };
    uint32_t state = 5u;
    pump (std::min (runMilliseconds(), 1000), [&] { set ("lookahead", 20.0f * unitRandom (state)); });
    stop = true;
    host.join();

    // Settled: 10 ms of lookahead at 48 kHz without oversampling is 480 samples.
    set ("lookahead", 10.0f);
    pump (400.0, [] {});
    EXPECT_EQ (processor.getLatencySamples(), 480);
    EXPECT_FLOAT_EQ (processor.getPublishedLookaheadMs(), 10.0f);
}
} // namespace
