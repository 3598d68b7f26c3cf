// The panel's moving parts: meter ballistics and peak holds, gain-reduction displays, the key
// history, the drawer graph's threshold line and duck playhead, and the 30 Hz panel timer.

#include "CompPanel.h"

#include <cmath>

namespace geo = tamp::geometry;

namespace
{
constexpr float meterFallDbPerSecond = 42.0f;
constexpr float grMarkerFallDbPerSecond = 2.4f;
constexpr float grFastKeepPerTick = 0.65f; // share of the distance kept per 1/30 s on a fall
constexpr float grSmoothKeepPerTick = 0.55f; // both directions
constexpr float peakNumberHoldSeconds = 1.0f;
constexpr float repaintThresholdDb = 0.002f;
constexpr int holdTicksBeforeDrop = 45;
constexpr float keyFadeStep = 0.104166672f; // reaches either end in 10 ticks
constexpr int readoutTicks = 45;
constexpr double keyColumnsPerSecond = 800.0 * 0.125;
constexpr double columnCompleteAt = 0.999999;

// Peaks come as dB with a floor; anything unreadable counts as silence.
float finiteOr (float value, float fallback) { return std::isfinite (value) ? value : fallback; }

bool movedBy (float before, float after, float threshold) { return std::abs (after - before) > threshold; }

void fallTowards (MeterChannel& channel, float peakDb, float dt)
{
    channel.value = std::max (channel.value - meterFallDbPerSecond * dt, peakDb);

    if (peakDb >= channel.hold)
    {
        channel.hold = peakDb;
        channel.holdTicks = 0;
    }
}

void holdPeakNumber (float& held, float& holdTime, float current, float dt)
{
    holdTime += dt;
    if (current >= held || holdTime > peakNumberHoldSeconds)
    {
        held = current;
        holdTime = 0.0f;
    }
}
} // namespace

void CompPanel::updateMeters (float inputLeftDb, float inputRightDb, float outputLeftDb, float outputRightDb,
                              float gainReductionDb, float stepSeconds)
{
    const auto dt = std::isfinite (stepSeconds) ? std::max (0.0f, stepSeconds) : 0.0f;
    const auto g = finiteOr (gainReductionDb, 0.0f);

    const std::array<float, 8> before { inLeft.value, inRight.value, outLeft.value, outRight.value,
                                        inPeakHeld,   outPeakHeld,   grMarker,      grSmooth };

    fallTowards (inLeft, finiteOr (inputLeftDb, -100.0f), dt);
    fallTowards (inRight, finiteOr (inputRightDb, -100.0f), dt);
    fallTowards (outLeft, finiteOr (outputLeftDb, -100.0f), dt);
    fallTowards (outRight, finiteOr (outputRightDb, -100.0f), dt);

    // Rises are instant; falls keep 65 % of the distance per 1/30 s.
    if (g > grFast)
        grFast = g;
    else
        grFast += (1.0f - std::pow (grFastKeepPerTick, dt * 30.0f)) * (g - grFast);

    grMarker = std::max (grMarker - grMarkerFallDbPerSecond * dt, grFast);
    grSmooth += (1.0f - std::pow (grSmoothKeepPerTick, dt * 30.0f)) * (grFast - grSmooth);

    holdPeakNumber (inPeakHeld, inPeakHoldTime, std::max (inLeft.value, inRight.value), dt);
    holdPeakNumber (outPeakHeld, outPeakHoldTime, std::max (outLeft.value, outRight.value), dt);

    const std::array<float, 8> after { inLeft.value, inRight.value, outLeft.value, outRight.value,
                                       inPeakHeld,   outPeakHeld,   grMarker,      grSmooth };

    for (size_t i = 0; i < before.size(); ++i)
    {
        if (movedBy (before[i], after[i], repaintThresholdDb))
        {
            repaintDesignRect (geo::meterWell);
            break;
        }
    }
}

