/*
 * Tests the envelope models by themselves: key levels in dB go in, gains in dB at or below 0 come
 * out, and both are compared with closed forms or with a second run. The helpers build a model for
 * a mode number, store its settings, prepare it for a sample rate and feed it a constant key, one
 * tick before each short process call. A model keeps its state between such runs, so many tests
 * charge it with a loud key first and then watch it recover in silence. Reduction passes from one
 * model to another through getState and setState, where it is a positive number, the negated gain.
 * The release stages are also tested directly, one sample step at a time.
 */
#include "dsp/CleanModel.h"
#include "dsp/FetModel.h"
#include "dsp/LoopModel.h"
#include "dsp/OptoModel.h"
#include "dsp/ReleaseShaper.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

using namespace tamp;

namespace
{
// These numbers are more than labels: bus and variMu are handed to the LoopModel constructor as
// they are, so they must stay the values that class expects.
constexpr int clean = 0, bus = 1, fet = 2, opto = 3, variMu = 4;
constexpr int allModes[] = { clean, bus, fet, opto, variMu };
// Far below the lowest threshold used here, -60 dB, so a model fed with this key wants no
// reduction and can only release.
constexpr double silenceDb = -120.0;

std::unique_ptr<EnvelopeModel> makeModel (int mode)
{
    switch (mode)
    {
        case clean:
            return std::make_unique<CleanModel>();
        case fet:
            return std::make_unique<FetModel>();
        case opto:
            return std::make_unique<OptoModel>();
        // bus and variMu share one class and differ by the number passed on. An unknown mode would
        // also end up here rather than fail.
        default:
            return std::make_unique<LoopModel> (mode);
    }
}

// Several expected values below rest on these defaults: a 0 dB key is 18 dB over, and ratio 4
// takes 3/4 of that, 13.5 dB. Changing a default means recalculating them.
ModelParams makeParams (double thresholdDb = -18.0, double ratio = 4.0, double kneeDb = 6.0, double attackMs = 10.0,
                        double releaseMs = 120.0, bool autoRelease = false)
{
    ModelParams p;
    p.thresholdDb = thresholdDb;
    p.ratio = ratio;
    p.kneeDb = kneeDb;
    p.attackMs = attackMs;
    p.releaseMs = releaseMs;
    p.autoRelease = autoRelease;
    return p;
}

std::unique_ptr<EnvelopeModel> preparedModel (int mode, const ModelParams& params, double sampleRate = 48000.0)
{
    // The settings go in before the sample rate is known, so prepare has to derive its time
    // coefficients from the stored settings.
    auto model = makeModel (mode);
    model->setParams (params);
    model->prepare (sampleRate);
    return model;
}

// Runs a constant key through the model the way the engine does: sub-blocks of at most 32 samples,
// each starting a control period with a tick. Appends the gains to out when given; returns the last.
double runKey (EnvelopeModel& model, double keyDb, int numSamples, std::vector<double>* out = nullptr)
{
    // Sized for the longest sub-block; the loop below never asks for more than 32 samples at once.
    double keys[32];
    double gains[32];
    std::fill (std::begin (keys), std::end (keys), keyDb);
    double last = 0.0;

    for (int pos = 0; pos < numSamples; pos += 32)
    {
        // The last block may be shorter: 100 samples run as 32, 32, 32 and 4. The next call then
        // begins with a new tick, so split runs do not line up with one long run unless each part
        // is a multiple of 32.
        const int n = std::min (32, numSamples - pos);
        model.tick();
        model.process (keys, gains, n);
        last = gains[n - 1];
        if (out != nullptr)
            out->insert (out->end(), gains, gains + n);
    }

    return last;
}

int samples (double seconds, double sampleRate = 48000.0)
{
    // Rounds instead of truncating, because a product such as 0.003 x 48000 may land just below
    // the whole number 144.
    return static_cast<int> (std::lround (seconds * sampleRate));
}

// Index of the first gain above thresholdDb at or after from, or -1.
int firstAbove (const std::vector<double>& gains, double thresholdDb, size_t from = 0)
{
    // Gains are 0 or negative, so the first one above the limit marks where the reduction has
    // shrunk below it. The index counts from the start of the vector, not from the search
    // position.
    for (size_t i = from; i < gains.size(); ++i)
        if (gains[i] > thresholdDb)
            return static_cast<int> (i);
    return -1;
}
} // namespace

