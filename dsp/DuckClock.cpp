/*
 * Runs a beat clock and turns its position into a ducking gain for each sample. The position is an
 * offset plus a sample count times a speed, so a tempo change, correction or jump restarts the
 * count from a new offset. Each block, sync compares the clock with the host and either bends the
 * speed briefly or jumps; nextGain then advances one sample, glides depth and length, and
 * evaluates the curve. Whatever would make the curve jump measures the gain before the change and
 * hands it to startTransition afterwards, which sets up a crossfade that nextGain plays out.
 * prepare must come first, since it sizes the glides and crossfade.
 */
#include "dsp/DuckClock.h"

#include "dsp/Numeric.h"
#include "dsp/SampleRate.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
namespace
{
// Flat at both ends, but only for t in 0..1; callers clamp where t could stray.
double smoothstep (double t) noexcept { return t * t * (3.0 - 2.0 * t); }

// Ignores gains closer than this when deciding whether a change needs a crossfade.
constexpr double transitionThreshold = 1.0e-4;
// A one-pole glide only approaches its target. Snapping lets depth reach exactly 0, which the
// shortcut in gainAt and the tests for a silent ducker rely on.
constexpr double glideSnap = 1.0e-6;
} // namespace

void DuckClock::prepare (double newSampleRate)
{
    const double fs = usableSampleRate (newSampleRate);

    sampleRate = fs;
    rampCoef = onePoleCoef (0.02, fs);
    // At least 1, because nextGain and followTransport divide by it; 48 kHz gives 192 samples.
    transitionLength = std::max (1, nearest (fs * 0.004));
    samplesPerMs = fs * 0.001;
    beatsPerSampleNominal = bpm / (fs * 60.0);
    computePeriod();
    takePendingFractions();
    beatsPerSample = beatsPerSampleNominal;
    depth = depthTarget;
    length = lengthTarget;
    transitionStart = 1.0;
    lastGain = 1.0;
    positionOffset = 0.0;
    sampleCount = 0;
    correctionRemaining = 0;
    transitionRemaining = 0;
    transitionUp = true;
    gainValid = false;
    synced = false;
}

void DuckClock::applySettings (bool duckEnabled, bool bypass, double duckDepth, double duckLength, int duckRate,
                               int duckShape, bool initial)
{
    const bool on = duckEnabled && ! bypass;
    // A negative or non-finite depth counts as off, whereas a non-finite length below keeps the
    // previous target.
    depthTarget = (on && std::isfinite (duckDepth) && duckDepth >= 0.0) ? std::min (1.0, duckDepth) : 0.0;

    if (std::isfinite (duckLength))
        lengthTarget = duckLength < 0.2 ? 0.2 : std::min (1.0, duckLength);

    if (initial)
    {
        depth = depthTarget;
        length = lengthTarget;
    }
    else if (! (depth > 0.0))
    {
        // While a dip is sounding the length glides instead, so the curve never jumps.
        length = lengthTarget;
    }

    const int32_t newRate = clampValue (duckRate, 0, 3);
    const int32_t newShape = (duckShape >= 0 && duckShape <= 4) ? duckShape : 0;

    if (newRate != rate || newShape != shape)
    {
        // Must be read before rate and shape change, or there would be no difference left to
        // crossfade.
        const double oldGain = gainAt (position());
        rate = newRate;
        shape = newShape;
        computePeriod();
        takePendingFractions();
        startTransition (oldGain);
    }
    else if (! (depth > 0.0))
    {
        takePendingFractions();
    }
}

void DuckClock::sync (const HostTransport* transport, int latencySamples)
{
    const double x = position();
    const double oldGain = gainAt (x);
    const double oldPeriod = period;

    const bool locked = readTransport (transport);
    synced = locked;

    const double nominal = bpm / (sampleRate * 60.0);

    if (nominal != beatsPerSampleNominal)
    {
        // A tempo change keeps the position and changes only the speed.
        beatsPerSampleNominal = nominal;
        positionOffset = x;
        beatsPerSample = nominal;
        sampleCount = 0;
        correctionRemaining = 0;
    }

    // When not locked, followTransport is skipped and hasBar keeps its last value, so a
    // free-running clock goes on wrapping at the same bar.
    const bool jumped = locked && followTransport (*transport, latencySamples, x);

    barLength = hasBar ? quarterNotesPerBar : 0.0;
    computePeriod();

    // New fractions are taken at once where a step is inaudible or crossfaded anyway, or when the
    // fade moved by over a quarter; otherwise they wait for the next cycle. With a one-beat cycle,
    // 120 to 140 BPM moves the fade from 0.012 to 0.014 (17 %) and waits, while 160 BPM gives
    // 0.016 (33 %) and does not.
    if (! (depth > 0.0) || ! gainValid || jumped || period != oldPeriod
        || std::abs (pendingFadeFraction - fadeFraction) / fadeFraction > 0.25)
        takePendingFractions();

    startTransition (oldGain);
}

