/*
 * Runs the block-level control of a dynamics processor: takes in settings, advances the control
 * state at fixed sample intervals, and turns block peaks into meter readings. Settings wait in
 * pendingSettings until controlTick passes them to applySettings, which derives targets for the
 * gains and parameters for the active envelope model. The process loop cuts each host block at
 * control-period boundaries and hands the pieces to processSubBlock. A new oversampling factor or
 * lookahead is held back until the output has faded down, then reconfigure installs it. prepare
 * must come first, because it sizes the lookahead rings and sets the rate-dependent coefficients.
 */
#include "dsp/DynamicsEngine.h"

#include "dsp/ControlRate.h"
#include "dsp/FeedbackCurve.h"
#include "dsp/Numeric.h"
#include "dsp/OversamplingFactor.h"
#include "dsp/RangeLimit.h"
#include "dsp/SampleRate.h"
#include "dsp/VectorMaths.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
namespace
{
constexpr double maxLookaheadMs = 20.0;
constexpr double maxHoldMs = 500.0;

// The finite test comes first because NaN has no place in an ordering: infinities and NaN take the
// fallback, while a finite value such as a ratio of 250 is pulled to the nearer limit, 100.
inline float clampSetting (float v, float lo, float hi, float fallback) noexcept
{
    return std::isfinite (v) ? clampValue (v, lo, hi) : fallback;
}

/** Host automation can in principle deliver values outside a parameter's range (or NaN);
        the engine only ever sees them inside it. */
EngineSettings sanitised (EngineSettings s) noexcept
{
    const EngineSettings d;
    // The mode becomes the index into the five models, so this bound keeps activeModel inside the
    // array.
    if (s.mode < 0 || s.mode > 4)
        s.mode = 0;
    s.thresholdDb = clampSetting (s.thresholdDb, -60.0f, 0.0f, d.thresholdDb);
    s.ratio = clampSetting (s.ratio, 1.0f, 100.0f, d.ratio);
    s.kneeDb = clampSetting (s.kneeDb, 0.0f, 24.0f, d.kneeDb);
    s.attackMs = clampSetting (s.attackMs, 0.02f, 250.0f, d.attackMs);
    s.releaseMs = clampSetting (s.releaseMs, 5.0f, 2500.0f, d.releaseMs);
    s.makeupDb = clampSetting (s.makeupDb, -12.0f, 24.0f, d.makeupDb);
    s.mix = clampSetting (s.mix, 0.0f, 1.0f, d.mix);
    s.colour = clampSetting (s.colour, 0.0f, 1.0f, d.colour);
    s.scHpfHz = clampSetting (s.scHpfHz, 20.0f, 500.0f, d.scHpfHz);
    s.lookaheadMs = clampSetting (s.lookaheadMs, 0.0f, 20.0f, d.lookaheadMs);
    s.holdMs = clampSetting (s.holdMs, 0.0f, 500.0f, d.holdMs);
    s.rangeDb = clampSetting (s.rangeDb, 0.0f, 60.0f, d.rangeDb);
    return s;
}

/** The dB value of an overall peak that is the left peak or the other channel's. */
inline float dbOfLarger (double overall, double left, float leftDb, float otherDb) noexcept
{
    return overall == left ? leftDb : otherDb;
}

inline double tiltForMode (int mode) noexcept { return mode == 2 ? 4.0 : (mode == 4 ? 6.0 : 0.0); }
} // namespace

// The order here defines the mode numbers, since activeModel indexes this array with activeMode.
// tiltForMode relies on the same numbering, so reordering the models means changing it too.
DynamicsEngine::DynamicsEngine() : models { &cleanModel, &busModel, &fetModel, &optoModel, &variMuModel }
{
    gainRing.fill (1.0);
}

void DynamicsEngine::setSettings (const EngineSettings& settings) noexcept
{
    // The comparison is with the last settings handed in, not the applied ones, so repeating them
    // every block costs no new applySettings, and a change still waiting keeps its dirty flag.
    if (settings.sameAs (pendingSettings))
        return;
    pendingSettings = settings;
    settingsDirty = true;
}

