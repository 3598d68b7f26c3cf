// A mode switch hands the reduction in progress over to the incoming model; after that the
// incoming model must forget where it came from. The reference for "forgotten" is a fresh
// engine that ran the incoming mode from the start: once the switch has had a few of the
// incoming model's memory times to settle, the two outputs agree to -120 dBFS.

#include "EngineHarness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
using namespace tamp;
using namespace tamp::testing;

// A low rate keeps the long settling times of "OPTO" cheap; every time constant is in seconds.
constexpr double rateHz = 8000.0;
constexpr int blockSize = 64;
// 0.5 s: a whole number of control periods (32 samples) and of "CLEAN" hold windows (2.5 ms,
// 20 samples here), so a fresh "CLEAN" has its windows where the switched one restarts them.
constexpr int switchAt = 4000;
constexpr double agreement = 1.0e-6; // -120 dBFS

/** Tone bursts over a noise floor: 0.1 s at -1 dBFS, 0.3 s at -26 dBFS, so every mode attacks
    hard and then releases most of the way in each 0.4 s cycle. */
std::vector<float> bursts (double seconds)
{
    const int length = static_cast<int> (seconds * rateHz);
    const auto floor = noise (0.01, length, 7);
    std::vector<float> x (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rateHz;
        const double level = std::fmod (t, 0.4) < 0.1 ? 0.9 : 0.05;
        x[static_cast<size_t> (i)] =
            static_cast<float> (level * std::sin (6.283185307179586 * 220.0 * t) + floor[static_cast<size_t> (i)]);
    }
    return x;
}

/** The left output of an engine that runs fromMode and takes the settings (with their mode) from
    sample switchSample on; fromMode == settings.mode gives the fresh reference. */
std::vector<float> render (EngineSettings settings, int fromMode, int switchSample, const std::vector<float>& in)
{
    EngineSettings before = settings;
    before.mode = fromMode;
    EngineHarness h (before, rateHz);
    auto out = h.run (std::vector<float> (in.begin(), in.begin() + switchSample), blockSize);
    h.settings = settings;
    const auto rest = h.run (std::vector<float> (in.begin() + switchSample, in.end()), blockSize);
    out.insert (out.end(), rest.begin(), rest.end());
    return out;
}

/** The largest difference of a from b over [from, end), and the first sample where it occurs. */
std::pair<double, size_t> largestDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    double largest = 0.0;
    size_t at = from;
    for (size_t i = from; i < std::min (a.size(), b.size()); ++i)
    {
        const double d = std::abs (static_cast<double> (a[i]) - static_cast<double> (b[i]));
        if (d > largest)
        {
            largest = d;
            at = i;
        }
    }
    return { largest, at };
}

/** A settings record and, per mode, how long after the switch the output must agree: a few of
    the mode's longest memory times (the "OPTO" slow cell releases over 15 s; "BUS" with auto
    release keeps a follower of 0.6 s whose coupling to the release decays over about 6 s). */
struct SwitchCase
{
    const char* name;
    EngineSettings settings;
    double settleSeconds[5]; // by mode: "CLEAN", "BUS", "FET", "OPTO", "VARI-MU"
};

EngineSettings withAutoReleaseAndKeyOptions()
{
    EngineSettings s;
    s.thresholdDb = -24.0f;
    s.ratio = 6.0f;
    s.kneeDb = 3.0f;
    s.attackMs = 2.0f;
    s.releaseMs = 80.0f;
    s.autoRelease = true;
    s.rmsDetect = true;
    s.holdMs = 5.0f;
    s.lookaheadMs = 3.0f;
    s.scHpfHz = 90.0f;
    s.colour = 1.0f;
    s.autoMakeup = true;
    s.mix = 0.7f;
    s.oversamplingFactor = 1;
    return s;
}

TEST (ModeSwitch, EverySwitchEndsWhereAFreshInstanceOfTheIncomingModeIs)
{
    const SwitchCase cases[] = {
        { "defaults", EngineSettings {}, { 3.0, 3.0, 6.0, 55.0, 5.0 } },
        { "auto release, RMS, hold, lookahead, key filter, full colour",
          withAutoReleaseAndKeyOptions(),
          { 8.0, 26.0, 8.0, 55.0, 16.0 } },
    };
    constexpr double checkedSeconds = 2.0; // five release phases after settling

    for (const auto& c : cases)
        for (int to = 0; to < 5; ++to)
        {
            SCOPED_TRACE (::testing::Message() << c.name << ", into mode " << to);
            EngineSettings settings = c.settings;
            settings.mode = to;
            const auto in = bursts (switchAt / rateHz + c.settleSeconds[to] + checkedSeconds);
            const auto fresh = render (settings, to, switchAt, in);
            const auto settled = static_cast<size_t> (switchAt + c.settleSeconds[to] * rateHz);
            ASSERT_GT (peak (fresh, settled), 0.1); // the reference still has signal to compare

            for (int from = 0; from < 5; ++from)
                if (from != to)
                {
                    const auto switched = render (settings, from, switchAt, in);
                    const auto [difference, at] = largestDifference (switched, fresh, settled);
                    EXPECT_LE (difference, agreement)
                        << "from mode " << from << ": " << toDb (difference) << " dBFS at " << at / rateHz << " s";
                }
        }
}

TEST (ModeSwitch, CleanStartsItsHoldWindowsAtTheSwitch)
{
    // The windows of a fresh "CLEAN" start at its reset and those of a switched one at the
    // switch; where the switch fell is all the incoming model keeps. Off the window grid, the
    // switched output therefore meets a fresh one whose reset lay as far before the signal as
    // the switch lies off the grid: silence first, then the same signal.
    constexpr int windowSamples = 20; // 2.5 ms at 8 kHz
    constexpr int offGrid = switchAt + 32;
    constexpr int lead = (windowSamples - offGrid % windowSamples) % windowSamples;
    static_assert (lead > 0);
    const auto in = bursts (4.0);
    EngineSettings clean;
    clean.mode = 0;

    const auto switched = render (clean, 1, offGrid, in);
    std::vector<float> led (lead, 0.0f);
    led.insert (led.end(), in.begin(), in.end());
    auto freshLed = render (clean, 0, 0, led);
    freshLed.erase (freshLed.begin(), freshLed.begin() + lead);
    const auto fresh = render (clean, 0, 0, in);

    const auto settled = static_cast<size_t> (offGrid + 2.0 * rateHz);
    EXPECT_LE (largestDifference (switched, freshLed, settled).first, agreement);
    // The grid does matter: the instance reset with the signal holds its peaks over other spans.
    EXPECT_GT (largestDifference (switched, fresh, settled).first, 1.0e-4);
    EXPECT_GT (largestDifference (freshLed, fresh, settled).first, 1.0e-4);
}
} // namespace
