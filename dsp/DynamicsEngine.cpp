#include "dsp/DynamicsEngine.h"

#include "dsp/FeedbackCurve.h"
#include "dsp/Numeric.h"
#include "dsp/RangeLimit.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
namespace
{
    constexpr double outputLimit = 3.0000000054977558e38; // single-precision 3e38
    constexpr double maxLookaheadMs = 20.0;
    constexpr double maxHoldMs = 500.0;

    /** Moves cur toward target by coef, snapping within 1e-6 so ramps end exactly. */
    inline void ramp (double& cur, double target, double coef) noexcept
    {
        cur += (target - cur) * coef;
        if (std::abs (target - cur) < 1e-6)
            cur = target;
    }

    inline float clampSetting (float v, float lo, float hi, float fallback) noexcept
    {
        return std::isfinite (v) ? clampValue (v, lo, hi) : fallback;
    }

    /** Host automation can in principle deliver values outside a parameter's range (or NaN);
        the engine only ever sees them inside it. */
    EngineSettings sanitised (EngineSettings s) noexcept
    {
        const EngineSettings d;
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

    inline double tiltForMode (int mode) noexcept { return mode == 2 ? 4.0 : (mode == 4 ? 6.0 : 0.0); }
} // namespace

DynamicsEngine::DynamicsEngine()
    : models { &cleanModel, &busModel, &fetModel, &optoModel, &variMuModel }
{
    gainRing.fill (1.0);
}

void DynamicsEngine::setSettings (const EngineSettings& settings) noexcept
{
    if (settings.sameAs (pendingSettings))
        return;
    pendingSettings = settings;
    settingsDirty = true;
}

void DynamicsEngine::prepare (double newSampleRate, int, int)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 44100.0;

    const int lookaheadCapacity = nearest (sampleRate * maxLookaheadMs * 0.001);
    for (auto& ring : lookaheadRing)
        ring.assign (static_cast<size_t> (lookaheadCapacity + 2), 0.0);

    window.prepare (nearest (sampleRate * 0.5) + nearest (sampleRate * 0.02) + 4);
    detector.prepare (sampleRate);

    samplesPerHistoryPoint = nearest (sampleRate * 0.01);
    if (samplesPerHistoryPoint < 2)
        samplesPerHistoryPoint = 1;

    duck.prepare (sampleRate);
    for (auto* model : models)
        model->prepare (sampleRate);
    for (auto& oversampler : oversamplers)
        oversampler.prepare (sampleRate);

    coef20ms = onePoleCoef (0.02, sampleRate);
    coef1p5ms = onePoleCoef (0.0015, sampleRate);
    coef1ms = onePoleCoef (0.001, sampleRate);
    coef10ms = onePoleCoef (0.01, sampleRate);
    thresholdCoef = 1.0 - std::exp (-1.0 / (sampleRate * 0.03125 * 0.02));

    activeOversampling = 0;
    applySettings (true);
    reset();
}

