#pragma once

#include "dsp/Oversampler.h"

namespace tamp::halfband
{
/** Whether upsamplePair and downsamplePair can run this oversampler: factor 2 or 4, and in each
    stage that factor uses, chain A and chain B with the same number of sections (2 or 4). */
bool runsInLanes (Oversampler& oversampler) noexcept;

/** Up-samples n <= 32 host-rate samples of both channels in one pass, the all-pass chains of the
    left and right channel side by side in vector lanes: sample j of channel c is read from
    input[2 j + c], sub-sample k of channel c written to output[2 k + c] (factor * n of them).
    right has the factor and coefficients of left; a null right runs its lanes from silence and
    keeps nothing (input[2 j + 1] must then be 0). Gives the same values as each channel's
    Oversampler::upsample. Audio thread. */
void upsamplePair (Oversampler& left, Oversampler* right, const double* input, int n, double* output) noexcept;

/** The way back, as Oversampler::downsample: sub-sample k of channel c from input[2 k + c],
    host-rate sample j of channel c to output[2 j + c]. Audio thread. */
void downsamplePair (Oversampler& left, Oversampler* right, const double* input, int n, double* output) noexcept;
} // namespace tamp::halfband