//==============================================================================
TEST (ReleaseShaper, StagesOffDecayWithTheMainTimeOnly)
{
    ReleaseShaper s;
    // The arguments are the rate, the main release time, then for each stage a speed-up time and a
    // follower time, all in seconds. At 1000 Hz one step lasts 1 ms, which keeps the numbers easy
    // to check by hand.
    s.setup (1000.0, 0.5, 0.1, 0.2, 0.1, 0.2);
    s.seedFollowers (3.0);
    ASSERT_DOUBLE_EQ (s.maxFollower(), 3.0);

    // Switching the stages off clears their followers.
    s.setup (1000.0, 0.5, 0.0, 0.2, -1.0, 0.2);
    // A speed-up time of zero or below is what disables a stage; one of each is tried here, while
    // the follower times stay positive.
    EXPECT_FALSE (s.stage1On);
    EXPECT_FALSE (s.stage2On);
    EXPECT_EQ (s.maxFollower(), 0.0);

    // With both stages off one step is a plain exponential: 10 x e^-0.002 = 9.980.
    EXPECT_NEAR (s.release (10.0), 10.0 * std::exp (-0.001 / 0.5), 1e-12);
    // Followers of disabled stages must not move, or an old level would take effect once the stage
    // is switched on again.
    s.follow (7.0);
    EXPECT_EQ (s.maxFollower(), 0.0);

    // The main time has a 10 us floor.
    s.setup (1000.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    // With the floor the exponent is -100, so a single step all but empties the quantity, and a
    // zero time causes no division by zero.
    EXPECT_NEAR (s.release (1.0), std::exp (-0.001 / 1e-5), 1e-15);
}

TEST (ReleaseShaper, StagesSpeedUpByTheGapToTheirFollowers)
{
    ReleaseShaper s;
    // Each weight is the 1 ms step divided by its time: 0.001 / 0.1 = 0.01 and 0.001 / 0.5 =
    // 0.002.
    s.setup (1000.0, 1.0, 0.1, 0.5, 0.2, 2.0); // fast weights 0.01, 0.005; follow coefs 0.002, 0.0005
    EXPECT_TRUE (s.stage1On);
    EXPECT_TRUE (s.stage2On);
    s.seedFollowers (4.0);

    const double released = s.release (10.0);
    // The gap to both followers is 10 - 4 = 6, so the step gives 9.990 - 0.06 - 0.03 = 9.900.
    EXPECT_NEAR (released, 10.0 * std::exp (-0.001) - 6.0 * 0.01 - 6.0 * 0.005, 1e-12);
    // The follower moves by its share of the gap before the release, 6 x 0.002 = 0.012. Had it
    // chased the released 9.9 instead, the result would be about 4.0118, so this pins the order of
    // the two updates.
    EXPECT_NEAR (s.follower1, 4.0 + 6.0 * 0.002, 1e-12);
    EXPECT_NEAR (s.follower2, 4.0 + 6.0 * 0.0005, 1e-12);

    // Followers that stay on keep their values through a new setup.
    s.setup (1000.0, 1.0, 0.1, 0.5, 0.2, 2.0);
    // The larger of the two followers, 4.012 against 4.003. Keeping them matters because settings
    // may change in the middle of a release.
    EXPECT_NEAR (s.maxFollower(), 4.012, 1e-12);

    // Moves the followers alone, without releasing anything; towards 0 each shrinks by its own
    // coefficient.
    s.follow (0.0);
    EXPECT_NEAR (s.follower1, 4.012 * (1.0 - 0.002), 1e-12);
    EXPECT_NEAR (s.follower2, 4.003 * (1.0 - 0.0005), 1e-12);

    // A follower above the quantity slows the release down.
    s.setup (1000.0, 1.0, 0.0, 0.0, 0.2, 2.0);
    // Seeding skips the disabled first stage, which is why its follower is expected to stay at 0.
    s.seedFollowers (8.0);
    EXPECT_EQ (s.follower1, 0.0);
    // The gap is now 2 - 8 = -6, so the stage adds 0.03 where it would otherwise subtract: 1.998 +
    // 0.03 = 2.028, which is even above the starting value.
    EXPECT_NEAR (s.release (2.0), 2.0 * std::exp (-0.001) + 6.0 * 0.005, 1e-12);

    // The released quantity never goes below 0.
    s.setup (1000.0, 1.0, 0.0005, 1.0, 0.0, 0.0);
    // With the followers at 0 the gap is 1, and a speed-up time of half a step removes more than
    // the 0.999 left by the main decay. The result is exactly 0 only because it is clamped.
    s.clearFollowers();
    EXPECT_EQ (s.release (1.0), 0.0);
}

//==============================================================================
TEST (CharacterModels, RatioOneOrBelowNeverReduces)
{
    for (const int mode : allModes)
        for (const double ratio : { 1.0, 0.5 })
        {
            SCOPED_TRACE (::testing::Message() << "mode " << mode << " ratio " << ratio);
            // A very low threshold and a very short attack make any slope show up at once. Ratio
            // 0.5 put into (ratio - 1) / ratio would give -1, an upward gain, so the ratio has to
            // be limited.
            auto model = preparedModel (mode, makeParams (-60.0, ratio, 6.0, 0.02, 5.0));

            for (double key = -120.0; key <= 27.0; key += 1.5)
                ASSERT_EQ (model->staticGainDb (key), 0.0) << key;

            // The moving path is held to exact zero as well, first far above the threshold and
            // then right at it.
            std::vector<double> gains;
            runKey (*model, 27.0, 4800, &gains);
            runKey (*model, -60.0, 480, &gains);
            for (const double g : gains)
                ASSERT_EQ (g, 0.0);
        }
}

TEST (CharacterModels, StaticCurvesMatchTheirClosedForms)
{
    // Threshold -18 dB, ratio 4 and knee 6 dB unless stated; expected values by hand.
    struct Case
    {
        int mode;
        double ratio;
        double keyDb;
        double expectedDb;
        // A tolerance of 0 demands an exact 0 dB below the knee, not merely a tiny gain.
        double tolerance;
    };

    // Where the knee is given on the key, it sits unevenly around the threshold, with width /
    // (ratio + 1) below it: 10 / 5 = 2 dB for opto, 24 / 5 = 4.8 dB for variMu and 0.8 / 21 = 0.04
    // dB for fet. The knee-centre row works out as 3^2 x 0.75 / 12 = 0.5625.
    const Case cases[] = {
        { clean, 4.0, 0.0, -13.5, 1e-5 }, // 18 dB over, 3/4 of it
        { clean, 4.0, -18.0, -0.5625, 1e-5 }, // knee centre: (W/2)^2 x slope / 2W
        { clean, 4.0, -21.5, 0.0, 0.0 }, // below the knee
        { bus, 4.0, 0.0, -15.0, 1e-12 }, // threshold -20: 20 dB over
        { bus, 4.0, -21.3, 0.0, 0.0 }, // knee starts 1.2 dB below -20
        { bus, 10.0, -8.0, -9.0, 1e-12 }, // ratio 10: the set threshold
        { fet, 20.0, 0.0, -11.4, 1e-12 }, // threshold -12: 12 dB x 19/20
        { fet, 20.0, -12.1, 0.0, 0.0 }, // knee 0.8 dB on the key, 0.04 below -12
        { opto, 4.0, 0.0, -13.5, 1e-12 }, // knee 10 dB on the key: above it at -10
        { opto, 4.0, -20.1, 0.0, 0.0 },
        { variMu, 4.0, 10.0, -21.0, 1e-12 }, // knee 24 dB on the key: -22.8 .. +1.2 dB
        { variMu, 4.0, -22.9, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << " ratio " << c.ratio << " key " << c.keyDb);
        auto model = preparedModel (c.mode, makeParams (-18.0, c.ratio));
        EXPECT_NEAR (model->staticGainDb (c.keyDb), c.expectedDb, c.tolerance);
    }

    // Every curve reduces more as the key rises.
    for (const int mode : allModes)
    {
        auto model = preparedModel (mode, makeParams());
        double previous = 0.0;
        for (double key = -30.0; key <= 24.0; key += 0.5)
        {
            const double g = model->staticGainDb (key);
            // Equal neighbours are allowed because the curve is flat below the knee. The check
            // after the loop rules out a curve that stays flat throughout.
            EXPECT_LE (g, previous) << "mode " << mode << " key " << key;
            previous = g;
        }
        EXPECT_LT (previous, -10.0) << mode;
    }
}

TEST (CharacterModels, HardKneeSwitchesAtTheEffectiveThreshold)
{
    struct Case
    {
        int mode;
        double ratio;
        double effectiveThresholdDb;
        double tolerance;
    };

    // All rows set -24 dB. The bus threshold shifts with the ratio, by -4 dB at ratio 2, -2 at 4
    // and 0 at 10, and the fet one by +4 dB at ratio 8 and +6 at 20.
    const Case cases[] = {
        { clean, 4.0, -24.0, 1e-5 }, { bus, 4.0, -26.0, 1e-9 },    { bus, 2.0, -28.0, 1e-9 },
        { bus, 10.0, -24.0, 1e-9 },  { fet, 20.0, -18.0, 1e-9 },   { fet, 8.0, -20.0, 1e-9 },
        { opto, 4.0, -24.0, 1e-9 },  { variMu, 4.0, -24.0, 1e-9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << " ratio " << c.ratio);
        auto model = preparedModel (c.mode, makeParams (-24.0, c.ratio, 0.0));
        // Reduction per dB over the threshold, 0.75 at ratio 4: 0.01 dB over gives -0.0075 dB and
        // 10 dB over gives -7.5 dB.
        const double line = (c.ratio - 1.0) / c.ratio;
        EXPECT_EQ (model->staticGainDb (c.effectiveThresholdDb - 0.01), 0.0);
        EXPECT_NEAR (model->staticGainDb (c.effectiveThresholdDb + 0.01), -0.01 * line, c.tolerance);
        EXPECT_NEAR (model->staticGainDb (c.effectiveThresholdDb + 10.0), -10.0 * line, c.tolerance * 100.0);
    }
}

TEST (CharacterModels, OptoNeverReducesBeyondFortyDb)
{
    OptoModel model;
    // Without a cap these settings would ask for 87 x 0.99 = 86.1 dB at a 27 dB key and 59.4 dB at
    // 0 dB, so both checks below lie well past the limit.
    model.setParams (makeParams (-60.0, 100.0, 0.0, 0.02, 2500.0, true));
    model.prepare (48000.0);

    EXPECT_EQ (model.staticGainDb (27.0), -40.0);
    EXPECT_EQ (model.staticGainDb (0.0), -40.0);

    std::vector<double> gains;
    runKey (model, 27.0, samples (5.0), &gains);
    const double deepest = *std::min_element (gains.begin(), gains.end());
    // The moving gain must respect the cap too, apart from rounding. The next check makes sure the
    // run really got there, since a shallow run would pass this one trivially.
    EXPECT_GE (deepest, -40.0 - 1e-9);
    EXPECT_LT (deepest, -39.9);
}

//==============================================================================
TEST (CharacterModels, FeedbackAttackApproachesTheTargetWithTheLoopPole)
{
    // Above the knee the loop step is linear: the distance to the target shrinks by h per sample,
    // so from 0 dB the gain is g* (1 - h^n).
    constexpr double fs = 48000.0;
    struct Case
    {
        int mode;
        double ratio;
        double attackMs;
        double effectiveThresholdDb;
        // Share of the distance to the target that remains after one sample.
        double h;
    };

    // A power law maps the set attack to the one used: 0.02 ms becomes 80 us, and 10 ms becomes
    // 500^0.6 x 80 us.
    const double fetAttackS = std::pow (10.0 / 0.02, 0.6) * 80e-6; // about 3.3 ms at 10 ms
    // As time constants in samples the rows come to 480, 120, 1440, about 40 and 0.96. The ratio
    // enters because the loop closes faster the harder it compresses, so the same attack setting
    // gives a different pole.
    const Case cases[] = {
        { bus, 4.0, 10.0, -22.0, std::exp (-1.0 / (0.010 * fs)) }, // 2 t / sqrt 4 = t
        { bus, 16.0, 5.0, -20.0, std::exp (-4.0 / (2.0 * 0.005 * fs)) }, // 2 t / sqrt 16
        { variMu, 4.0, 30.0, -20.0, std::exp (-2.0 / (2.0 * 0.030 * fs)) },
        { fet, 4.0, 10.0, -20.0, std::exp (-4.0 / (fetAttackS * fs)) }, // tA / ratio
        { fet, 4.0, 0.02, -20.0, std::exp (-4.0 / (80e-6 * fs)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << " ratio " << c.ratio << " attack " << c.attackMs);
        auto model = preparedModel (c.mode, makeParams (-20.0, c.ratio, 0.0, c.attackMs), fs);
        // For the first row 22 dB over at ratio 4 gives -16.5 dB. The hard knee keeps the step
        // linear over the whole way from 0 dB.
        const double target = -(0.0 - c.effectiveThresholdDb) * (c.ratio - 1.0) / c.ratio;
        ASSERT_NEAR (model->staticGainDb (0.0), target, 1e-9);

        std::vector<double> gains;
        runKey (*model, 0.0, 4000, &gains);
        // The first gain already contains one step, hence index n - 1. In the first row 480
        // samples are one time constant, so the gain is 63.2 % of -16.5, about -10.43 dB. The
        // counts also span many sub-blocks, so a tick must not disturb the curve.
        for (const int n : { 1, 2, 10, 100, 480, 2000 })
            EXPECT_NEAR (gains[static_cast<size_t> (n - 1)], target * (1.0 - std::pow (c.h, n)), 1e-9) << n;
    }
}

TEST (CharacterModels, CleanAttacksWithItsTimeConstantThenHoldsAndReleases)
{
    constexpr double fs = 48000.0;
    CleanModel model;
    // 20 dB over the threshold at ratio 2 gives the 10 dB used below.
    model.setParams (makeParams (-20.0, 2.0, 0.0, 10.0, 100.0));
    model.prepare (fs);

    // 10 dB wanted; a one-pole attack reaches 1 - 1/e of it after one time constant (480 samples).
    std::vector<double> gains;
    runKey (model, 0.0, 480, &gains);
    EXPECT_NEAR (gains[0], -10.0 * (1.0 - std::exp (-1.0 / 480.0)), 1e-9);
    EXPECT_NEAR (gains[479], -10.0 * (1.0 - std::exp (-1.0)), 1e-9);

    // Another 50 time constants bring the gain to its target; the release figures below are only
    // right when they start from -10 dB.
    runKey (model, 0.0, samples (0.5), &gains);
    ASSERT_NEAR (gains.back(), -10.0, 1e-12);

    // After the key falls, the peak hold keeps the reduction for 2.5 to 5 ms (120 to 240 samples),
    // then it decays with the 100 ms release.
    gains.clear();
    // The vector was emptied, so indices now count from the moment the key fell.
    runKey (model, silenceDb, samples (0.5), &gains);
    // The small margin skips rounding noise; the first real release step is about 0.002 dB and
    // clears it easily.
    const int releaseStart = firstAbove (gains, -10.0 + 1e-9);
    EXPECT_GE (releaseStart, 120);
    EXPECT_LE (releaseStart, 240);
    // The first sample past the hold has already decayed once. 100 ms is 4800 samples, so 4799
    // samples later there have been 4800 steps and -3.68 dB is left.
    EXPECT_NEAR (gains[static_cast<size_t> (releaseStart)], -10.0 * std::exp (-1.0 / 4800.0), 1e-9);
    EXPECT_NEAR (gains[static_cast<size_t> (releaseStart + 4799)], -10.0 * std::exp (-1.0), 1e-6);
}

TEST (CharacterModels, LongerTimesSlowAttackAndRelease)
{
    for (const int mode : allModes)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << mode);

        auto fastAttack = preparedModel (mode, makeParams (-18.0, 4.0, 6.0, 1.0));
        auto slowAttack = preparedModel (mode, makeParams (-18.0, 4.0, 6.0, 30.0));
        // 3 ms is long enough for the 1 ms attack to get well ahead while the 30 ms one is still
        // on its way.
        const double fastGain = runKey (*fastAttack, 0.0, samples (0.003));
        const double slowGain = runKey (*slowAttack, 0.0, samples (0.003));
        EXPECT_LT (fastGain, slowGain - 1.0);
        EXPECT_LT (slowGain, 0.0);

        auto fastRelease = preparedModel (mode, makeParams (-18.0, 4.0, 6.0, 10.0, 50.0));
        auto slowRelease = preparedModel (mode, makeParams (-18.0, 4.0, 6.0, 10.0, 1000.0));
        runKey (*fastRelease, 0.0, samples (1.0));
        runKey (*slowRelease, 0.0, samples (1.0));
        const double fastReleased = runKey (*fastRelease, silenceDb, samples (0.1));
        const double slowReleased = runKey (*slowRelease, silenceDb, samples (0.1));
        EXPECT_GT (fastReleased, slowReleased + 1.0);
        // Some reduction must be left in the slow model, otherwise the comparison above could hold
        // merely because both were nearly finished.
        EXPECT_LT (slowReleased, -1.0);
    }
}

