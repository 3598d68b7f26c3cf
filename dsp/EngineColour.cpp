// The colour stages of one control sub-block of DynamicsEngine: the drive and bias glides with
// their saturator settings, and the saturator at the host rate or inside the resamplers, with both
// channels' tanh in vector lanes.
#include "dsp/DynamicsEngine.h"

#include "dsp/ColourTargetLanes.h"
#include "dsp/DriveSettingLanes.h"
#include "dsp/HalfBandLanes.h"
#include "dsp/MixLanes.h"
#include "dsp/VectorMaths.h"

#include <algorithm>
#include <cmath>

namespace tamp
{
void DynamicsEngine::glideColour (int n) noexcept
{
    auto& sub = *work;
    bool biasMoved = false;
    if (colourSettled())
    {
        if (! ColourStage::shapes (colourDrive))
        {
            // No sample of the sub-block reaches the saturator ("CLEAN", colour off): nothing
            // reads the per-sample settings.
            sub.anyDrive = false;
            return;
        }
        std::fill (sub.driveValue, sub.driveValue + n, colourDrive);
        std::fill (sub.bias, sub.bias + n, colourBias);
        biasMoved = colourDrive >= 0.001 && ! (colourBias == atanhBiasArgument);
    }
    else
    {
        // The targets follow the reduction but not the glide, so they go ahead of it in vector
        // lanes. 10^(-reduction / 20) is the linear gain itself wherever the gain is a reduction.
        double driveTargets[controlPeriod], biasTargets[controlPeriod];
        colourlanes::targets (colourTargetSettings, thresholdDrive, sub.gainDb, sub.linearGain, driveTargets,
                              biasTargets, n);

        double drive = colourDrive, bias = colourBias; // locals, as in rampControls
        const double coef = coef10ms, cachedBias = atanhBiasArgument;
        for (int j = 0; j < n; ++j)
        {
            drive += (driveTargets[j] - drive) * coef;
            bias += (biasTargets[j] - bias) * coef;
            sub.driveValue[j] = drive;
            sub.bias[j] = bias;
            if (drive >= 0.001 && ! (bias == cachedBias))
                biasMoved = true;
        }
        colourDrive = drive;
        colourBias = bias;
    }

    driveSettings (n, biasMoved);
}

void DynamicsEngine::driveSettings (int n, bool biasMoved) noexcept
{
    auto& sub = *work;
    // Once the bias glide has settled the same value comes back sample after sample; the bias is
    // never negative, so equal values are also equal in sign.
    if (biasMoved)
    {
        vector::atanhOf (sub.bias, sub.atanhBias, n);
        vector::tanhOf (sub.atanhBias, sub.restTanh, n);
        atanhBiasArgument = sub.bias[n - 1];
        atanhBiasValue = sub.atanhBias[n - 1];
        restTanhValue = sub.restTanh[n - 1];
    }
    else
    {
        std::fill (sub.atanhBias, sub.atanhBias + n, atanhBiasValue);
        std::fill (sub.restTanh, sub.restTanh + n, restTanhValue);
    }

    // The saturator subtracts the value its tanh gives at rest, so silence stays exactly silent.
    sub.anyDrive = drivelanes::settings (sub.driveValue, sub.bias, sub.atanhBias, sub.restTanh, sub.drive.at, n);
}

bool DynamicsEngine::colourSettled() const noexcept
{
    // Targets that do not follow the reduction, and glides that a step no longer moves: then
    // every sample of the sub-block has the same drive and bias.
    if (ColourStage::followsReduction (colourTargetSettings))
        return false;
    const auto targets = ColourStage::targets (colourTargetSettings, 0.0, thresholdDrive, 1.0);
    return colourDrive + (targets.drive - colourDrive) * coef10ms == colourDrive
           && colourBias + (targets.bias - colourBias) * coef10ms == colourBias;
}

void DynamicsEngine::saturateAll (int nCh, int count, int subSampleShift) noexcept
{
    auto& sub = *work;
    if (! sub.anyDrive)
    {
        // Every value passes through; the stages only restart if they were running.
        for (int c = 0; c < nCh; ++c)
            colourStages[static_cast<size_t> (c)].passThrough();
        return;
    }

    // Both channels' tanh arguments go through the vector function in one call.
    for (int c = 0; c < nCh; ++c)
        colourStages[static_cast<size_t> (c)].tanhArguments (sub.wet[c], sub.drive.at, subSampleShift, count,
                                                             sub.tanhValues + c * count);
    vector::tanhOf (sub.tanhValues, sub.tanhValues, nCh * count);
    for (int c = 0; c < nCh; ++c)
        colourStages[static_cast<size_t> (c)].finish (sub.wet[c], sub.tanhValues + c * count, sub.drive.at,
                                                      subSampleShift, count, sub.wet[c]);
}

void DynamicsEngine::colourAtHostRate (int nCh, int n) noexcept
{
    auto& sub = *work;
    for (int c = 0; c < nCh; ++c)
        mixlanes::scale (sub.input[c], sub.linearGain, sub.wet[c], n);

    saturateAll (nCh, n, 0);

    for (int c = 0; c < nCh; ++c)
        mixlanes::mix (sub.input[c], sub.wet[c], sub.makeup, sub.mix, sub.output[c], n);
}

void DynamicsEngine::colourOversampled (int nCh, int n) noexcept
{
    if (activeOversampling == 4)
        colourOversampledBy<4> (nCh, n);
    else
        colourOversampledBy<2> (nCh, n);
}

template <int Factor>
void DynamicsEngine::colourOversampledBy (int nCh, int n) noexcept
{
    // The lanes take their right channel from the last one; a block without channels has none.
    if (nCh < 1)
        return;
    upsampleChannels<Factor> (nCh, n);
    saturateAll (nCh, n * Factor, Factor == 4 ? 2 : 1);
    downsampleChannels<Factor> (nCh, n);
}

template <int Factor>
void DynamicsEngine::upsampleChannels (int nCh, int n) noexcept
{
    auto& sub = *work;
    if (halfband::runsInLanes (oversamplers[0]))
    {
        // Both channels in the resamplers' vector lanes; mono runs its channel in both.
        const double* in[2] = { sub.input[0], sub.input[nCh - 1] };
        double* out[2] = { sub.upsampled[0], sub.upsampled[nCh - 1] };
        halfband::upsamplePair (oversamplers[0], nCh > 1 ? &oversamplers[1] : nullptr, in, n, out);
    }
    else
    {
        // One channel at a time, on local copies so that the states can stay in registers.
        for (int c = 0; c < nCh; ++c)
        {
            Oversampler oversampler = oversamplers[static_cast<size_t> (c)];
            for (int j = 0; j < n; ++j)
                oversampler.upsample (sub.input[c][j], sub.upsampled[c] + j * Factor);
            oversamplers[static_cast<size_t> (c)] = oversampler;
        }
    }

    for (int c = 0; c < nCh; ++c)
        for (int k = 0; k < n * Factor; ++k)
            sub.wet[c][k] = sub.upsampled[c][k] * sub.phaseGain[k];
}

template <int Factor>
void DynamicsEngine::downsampleChannels (int nCh, int n) noexcept
{
    auto& sub = *work;
    // The resampled path after make-up and mix, in place of the saturated values.
    for (int c = 0; c < nCh; ++c)
        for (int j = 0; j < n; ++j)
            for (int k = j * Factor; k < (j + 1) * Factor; ++k)
            {
                const double p = sub.upsampled[c][k];
                sub.wet[c][k] = p + (sub.wet[c][k] * sub.makeup[j] - p) * sub.mix[j];
            }

    // The resampled path back at the host rate, into the outputs.
    if (halfband::runsInLanes (oversamplers[0]))
    {
        const double* in[2] = { sub.wet[0], sub.wet[nCh - 1] };
        double* out[2] = { sub.output[0], sub.output[nCh - 1] };
        halfband::downsamplePair (oversamplers[0], nCh > 1 ? &oversamplers[1] : nullptr, in, n, out);
    }
    else
        for (int c = 0; c < nCh; ++c)
            for (int j = 0; j < n; ++j)
                sub.output[c][j] = oversamplers[static_cast<size_t> (c)].downsample (sub.wet[c] + j * Factor);

    for (int c = 0; c < nCh; ++c)
    {
        auto& dry = dryRing[static_cast<size_t> (c)];
        for (int j = 0; j < n; ++j)
        {
            const int index = (sub.ringStart + j) & 7;
            dry[static_cast<size_t> (index)] = sub.input[c][j];
            const double d = dry[static_cast<size_t> ((index + 8 - dryDelaySamples) & 7)];
            const double plain = d + (d * sub.dryGain[j] * sub.makeup[j] - d) * sub.mix[j];
            sub.output[c][j] = plain + (sub.output[c][j] - plain) * sub.pathWeight[j];
        }
    }
}
} // namespace tamp
