// Vector maths over double lanes with Google Highway. The file is compiled once per instruction
// set and each call goes to the widest one the CPU has (builds with HWY_COMPILE_ONLY_STATIC
// would hold the baseline only).
#include "dsp/VectorMaths.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/VectorMaths.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "dsp/LaneLoop-inl.h"

#include "dsp/LinearExcess.h"
#include "dsp/Numeric.h"

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include <cmath>

HWY_BEFORE_NAMESPACE();
namespace tamp::vector::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

/** op on every lane that is not NaN; NaN lanes stay NaN without going through op, whose integer
    conversions are not defined for NaN on every target. */
template <typename Op>
inline auto passingNaN (Op op)
{
    return [op] (auto d, auto v)
    {
        const auto isNaN = hn::IsNaN (v);
        return hn::IfThenElse (isNaN, v, op (d, hn::IfThenElse (isNaN, hn::Zero (d), v)));
    };
}

using ::tamp::lanes::HWY_NAMESPACE::forEachLane;

// Targets that hold one value at a time (or emulate lanes with loops) gain nothing from a vector
// polynomial, and the C library's functions are faster there: those use <cmath>, as the engine
// did before it had lanes.
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    #define TAMP_VECTOR_MATHS_FROM_CMATH 1
#else
    #define TAMP_VECTOR_MATHS_FROM_CMATH 0
constexpr double nepersPerDb = 0.11512925464970228; // ln(10) / 20
constexpr double largestExponent = 709.782712893384; // ln of the largest double
constexpr double largestExpm1Argument = 706.0; // the top of the range math-inl.h states for Expm1
#endif

/** fn on every value, one at a time. */
template <typename Fn>
inline void eachValue (const double* in, double* out, int count, Fn fn)
{
    for (int i = 0; i < count; ++i)
        out[i] = fn (in[i]);
}

void DbToGain (const double* gainDb, double* gainOut, int count)
{
#if TAMP_VECTOR_MATHS_FROM_CMATH
    eachValue (gainDb, gainOut, count, [] (double db) { return std::pow (10.0, db / 20.0); });
#else
    // Exp is only valid up to the largest double: beyond it the gain overflows to infinity, as with
    // std::pow.
    forEachLane (gainDb, gainOut, count,
                 passingNaN (
                     [] (auto d, auto v)
                     {
                         const auto x = hn::Mul (v, hn::Set (d, nepersPerDb));
                         const auto tooLarge = hn::Gt (x, hn::Set (d, largestExponent));
                         const auto gain = hn::Exp (d, hn::IfThenElse (tooLarge, hn::Zero (d), x));
                         return hn::IfThenElse (tooLarge, hn::Inf (d), gain);
                     }));
#endif
}

void MagnitudeToDb (const double* magnitude, double* dbOut, int count, double floorMagnitude)
{
#if TAMP_VECTOR_MATHS_FROM_CMATH
    eachValue (magnitude, dbOut, count,
               [floorMagnitude] (double m) { return ::tamp::magnitudeToDb (m, floorMagnitude); });
#else
    forEachLane (
        magnitude, dbOut, count,
        passingNaN ([floorMagnitude] (auto d, auto v)
                    { return hn::Mul (hn::Set (d, 20.0), hn::Log10 (d, hn::Max (v, hn::Set (d, floorMagnitude)))); }));
#endif
}

void TanhOf (const double* in, double* out, int count)
{
#if TAMP_VECTOR_MATHS_FROM_CMATH
    eachValue (in, out, count, [] (double x) { return std::tanh (x); });
#else
    forEachLane (in, out, count, passingNaN ([] (auto d, auto v) { return hn::Tanh (d, v); }));
#endif
}

void AtanhOf (const double* in, double* out, int count)
{
#if TAMP_VECTOR_MATHS_FROM_CMATH
    eachValue (in, out, count, [] (double x) { return std::atanh (x); });
#else
    forEachLane (in, out, count, passingNaN ([] (auto d, auto v) { return hn::Atanh (d, v); }));
#endif
}

void ExcessOfReduction (const double* reductionDb, double* excessOut, int count)
{
#if TAMP_VECTOR_MATHS_FROM_CMATH
    eachValue (reductionDb, excessOut, count, [] (double db) { return ::tamp::excessOf (db); });
#else
    // Expm1 holds up to its stated range only: beyond it the excess overflows, as with std::expm1.
    forEachLane (reductionDb, excessOut, count,
                 passingNaN (
                     [] (auto d, auto v)
                     {
                         const auto x = hn::Mul (v, hn::Set (d, ::tamp::dbToNeper));
                         const auto tooLarge = hn::Gt (x, hn::Set (d, largestExpm1Argument));
                         const auto excess = hn::Expm1 (d, hn::IfThenElse (tooLarge, hn::Zero (d), x));
                         return hn::IfThenElse (tooLarge, hn::Inf (d), excess);
                     }));
#endif
}

void ReductionOfExcess (const double* excess, double* reductionDbOut, int count)
{
#if TAMP_VECTOR_MATHS_FROM_CMATH
    eachValue (excess, reductionDbOut, count, [] (double e) { return ::tamp::reductionOf (e); });
#else
    forEachLane (
        excess, reductionDbOut, count,
        passingNaN ([] (auto d, auto v)
                    { return hn::Div (hn::Log1p (d, hn::Max (v, hn::Zero (d))), hn::Set (d, ::tamp::dbToNeper)); }));
#endif
}

const char* TargetName() { return hwy::TargetName (HWY_TARGET); }

#undef TAMP_VECTOR_MATHS_FROM_CMATH
} // namespace tamp::vector::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tamp::vector
{
HWY_EXPORT (DbToGain);
HWY_EXPORT (MagnitudeToDb);
HWY_EXPORT (TanhOf);
HWY_EXPORT (AtanhOf);
HWY_EXPORT (ExcessOfReduction);
HWY_EXPORT (ReductionOfExcess);
HWY_EXPORT (TargetName);

void dbToGain (const double* gainDb, double* gainOut, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (DbToGain) (gainDb, gainOut, count);
}

void magnitudeToDb (const double* magnitude, double* dbOut, int count, double floorMagnitude) noexcept
{
    HWY_DYNAMIC_DISPATCH (MagnitudeToDb) (magnitude, dbOut, count, floorMagnitude);
}

void tanhOf (const double* in, double* out, int count) noexcept { HWY_DYNAMIC_DISPATCH (TanhOf) (in, out, count); }

void atanhOf (const double* in, double* out, int count) noexcept { HWY_DYNAMIC_DISPATCH (AtanhOf) (in, out, count); }

void excessOfReduction (const double* reductionDb, double* excessOut, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (ExcessOfReduction) (reductionDb, excessOut, count);
}

void reductionOfExcess (const double* excess, double* reductionDbOut, int count) noexcept
{
    HWY_DYNAMIC_DISPATCH (ReductionOfExcess) (excess, reductionDbOut, count);
}

const char* targetName() noexcept { return HWY_DYNAMIC_DISPATCH (TargetName)(); }

bool useBaselineOnly (bool baselineOnly)
{
    #if (HWY_TARGETS & (HWY_TARGETS - 1)) == 0
    (void) baselineOnly;
    return false;
    #else
    hwy::SetSupportedTargetsForTest (baselineOnly ? HWY_STATIC_TARGET : 0);
    return true;
    #endif
}
} // namespace tamp::vector
#endif