TEST (CharacterModels, SettleOnTheirStaticCurve)
{
    for (const int mode : allModes)
        for (const double key : { -10.0, 0.0, 20.0 })
        {
            SCOPED_TRACE (::testing::Message() << "mode " << mode << " key " << key);
            auto model = preparedModel (mode, makeParams());
            // "OPTO"'s slow cell needs seconds to charge.
            const double settled = runKey (*model, key, samples (mode == opto ? 8.0 : 1.0));
            // Ties the sample-by-sample path to the closed curve. The three keys matter: for
            // variMu, -10 and 0 dB fall inside its wide knee and 20 dB lies above it.
            EXPECT_NEAR (settled, model->staticGainDb (key), 0.02);
        }
}

TEST (CharacterModels, BusAutoReleaseIgnoresTheReleaseSetting)
{
    auto release = [] (double releaseMs, bool autoRelease)
    {
        LoopModel model (bus);
        model.setParams (makeParams (-18.0, 4.0, 6.0, 10.0, releaseMs, autoRelease));
        model.prepare (48000.0);
        std::vector<double> gains;
        // Two peaks of different length, a full silence and a partial fall take the release
        // through different follower levels, so a leak of the setting would have several places to
        // show.
        runKey (model, 0.0, samples (0.2), &gains);
        runKey (model, silenceDb, samples (1.0), &gains);
        runKey (model, 6.0, samples (0.05), &gains);
        runKey (model, -30.0, samples (0.5), &gains);
        return gains;
    };

    // Compared bit for bit: with auto release on, the setting must not enter the calculation at
    // all.
    EXPECT_EQ (release (5.0, true), release (2500.0, true));

    const auto shortManual = release (5.0, false);
    const auto longManual = release (2500.0, false);
    // The first peak ends at 0.2 s, so this is 50 ms into the silence: ten times the short release
    // setting but a fiftieth of the long one. It shows that the setting does count when auto
    // release is off.
    const size_t afterPeak = static_cast<size_t> (samples (0.25));
    EXPECT_GT (shortManual[afterPeak], longManual[afterPeak] + 3.0);
}

