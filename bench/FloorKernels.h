#pragma once

#include <array>
#include <cstddef>

namespace tamp::bench
{
/** A chain of first-order all-pass sections (c + z^-1) / (1 + c z^-1) with its length fixed at
    compile time: the least a half-band path can cost. */
template <int Sections>
struct AllPassChain
{
    std::array<double, Sections> coefs {};
    std::array<double, Sections> x1 {};
    std::array<double, Sections> y1 {};

    double run (double x) noexcept
    {
        for (std::size_t i = 0; i < static_cast<std::size_t> (Sections); ++i)
        {
            const double y = (x - y1[i]) * coefs[i] + x1[i];
            x1[i] = x;
            y1[i] = y;
            x = y;
        }
        return x;
    }
};

/** A two-path half-band 2x stage, up and down, with N sections per path. */
template <int N>
struct HalfBandPair
{
    AllPassChain<N> upA, upB, downA, downB;

    void load (const double* coefs) noexcept
    {
        for (std::size_t i = 0; i < static_cast<std::size_t> (N); ++i)
        {
            upA.coefs[i] = downA.coefs[i] = coefs[2 * i];
            upB.coefs[i] = downB.coefs[i] = coefs[2 * i + 1];
        }
    }

    void up (double x, double& first, double& second) noexcept
    {
        first = upA.run (x);
        second = upB.run (x);
    }

    double down (double p0, double p1) noexcept { return (downB.run (p0) + downA.run (p1)) * 0.5; }
};

/** What a reference kernel adds to the floor: nothing, or the transcendental functions the
    character modes require per host sample beyond it. */
enum class Extras
{
    none, // the floor
    colour, // 1x: one tanh per channel, as every mode but "CLEAN" saturates at the host rate too
    fet, // the above, and the gain recursion on the linear excess, its log1p and expm1 beside it
    opto, // colour, and the cell's expm1 and log1p, the drive target's 10^(x/20) and sqrt, and atanh
    optoCells // colour, with the glide replaced by the "OPTO" model's serial part alone: three cells,
    // the fast one attacking by an expm1 of the depth (the conversions around them have no
    // feedback, and the engine runs them in vector lanes)
};

/** The least double-precision work per stereo frame of each engine path, to measure the engine
    against in the same run:
    - factor 1: one log10 of the stereo peak, a static curve with a one-pole glide, one 10^(x/20),
      one multiply per channel;
    - factors 2 and 4: the same, plus per channel one tanh per processed sample inside a two-path
      all-pass half-band up/down pair per factor of two.
    With Extras other than none it also does the transcendental work a mode cannot do without,
    arranged as the mode's recursion requires, which tells how much of a case's distance from the
    floor is arithmetic the mode requires. Works in place on float buffers, like the engine, with
    denormals flushed. */
class FloorKernel
{
public:
    /** factor 1, 2 or 4; the host rate (Hz) picks the stage-1 coefficient set as the engine does. */
    FloorKernel (int factor, double sampleRate, Extras extras = Extras::none);

    /** Processes numSamples stereo frames in place; returns the last gain so nothing is dropped. */
    double process (float* const* channels, int numSamples) noexcept;

private:
    template <int StageOneSections>
    double processOversampled (float* const* channels, int numSamples) noexcept;
    double gainForFrame (float left, float right) noexcept;
    double cellsGainForFrame (float left, float right) noexcept;
    double processCells (float* const* channels, int numSamples) noexcept;
    double shape (double x) const noexcept;

    int factor;
    Extras extras;
    double gainDb = 0.0;
    double cell = 0.0; // linear excess of the "OPTO" cell
    double midCell = 0.0, slowCell = 0.0; // the other two cells of optoCells
    double follower = 0.0; // the "FET" release follower, linear excess
    double excess = 0.0; // the "FET" reduction as linear excess, carried beside gainDb
    double atanhBias = 0.0;
    bool highRate;
    std::array<HalfBandPair<4>, 2> stageOneLow; // host rates below 80 kHz: 8 coefficients
    std::array<HalfBandPair<2>, 2> stageOneHigh; // 80 kHz and above: 4 coefficients
    std::array<HalfBandPair<2>, 2> stageTwo;
};
} // namespace tamp::bench
