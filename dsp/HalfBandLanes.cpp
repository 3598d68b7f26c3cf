// Both channels' half-band resampling of one control sub-block with Google Highway. Each all-pass
// section waits on the one before it, so a channel alone leaves the vector units idle; here the
// left and right channel, and chain A and chain B, share one latency chain as lanes of one vector
// (of two or four vectors where the instruction set has fewer lanes). The file is compiled once
// per instruction set and each call goes to the widest one the CPU has.
//
// Lanes 0-1 of a quad hold [left, right] of one chain, lanes 2-3 those of the other: chain A then
// B for up-sampling, B then A for down-sampling, so that the two phases of a pair load in order.

// Each lane must give the bits of the one-channel code, which rounds the product and the sum of
// a section separately: Mul and Add must never be fused into a multiply-add.
#if defined(__clang__)
    #pragma clang fp contract(off)
#elif defined(__GNUC__)
    #pragma GCC optimize("fp-contract=off")
#endif

#include "dsp/HalfBandLanes.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/HalfBandLanes.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace tamp::halfband::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::CappedTag<double, 4>;

// The branches for a quad in one vector call Highway's block operations unqualified: found by
// argument-dependent lookup where they are instantiated, as the one-lane target has none.
template <class Tag>
constexpr int vectorsOf()
{
    return 4 / static_cast<int> (hn::MaxLanes (Tag()));
}

template <class Tag>
constexpr int lanesOf()
{
    return static_cast<int> (hn::MaxLanes (Tag()));
}

/** Four lanes in one vector, or in two or four where the instruction set holds fewer. */
template <class Tag>
struct Quad
{
    hn::Vec<Tag> v[vectorsOf<Tag>()];
};

template <class Tag>
HWY_INLINE Quad<Tag> load4 (Tag d, const double* p)
{
    Quad<Tag> q;
    for (int i = 0; i < vectorsOf<Tag>(); ++i)
        q.v[i] = hn::LoadU (d, p + i * lanesOf<Tag>());
    return q;
}

template <class Tag>
HWY_INLINE void store4 (Tag d, const Quad<Tag>& q, double* p)
{
    for (int i = 0; i < vectorsOf<Tag>(); ++i)
        hn::StoreU (q.v[i], d, p + i * lanesOf<Tag>());
}

/** [left, right] of pair in both halves. */
template <class Tag>
HWY_INLINE Quad<Tag> pairTwice (Tag d, const double* pair)
{
    Quad<Tag> q;
    if constexpr (vectorsOf<Tag>() == 1)
    {
        const hn::Half<Tag> dh;
        const auto h = hn::LoadU (dh, pair);
        q.v[0] = Combine (d, h, h);
    }
    else
    {
        constexpr int half = vectorsOf<Tag>() / 2;
        for (int i = 0; i < half; ++i)
            q.v[i] = q.v[i + half] = hn::LoadU (d, pair + i * lanesOf<Tag>());
    }
    return q;
}

/** The lower half of a, then the lower half of b. */
template <class Tag>
HWY_INLINE Quad<Tag> lowerHalves (Tag d, const Quad<Tag>& a, const Quad<Tag>& b)
{
    Quad<Tag> q;
    if constexpr (vectorsOf<Tag>() == 1)
        q.v[0] = ConcatLowerLower (d, b.v[0], a.v[0]);
    else
    {
        constexpr int half = vectorsOf<Tag>() / 2;
        for (int i = 0; i < half; ++i)
        {
            q.v[i] = a.v[i];
            q.v[i + half] = b.v[i];
        }
    }
    return q;
}

/** The upper half of q in both halves. */
template <class Tag>
HWY_INLINE Quad<Tag> upperTwice (Tag d, const Quad<Tag>& q)
{
    Quad<Tag> r;
    if constexpr (vectorsOf<Tag>() == 1)
        r.v[0] = ConcatUpperUpper (d, q.v[0], q.v[0]);
    else
    {
        constexpr int half = vectorsOf<Tag>() / 2;
        for (int i = 0; i < half; ++i)
            r.v[i] = r.v[i + half] = q.v[i + half];
    }
    return r;
}

/** (lower half + upper half) * 0.5 in the lower half, the lower half's value added first, as
    the one-channel code adds chain B's output to chain A's. */
template <class Tag>
HWY_INLINE Quad<Tag> halfSum (Tag d, const Quad<Tag>& q)
{
    Quad<Tag> r;
    const auto half = hn::Set (d, 0.5);
    if constexpr (vectorsOf<Tag>() == 1)
        r.v[0] = hn::Mul (hn::Add (q.v[0], ConcatLowerUpper (d, q.v[0], q.v[0])), half);
    else
    {
        constexpr int h = vectorsOf<Tag>() / 2;
        for (int i = 0; i < h; ++i)
            r.v[i] = r.v[i + h] = hn::Mul (hn::Add (q.v[i], q.v[i + h]), half);
    }
    return r;
}