TEST (CharacterModels, ProgramDependentReleaseIsFasterAfterShortPeaks)
{
    struct Case
    {
        int mode;
        bool autoRelease;
        // Expected behaviour: clean and bus adapt only with auto release, the other modes with
        // either setting.
        bool programDependent;
    };

    const Case cases[] = { { clean, false, false }, { clean, true, true }, { bus, false, false }, { bus, true, true },
                           { fet, false, true },    { fet, true, true },   { opto, false, true }, { opto, true, true },
                           { variMu, false, true }, { variMu, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << " auto " << c.autoRelease);

        // Samples from the end of a 0 dB key until the reduction is below 3 dB.
        auto recoveryTime = [&c] (double peakS)
        {
            // Each call builds a fresh model, so the two peaks share no history. The 0.1 ms attack
            // lets even the 10 ms peak reach more than 10 dB of reduction.
            auto model = preparedModel (c.mode, makeParams (-18.0, 4.0, 6.0, 0.1, 120.0, c.autoRelease));
            const double peakGain = runKey (*model, 0.0, samples (peakS));
            EXPECT_LT (peakGain, -10.0);
            std::vector<double> gains;
            runKey (*model, silenceDb, samples (10.0), &gains);
            return firstAbove (gains, -3.0);
        };

        const int afterShortPeak = recoveryTime (0.01);
        const int afterLongPeak = recoveryTime (3.0);
        // Rejects -1, the result when the gain does not recover within 10 s, before it is used as
        // a duration.
        ASSERT_GT (afterShortPeak, 0);

        if (c.programDependent)
            EXPECT_LT (afterShortPeak * 2, afterLongPeak);
        else // the same, up to the phase of the 2.5 ms peak-hold window
            EXPECT_NEAR (afterShortPeak, afterLongPeak, samples (0.005));
    }
}