void DynamicsEngine::prepare (double newSampleRate, int, int)
{
    sampleRate = usableSampleRate (newSampleRate);

    // At 48 kHz this gives 960 samples and rings of 962. reconfigure takes the same 2 off the ring
    // size to find the longest lookahead, so the two must change together.
    const int lookaheadCapacity = nearest (sampleRate * maxLookaheadMs * 0.001);
    for (auto& ring : lookaheadRing)
        ring.assign (static_cast<size_t> (lookaheadCapacity + 2), 0.0);

    // Room for the longest hold (0.5 s) plus the longest lookahead (20 ms): 24000 + 960 + 4
    // entries at 48 kHz.
    window.prepare (nearest (sampleRate * 0.5) + nearest (sampleRate * 0.02) + 4);
    detector.prepare (sampleRate);

    samplesPerHistoryPoint = nearest (sampleRate * 0.01);
    if (samplesPerHistoryPoint < 2)
        samplesPerHistoryPoint = 1;

    duck.prepare (sampleRate);
    vector::targetName(); // the vector maths pick their instruction set here, not on the audio thread
    for (auto* model : models)
        model->prepare (sampleRate);
    for (auto& oversampler : oversamplers)
        oversampler.prepare (sampleRate);

    coef20ms = onePoleCoef (0.02, sampleRate);
    coef1p5ms = onePoleCoef (0.0015, sampleRate);
    coef1ms = onePoleCoef (0.001, sampleRate);
    coef10ms = onePoleCoef (0.01, sampleRate);
    // The threshold moves once per control tick rather than per sample, so its 20 ms time constant
    // is counted in ticks: 30 of them at 48 kHz with 32-sample periods, a coefficient of about
    // 0.033.
    thresholdCoef = 1.0 - std::exp (-1.0 / (sampleRate * controlTicksPerSample * 0.02));

    activeOversampling = 0;
    // Must follow the buffer sizing, as reconfigure limits the lookahead by the ring size, and
    // precede reset, which copies the targets found here into the running gains.
    applySettings (true);
    reset();
}

// Counts the lookahead in force, not the pending one, so the figure changes only when reconfigure
// runs.
int DynamicsEngine::getLatencySamples() const noexcept { return oversamplers[0].latencySamples() + lookaheadSamples; }

void DynamicsEngine::applySettings (bool initial) noexcept
{
    appliedSettings = sanitised (pendingSettings);
    settingsDirty = false;
    const auto& s = appliedSettings;

    if (initial)
        smoothedThresholdDb = s.thresholdDb;

    if (s.mode != activeMode)
    {
        // The incoming model takes over the reduction in progress, so a switch never jumps.
        const ModelState state = activeModel().getState();
        // The state has to be read before this line, because activeModel follows activeMode.
        // updateModel then gives the incoming model its parameters before it receives that state.
        activeMode = s.mode;
        updateModel();
        if (! initial)
            activeModel().setState (state);
    }

    const int factor = supportedOversamplingFactor (s.oversamplingFactor);
    const int lookahead =
        nearest (clampValue (static_cast<double> (s.lookaheadMs), 0.0, maxLookaheadMs) * 0.001 * sampleRate);
    if (! initial && activeOversampling != 0)
    {
        // Fade out first; the switch itself happens at a later tick once the output is silent.
        pendingOversampling = factor;
        pendingLookaheadSamples = lookahead;
        // Returning to the current configuration before the switch has happened raises the fade
        // again instead of finishing a pointless fade-out.
        fadeTarget = (factor == activeOversampling && lookahead == lookaheadSamples) ? 1.0 : 0.0;
    }
    else
    {
        reconfigure (factor, lookahead);
        fadeGain = 1.0;
        fadeTarget = 1.0;
    }

    detector.setCutoff (s.scHpfHz);
    detector.setMode (s.mode, s.rmsDetect);

    for (auto& stage : colourStages)
        stage.setTilt (tiltForMode (s.mode));
    colourTargetSettings = ColourStage::targetSettings (s.colour, activeMode);

    // Bypass is expressed as a mix of 0, so it shares the mix gain's path instead of switching the
    // output directly.
    mixTarget = s.bypass ? 0.0 : clampValue (static_cast<double> (s.mix), 0.0, 1.0);
    // With oversampling on, mode 0 or bypass gives 0, and downsampleChannels then outputs the
    // delayed input path in place of the resampled one. At factor 1 the weight is always 1.
    osPathTarget = (activeOversampling == 1 || (s.mode != 0 && ! s.bypass)) ? 1.0 : 0.0;

    duck.applySettings (s.duckEnabled, s.bypass, s.duckDepth, s.duckLength, s.duckRate, s.duckShape, initial);

    updateModel();

    if (initial)
    {
        // Has to come after updateModel, which works out makeupTarget.
        makeupGain = makeupTarget;
        mixGain = mixTarget;
        osPathWeight = osPathTarget;
    }
}

