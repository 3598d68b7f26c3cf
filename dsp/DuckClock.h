#pragma once

#include "dsp/EngineSettings.h"

#include <cstdint>

namespace tamp
{
/** The tempo-synchronised ducker: a beat clock locked to the host's beat and bar grid (or
    free-running at the last tempo) and the gain curve it drives. Each cycle dips to
    1 - depth and recovers along the chosen shape; every jump of the curve is crossfaded over
    4 ms and depth and length glide over 20 ms, so the gain never steps. All calls come from
    the audio thread, or from the host's prepare thread for prepare. */
class DuckClock
{
public:
    /** Sizes the glides and crossfade for a sample rate in Hz (44100 when not positive) and
        clears the clock. */
    void prepare (double sampleRate);

    /** Takes the duck settings: depth and length as shares 0..1, rate 0..3 ("1/8" .. "1/1"),
        shape 0..4. initial skips the depth/length glide (first configuration). */
    void applySettings (bool duckEnabled, bool bypass, double duckDepth, double duckLength, int duckRate, int duckShape,
                        bool initial);

    /** Once per block before its first sample: takes the host's tempo and position (null when
        no new record came) and locks the clock to the position of the audio now leaving the
        plug-in, latencySamples behind the host position. */
    void sync (const HostTransport* transport, int latencySamples);

    /** Advances one sample and returns the gain (0..1) for it. Per sample while active. */
    double nextGain();

    /** Advances numSamples without evaluating the curve; used while ducking is inactive. */
    void advanceIdle (int numSamples);

    /** Clears the position, the corrections and the crossfade; tempo, bar and the settings
        survive. */
    void reset();

    /** The gain (0..1) the curve gives at a position in beats, with the current settings. */
    double gainAt (double positionBeats) const;

    /** The position of the next output sample, in beats (from the bar start when locked to a bar). */
    double position() const;

    /** Share of the current cycle elapsed at the next output sample, 0 <= phase < 1. */
    float displayPhase() const;

    /** Whether the last sync locked to a host position. */
    bool isSynced() const { return synced; }

    /** Whether the duck gain is in effect: a depth (target or current) or a crossfade running. */
    bool isActive() const { return depthTarget > 0.0 || depth > 0.0 || transitionRemaining != 0; }

    double getPeriodBeats() const { return period; }
    double getDepth() const { return depth; }
    double getDepthTarget() const { return depthTarget; }
    double getLength() const { return length; }
    double getLengthTarget() const { return lengthTarget; }
    double getBpm() const { return bpm; }
    double getQuarterNotesPerBar() const { return quarterNotesPerBar; }
    double getBarLengthBeats() const { return barLength; }
    double getBeatsPerSample() const { return beatsPerSample; }
    double getBeatsPerSampleNominal() const { return beatsPerSampleNominal; }
    double getFadeFraction() const { return fadeFraction; }
    double getMinLength() const { return minLength; }
    int getRate() const { return rate; }
    int getShape() const { return shape; }
    int getTransitionLength() const { return transitionLength; }
    int getTransitionRemaining() const { return transitionRemaining; }
    int getCorrectionRemaining() const { return correctionRemaining; }

private:
    /** Takes tempo and metre from the transport; true when it is playing with a position. */
    bool readTransport (const HostTransport* transport);
    /** Corrects the position x (beats) toward the playing transport; true when it had to jump. */
    bool followTransport (const HostTransport& transport, int latencySamples, double x);
    void computePeriod();
    void takePendingFractions();
    void startTransition (double oldGain);
    void rebase();

    double sampleRate = 44100.0;
    double rampCoef = 0.0011331443546039877; // 1 - exp(-1 / (44100 * 0.02))
    double bpm = 120.0;
    double quarterNotesPerBar = 4.0;
    double beatsPerSampleNominal = 120.0 / (44100.0 * 60.0);
    double beatsPerSample = 120.0 / (44100.0 * 60.0);
    double positionOffset = 0.0;
    int64_t sampleCount = 0;
    int32_t correctionRemaining = 0;
    double samplesPerMs = 44.1;
    double barLength = 0.0;
    bool hasBar = false;
    bool synced = false;
    int32_t rate = 1;
    int32_t shape = 0;
    double period = 1.0;
    double fadeFraction = 0.012;
    double minLength = 0.04;
    int32_t periodRate = -1; // the rate, metre and tempo period and the pending fractions were worked out for
    double periodQuarterNotesPerBar = 0.0;
    double periodBpm = 0.0;
    double pendingFadeFraction = 0.012;
    double pendingMinLength = 0.04;
    double lastCycle = 0.0;
    double depth = 0.0;
    double depthTarget = 0.0;
    double length = 0.5;
    double lengthTarget = 0.5;
    int32_t transitionLength = 192;
    int32_t transitionRemaining = 0;
    double transitionStart = 1.0;
    bool transitionUp = true;
    double lastGain = 1.0;
    bool gainValid = false;
};
} // namespace tamp