TEST (CharacterModels, OptoReleaseLengthensAfterLongCompression)
{
    // 20 s at 0 dB charges all three cells to the target excess b = 10^(13.5 / 20) - 1 = 3.732.
    // One second into the release the fast cell (48 ms) is empty, the slow cell (15 s) holds
    // b e^(-1/15) and the mid cell b e^(-1/tr), its release tr = (slow / (slow + 1) x memory + 1) x 0.96 s
    // being about 2.09 s (memory 1.5) or 3.96 s (memory 4 with auto release).
    struct Case
    {
        bool autoRelease;
        double midReleaseS;
        // Weight of the slow cell in the sum; the mid cell has 0.15 in both cases.
        double slowWeight;
    };

    for (const auto& c : { Case { false, 2.09, 0.05 }, Case { true, 3.96, 0.08 } })
    {
        SCOPED_TRACE (::testing::Message() << "auto " << c.autoRelease);
        // A low rate keeps the 21 s run short; the release times are in seconds and do not depend
        // on it.
        constexpr double fs = 8000.0;
        constexpr double b = 3.732;
        auto model = preparedModel (opto, makeParams (-18.0, 4.0, 6.0, 10.0, 120.0, c.autoRelease), fs);
        runKey (*model, 0.0, samples (20.0, fs));
        const double released = runKey (*model, silenceDb, samples (1.0, fs));

        // Manual: 3.732 x (0.15 x 0.620 + 0.05 x 0.936) = 0.52, or -3.65 dB. Auto: 3.732 x (0.15 x
        // 0.777 + 0.08 x 0.936) = 0.71, or -4.68 dB. The cells add up as a linear excess and
        // become dB only at the end.
        const double excess = b * (0.15 * std::exp (-1.0 / c.midReleaseS) + c.slowWeight * std::exp (-1.0 / 15.0));
        EXPECT_NEAR (released, -20.0 * std::log10 (1.0 + excess), 0.1);
    }
}

