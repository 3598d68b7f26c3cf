// Both channels' half-band resampling of one control sub-block with Google Highway. Each all-pass
// section waits on the one before it, so a channel alone leaves the vector units idle; here the
// left and right channel, and chain A and chain B, share one latency chain as lanes of one vector
// (of two or four vectors where the instruction set has fewer lanes). The file is compiled once
// per instruction set and each call goes to the widest one the CPU has.
//
// Lanes 0-1 of a quad hold the two chains of the left channel, lanes 2-3 those of the right: chain
// A then B for up-sampling, B then A for down-sampling, so that a channel's pair of sub-samples
// loads in its order.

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

// Where a quad spans several vectors, vector i holds lanes i * lanes..., of channel i * lanes / 2.
template <class Tag>
constexpr int channelOfVector (int i)
{
    return i * lanesOf<Tag>() / 2;
}

/** [left, left, right, right]. */
template <class Tag>
HWY_INLINE Quad<Tag> eachChannelTwice (Tag d, double left, double right)
{
    Quad<Tag> q;
    if constexpr (vectorsOf<Tag>() == 1)
    {
        const hn::Half<Tag> dh;
        q.v[0] = Combine (d, hn::Set (dh, right), hn::Set (dh, left));
    }
    else
        for (int i = 0; i < vectorsOf<Tag>(); ++i)
            q.v[i] = hn::Set (d, channelOfVector<Tag> (i) == 0 ? left : right);
    return q;
}

/** [left[0], left[1], right[0], right[1]]. */
template <class Tag>
HWY_INLINE Quad<Tag> loadChannels (Tag d, const double* left, const double* right)
{
    Quad<Tag> q;
    if constexpr (vectorsOf<Tag>() == 1)
    {
        const hn::Half<Tag> dh;
        q.v[0] = Combine (d, hn::LoadU (dh, right), hn::LoadU (dh, left));
    }
    else
        for (int i = 0; i < vectorsOf<Tag>(); ++i)
            q.v[i] = hn::LoadU (d, (channelOfVector<Tag> (i) == 0 ? left : right) + (i * lanesOf<Tag>()) % 2);
    return q;
}

/** The inverse of loadChannels. */
template <class Tag>
HWY_INLINE void storeChannels (Tag d, const Quad<Tag>& q, double* left, double* right)
{
    if constexpr (vectorsOf<Tag>() == 1)
    {
        const hn::Half<Tag> dh;
        hn::StoreU (LowerHalf (dh, q.v[0]), dh, left);
        hn::StoreU (UpperHalf (dh, q.v[0]), dh, right);
    }
    else
        for (int i = 0; i < vectorsOf<Tag>(); ++i)
            hn::StoreU (q.v[i], d, (channelOfVector<Tag> (i) == 0 ? left : right) + (i * lanesOf<Tag>()) % 2);
}

/** Lanes 0 and 2 (the first of each channel) in both lanes of their channel, or (odd) lanes 1 and 3. */
template <bool Odd, class Tag>
HWY_INLINE Quad<Tag> firstOrSecondTwice (const Quad<Tag>& q)
{
    Quad<Tag> r;
    if constexpr (vectorsOf<Tag>() == 4)
        for (int i = 0; i < 4; ++i)
            r.v[i] = q.v[(i & 2) + (Odd ? 1 : 0)];
    else
        for (int i = 0; i < vectorsOf<Tag>(); ++i)
            r.v[i] = Odd ? DupOdd (q.v[i]) : DupEven (q.v[i]);
    return r;
}

/** [a0, b0, a2, b2]: the first lane of each channel of a, then that of b. */
template <class Tag>
HWY_INLINE Quad<Tag> firstsOf (const Quad<Tag>& a, const Quad<Tag>& b)
{
    Quad<Tag> r;
    if constexpr (vectorsOf<Tag>() == 4)
        for (int i = 0; i < 4; ++i)
            r.v[i] = (i & 1) == 0 ? a.v[i] : b.v[i - 1];
    else
        for (int i = 0; i < vectorsOf<Tag>(); ++i)
            r.v[i] = InterleaveLower (a.v[i], b.v[i]);
    return r;
}

/** (first + second) * 0.5 in the first lane of each channel, the first added first, as the
    one-channel code adds chain A's output to chain B's. */
template <class Tag>
HWY_INLINE Quad<Tag> halfSums (Tag d, const Quad<Tag>& q)
{
    const auto seconds = firstOrSecondTwice<true> (q);
    Quad<Tag> r;
    for (int i = 0; i < vectorsOf<Tag>(); ++i)
        r.v[i] = hn::Mul (hn::Add (q.v[i], seconds.v[i]), hn::Set (d, 0.5));
    return r;
}

