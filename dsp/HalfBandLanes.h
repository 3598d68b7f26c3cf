#pragma once

#include "dsp/Oversampler.h"

namespace tamp::halfband
{
/** Whether upsamplePair and downsamplePair can run this oversampler: factor 2 or 4, and in each
    stage that factor uses, chain A and chain B with the same number of sections (2 or 4). */
bool runsInLanes (Oversampler& oversampler) noexcept;

/** Up-samples n host-rate samples of both channels in one pass, the all-pass chains of the left
    and right channel side by side in vector lanes: input[c] holds n samples of channel c, output[c]
    gets its factor * n sub-samples. right has the factor and coefficients of left. With a null
    right, the right lanes run the left channel again and keep nothing: input[1] must then be
    input[0], and output[1] may be output[0]. Gives the same values as each channel's
    Oversampler::upsample. Audio thread. */
void upsamplePair (Oversampler& left, Oversampler* right, const double* const* input, int n,
                   double* const* output) noexcept;

/** The way back, as Oversampler::downsample: factor * n sub-samples of channel c from input[c], n
    host-rate samples to output[c]; a null right as for upsamplePair. Audio thread. */
void downsamplePair (Oversampler& left, Oversampler* right, const double* const* input, int n,
                     double* const* output) noexcept;
} // namespace tamp::halfband