//==============================================================================
TEST (CharacterModels, ModeSwitchCarriesTheReductionOver)
{
    const auto params = makeParams();

    for (const int from : allModes)
        for (const int to : allModes)
            for (const double key : { silenceDb, 0.0 })
            {
                SCOPED_TRACE (::testing::Message() << "from " << from << " to " << to << " key " << key);
                auto outgoing = preparedModel (from, params);
                runKey (*outgoing, 0.0, samples (1.0));
                const auto state = outgoing->getState();
                ASSERT_GT (state.grDb, 10.0);
                ASSERT_GE (state.slowGrDb, 0.0);
                ASSERT_LE (state.slowGrDb, state.grDb);

                // Starts with different settings on purpose. The new ones go in before the state,
                // so the state has to be taken up under the settings that will process it.
                auto incoming = preparedModel (to, makeParams (-30.0, 8.0));
                incoming->setParams (params);
                incoming->setState (state);

                double gain = 0.0;
                // One sample and no tick: the handed-over reduction must work at once, not from
                // the next control period on.
                incoming->process (&key, &gain, 1);
                // In silence one sample of release changes little. At 0 dB the new model already
                // moves towards its own curve, 15 dB for bus against 13.5 dB for clean, so more
                // room is allowed.
                EXPECT_NEAR (gain, -state.grDb, key == silenceDb ? 0.02 : 0.2);
            }
}