/** The first lane of each channel to *left and *right. */
template <class Tag>
HWY_INLINE void storeFirsts (Tag d, const Quad<Tag>& q, double* left, double* right)
{
    if constexpr (vectorsOf<Tag>() == 1)
    {
        const hn::Half<Tag> dh;
        *left = hn::GetLane (q.v[0]);
        *right = hn::GetLane (UpperHalf (dh, q.v[0]));
    }
    else
    {
        (void) d;
        *left = hn::GetLane (q.v[0]);
        *right = hn::GetLane (q.v[vectorsOf<Tag>() / 2]);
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

/** Which chain the first (0) or second (1) lane of a channel holds. */
inline int chainOfSlot (bool down, int slot) { return down ? 1 - slot : slot; }

inline HalfBandStage::ChainState& stateOf (HalfBandStage& stage, bool down, int chain)
{
    return down ? stage.downState (chain) : stage.upState (chain);
}

/** Four lanes of one section's value (stage, chain) in each channel; without a right channel,
    the right lanes run the left channel again. */
template <typename Value>
HWY_INLINE Quad<D> gather (HalfBandStage& left, HalfBandStage* right, bool down, Value value)
{
    HWY_ALIGN double lanes[4];
    for (int slot = 0; slot < 2; ++slot)
    {
        const int chain = chainOfSlot (down, slot);
        lanes[slot] = value (left, chain);
        lanes[2 + slot] = value (right != nullptr ? *right : left, chain);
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
    for (int slot = 0; slot < 2; ++slot)
    {
        const int chain = chainOfSlot (down, slot);
        value (left, chain) = lanes[slot];
        if (right != nullptr)
            value (*right, chain) = lanes[2 + slot];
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
    static HWY_NOINLINE void by2 (Oversampler& left, Oversampler* right, const double* const* in, int n,
                                  double* const* out)
    {
        const D d;
        auto s1 = loadLanes<S1> (left.stage (1), stageOf (right, 1), false);
        for (int j = 0; j < n; ++j)
            storeChannels (d, run (s1, eachChannelTwice (d, in[0][j], in[1][j])), out[0] + 2 * j, out[1] + 2 * j);
        storeLanes (s1, left.stage (1), stageOf (right, 1), false);
    }

    template <int S1, int S2>
    static HWY_NOINLINE void by4 (Oversampler& left, Oversampler* right, const double* const* in, int n,
                                  double* const* out)
    {
        const D d;
        auto s1 = loadLanes<S1> (left.stage (1), stageOf (right, 1), false);
        auto s2 = loadLanes<S2> (left.stage (2), stageOf (right, 2), false);
        for (int j = 0; j < n; ++j)
        {
            // Stage 1 gives [p, q] per channel; stage 2 takes p, then q.
            const auto pq = run (s1, eachChannelTwice (d, in[0][j], in[1][j]));
            storeChannels (d, run (s2, firstOrSecondTwice<false> (pq)), out[0] + 4 * j, out[1] + 4 * j);
            storeChannels (d, run (s2, firstOrSecondTwice<true> (pq)), out[0] + 4 * j + 2, out[1] + 4 * j + 2);
        }
        storeLanes (s1, left.stage (1), stageOf (right, 1), false);
        storeLanes (s2, left.stage (2), stageOf (right, 2), false);
    }
};

/** The down-sampling loops, as Up. */
struct Down
{
    template <int S1>
    static HWY_NOINLINE void by2 (Oversampler& left, Oversampler* right, const double* const* in, int n,
                                  double* const* out)
    {
        const D d;
        auto s1 = loadLanes<S1> (left.stage (1), stageOf (right, 1), true);
        for (int j = 0; j < n; ++j)
        {
            const auto sums = halfSums (d, run (s1, loadChannels (d, in[0] + 2 * j, in[1] + 2 * j)));
            storeFirsts (d, sums, out[0] + j, out[1] + j);
        }
        storeLanes (s1, left.stage (1), stageOf (right, 1), true);
    }

    template <int S1, int S2>
    static HWY_NOINLINE void by4 (Oversampler& left, Oversampler* right, const double* const* in, int n,
                                  double* const* out)
    {
        const D d;
        auto s1 = loadLanes<S1> (left.stage (1), stageOf (right, 1), true);
        auto s2 = loadLanes<S2> (left.stage (2), stageOf (right, 2), true);
        for (int j = 0; j < n; ++j)
        {
            const auto first = halfSums (d, run (s2, loadChannels (d, in[0] + 4 * j, in[1] + 4 * j)));
            const auto second = halfSums (d, run (s2, loadChannels (d, in[0] + 4 * j + 2, in[1] + 4 * j + 2)));
            storeFirsts (d, halfSums (d, run (s1, firstsOf (first, second))), out[0] + j, out[1] + j);
        }
        storeLanes (s1, left.stage (1), stageOf (right, 1), true);
        storeLanes (s2, left.stage (2), stageOf (right, 2), true);
    }
};

/** The loop of Direction for the oversampler's factor and stage lengths (2 or 4 sections). */
template <class Direction>
void resample (Oversampler& left, Oversampler* right, const double* const* in, int n, double* const* out)
{
    const bool long1 = left.stage (1).sectionsA() == 4, long2 = left.stage (2).sectionsA() == 4;
    if (left.getFactor() == 2)
        (long1 ? Direction::template by2<4> : Direction::template by2<2>) (left, right, in, n, out);
    else if (long1)
        (long2 ? Direction::template by4<4, 4> : Direction::template by4<4, 2>) (left, right, in, n, out);
    else
        (long2 ? Direction::template by4<2, 4> : Direction::template by4<2, 2>) (left, right, in, n, out);
}

void UpsamplePair (Oversampler& left, Oversampler* right, const double* const* in, int n, double* const* out)
{
    resample<Up> (left, right, in, n, out);
}

void DownsamplePair (Oversampler& left, Oversampler* right, const double* const* in, int n, double* const* out)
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

void upsamplePair (Oversampler& left, Oversampler* right, const double* const* input, int n,
                   double* const* output) noexcept
{
    HWY_DYNAMIC_DISPATCH (UpsamplePair) (left, right, input, n, output);
}

void downsamplePair (Oversampler& left, Oversampler* right, const double* const* input, int n,
                     double* const* output) noexcept
{
    HWY_DYNAMIC_DISPATCH (DownsamplePair) (left, right, input, n, output);
}
} // namespace tamp::halfband
#endif
