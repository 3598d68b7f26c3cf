// Windows (mingw-w64) only: expm1 and log1p for the whole program. mingw-w64's own versions run
// on the x87 unit and cost four to five times glibc's; the compressor models call both once per
// sample, which made the Windows engine markedly slower than the Linux one. These definitions
// take the library's place at link time: Highway's polynomial versions (at most 4 and 2 ulp),
// with the library's long-double functions for the arguments outside Highway's stated range and
// for non-finite ones, so every input keeps the C library's meaning.
#if defined(__MINGW32__)

    #include <hwy/contrib/math/math-inl.h>
    #include <hwy/highway.h>

    #include <cmath>

namespace
{
namespace hn = hwy::HWY_NAMESPACE;
const hn::CappedTag<double, 1> lane;

// The ranges math-inl.h states for its double versions.
constexpr double expm1Largest = 706.0;
constexpr double log1pSmallest = 0.0;
} // namespace

extern "C" double expm1 (double x)
{
    if (! (x >= -1.0e300 && x <= expm1Largest)) // NaN, infinities and the overflow region
        return static_cast<double> (expm1l (x));
    if (x == 0.0) // keeps the sign of zero
        return x;
    return hn::GetLane (hn::Expm1 (lane, hn::Set (lane, x)));
}

extern "C" double log1p (double x)
{
    if (! (x >= log1pSmallest && x <= 1.0e300)) // NaN, below the range (poles, -1..0), infinity
        return static_cast<double> (log1pl (x));
    return hn::GetLane (hn::Log1p (lane, hn::Set (lane, x)));
}

#endif