TEST (CharacterModels, HandedOverStateReadsBack)
{
    // Models with an active release follower keep the slow share; the others report none.
    struct Case
    {
        int mode;
        bool autoRelease;
        double slowGrDb;
    };

    const Case cases[] = { { clean, false, 0.0 },  { clean, true, 4.0 }, { bus, false, 0.0 },  { bus, true, 4.0 },
                           { fet, false, 4.0 },    { fet, true, 4.0 },   { opto, false, 0.0 }, { opto, true, 0.0 },
                           { variMu, false, 4.0 }, { variMu, true, 4.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << " auto " << c.autoRelease);
        auto model = preparedModel (c.mode, makeParams (-18.0, 4.0, 6.0, 10.0, 120.0, c.autoRelease));
        // 10 dB in total, of which 4 dB is the slow share. The total has to survive in every mode,
        // the share only where the table says so.
        model->setState ({ 10.0, 4.0 });
        const auto state = model->getState();
        EXPECT_NEAR (state.grDb, 10.0, 1e-9);
        EXPECT_NEAR (state.slowGrDb, c.slowGrDb, 1e-9);

        // A slow share never exceeds the reduction.
        model->setState ({ 3.0, 8.0 });
        EXPECT_LE (model->getState().slowGrDb, 3.0 + 1e-9);
    }
}

