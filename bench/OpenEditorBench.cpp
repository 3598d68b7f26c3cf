// The open editor: TampEditor in a window on the desktop (Xvfb on a headless machine) while an
// audio thread feeds the processor in real time, so the meters, the needle and the key history
// move at the display's rate. Measured is the CPU time of the message thread (this thread, which
// runs the display ticks and the paints) over 10 s of wall time, and its share of one core.
// Played and silent programmes: with nothing moving, the editor should cost next to nothing.

#include "bench/BenchSupport.h"
#include "plugin/TampProcessor.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace juce
{
// JUCE's own loop step (the plug-in code is built without modal loops, so without
// runDispatchLoopUntil): waits for the next message and dispatches it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tamp::bench
{
namespace
{
constexpr int audioBlock = 512;
constexpr int measuredMilliseconds = 10000;

/** Calls processBlock at the pace a sound card would, with music or with silence. */
/** Runs the message loop, waiting for messages rather than polling, for about this long. */
void runMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

class PacedAudio
{
public:
    PacedAudio (TampProcessor& p, bool silent) : processor (p), playSilence (silent)
    {
        thread = std::thread ([this] { run(); });
    }

    ~PacedAudio()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        const auto& music = musicSignal (benchRate);
        const auto& key = keySignal (benchRate);
        HostBlockFeeder feeder (music, key);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> (audioBlock / benchRate);
        auto due = std::chrono::steady_clock::now();
        while (! stop)
        {
            auto* const* channels = feeder.next (audioBlock);
            if (playSilence)
                for (int c = 0; c < HostBlockFeeder::numChannels; ++c)
                    std::fill (channels[c], channels[c] + audioBlock, 0.0f);
            juce::AudioBuffer<float> buffer (channels, HostBlockFeeder::numChannels, audioBlock);
            processor.processBlock (buffer, midi);
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (due);
        }
    }

    TampProcessor& processor;
    bool playSilence;
    std::atomic<bool> stop { false };
    std::thread thread;
};

void runOpenEditor (benchmark::State& state, bool drawerOpen, bool silent)
{
    TampProcessor processor;
    processor.setRateAndBufferSizeDetails (benchRate, audioBlock);
    processor.prepareToPlay (benchRate, audioBlock);
    processor.drawerOpen = drawerOpen; // the key history page, when open

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->setOpaque (true);
    editor->addToDesktop (0);
    editor->setVisible (true);
    runMessagesFor (500); // mapped, first paint done

    PacedAudio audio (processor, silent);
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
        runMessagesFor (measuredMilliseconds);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;

    editor.reset();

    // The summary sets the message thread's CPU time against this: its share of one core.
    state.counters["wall s"] = wall.count();
}
} // namespace

void registerOpenEditorCases()
{
    for (const bool drawerOpen : { false, true })
        for (const bool silent : { false, true })
            addCase (std::string ("OpenEditor/") + (drawerOpen ? "drawer-open" : "drawer-closed") + "/"
                         + (silent ? "silence" : "playing") + "/10s",
                     runOpenEditor, drawerOpen, silent)
                ->Unit (benchmark::kMillisecond)
                ->Iterations (1)
                ->Repetitions (1);
}
} // namespace tamp::bench
