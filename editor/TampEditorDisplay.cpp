// The editor's display ticks: vertical blanks, the fallback step of the timer, and feeding the
// panel's meters, duck playhead and key history from the processor's display feed.

#include "editor/TampEditor.h"

#include "dsp/Numeric.h"

namespace
{
constexpr double minBlankIntervalSeconds = 0.0145;
constexpr float stallTimeoutSeconds = 0.17f;
constexpr double slowTickSeconds = 0.025;
constexpr double historyStepSeconds = 0.01;
constexpr int maxHistoryLagPoints = 25;
constexpr int silentStepsBeforeScroll = 15;
constexpr float silenceDb = -100.0f;
constexpr double maxStepSeconds = 0.1;
constexpr double timerIntervalMs = 1000 / 30; // as startTimerHz (30) sets it
} // namespace

void TampEditor::useSimulatedDisplayClock()
{
    stopTimer();
    vblank.reset();
    panel.stopOwnTimer();
    nextSimulatedTimerMs = timerIntervalMs;
}

void TampEditor::stepDisplayClock (double nowMs)
{
    for (; nextSimulatedTimerMs <= nowMs; nextSimulatedTimerMs += timerIntervalMs)
    {
        tick (nextSimulatedTimerMs);
        panel.timerCallback();
    }

    handleVBlank (nowMs * 0.001, nowMs);
}

double TampEditor::stepSecondsSince (double lastMs, double nowMs)
{
    return tamp::clampValue ((nowMs - lastMs) * 0.001, 0.0, maxStepSeconds);
}

void TampEditor::handleVBlank (double timestampSeconds, double nowMs)
{
    fastRefresh = timestampSeconds - lastVBlankSeconds < minBlankIntervalSeconds;
    lastVBlankSeconds = timestampSeconds;
    lastVBlankWallMs = nowMs;

    // High-refresh displays are followed at no more than about 69 Hz.
    if (timestampSeconds - lastHandledVBlankSeconds < minBlankIntervalSeconds)
        return;

    lastHandledVBlankSeconds = timestampSeconds;
    advanceDisplay (stepSecondsSince (lastTickWallMs, nowMs));
    lastTickWallMs = nowMs;
}

bool TampEditor::takeKeyPoint (float& keyPeakDb) noexcept
{
    return tampProcessor.displayFeed.keyHistory.pop (keyPeakDb);
}

void TampEditor::advanceDisplay (double dtSeconds)
{
    auto& feed = tampProcessor.displayFeed;
    const auto dt = static_cast<float> (dtSeconds);

    const int32_t blocks = feed.blockCounter.load();
    const bool audioMoved = blocks != lastBlockCounter;
    bool stale = false;

    if (audioMoved)
    {
        stallSeconds = 0.0f;
    }
    else
    {
        stallSeconds += dt;
        stale = stallSeconds > stallTimeoutSeconds;
    }

    lastBlockCounter = blocks;

    // Without new blocks the last values are shown again, so the meters hold instead of dropping
    // when blocks arrive less often than display ticks; once stale, the resting values come through.
    if (audioMoved || stale)
        feedSnapshot = feed.take();

    panel.updateMeters (feedSnapshot.inputPeakLeftDb, feedSnapshot.inputPeakRightDb, feedSnapshot.outputPeakLeftDb,
                        feedSnapshot.outputPeakRightDb, feedSnapshot.gainReductionDb, dt);

    pendingHistorySeconds += dt;

    // On displays slower than about 69 Hz every other tick only moves the meters.
    if (! fastRefresh)
    {
        ++skippedTicks;

        if (skippedTicks < 2 && dtSeconds < slowTickSeconds)
            return;
    }

    skippedTicks = 0;
    panel.setDuckPlayhead (feedSnapshot.duckPhase, feedSnapshot.duckSynced && ! stale);

    // After a stall or a busy message thread, jump to at most 250 ms behind the audio.
    float keyPeakDb = silenceDb;

    while (feed.keyHistory.pending() > maxHistoryLagPoints && takeKeyPoint (keyPeakDb))
        panel.pushKeyPeak (keyPeakDb, historyStepSeconds);

    // One 10 ms point per 10 ms of wall time; silence once the ring has been dry for 150 ms.
    historyPhase += pendingHistorySeconds / historyStepSeconds;

    while (historyPhase >= 1.0)
    {
        if (takeKeyPoint (keyPeakDb))
        {
            historyUnderruns = 0;
            panel.pushKeyPeak (keyPeakDb, historyStepSeconds);
        }
        else
        {
            historyUnderruns = juce::jmin (historyUnderruns + 1, silentStepsBeforeScroll + 1);

            if (historyUnderruns > silentStepsBeforeScroll)
                panel.pushKeyPeak (silenceDb, historyStepSeconds);
        }

        historyPhase -= 1.0;
    }

    pendingHistorySeconds = 0.0f;
}