/** The lower half, [left, right], to pair. */
template <class Tag>
HWY_INLINE void storeLowerHalf (Tag d, const Quad<Tag>& q, double* pair)
{
    if constexpr (vectorsOf<Tag>() == 1)
    {
        const hn::Half<Tag> dh;
        hn::StoreU (LowerHalf (dh, q.v[0]), dh, pair);
    }
    else
    {
        for (int i = 0; i < vectorsOf<Tag>() / 2; ++i)
            hn::StoreU (q.v[i], d, pair + i * lanesOf<Tag>());
    }
}

/** One stage's chains in one direction for both channels, held in vectors for a sub-block. A
    section's last input is the last output of the section before it, so beyond the first section
    the outputs alone are the state. */
template <int Sections>
struct ChainLanes
{
    static constexpr auto count = static_cast<size_t> (Sections);
    Quad<D> coef[count], y1[count];
    Quad<D> firstX1;
};

/** Which chain a half of the quad holds. */
inline int chainOfHalf (bool down, int half) { return down ? 1 - half : half; }

inline HalfBandStage::ChainState& stateOf (HalfBandStage& stage, bool down, int chain)
{
    return down ? stage.downState (chain) : stage.upState (chain);
}

/** Four lanes of one section's coefficient (channel) or state values (channel, right or silence). */
template <typename Value>
HWY_INLINE Quad<D> gather (HalfBandStage& left, HalfBandStage* right, bool down, Value value)
{
    HWY_ALIGN double lanes[4] = {};
    for (int h = 0; h < 2; ++h)
    {
        const int chain = chainOfHalf (down, h);
        lanes[2 * h] = value (left, chain);
        if (right != nullptr)
            lanes[2 * h + 1] = value (*right, chain);
    }
    return load4 (D(), lanes);
}

template <int Sections>
HWY_INLINE ChainLanes<Sections> loadLanes (HalfBandStage& left, HalfBandStage* right, bool down)
{
    ChainLanes<Sections> s;
    // Unrolled early, so that the compiler can keep every state of the sub-block in a register.
#pragma GCC unroll 4
    for (int i = 0; i < Sections; ++i)
    {
        // Both channels have the same coefficients; the right lanes of a missing channel too.
        s.coef[i] =
            gather (left, &left, down, [i] (HalfBandStage& st, int chain) { return st.coefficients (chain)[i]; });
        s.y1[i] = gather (left, right, down,
                          [down, i] (HalfBandStage& st, int chain) { return stateOf (st, down, chain).y1[i]; });
    }
    s.firstX1 =
        gather (left, right, down, [down] (HalfBandStage& st, int chain) { return stateOf (st, down, chain).x1[0]; });
    return s;
}

/** Four lanes back to the state values of the channels they came from. */
template <typename Value>
HWY_INLINE void scatter (const Quad<D>& q, HalfBandStage& left, HalfBandStage* right, bool down, Value value)
{
    HWY_ALIGN double lanes[4];
    store4 (D(), q, lanes);
    for (int h = 0; h < 2; ++h)
    {
        const int chain = chainOfHalf (down, h);
        value (left, chain) = lanes[2 * h];
        if (right != nullptr)
            value (*right, chain) = lanes[2 * h + 1];
    }
}

template <int Sections>
HWY_INLINE void storeLanes (const ChainLanes<Sections>& s, HalfBandStage& left, HalfBandStage* right, bool down)
{
    scatter (s.firstX1, left, right, down,
             [down] (HalfBandStage& st, int chain) -> double& { return stateOf (st, down, chain).x1[0]; });
#pragma GCC unroll 4
    for (int i = 0; i < Sections; ++i)
    {
        scatter (s.y1[i], left, right, down,
                 [down, i] (HalfBandStage& st, int chain) -> double& { return stateOf (st, down, chain).y1[i]; });
        if (i + 1 < Sections)
            scatter (s.y1[i], left, right, down,
                     [down, i] (HalfBandStage& st, int chain) -> double&
                     { return stateOf (st, down, chain).x1[i + 1]; });
    }
}

/** Every lane through its chain, section after section: (x - y1) * c + x1, as HalfBandStage. */
template <int Sections>
HWY_INLINE Quad<D> run (ChainLanes<Sections>& s, Quad<D> x)
{
    for (int k = 0; k < vectorsOf<D>(); ++k)
    {
        auto in = x.v[k];
        auto x1 = s.firstX1.v[k];
        s.firstX1.v[k] = in;
        for (int i = 0; i < Sections; ++i)
        {
            const auto y = hn::Add (hn::Mul (hn::Sub (in, s.y1[i].v[k]), s.coef[i].v[k]), x1);
            x1 = s.y1[i].v[k]; // the next section's last input
            s.y1[i].v[k] = y;
            in = y;
        }
        x.v[k] = in;
    }
    return x;
}

HWY_INLINE HalfBandStage* stageOf (Oversampler* o, int number) { return o != nullptr ? &o->stage (number) : nullptr; }

