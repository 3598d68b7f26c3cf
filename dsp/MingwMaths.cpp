// Windows (mingw-w64) only: expm1 and log1p for the whole program. mingw-w64's own versions run
// on the x87 unit and cost four to five times glibc's; the compressor models call both once per
// sample, which made the Windows engine markedly slower than the Linux one. These definitions
// take the library's place at link time: Highway's polynomial versions (at most 4 and 2 ulp),
// compiled for each instruction set and run on the widest the CPU has (the fused multiply-adds
// of AVX2 and wider make them a third faster than the baseline's), with the library's
// long-double functions for the arguments outside Highway's stated range and for non-finite
// ones, so every input keeps the C library's meaning. Other mingw-w64 functions (exp, log, pow,
// sin, cos, atanh) are slow too, but the engine calls them per control change only.
#if defined(__MINGW32__)

    #undef HWY_TARGET_INCLUDE
    #define HWY_TARGET_INCLUDE "dsp/MingwMaths.cpp"
    #include <hwy/foreach_target.h> // IWYU pragma: keep

    #include <hwy/contrib/math/math-inl.h>
    #include <hwy/highway.h>

    #include <cmath>

HWY_BEFORE_NAMESPACE();
namespace tamp::mingw::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

double Expm1Of (double x)
{
    const hn::CappedTag<double, 1> lane;
    return hn::GetLane (hn::Expm1 (lane, hn::Set (lane, x)));
}

double Log1pOf (double x)
{
    const hn::CappedTag<double, 1> lane;
    return hn::GetLane (hn::Log1p (lane, hn::Set (lane, x)));
}
} // namespace tamp::mingw::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

    #if HWY_ONCE
namespace tamp::mingw
{
HWY_EXPORT (Expm1Of);
HWY_EXPORT (Log1pOf);

// The ranges math-inl.h states for its double versions.
constexpr double expm1Largest = 706.0;
constexpr double log1pSmallest = 0.0;
} // namespace tamp::mingw

extern "C" double expm1 (double x)
{
    if (! (x >= -1.0e300 && x <= tamp::mingw::expm1Largest)) // NaN, infinities and the overflow region
        return static_cast<double> (expm1l (x));
    if (x == 0.0) // keeps the sign of zero
        return x;
    return HWY_DYNAMIC_DISPATCH (tamp::mingw::Expm1Of) (x);
}

extern "C" double log1p (double x)
{
    if (! (x >= tamp::mingw::log1pSmallest && x <= 1.0e300)) // NaN, below the range (poles, -1..0), infinity
        return static_cast<double> (log1pl (x));
    return HWY_DYNAMIC_DISPATCH (tamp::mingw::Log1pOf) (x);
}
    #endif
#endif