TEST (CharacterModels, ResetAndPrepareClearTheState)
{
    for (const int mode : allModes)
        for (const bool viaPrepare : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << "mode " << mode << (viaPrepare ? " prepare" : " reset"));
            // Auto release and a long release time ensure that leftover state would still be
            // visible after the reset.
            auto model = preparedModel (mode, makeParams (-18.0, 4.0, 6.0, 10.0, 500.0, true));
            runKey (*model, 10.0, samples (2.0));
            ASSERT_GT (model->getState().grDb, 10.0);

            if (viaPrepare)
                model->prepare (96000.0);
            else
                model->reset();

            EXPECT_EQ (model->getState().grDb, 0.0);
            EXPECT_EQ (model->getState().slowGrDb, 0.0);

            std::vector<double> gains;
            // Two control periods of silence, so that a held peak or a follower missed by the
            // reset would show up as a gain other than 0.
            runKey (*model, silenceDb, 64, &gains);
            for (const double g : gains)
                ASSERT_EQ (g, 0.0);

            // The stored settings survive: the curve is still the one set.
            EXPECT_LT (model->staticGainDb (0.0), -10.0);
        }
}

TEST (CharacterModels, ProcessAndControlUpdatesDoNotAllocate)
{
    for (const int mode : allModes)
    {
        auto model = preparedModel (mode, makeParams());
        const auto other = makeParams (-30.0, 8.0, 2.0, 1.0, 300.0, true);
        // Buffers are allocated before the counter starts, so only what the model does is counted.
        std::vector<double> keys (32);
        std::vector<double> gains (32);

        tamp::testing::ScopedAllocationCount allocations;
        for (int block = 0; block < 200; ++block)
        {
            // 25 blocks loud, then 25 silent, so attack and release both run while counting.
            std::fill (keys.begin(), keys.end(), block % 50 < 25 ? 6.0 : silenceDb);
            model->tick();
            // The settings flip with each block, auto release included, so the release stages keep
            // switching on and off.
            model->setParams (block % 2 == 0 ? other : makeParams());
            model->process (keys.data(), gains.data(), 32);
        }
        model->setState (model->getState());
        model->reset();
        EXPECT_EQ (allocations.count(), 0u) << mode;
    }
}

//==============================================================================
TEST (CharacterModels, TailsEndInExactZero)
{
    // After long compression the program-dependent releases leave a slow tail: "BUS" with auto
    // release takes over two minutes to fall below 1e-9 dB. A low rate keeps the run short.
    constexpr double fs = 4000.0;

    // opto is left out because its cells have their own test below.
    for (const int mode : { clean, bus, fet, variMu })
        for (const bool autoRelease : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << "mode " << mode << " auto " << autoRelease);
            auto model = preparedModel (mode, makeParams (-18.0, 4.0, 6.0, 10.0, 120.0, autoRelease), fs);
            runKey (*model, 0.0, samples (1.0, fs));

            std::vector<double> gains;
            runKey (*model, silenceDb, samples (200.0, fs), &gains);

            for (const double g : gains)
            {
                // A remainder under 1e-9 dB has to be set to exactly 0. An exponential decay would
                // otherwise go on shrinking into subnormal numbers, which many processors handle
                // slowly.
                ASSERT_TRUE (g == 0.0 || g <= -1e-9) << g;
                ASSERT_NE (std::fpclassify (g), FP_SUBNORMAL);
            }
            EXPECT_TRUE (std::all_of (gains.end() - 1000, gains.end(), [] (double g) { return g == 0.0; }));
            // The stored state must be empty as well, not just the output, or a later mode switch
            // would hand over a residue.
            EXPECT_EQ (model->getState().grDb, 0.0);
        }
}

TEST (CharacterModels, OptoClearsItsCellsOnceNothingIsLeft)
{
    constexpr double fs = 8000.0;
    OptoModel model;
    // No settings are given, so the model runs on its own defaults.
    model.prepare (fs);
    runKey (model, 0.0, samples (0.1, fs));

    // The slow cell releases over 15 s time constants; well within 320 s it is gone.
    std::vector<double> gains;
    // 320 s is about 21 time constants of the slow cell, which leaves some 5e-10 of its charge.
    runKey (model, silenceDb, samples (320.0, fs), &gains);

    for (const double g : gains)
    {
        // Weaker than the check for the other modes: small non-zero gains are accepted on the way
        // down, and only the end has to be exactly 0.
        ASSERT_LE (g, 0.0);
        ASSERT_NE (std::fpclassify (g), FP_SUBNORMAL);
    }
    EXPECT_TRUE (std::all_of (gains.end() - 1000, gains.end(), [] (double g) { return g == 0.0; }));
    EXPECT_EQ (model.getState().grDb, 0.0);
    EXPECT_EQ (model.getState().slowGrDb, 0.0);
}