/** The up-sampling loops, one per factor and per number of sections in each stage's chains. */
struct Up
{
    template <int S1>
    static HWY_NOINLINE void by2 (Oversampler& left, Oversampler* right, const double* in, int n, double* out)
    {
        const D d;
        auto s1 = loadLanes<S1> (left.stage (1), stageOf (right, 1), false);
        for (int j = 0; j < n; ++j)
            store4 (d, run (s1, pairTwice (d, in + 2 * j)), out + 4 * j);
        storeLanes (s1, left.stage (1), stageOf (right, 1), false);
    }

    template <int S1, int S2>
    static HWY_NOINLINE void by4 (Oversampler& left, Oversampler* right, const double* in, int n, double* out)
    {
        const D d;
        auto s1 = loadLanes<S1> (left.stage (1), stageOf (right, 1), false);
        auto s2 = loadLanes<S2> (left.stage (2), stageOf (right, 2), false);
        for (int j = 0; j < n; ++j)
        {
            // Stage 1 gives [p, q] per channel; stage 2 takes p, then q.
            const auto pq = run (s1, pairTwice (d, in + 2 * j));
            store4 (d, run (s2, lowerHalves (d, pq, pq)), out + 8 * j);
            store4 (d, run (s2, upperTwice (d, pq)), out + 8 * j + 4);
        }
        storeLanes (s1, left.stage (1), stageOf (right, 1), false);
        storeLanes (s2, left.stage (2), stageOf (right, 2), false);
    }
};

/** The down-sampling loops, as Up. */
struct Down
{
    template <int S1>
    static HWY_NOINLINE void by2 (Oversampler& left, Oversampler* right, const double* in, int n, double* out)
    {
        const D d;
        auto s1 = loadLanes<S1> (left.stage (1), stageOf (right, 1), true);
        for (int j = 0; j < n; ++j)
            storeLowerHalf (d, halfSum (d, run (s1, load4 (d, in + 4 * j))), out + 2 * j);
        storeLanes (s1, left.stage (1), stageOf (right, 1), true);
    }

    template <int S1, int S2>
    static HWY_NOINLINE void by4 (Oversampler& left, Oversampler* right, const double* in, int n, double* out)
    {
        const D d;
        auto s1 = loadLanes<S1> (left.stage (1), stageOf (right, 1), true);
        auto s2 = loadLanes<S2> (left.stage (2), stageOf (right, 2), true);
        for (int j = 0; j < n; ++j)
        {
            const auto first = halfSum (d, run (s2, load4 (d, in + 8 * j)));
            const auto second = halfSum (d, run (s2, load4 (d, in + 8 * j + 4)));
            storeLowerHalf (d, halfSum (d, run (s1, lowerHalves (d, first, second))), out + 2 * j);
        }
        storeLanes (s1, left.stage (1), stageOf (right, 1), true);
        storeLanes (s2, left.stage (2), stageOf (right, 2), true);
    }
};

/** The loop of Direction for the oversampler's factor and stage lengths (2 or 4 sections). */
template <class Direction>
void resample (Oversampler& left, Oversampler* right, const double* in, int n, double* out)
{
    const bool long1 = left.stage (1).sectionsA() == 4, long2 = left.stage (2).sectionsA() == 4;
    if (left.getFactor() == 2)
        (long1 ? Direction::template by2<4> : Direction::template by2<2>) (left, right, in, n, out);
    else if (long1)
        (long2 ? Direction::template by4<4, 4> : Direction::template by4<4, 2>) (left, right, in, n, out);
    else
        (long2 ? Direction::template by4<2, 4> : Direction::template by4<2, 2>) (left, right, in, n, out);
}

void UpsamplePair (Oversampler& left, Oversampler* right, const double* in, int n, double* out)
{
    resample<Up> (left, right, in, n, out);
}

void DownsamplePair (Oversampler& left, Oversampler* right, const double* in, int n, double* out)
{
    resample<Down> (left, right, in, n, out);
}
} // namespace tamp::halfband::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tamp::halfband
{
HWY_EXPORT (UpsamplePair);
HWY_EXPORT (DownsamplePair);

namespace
{
bool hasLaneShape (const HalfBandStage& stage)
{
    return stage.sectionsA() == stage.sectionsB() && (stage.sectionsA() == 2 || stage.sectionsA() == 4);
}
} // namespace

bool runsInLanes (Oversampler& oversampler) noexcept
{
    const int factor = oversampler.getFactor();
    return (factor == 2 || factor == 4) && hasLaneShape (oversampler.stage (1))
           && (factor == 2 || hasLaneShape (oversampler.stage (2)));
}

void upsamplePair (Oversampler& left, Oversampler* right, const double* input, int n, double* output) noexcept
{
    HWY_DYNAMIC_DISPATCH (UpsamplePair) (left, right, input, n, output);
}

void downsamplePair (Oversampler& left, Oversampler* right, const double* input, int n, double* output) noexcept
{
    HWY_DYNAMIC_DISPATCH (DownsamplePair) (left, right, input, n, output);
}
} // namespace tamp::halfband
#endif