void DynamicsEngine::updateModel() noexcept
{
    const auto& s = appliedSettings;
    auto& model = activeModel();

    ModelParams params;
    params.thresholdDb = smoothedThresholdDb;
    params.ratio = s.ratio;
    params.kneeDb = s.kneeDb;
    params.attackMs = s.attackMs;
    params.releaseMs = s.releaseMs;
    params.autoRelease = s.autoRelease;
    model.setParams (params);

    const auto curve = effectiveCurve (activeMode, smoothedThresholdDb, s.ratio, s.kneeDb);
    // The drive rises as the curve's threshold falls: -18 dB gives about 1, -30 dB about 4, and
    // -38 dB would give 10 but is held at 8.
    thresholdDrive = clampValue (0.1259 / std::pow (10.0, curve.thresholdDb / 20.0), 0.25, 8.0);

    holdSamples = nearest (clampValue (static_cast<double> (s.holdMs), 0.0, maxHoldMs) * 0.001 * sampleRate);
    rangeLimitDb = computeRangeLimitDb (s.rangeDb, model);

    double makeupDb = s.makeupDb;
    // Automatic make-up gives back half of the model's static gain: -8 dB adds 4 dB to the manual
    // setting. An external key turns it off.
    if (s.autoMakeup && ! s.externalKey)
        makeupDb -= 0.5 * model.staticGainDb (std::min (rangeLimitDb, 0.0));
    makeupTarget = std::pow (10.0, makeupDb / 20.0);
}

void DynamicsEngine::controlTick() noexcept
{
    if (settingsDirty)
        applySettings (false);

    duckActive = duck.isActive();

    // Waits for the fade to reach near silence, since reconfigure clears the resampler and dry
    // histories, which would be heard as a jump at full level.
    if ((activeOversampling != pendingOversampling || lookaheadSamples != pendingLookaheadSamples) && fadeGain <= 0.001)
    {
        reconfigure (pendingOversampling, pendingLookaheadSamples);
        fadeTarget = 1.0;
    }

    const double thresholdDb = appliedSettings.thresholdDb;
    if (smoothedThresholdDb != thresholdDb)
    {
        smoothedThresholdDb += (thresholdDb - smoothedThresholdDb) * thresholdCoef;
        // Snapping ends the exponential approach, so updateModel and its power functions stop
        // running on every tick.
        if (std::abs (thresholdDb - smoothedThresholdDb) < 0.001)
            smoothedThresholdDb = thresholdDb;
        updateModel();
    }

    activeModel().tick();
}

void DynamicsEngine::reconfigure (int factor, int lookahead) noexcept
{
    activeOversampling = pendingOversampling = factor;
    // Before prepare the ring is empty and its size less 2 would be negative, hence the floor at
    // 0.
    const int capacity = std::max (0, static_cast<int> (lookaheadRing[0].size()) - 2);
    lookaheadSamples = pendingLookaheadSamples = std::min (lookahead, capacity);

    const int stageFactor = supportedOversamplingFactor (factor);
    for (size_t c = 0; c < 2; ++c)
    {
        oversamplers[c].setFactor (stageFactor);
        colourStages[c].setRate (stageFactor * sampleRate);
    }

    const auto alignment = oversamplers[0].alignment();
    dryDelaySamples = alignment.dryDelaySamples;
    gainDelaySamples = alignment.gainDelaySamples;
    gainDelayFraction = alignment.gainDelayFraction;

    // The gain carries on where it was; only the signal history of the paths restarts.
    const double gain = lastLinearGain;
    clearAlignmentState (false);
    // clearAlignmentState has just set these to 1. During a reduction to 0.5, leaving them there
    // would let delayed samples through at twice the level.
    gainRing.fill (gain);
    lastLinearGain = gain;
    previousAlignedGain = gain;

    const bool oversampledPath = factor == 1 || (appliedSettings.mode != 0 && ! appliedSettings.bypass);
    osPathWeight = osPathTarget = oversampledPath ? 1.0 : 0.0;
}

void DynamicsEngine::clearAlignmentState (bool withLookahead) noexcept
{
    for (size_t c = 0; c < 2; ++c)
    {
        oversamplers[c].clear();
        colourStages[c].clear();
        dryRing[c].fill (0.0);
        if (withLookahead)
            std::fill (lookaheadRing[c].begin(), lookaheadRing[c].end(), 0.0);
    }
    if (withLookahead)
        lookaheadWriteIndex = 0;
    gainRing.fill (1.0);
    previousAlignedGain = 1.0;
    ringIndex = 0;
}

void DynamicsEngine::reset() noexcept { resetSignalState (false); }

// Unlike reset, which keeps the applied settings and leaves pending ones to the next tick, this
// applies them as initial first, so the reset picks up their targets.
void DynamicsEngine::restartWithPendingSettings() noexcept
{
    applySettings (true);
    resetSignalState (false);
}