int DynamicsEngine::getLatencySamples() const noexcept
{
    return oversamplers[0].latencySamples() + lookaheadSamples;
}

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
        activeMode = s.mode;
        updateModel();
        if (! initial)
            activeModel().setState (state);
    }

    const int factor = s.oversamplingFactor >= 4 ? 4 : (s.oversamplingFactor >= 2 ? 2 : 1);
    const int lookahead = nearest (clampValue (static_cast<double> (s.lookaheadMs), 0.0, maxLookaheadMs) * 0.001 * sampleRate);
    if (! initial && activeOversampling != 0)
    {
        // Fade out first; the switch itself happens at a later tick once the output is silent.
        pendingOversampling = factor;
        pendingLookaheadSamples = lookahead;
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

    mixTarget = s.bypass ? 0.0 : clampValue (static_cast<double> (s.mix), 0.0, 1.0);
    osPathTarget = (activeOversampling == 1 || (s.mode != 0 && ! s.bypass)) ? 1.0 : 0.0;

    duck.applySettings (s.duckEnabled, s.bypass, s.duckDepth, s.duckLength, s.duckRate, s.duckShape, initial);

    updateModel();

    if (initial)
    {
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
    thresholdDrive = clampValue (0.1259 / std::pow (10.0, curve.thresholdDb / 20.0), 0.25, 8.0);

    holdSamples = nearest (clampValue (static_cast<double> (s.holdMs), 0.0, maxHoldMs) * 0.001 * sampleRate);
    rangeLimitDb = computeRangeLimitDb (s.rangeDb, model);

    double makeupDb = s.makeupDb;
    if (s.autoMakeup && ! s.externalKey)
        makeupDb -= 0.5 * model.staticGainDb (std::min (rangeLimitDb, 0.0));
    makeupTarget = std::pow (10.0, makeupDb / 20.0);
}

void DynamicsEngine::controlTick() noexcept
{
    if (settingsDirty)
        applySettings (false);

    duckActive = duck.isActive();

    if ((activeOversampling != pendingOversampling || lookaheadSamples != pendingLookaheadSamples) && fadeGain <= 0.001)
    {
        reconfigure (pendingOversampling, pendingLookaheadSamples);
        fadeTarget = 1.0;
    }

    const double thresholdDb = appliedSettings.thresholdDb;
    if (smoothedThresholdDb != thresholdDb)
    {
        smoothedThresholdDb += (thresholdDb - smoothedThresholdDb) * thresholdCoef;
        if (std::abs (thresholdDb - smoothedThresholdDb) < 0.001)
            smoothedThresholdDb = thresholdDb;
        updateModel();
    }

    activeModel().tick();
}

void DynamicsEngine::reconfigure (int factor, int lookahead) noexcept
{
    activeOversampling = pendingOversampling = factor;
    const int capacity = std::max (0, static_cast<int> (lookaheadRing[0].size()) - 2);
    lookaheadSamples = pendingLookaheadSamples = std::min (lookahead, capacity);

    const int stageFactor = factor >= 4 ? 4 : (factor >= 2 ? 2 : 1);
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

void DynamicsEngine::resetSignalState (bool keepControlPhase) noexcept
{
    detector.reset();
    historyPeak = 0.0;
    historySampleCount = 0;

    for (auto* model : models)
        model->reset();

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
    if (! keepControlPhase)
        controlCountdown = controlPeriod;
    transportFresh = false;
    duckActive = duck.getDepth() > 0.0;
}

void DynamicsEngine::recover (float* const* channels, int numChannels, int start, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        for (int i = start; i < start + numSamples; ++i)
            if (! std::isfinite (channels[c][i]))
                channels[c][i] = 0.0f;
    resetSignalState (true);
}

double DynamicsEngine::biasAtanh() noexcept
{
    // Once the bias glide has settled the same value comes back sample after sample. The bias is
    // never negative, so equal values are also equal in sign.
    if (! (colourBias == atanhBiasArgument))
    {
        atanhBiasArgument = colourBias;
        atanhBiasValue = std::atanh (colourBias);
    }
    return atanhBiasValue;
}

double DynamicsEngine::oversampledSample (int channel, double x, const double* phaseGains, double dryGain,
                                          const ColourStage::Drive& drive) noexcept
{
    const auto c = static_cast<size_t> (channel);
    auto& dry = dryRing[c];
    dry[static_cast<size_t> (ringIndex)] = x;
    const double d = dry[static_cast<size_t> ((ringIndex + 8 - dryDelaySamples) & 7)];
    const double plain = d + (d * dryGain * makeupGain - d) * mixGain;

    double phases[4];
    auto& oversampler = oversamplers[c];
    const int count = oversampler.upsample (x, phases);
    for (int l = 0; l < count; ++l)
    {
        const double p = phases[l];
        const double s = colourStages[c].saturate (p * phaseGains[l], drive);
        phases[l] = p + (s * makeupGain - p) * mixGain;
    }
    const double wet = oversampler.downsample (phases);
    return plain + (wet - plain) * osPathWeight;
}

BlockMeters DynamicsEngine::process (float* const* channels, int numChannels, int numSamples,
                                     const float* const* keyChannels, int numKeyChannels) noexcept
{
    const ScopedFlushDenormals flushDenormals;

    const int nCh = channels != nullptr ? clampValue (numChannels, 0, 2) : 0;
    const int nKey = keyChannels != nullptr ? clampValue (numKeyChannels, 0, 2) : 0;
    double inputPeakAll = 0.0, outputPeakAll = 0.0, keyPeak = 0.0, minGainDb = 0.0;
    double inputPeak[2] = { 0.0, 0.0 }, outputPeak[2] = { 0.0, 0.0 };

    if (numSamples > 0)
    {
        duck.sync (transportFresh ? &transport : nullptr, getLatencySamples());
        transportFresh = false;
    }

    double keyDb[controlPeriod];
    double gainDb[controlPeriod];

    for (int pos = 0; pos < numSamples;)
    {
        if (controlCountdown == controlPeriod)
            controlTick();

        const int n = std::min (static_cast<int> (controlCountdown), numSamples - pos);

        // The key is read before this sub-block of the main channels is overwritten.
        const bool useExternalKey = appliedSettings.externalKey && nKey >= 1;
        const float* const* keySource = useExternalKey ? keyChannels : channels;
        detector.process (keySource, useExternalKey ? nKey : nCh, pos, n, keyDb);

        const double blockKeyPeak = detector.takeBlockKeyPeak();
        keyPeak = std::max (keyPeak, blockKeyPeak);
        historyPeak = std::max (historyPeak, blockKeyPeak);
        historySampleCount += n;
        if (historySampleCount >= samplesPerHistoryPoint)
        {
            if (keyHistory != nullptr)
                keyHistory->push (static_cast<float> (magnitudeToDb (historyPeak, 1e-5)));
            historySampleCount -= samplesPerHistoryPoint;
            historyPeak = 0.0;
        }

        const int windowLength = holdSamples + lookaheadSamples;
        for (int j = 0; j < n; ++j)
            keyDb[j] = window.step (keyDb[j], windowLength, rangeLimitDb);

        activeModel().process (keyDb, gainDb, n);
        bool finite = std::isfinite (gainDb[n - 1]);

        const int ringSize = static_cast<int> (lookaheadRing[0].size());
        const double factor = activeOversampling;
        for (int j = 0; j < n; ++j)
        {
            const double g = gainDb[j];
            minGainDb = std::min (minGainDb, g);
            const double lin = std::pow (10.0, g / 20.0);
            lastLinearGain = lin;

            ramp (makeupGain, makeupTarget, coef20ms);
            ramp (mixGain, mixTarget, coef20ms);
            ramp (osPathWeight, osPathTarget, coef1p5ms);
            ramp (fadeGain, fadeTarget, coef1ms);

            const auto targets = ColourStage::targets (colourTargetSettings, std::max (0.0, -g), thresholdDrive);
            colourDrive += (targets.drive - colourDrive) * coef10ms;
            colourBias += (targets.bias - colourBias) * coef10ms;
            const double atanhBias = colourDrive >= 0.001 ? biasAtanh() : 0.0;
            const auto drive = ColourStage::makeDrive (colourDrive, colourBias, atanhBias);

            gainRing[static_cast<size_t> (ringIndex)] = lin;
            const double g0 = gainRing[static_cast<size_t> ((ringIndex + 8 - gainDelaySamples) & 7)];
            const double g1 = gainRing[static_cast<size_t> ((ringIndex + 7 - gainDelaySamples) & 7)];
            const double alignedGain = g0 + (g1 - g0) * gainDelayFraction;
            const double dryGain = gainRing[static_cast<size_t> ((ringIndex + 8 - dryDelaySamples) & 7)];

            // The gain moves linearly across the sub-samples of one host sample, alike in both channels.
            double phaseGains[4];
            if (activeOversampling > 1)
                for (int l = 0; l < activeOversampling; ++l)
                    phaseGains[l] = previousAlignedGain + (alignedGain - previousAlignedGain) * (l + 1) / factor;

            const double duckGain = duckActive ? duck.nextGain() : 1.0;
            const int index = pos + j;

            for (int c = 0; c < nCh; ++c)
            {
                const auto ch = static_cast<size_t> (c);
                double x = channels[c][index];
                if (! std::isfinite (x))
                    x = 0.0;
                inputPeakAll = std::max (inputPeakAll, std::abs (x));
                inputPeak[ch] = std::max (inputPeak[ch], std::abs (x));

                auto& ring = lookaheadRing[ch];
                if (! ring.empty())
                {
                    ring[static_cast<size_t> (lookaheadWriteIndex)] = x;
                    if (lookaheadSamples >= 1)
                    {
                        int readIndex = lookaheadWriteIndex - lookaheadSamples;
                        if (readIndex < 0)
                            readIndex += static_cast<int> (ring.size());
                        x = ring[static_cast<size_t> (readIndex)];
                    }
                }

                double w;
                if (activeOversampling == 1)
                {
                    const double s = colourStages[ch].saturate (x * lin, drive);
                    w = x + (s * makeupGain - x) * mixGain;
                }
                else
                {
                    w = oversampledSample (c, x, phaseGains, dryGain, drive);
                }

                w *= fadeGain;
                if (duckActive)
                    w *= duckGain;
                if (finite && ! std::isfinite (w))
                    finite = false;
                w = clampValue (w, -outputLimit, outputLimit);
                channels[c][index] = static_cast<float> (w);

                outputPeakAll = std::max (outputPeakAll, std::abs (w));
                outputPeak[ch] = std::max (outputPeak[ch], std::abs (w));
            }

            if (ringSize > 0 && ++lookaheadWriteIndex >= ringSize)
                lookaheadWriteIndex = 0;
            previousAlignedGain = alignedGain;
            ringIndex = (ringIndex + 1) & 7;
        }

        if (! duckActive)
            duck.advanceIdle (n);

        if (! finite)
            recover (channels, nCh, pos, n);

        controlCountdown -= n;
        if (controlCountdown <= 0)
            controlCountdown = controlPeriod;
        pos += n;
    }

    BlockMeters m;
    m.inputPeakDb = static_cast<float> (magnitudeToDb (inputPeakAll, 1e-5));
    m.outputPeakDb = static_cast<float> (magnitudeToDb (outputPeakAll, 1e-5));
    m.gainReductionDb = (appliedSettings.bypass && mixGain <= 0.0) ? 0.0f : static_cast<float> (std::max (0.0, -minGainDb));
    m.inputPeakLeftDb = static_cast<float> (magnitudeToDb (inputPeak[0], 1e-5));
    m.inputPeakRightDb = static_cast<float> (magnitudeToDb (inputPeak[nCh > 1 ? 1 : 0], 1e-5));
    m.outputPeakLeftDb = static_cast<float> (magnitudeToDb (outputPeak[0], 1e-5));
    m.outputPeakRightDb = static_cast<float> (magnitudeToDb (outputPeak[nCh > 1 ? 1 : 0], 1e-5));
    m.keyPeakDb = static_cast<float> (magnitudeToDb (keyPeak, 1e-5));
    m.duckPhase = duck.displayPhase();
    m.duckSynced = duck.isSynced();
    m.duckActive = duck.isActive();
    return m;
}
} // namespace tamp
