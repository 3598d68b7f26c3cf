#pragma once

namespace tamp::mixlanes
{
/** out[i] = in[i] * gain[i] for count values, in vector lanes (out may be in). Audio thread. */
void scale (const double* in, const double* gain, double* out, int count) noexcept;

/** out[i] = dry[i] + (wet[i] * makeup[i] - dry[i]) * mix[i] for count values, in vector lanes, each
    product and sum rounded on its own as in that expression (out may be wet). Audio thread. */
void mix (const double* dry, const double* wet, const double* makeup, const double* mix, double* out,
          int count) noexcept;
} // namespace tamp::mixlanes