void DynamicsEngine::resetSignalState (bool keepControlPhase) noexcept
{
    detector.reset();
    historyPeak = 0.0;
    historySampleCount = 0;

    for (auto* model : models)
        model->reset();

    // A switch still waiting for its fade is completed at once. It goes before the clearing below,
    // because reconfigure refills the gain ring with the old gain.
    if (activeOversampling != 0
        && (pendingOversampling != activeOversampling || pendingLookaheadSamples != lookaheadSamples))
        reconfigure (pendingOversampling, pendingLookaheadSamples);

    clearAlignmentState (true);

    makeupGain = makeupTarget;
    mixGain = mixTarget;
    osPathWeight = osPathTarget;
    fadeGain = fadeTarget = 1.0;

    window.reset();
    lastLinearGain = 1.0;

    const auto rest = ColourStage::targets (colourTargetSettings, 0.0, thresholdDrive);
    colourDrive = rest.drive;
    colourBias = rest.bias;

    duck.reset();
    // recover keeps the countdown, so clearing the signal state does not shift the following
    // control ticks.
    if (! keepControlPhase)
        controlCountdown = controlPeriod;
    transportFresh = false;
    duckActive = duck.getDepth() > 0.0;
}

// Zeroes just the non-finite samples of the given range, then clears all signal state, because a
// NaN held in a recursive filter or envelope would feed back into every later value.
void DynamicsEngine::recover (float* const* channels, int numChannels, int start, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        for (int i = start; i < start + numSamples; ++i)
            if (! std::isfinite (channels[c][i]))
                channels[c][i] = 0.0f;
    resetSignalState (true);
}

BlockMeters DynamicsEngine::process (float* const* channels, int numChannels, int numSamples,
                                     const float* const* keyChannels, int numKeyChannels) noexcept
{
    const ScopedFlushDenormals flushDenormals;
    SubBlock scratch;
    // The pointer is valid only during this call, as scratch lives on the stack; it is set back to
    // null before returning.
    work = &scratch;

    const int nCh = channels != nullptr ? clampValue (numChannels, 0, 2) : 0;
    const int nKey = keyChannels != nullptr ? clampValue (numKeyChannels, 0, 2) : 0;
    BlockPeaks peaks;

    // An empty block leaves transportFresh set, so its play head position still reaches the duck
    // clock with the next block that has samples.
    if (numSamples > 0)
    {
        duck.sync (transportFresh ? &transport : nullptr, getLatencySamples());
        transportFresh = false;
    }

    for (int pos = 0; pos < numSamples;)
    {
        if (controlCountdown == controlPeriod)
            controlTick();

        // From a fresh period, a 50-sample block runs as 32 and 18, leaving a countdown of 14; the
        // next block starts with those 14 and no tick. Control timing therefore does not depend on
        // the host's block size.
        const int n = std::min (static_cast<int> (controlCountdown), numSamples - pos);
        processSubBlock (channels, nCh, keyChannels, nKey, pos, n, peaks);

        controlCountdown -= n;
        if (controlCountdown <= 0)
            controlCountdown = controlPeriod;
        pos += n;
    }

    work = nullptr;
    return meters (peaks, nCh);
}

BlockMeters DynamicsEngine::meters (const BlockPeaks& peaks, int nCh) const noexcept
{
    // The overall peaks are the larger channel's, so their dB values are too: five logarithms, not
    // eight, in one call of the vector function. NaN takes the floor here, as the vector function
    // reads no NaN.
    constexpr double floorMagnitude = 1e-5;
    // In mono the right readings repeat the left channel's.
    const auto right = static_cast<size_t> (nCh > 1 ? 1 : 0);
    double levels[5] = { peaks.input[0], peaks.input[right], peaks.output[0], peaks.output[right], peaks.key };
    for (auto& level : levels)
        level = level > floorMagnitude ? level : floorMagnitude;
    vector::magnitudeToDb (levels, levels, 5, floorMagnitude);
    const auto inputLeftDb = static_cast<float> (levels[0]);
    const auto inputRightDb = static_cast<float> (levels[1]);
    const auto outputLeftDb = static_cast<float> (levels[2]);
    const auto outputRightDb = static_cast<float> (levels[3]);

    BlockMeters m;
    m.inputPeakDb = dbOfLarger (peaks.inputAll, peaks.input[0], inputLeftDb, inputRightDb);
    m.outputPeakDb = dbOfLarger (peaks.outputAll, peaks.output[0], outputLeftDb, outputRightDb);
    // While bypass is still fading in, the reduction keeps being shown; it reads 0 once the mix
    // gain has reached 0. A deepest gain of -6 dB is reported as 6.
    m.gainReductionDb =
        (appliedSettings.bypass && mixGain <= 0.0) ? 0.0f : static_cast<float> (std::max (0.0, -peaks.minGainDb));
    m.inputPeakLeftDb = inputLeftDb;
    m.inputPeakRightDb = inputRightDb;
    m.outputPeakLeftDb = outputLeftDb;
    m.outputPeakRightDb = outputRightDb;
    m.keyPeakDb = static_cast<float> (levels[4]);
    m.duckPhase = duck.displayPhase();
    m.duckSynced = duck.isSynced();
    m.duckActive = duck.isActive();
    return m;
}

} // namespace tamp