bool DuckClock::readTransport (const HostTransport* transport)
{
    if (transport == nullptr)
        return false;

    if (std::isfinite (transport->bpm) && transport->bpm > 0.0)
        bpm = clampValue (transport->bpm, 10.0, 1000.0);

    if (std::isfinite (transport->quarterNotesPerBar) && transport->quarterNotesPerBar > 0.0)
        quarterNotesPerBar = clampValue (transport->quarterNotesPerBar, 0.125, 64.0);

    // Tempo and metre are taken even from a stopped host; only the position needs it to be
    // playing.
    return transport->isPlaying && transport->hasPpqPosition && std::isfinite (transport->ppqPosition);
}

bool DuckClock::followTransport (const HostTransport& transport, int latencySamples, double x)
{
    double bar = 0.0;
    double barStart = 0.0;
    hasBar = transport.hasBarStart && std::isfinite (transport.ppqOfLastBarStart);

    if (hasBar)
    {
        bar = quarterNotesPerBar;
        barStart = transport.ppqOfLastBarStart;
    }

    // The host position of the audio now leaving the plug-in, in beats from the bar start.
    double target = transport.ppqPosition - barStart - latencySamples * beatsPerSampleNominal;
    double error = target - x;

    if (bar > 0.0)
    {
        target -= std::floor (target / bar) * bar;
        // Takes the shortest way round the bar: with a bar of 4, x = 3.99 and target = 0.01, the
        // raw difference of -3.98 becomes an error of 0.02.
        error = (target - x) - nearest ((target - x) / bar) * bar;
    }

    const double f = beatsPerSampleNominal;
    // Beats that the running correction will still add. An error already covered by it, to within
    // half a sample, needs no new correction.
    const double stillToCorrect = correctionRemaining > 0 ? (beatsPerSample - f) * correctionRemaining : 0.0;

    // Written so that a non-finite error takes the jump branch.
    if (std::abs (error - stillToCorrect) <= 0.5 * f)
        return false;

    bool jumped = false;
    // Errors up to 1 ms are spread over the 4 ms transition length, so the speed changes by about
    // a quarter at most and the clock never runs backwards. Larger errors jump.
    if (gainValid && std::abs (error) <= f * samplesPerMs)
    {
        positionOffset = x;
        correctionRemaining = transitionLength;
        beatsPerSample = error / transitionLength + f;
    }
    else
    {
        positionOffset = std::isfinite (target) ? target : 0.0;
        beatsPerSample = f;
        correctionRemaining = 0;
        jumped = true;
    }

    sampleCount = 0;
    return jumped;
}

double DuckClock::nextGain()
{
    double x = position();

    if (barLength > 0.0 && x >= barLength)
    {
        const double oldGain = gainAt (x);
        // The floor also handles several bars passed in advanceIdle, which does not wrap: 9.5
        // beats in a bar of 4 become 1.5.
        x -= std::floor (x / barLength) * barLength;
        positionOffset = x;
        sampleCount = 0;
        takePendingFractions();
        startTransition (oldGain);
    }

    // Counted after x was read, so x stays the position of the sample being returned.
    ++sampleCount;

    if (correctionRemaining > 0 && --correctionRemaining == 0)
        rebase();

    // New fade and minimum length take effect at a cycle start.
    const double cycle = std::floor (x / period);

    if (cycle != lastCycle)
    {
        lastCycle = cycle;
        takePendingFractions();
    }

    depth += (depthTarget - depth) * rampCoef;
    if (std::abs (depthTarget - depth) < glideSnap)
        depth = depthTarget;

    length += (lengthTarget - length) * rampCoef;
    if (std::abs (lengthTarget - length) < glideSnap)
        length = lengthTarget;

    double gain = gainAt (x);

    if (transitionRemaining >= 1)
    {
        // Runs from 1/transitionLength to exactly 1 on the last step, where v is 1 and the plain
        // curve takes over.
        const double t =
            clampValue (static_cast<double> (transitionLength - transitionRemaining + 1) / transitionLength, 0.0, 1.0);
        const double v = transitionStart + (1.0 - transitionStart) * smoothstep (t);
        gain = transitionUp ? gain * v : 1.0 - (1.0 - gain) * v;
        --transitionRemaining;
    }

    // Stored after the crossfade, so a transition that interrupts another starts from the gain
    // really sent out.
    lastGain = gain;
    gainValid = true;
    return gain;
}

void DuckClock::advanceIdle (int numSamples)
{
    int32_t remaining = std::max (0, numSamples);

    // Splits the run where the correction ends: with 100 samples left and 512 to advance, 100 go
    // at the corrected speed and 412 at the nominal one.
    while (correctionRemaining >= 1 && remaining > 0)
    {
        const int32_t step = std::min (remaining, correctionRemaining);
        sampleCount += step;
        correctionRemaining -= step;
        remaining -= step;

        if (correctionRemaining == 0)
            rebase();
    }

    sampleCount += remaining;
    lastGain = 1.0;
    gainValid = true;
}