void CompPanel::pushKeyPeak (float keyPeakDb, double stepSeconds)
{
    const auto v = finiteOr (keyPeakDb, -100.0f);
    const double dt = std::isfinite (stepSeconds) ? std::max (0.0, stepSeconds) : 0.0;

    keyColumnMax = std::max (keyColumnMax, v);
    keyColumnPhase += dt * keyColumnsPerSecond;

    bool wroteColumn = false, historyMoved = false;
    while (keyColumnPhase >= columnCompleteAt)
    {
        keyColumnPhase -= 1.0;
        // A history whose columns are all alike looks the same after it scrolls by one more of
        // them (silence, for one): nothing to repaint.
        const bool alike = keyColumnMax == newestColumnDb;
        historyMoved = historyMoved || ! (alike && alikeColumns >= numKeyColumns);
        alikeColumns = alike ? std::min (alikeColumns + 1, numKeyColumns) : 1;
        newestColumnDb = keyColumnMax;

        keyColumns[(size_t) keyColumnWrite] = keyColumnMax;
        keyColumnWrite = (keyColumnWrite + 1) % numKeyColumns;
        wroteColumn = true;
    }

    if (wroteColumn)
        keyColumnMax = -100.0f;

    const auto previousHeld = keyPeakHeld;
    holdPeakNumber (keyPeakHeld, keyPeakHoldTime, v, static_cast<float> (dt));

    // The history always advances; only its repaints wait for the page to be visible.
    if (drawerOpen && drawerPage == 0)
        markDrawerDirty (historyMoved, ! juce::approximatelyEqual (keyPeakHeld, previousHeld));
}

void CompPanel::markDrawerDirty (bool graph, bool readout)
{
    if (! keyGraphDirty && ! keyReadoutDirty)
        dirtyTicks = 0;

    keyGraphDirty = keyGraphDirty || graph;
    keyReadoutDirty = keyReadoutDirty || readout;
}

void CompPanel::setEffectiveThreshold (float thresholdDb)
{
    if (juce::approximatelyEqual (thresholdDb, effectiveThresholdDb))
        return;

    effectiveThresholdDb = thresholdDb;

    if (drawerOpen && drawerPage == 0)
        repaintDesignRect (geo::graphRepaintArea);
}

void CompPanel::setDuckPlayhead (float phase, bool synced)
{
    if (juce::approximatelyEqual (phase, duckPhase) && synced == duckSynced)
        return;

    duckPhase = phase;
    duckSynced = synced;

    if (drawerPage == 1 && duckEnabled && active && drawerOpen)
        markDrawerDirty (true, false);
}

void CompPanel::timerCallback()
{
    // Render the background again at the exact size once live resizing has stopped.
    if (resizeSettle > 0)
    {
        --resizeSettle;
        if (resizeSettle == 0)
            repaint();
    }

    const auto fadeTarget = externalKey ? 1.0f : 0.0f;
    if (! juce::approximatelyEqual (keyFade, fadeTarget))
    {
        keyFade += juce::jlimit (-keyFadeStep, keyFadeStep, fadeTarget - keyFade);
        repaint();
    }

    // The drawer graph is repainted at most every other tick however often points arrive.
    if (keyGraphDirty || keyReadoutDirty)
    {
        ++dirtyTicks;
        if (dirtyTicks >= 2)
        {
            if (keyGraphDirty)
                repaintDesignRect (geo::graphRepaintArea);
            if (keyReadoutDirty)
                repaintDesignRect (geo::keyReadout);
            keyGraphDirty = false;
            keyReadoutDirty = false;
        }
    }

    bool holdDropped = false;
    for (auto* channel : { &inLeft, &inRight, &outLeft, &outRight })
    {
        if (channel->hold > channel->value)
        {
            if (++channel->holdTicks > holdTicksBeforeDrop)
            {
                channel->hold = channel->value;
                channel->holdTicks = 0;
                holdDropped = true;
            }
        }
    }

    if (holdDropped)
        repaintDesignRect (geo::meterWell);

    // The readout stays while its knob is held.
    const bool focusHeld = pressKind == HitKind::Knob && pressIndex == focusSlot;
    if (! focusHeld && readoutAge < readoutTicks)
    {
        ++readoutAge;
        if (readoutAge == readoutTicks && setupView)
            repaintDesignRect (geo::readoutLine);
    }
}
