#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || defined(__x86_64__)
    #include <xmmintrin.h>
    #define TAMP_HAS_SSE_CSR 1
#elif defined(__aarch64__)
    #define TAMP_HAS_ARM_FPCR 1
#endif

namespace tamp
{
/** The integer nearest to x, halves rounded away from zero. */
inline int32_t nearest (double x) noexcept
{
    if (! std::isfinite (x))
        return 0;
    constexpr double limit = 2147483647.0;
    const double r = std::round (x);
    return static_cast<int32_t> (r > limit ? limit : (r < -limit ? -limit : r));
}

/** One-pole smoothing coefficient for a time constant in seconds at a rate in Hz. */
inline double onePoleCoef (double tauSeconds, double rateHz) noexcept
{
    return 1.0 - std::exp (-1.0 / (tauSeconds * rateHz));
}

template <typename T>
inline T clampValue (T v, T lo, T hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}

/** Converts a magnitude to dB with a floor given as a magnitude (1e-5 is -100 dB). */
inline double magnitudeToDb (double magnitude, double floorMagnitude) noexcept
{
    return 20.0 * std::log10 (magnitude > floorMagnitude ? magnitude : floorMagnitude);
}

/** While alive, the floating-point unit flushes denormal results and reads denormal inputs
    as zero; the previous mode comes back on destruction. Audio thread. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
    {
#if TAMP_HAS_SSE_CSR
        previous = _mm_getcsr();
        _mm_setcsr (static_cast<unsigned int> (previous) | 0x8040u); // FTZ | DAZ
#elif TAMP_HAS_ARM_FPCR
        uint64_t fpcr;
        asm volatile("mrs %0, fpcr" : "=r"(fpcr));
        previous = fpcr;
        asm volatile("msr fpcr, %0" : : "r"(fpcr | (1ull << 24)));
#endif
    }

    ~ScopedFlushDenormals() noexcept
    {
#if TAMP_HAS_SSE_CSR
        _mm_setcsr (static_cast<unsigned int> (previous));
#elif TAMP_HAS_ARM_FPCR
        asm volatile("msr fpcr, %0" : : "r"(previous));
#endif
    }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
    uint64_t previous = 0;
};
} // namespace tamp
