#pragma once

namespace tamp::vector
{
/** Linear gains 10^(dB / 20) for count values; in and out may be the same array. Audio thread. */
void dbToGain (const double* gainDb, double* gainOut, int count) noexcept;

/** 20 log10 (max (magnitude, floorMagnitude)) in dB for count magnitudes that are never NaN; in
    and out may be the same array. Audio thread. */
void magnitudeToDb (const double* magnitude, double* dbOut, int count, double floorMagnitude) noexcept;

/** tanh of count values; in and out may be the same array. Audio thread. */
void tanhOf (const double* in, double* out, int count) noexcept;

/** atanh of count values in (-1, 1); in and out may be the same array. Audio thread. */
void atanhOf (const double* in, double* out, int count) noexcept;

/** Linear excess 10^(reduction / 20) - 1 of count gain reductions in dB (at most 6000 dB; above
    that the excess overflows to infinity); in and out may be the same array. Audio thread. */
void excessOfReduction (const double* reductionDb, double* excessOut, int count) noexcept;

/** Gain reduction in dB, 20 log10 (1 + excess), of count linear excesses >= 0 that are finite or
    NaN; in and out may be the same array. Audio thread. */
void reductionOfExcess (const double* excess, double* reductionDbOut, int count) noexcept;

/** The name of the instruction set the functions above run on ("AVX2", "SSE4", "SCALAR", ...). */
const char* targetName() noexcept;

/** Tests: true limits the functions to the baseline instruction set every x86-64 CPU has, false
    gives back the widest the CPU supports. Not while audio runs. Returns false where the build
    has the baseline only (static dispatch), so there is nothing to switch. */
bool useBaselineOnly (bool baselineOnly);
} // namespace tamp::vector