void DuckClock::reset()
{
    beatsPerSample = beatsPerSampleNominal;
    length = lengthTarget;
    positionOffset = 0.0;
    sampleCount = 0;
    correctionRemaining = 0;
    transitionRemaining = 0;
    transitionStart = 1.0;
    transitionUp = true;
    lastGain = 1.0;
    // Until nextGain or advanceIdle has run again, gain changes are not crossfaded and position
    // errors jump.
    gainValid = false;
    synced = false;
    depth = depthTarget;
}

double DuckClock::gainAt (double positionBeats) const
{
    // Without depth the curve below, which is always finite, is multiplied away: skip it.
    if (depth == 0.0)
        return 1.0;

    const double q = positionBeats / period;
    const double h = q - std::floor (q);

    const double fade = shape == 4 ? std::max (fadeFraction, 0.125) : fadeFraction;
    // HOLD rises only in the last 60 % of its recovery, so dividing by 0.6 gives that rise the
    // full minimum length.
    const double minRecovery = shape == 3 ? minLength / 0.6 : minLength;
    // The cap ends the recovery before the dive starts. With fade 0.012 and length 0.5 it lasts
    // 0.494 of the cycle, the curve then rests at 1, and the dive begins at 0.988.
    const double recovery = std::min (1.0 - fade, std::max (minRecovery, (1.0 - fade) * length));

    double curve = 1.0;

    if (h < recovery)
    {
        const double t = recovery > 0.0 ? h / recovery : 1.0;

        switch (shape)
        {
            case 1: // FAST
                curve = 1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t);
                break;
            case 2: // LATE
                curve = t * t * t;
                break;
            case 3: // HOLD: stays down for 40 % of the recovery, then a smooth rise
                curve = t < 0.4 ? 0.0 : smoothstep (clampValue ((t - 0.4) / 0.6, 0.0, 1.0));
                break;
            default: // SMOOTH and SOFT
                curve = smoothstep (clampValue (t, 0.0, 1.0));
                break;
        }
    }
    else if (h >= 1.0 - fade)
    {
        // A smooth dive into the next cycle's dip.
        curve = 1.0 - smoothstep (clampValue ((h - (1.0 - fade)) / fade, 0.0, 1.0));
    }

    return 1.0 - (1.0 - curve) * depth;
}

double DuckClock::position() const { return static_cast<double> (sampleCount) * beatsPerSample + positionOffset; }

float DuckClock::displayPhase() const
{
    double x = position();

    // Wraps a local copy, since the stored position only wraps in the next nextGain call.
    if (barLength > 0.0 && x >= barLength)
        x -= std::floor (x / barLength) * barLength;

    const double q = x / period;
    const auto phase = static_cast<float> (q - std::floor (q));
    return phase < 1.0f ? phase : 0.0f; // also catches NaN
}

void DuckClock::computePeriod()
{
    // Called in every block: the figures only move when rate, metre or tempo do.
    if (rate == periodRate && quarterNotesPerBar == periodQuarterNotesPerBar && bpm == periodBpm)
        return;
    periodRate = rate;
    periodQuarterNotesPerBar = quarterNotesPerBar;
    periodBpm = bpm;

    double beats = 1.0;

    switch (rate)
    {
        case 0:
            beats = 0.5;
            break;
        case 2:
            beats = 2.0;
            break;
        case 3:
            beats = quarterNotesPerBar > 0.0 ? quarterNotesPerBar : 4.0;
            break;
        default:
            beats = 1.0;
            break;
    }

    period = beats;

    const double cycleSeconds = beats * 60.0 / bpm;
    // A 6 ms dive, at most a tenth of the cycle, and at least 20 ms of recovery.
    pendingFadeFraction = (cycleSeconds <= 0.0 || 0.006 / cycleSeconds > 0.1) ? 0.1 : 0.006 / cycleSeconds;
    pendingMinLength = cycleSeconds > 0.0 ? 0.02 / cycleSeconds : 0.0;
}

void DuckClock::takePendingFractions()
{
    fadeFraction = pendingFadeFraction;
    minLength = pendingMinLength;
}

void DuckClock::startTransition (double oldGain)
{
    const double gain = gainAt (position());

    if (! gainValid || std::abs (gain - oldGain) <= transitionThreshold)
        return;

    // Scale the crossfade so it starts exactly at the last gain sent out.
    transitionUp = gain > lastGain;
    // Going up, lastGain 0.2 and gain 0.8 give a start of 0.25, and 0.8 * 0.25 is 0.2. Going down,
    // the same is done with the distance from 1.
    const double span = transitionUp ? gain : 1.0 - gain;
    const double start = transitionUp ? lastGain : 1.0 - lastGain;
    transitionStart = span > 0.0 ? clampValue (start / span, 0.0, 1.0) : 1.0;
    transitionRemaining = transitionLength;
}

void DuckClock::rebase()
{
    // Banks the beats counted at the old speed before count and speed are replaced; any other
    // order would move the position.
    positionOffset = static_cast<double> (sampleCount) * beatsPerSample + positionOffset;
    sampleCount = 0;
    beatsPerSample = beatsPerSampleNominal;
}
} // namespace tamp
