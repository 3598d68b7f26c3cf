/*
 * Drives the dynamics engine with synthetic signals and checks samples, meters and latency against
 * values worked out by hand or against a reference. Most tests adjust linearSettings, build an
 * EngineHarness from it and call run, which hands h.settings to the engine before each block, so
 * an edit to h.settings reaches the engine with the next run. The harness keeps the meters of the
 * last block, and engine state carries over from one run to the next. Tests that need unusual
 * channel counts, a transport or their own buffers call engine.process directly. Much of the
 * timing rests on a control period of 32 samples, which is independent of the block size.
 */
#include "EngineHarness.h"
#include "dsp/Numeric.h"
#include "dsp/Oversampler.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace tamp;
using namespace tamp::testing;

TEST (DynamicsEngine, EmptyBlockTouchesNothingAndReportsRestingMeters)
{
    // The countdown of 32 shows that a block of zero samples does not use up any of the control
    // period; -100 dB is the resting value of the peak meters.
    EngineHarness h (linearSettings());
    float sample = 0.25f;
    float* channels[1] = { &sample };
    const auto m = h.engine.process (channels, 1, 0, nullptr, 0);
    EXPECT_FLOAT_EQ (m.inputPeakDb, -100.0f);
    EXPECT_FLOAT_EQ (m.outputPeakDb, -100.0f);
    EXPECT_FLOAT_EQ (m.keyPeakDb, -100.0f);
    EXPECT_FLOAT_EQ (m.gainReductionDb, 0.0f);
    EXPECT_EQ (h.engine.getControlCountdown(), 32);
    EXPECT_FLOAT_EQ (sample, 0.25f);
}

TEST (DynamicsEngine, SettingsApplyOnlyAtControlTicksAndAPeriodSplitAcrossBlocksTicksOnce)
{
    EngineHarness h (linearSettings());
    std::vector<float> block (70, 0.0f);
    h.run (block, 70); // sub-blocks of 32, 32 and 6
    // The last 6 samples have used part of the third period: 32 - 6 = 26 are left.
    EXPECT_EQ (h.engine.getControlCountdown(), 26);

    h.settings.thresholdDb = -30.0f;
    // Ten samples take the countdown from 26 to 16, all inside a period whose tick is past, so the
    // new threshold has to wait.
    h.run (std::vector<float> (10, 0.0f), 10);
    EXPECT_FLOAT_EQ (h.engine.getAppliedSettings().thresholdDb, 0.0f);
    h.run (std::vector<float> (16, 0.0f), 16); // completes the period: still no tick
    EXPECT_EQ (h.engine.getControlCountdown(), 32);
    EXPECT_FLOAT_EQ (h.engine.getAppliedSettings().thresholdDb, 0.0f);
    // The countdown is already back at 32, but the tick belongs to the first sample of the new
    // period, so a single sample is enough to apply -30 dB.
    h.run (std::vector<float> (1, 0.0f), 1);
    EXPECT_FLOAT_EQ (h.engine.getAppliedSettings().thresholdDb, -30.0f);
}

TEST (DynamicsEngine, ThresholdGlidesInControlSteps)
{
    auto s = linearSettings();
    s.thresholdDb = -10.0f;
    EngineHarness h (s);
    h.settings.thresholdDb = -30.0f;
    // One-pole coefficient per tick: 48000 / 32 = 1500 ticks a second, times 0.02 s gives a time
    // constant of 30 ticks, so c = 1 - exp(-1/30), about 0.033. The first tick therefore moves the
    // threshold by about 0.66 dB of the 20 dB.
    const double c = 1.0 - std::exp (-1.0 / (48000.0 / 32.0 * 0.02));
    h.run (std::vector<float> (32, 0.0f), 32); // one tick
    EXPECT_NEAR (h.engine.getSmoothedThresholdDb(), -10.0 - 20.0 * c, 1e-9);
    h.run (std::vector<float> (32 * 29, 0.0f), 32); // 30 ticks = 20 ms
    // After one time constant 1/e of the distance remains: 20 x 0.368 = 7.4 dB, which puts the
    // threshold near -22.6 dB.
    EXPECT_NEAR (h.engine.getSmoothedThresholdDb(), -30.0 + 20.0 * std::pow (1.0 - c, 30), 1e-6);
    EXPECT_GT (h.engine.getSmoothedThresholdDb(), -30.0);
    // Another 1500 ticks are 50 time constants. The comparison that follows is exact, so the glide
    // has to land on the target and not merely come close.
    h.run (std::vector<float> (48000, 0.0f), 512);
    EXPECT_EQ (h.engine.getSmoothedThresholdDb(), -30.0); // snapped
}

TEST (DynamicsEngine, LinearPathIsTransparentAndMonoMetersRepeatChannelZero)
{
    EngineHarness h (linearSettings());
    const auto in = noise (0.5, 4096, 3);
    // Blocks of 100 are no multiple of 32, so block edges fall inside control periods. The output
    // must still equal the input bit for bit.
    const auto out = h.run (in, 100);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i]) << i;

    // 256 samples hold more than two cycles of 440 Hz, enough for the sampled peak to come within
    // 0.01 dB of the true -6.02 dB.
    std::vector<float> mono = sine (440.0, 0.5, 48000.0, 256);
    float* channels[1] = { mono.data() };
    const auto m = h.engine.process (channels, 1, 256, nullptr, 0);
    EXPECT_NEAR (m.inputPeakDb, 20.0 * std::log10 (0.5), 0.01);
    EXPECT_FLOAT_EQ (m.inputPeakRightDb, m.inputPeakLeftDb);
    EXPECT_FLOAT_EQ (m.outputPeakRightDb, m.outputPeakLeftDb);
}

TEST (DynamicsEngine, ChannelsBeyondTheSecondAreUntouched)
{
    auto s = linearSettings();
    // Make-up gain gives the first two channels a visible change, from 0.1 to about 0.1995, so an
    // untouched third channel can be told from a processed one.
    s.makeupDb = 6.0f;
    EngineHarness h (s);
    std::vector<float> a (64, 0.1f), b (64, 0.1f), c (64, 0.1f);
    float* channels[3] = { a.data(), b.data(), c.data() };
    h.engine.process (channels, 3, 64, nullptr, 0);
    EXPECT_NEAR (a[63], 0.1f * std::pow (10.0f, 6.0f / 20.0f), 1e-5f);
    for (float v : c)
        EXPECT_EQ (v, 0.1f);
}

TEST (DynamicsEngine, StaticCompressionOfASteadyLevel)
{
    // CLEAN, hard knee: a key 13.98 dB over a -20 dB threshold at 4:1 is reduced by 3/4 of that.
    auto s = linearSettings();
    s.thresholdDb = -20.0f;
    s.ratio = 4.0f;
    s.kneeDb = 0.0f;
    s.attackMs = 1.0f;
    EngineHarness h (s);
    const double level = 0.5;
    // 24000 samples are 500 attack times, so the last sample shows the settled gain.
    const auto out = h.run (constant (24000, level), 256);
    const double overDb = 20.0 * std::log10 (level) + 20.0;
    // At 4:1 a quarter of the overshoot remains: 13.98 x 0.75 = 10.49 dB of reduction. The gain is
    // negative here, while the meter reports the reduction as a positive number.
    const double expectedGainDb = -overDb * 0.75;
    EXPECT_NEAR (20.0 * std::log10 (out.back() / level), expectedGainDb, 0.01);
    EXPECT_NEAR (h.meters.gainReductionDb, -expectedGainDb, 0.01);
}

TEST (DynamicsEngine, MakeupMixAndAutoMakeup)
{
    auto s = linearSettings();
    s.thresholdDb = -20.0f;
    s.ratio = 4.0f;
    s.kneeDb = 0.0f;
    s.makeupDb = 3.0f;
    s.autoMakeup = true;
    EngineHarness h (s);
    // Half the reduction a 0 dBFS key would get: 0.5 x 20 x 3/4 = 7.5 dB, plus the manual 3 dB.
    EXPECT_NEAR (h.engine.getMakeupTarget(), std::pow (10.0, 10.5 / 20.0), 1e-9);

    // run passes no key buffer here, yet the automatic 7.5 dB disappears and the manual 3 dB
    // stays: the setting decides, not the presence of a key.
    h.settings.externalKey = true; // auto make-up follows the main input only
    h.run (std::vector<float> (64, 0.0f));
    EXPECT_NEAR (h.engine.getMakeupTarget(), std::pow (10.0, 3.0 / 20.0), 1e-9);

    // With mix at zero, heavy compression and 12 dB of make-up must leave no trace, so make-up has
    // to act on the wet share alone.
    auto dry = linearSettings();
    dry.mix = 0.0f;
    dry.makeupDb = 12.0f;
    dry.thresholdDb = -40.0f;
    dry.ratio = 10.0f;
    EngineHarness d (dry);
    const auto in = noise (0.8, 2048, 5);
    const auto out = d.run (in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i]);
}

TEST (DynamicsEngine, RangeLimitsTheStaticReduction)
{
    auto s = linearSettings();
    s.thresholdDb = -18.0f;
    s.ratio = 4.0f;
    s.kneeDb = 0.0f;
    s.rangeDb = 6.0f;
    s.attackMs = 0.1f;
    EngineHarness h (s);
    EXPECT_NEAR (h.engine.getRangeLimitDb(), -10.0, 1e-6); // 6 dB = 3/4 of 8 dB over -18
    // A full-scale key is 18 dB over the threshold and would get 13.5 dB of reduction; the range
    // holds it at 6 dB.
    h.run (constant (24000, 1.0), 256);
    EXPECT_NEAR (h.meters.gainReductionDb, 6.0, 0.01);
}

TEST (DynamicsEngine, LookaheadDelaysTheAudioExactly)
{
    auto s = linearSettings();
    s.lookaheadMs = 5.0f;
    EngineHarness h (s);
    EXPECT_EQ (h.engine.getLatencySamples(), 240);
    // 5 ms at 48 kHz are 240 samples, so the impulse at 10 comes out at 250. The block size of 37
    // divides neither the delay nor the control period, which exercises the delay line across
    // uneven block edges.
    const auto out = h.run (impulse (1000, 10), 37);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], i == 250 ? 1.0f : 0.0f) << i;
}

TEST (DynamicsEngine, LookaheadStartsTheReductionBeforeThePeak)
{
    auto s = linearSettings();
    s.thresholdDb = -40.0f;
    s.ratio = 20.0f;
    s.kneeDb = 0.0f;
    s.attackMs = 0.02f;
    s.lookaheadMs = 5.0f;
    EngineHarness h (s);
    // The background lies at -60 dB, below the threshold of -40 dB, so it passes at unity gain and
    // output divided by 0.001 reads the gain directly.
    auto in = constant (4000, 0.001);
    for (int i = 2000; i < 2100; ++i)
        in[static_cast<size_t> (i)] = 0.5f;
    const auto out = h.run (in, 64);
    // The burst leaves the plug-in at 2240; the gain is already down from 2000 on.
    EXPECT_NEAR (out[1990], 0.001f, 1e-6f);
    // At 2002 the delayed audio is still background, so the drop can come only from the undelayed
    // key. An attack of 0.02 ms is just under one sample, which is why two samples suffice.
    EXPECT_LT (out[2002] / 0.001f, 0.2f);
    EXPECT_NEAR (out[2240], 0.5f * out[2230] / 0.001f, 0.02f);
}

TEST (DynamicsEngine, OversamplingLatencyAndPlainPathAlignment)
{
    struct Case
    {
        double rate;
        int factor, latency;
    };
    const Case cases[] = { { 48000, 2, 3 }, { 48000, 4, 4 }, { 96000, 2, 2 }, { 96000, 4, 3 }, { 44100, 1, 0 } };
    for (const auto& c : cases)
    {
        auto s = linearSettings();
        s.oversamplingFactor = c.factor;
        s.lookaheadMs = 1.0f;
        EngineHarness h (s, c.rate);
        // 1 ms is 44.1 samples at 44.1 kHz and rounds to 44. At 48 kHz with factor 2 the total is
        // 48 + 3 = 51, which moves the impulse from 100 to 151.
        const int lookahead = nearest (c.rate * 0.001);
        EXPECT_EQ (h.engine.getLatencySamples(), c.latency + lookahead) << c.rate << " " << c.factor;

        // CLEAN runs on the aligned plain path: a pure delay, no ringing.
        const auto out = h.run (impulse (2000, 100, 0.25), 64);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], static_cast<int> (i) == 100 + c.latency + lookahead ? 0.25f : 0.0f)
                << c.rate << " " << c.factor << " " << i;
    }
}

TEST (DynamicsEngine, OversampledPathWithoutColourIsTheHalfBandRoundTrip)
{
    auto s = linearSettings();
    s.mode = 2; // FET runs through the oversampled path
    s.oversamplingFactor = 2;
    EngineHarness h (s);
    const auto in = noise (0.01, 2000, 11); // far below the threshold: no reduction
    const auto out = h.run (in, 64);

    // The reference runs sample by sample from a fresh state and needs no index offset, because
    // its own round trip has the same delay as the engine's path. The phase array has room for
    // factor 4 although two values are used here.
    Oversampler reference;
    reference.prepare (48000.0);
    reference.setFactor (2);
    for (size_t i = 0; i < in.size(); ++i)
    {
        double phases[4];
        reference.upsample (in[i], phases);
        ASSERT_NEAR (out[i], reference.downsample (phases), 1e-7) << i;
    }
}

TEST (DynamicsEngine, BlocksWithoutChannelsPassAtEveryFactor)
{
    for (int factor : { 1, 2, 4 })
    {
        auto s = linearSettings();
        s.mode = 2; // through the oversampled path
        s.oversamplingFactor = factor;
        EngineHarness h (s);
        // Zero channels with a sample count of 64 differs from an empty block: time passes, but
        // there is no pointer that may be read.
        float* none[2] = { nullptr, nullptr };
        const auto m = h.engine.process (none, 0, 64, nullptr, 0);
        EXPECT_FLOAT_EQ (m.inputPeakDb, -100.0f) << factor;
        EXPECT_FLOAT_EQ (m.outputPeakDb, -100.0f) << factor;

        // Afterwards a channel is processed as ever.
        const auto out = h.run (noise (0.01, 512, 3), 64);
        for (float x : out)
            ASSERT_TRUE (std::isfinite (x)) << factor;
    }
}

TEST (DynamicsEngine, QualitySwitchFadesOutSwitchesAndFadesIn)
{
    auto s = linearSettings();
    s.mode = 1;
    s.oversamplingFactor = 2;
    EngineHarness h (s);
    const auto tone = sine (200.0, 0.1, 48000.0, 48000);
    h.run (std::vector<float> (tone.begin(), tone.begin() + 4800), 64);
    EXPECT_EQ (h.engine.getLatencySamples(), 3);

    // The factor change alters the latency from 3 samples to 0 in the middle of a tone, which
    // would shift the waveform if it were done at full level.
    h.settings.oversamplingFactor = 1;
    const auto out = h.run (std::vector<float> (tone.begin() + 4800, tone.begin() + 9600), 64);
    EXPECT_EQ (h.engine.getLatencySamples(), 0);
    // Somewhere in the first 10 ms the output is close to silence, and no step is a click.
    double quietest = 1.0, largestStep = 0.0;
    for (size_t i = 1; i < 480; ++i)
    {
        quietest = std::min (quietest, std::abs (static_cast<double> (out[i])));
        largestStep = std::max (largestStep, std::abs (static_cast<double> (out[i] - out[i - 1])));
    }
    EXPECT_LT (quietest, 0.0001);
    EXPECT_LT (largestStep, 0.01); // a 200 Hz tone at 0.1 moves at most 0.0027 per sample
    // The second half of the block must be back at the full 0.1, so the fade-in has finished
    // within 50 ms.
    EXPECT_NEAR (peak (out, 2400, 4800), 0.1, 0.002);
}

TEST (DynamicsEngine, BypassRampsTheWetShareOutAndDelaysExactly)
{
    auto s = linearSettings();
    s.mode = 2;
    s.colour = 1.0f;
    s.thresholdDb = -30.0f;
    s.ratio = 8.0f;
    s.oversamplingFactor = 4;
    s.lookaheadMs = 1.0f;
    EngineHarness h (s);
    const auto in = noise (0.7, 48000, 21);
    h.run (std::vector<float> (in.begin(), in.begin() + 4800));
    EXPECT_GT (h.meters.gainReductionDb, 3.0f);

    h.settings.bypass = true;
    const auto out = h.run (std::vector<float> (in.begin() + 4800, in.end()), 128);
    // Bypass keeps the full latency, 4 samples of oversampling plus 48 of lookahead, so toggling
    // it does not shift the signal in time.
    const int latency = h.engine.getLatencySamples();
    ASSERT_EQ (latency, 4 + 48);
    // The comparison starts half a second after the switch, when the ramp is over. Output index n
    // counts from input index 4800, hence in[4800 + n - 52].
    for (size_t n = 24000; n < out.size(); ++n)
        ASSERT_FLOAT_EQ (out[n], in[4800 + n - static_cast<size_t> (latency)]) << n;
    EXPECT_FLOAT_EQ (h.meters.gainReductionDb, 0.0f);
}

TEST (DynamicsEngine, ExternalKeyAndItsFallback)
{
    auto s = linearSettings();
    s.thresholdDb = -30.0f;
    s.ratio = 10.0f;
    s.externalKey = true;
    EngineHarness h (s);
    // The main signal at -40 dB is 10 dB below the threshold, so a reduction here has to come from
    // the key, which lies 30 dB above it.
    const auto quiet = constant (9600, 0.01);
    const auto loudKey = constant (9600, 1.0);
    h.run (quiet, 64, nullptr, &loudKey);
    EXPECT_GT (h.meters.gainReductionDb, 20.0f);

    EngineHarness noKey (s); // extkey set but no key channels: the main input is the key
    noKey.run (constant (9600, 1.0), 64);
    EXPECT_GT (noKey.meters.gainReductionDb, 20.0f);
    // The counterpart to the fallback: with a quiet main input as the key, nothing crosses the
    // threshold and the meter stays at exactly zero.
    EngineHarness quietMain (s);
    quietMain.run (quiet, 64);
    EXPECT_FLOAT_EQ (quietMain.meters.gainReductionDb, 0.0f);
}

TEST (DynamicsEngine, NonFiniteInputIsSilenceAndNothingLatches)
{
    for (int factor : { 1, 2, 4 })
    {
        auto s = linearSettings();
        s.mode = 3;
        s.colour = 0.8f;
        s.oversamplingFactor = factor;
        s.thresholdDb = -20.0f;
        s.ratio = 4.0f;
        EngineHarness h (s);
        auto in = sine (300.0, 0.5, 48000.0, 9600);
        in[1000] = std::numeric_limits<float>::quiet_NaN();
        in[2000] = std::numeric_limits<float>::infinity();
        in[3000] = -std::numeric_limits<float>::infinity();
        const auto out = h.run (in, 64);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE (std::isfinite (out[i])) << factor << " " << i;
        // The last bad sample is at 3000, so this range begins 5000 samples later. A detector or
        // filter that had kept a non-finite value would leave no usable signal here.
        EXPECT_GT (peak (out, 8000, 9600), 0.05);
    }
}

TEST (DynamicsEngine, ModeSwitchHandsTheReductionOver)
{
    auto s = linearSettings();
    s.thresholdDb = -30.0f;
    s.ratio = 4.0f;
    s.kneeDb = 0.0f;
    EngineHarness h (s);
    const auto before = h.run (constant (24000, 0.5), 32);
    const double gainBefore = before.back() / 0.5;
    // About 18 dB of reduction is expected, 3/4 of 23.98 dB. The guard makes sure there is a
    // substantial reduction to hand over.
    ASSERT_LT (20.0 * std::log10 (gainBefore), -8.0);
    for (int mode : { 1, 2, 3, 4, 0 })
    {
        h.settings.mode = mode;
        // 24000 is 750 whole control periods, so the new mode is applied at the first sample of
        // this block, and after[0] shows the gain straight after the switch.
        const auto after = h.run (constant (32, 0.5), 32);
        EXPECT_NEAR (20.0 * std::log10 (after[0] / 0.5), 20.0 * std::log10 (gainBefore), 1.0) << mode;
        h.run (constant (24000, 0.5), 32);
        // Going back to mode 0 and settling gives each switch the same starting gain, so
        // gainBefore stays valid for the next pass.
        h.settings.mode = 0;
        h.run (constant (24000, 0.5), 32);
    }
}

TEST (DynamicsEngine, KeyHistoryGetsOnePointPerTenMillisecondsWhateverTheBlockSize)
{
    KeyHistoryRing ring;
    auto s = linearSettings();
    s.oversamplingFactor = 1;
    EngineSettings settings = s;
    DynamicsEngine engine;
    engine.setSettings (settings);
    engine.keyHistory = &ring;
    engine.prepare (44100.0);
    std::vector<float> left (1024, 0.5f), right (1024, 0.5f);
    int total = 0;
    for (int block = 0; block < 20; ++block)
    {
        float* channels[2] = { left.data(), right.data() };
        engine.process (channels, 2, 1024, nullptr, 0);
        // process works in place, so the buffers are refilled; otherwise the next block's key
        // would be the previous output.
        std::fill (left.begin(), left.end(), 0.5f);
        std::fill (right.begin(), right.end(), 0.5f);
        // A point covers 441 samples at 44.1 kHz and a block holds 2.32 of them, so a block yields
        // two or three. Over 20 blocks, 20480 / 441 gives 46 whole points.
        const int points = ring.drain ([] (float v) { EXPECT_NEAR (v, 20.0 * std::log10 (0.5), 1e-3); });
        EXPECT_TRUE (points == 2 || points == 3) << block;
        total += points;
    }
    EXPECT_EQ (total, 20 * 1024 / 441);
}

TEST (DynamicsEngine, DuckingDipsTheOutputOnTheBeat)
{
    auto s = linearSettings();
    s.duckEnabled = true;
    s.duckDepth = 1.0f;
    s.duckRate = 1;
    EngineHarness h (s);
    h.engine.transport.isPlaying = true;
    h.engine.transport.hasPpqPosition = true;
    h.engine.transport.ppqPosition = 0.0;
    h.engine.transport.hasBarStart = true;
    h.engine.transport.bpm = 120.0;
    h.engine.transportFresh = true;
    // One call covers the whole second, so the position set above, zero at sample 0, serves for
    // both beats.
    const auto out = h.run (constant (48000, 0.5), 48000);
    EXPECT_TRUE (h.meters.duckSynced);
    EXPECT_TRUE (h.meters.duckActive);
    // 120 BPM: a beat every 24000 samples, the dip at its start, full level between.
    EXPECT_LT (out[24000], 0.01f);
    EXPECT_NEAR (out[24000 + 12000], 0.5f, 1e-4f);
}

TEST (DynamicsEngine, ProcessAllocatesNothingAndRestoresTheFloatingPointMode)
{
    auto s = linearSettings();
    s.mode = 4;
    s.colour = 1.0f;
    s.oversamplingFactor = 4;
    s.lookaheadMs = 5.0f;
    s.holdMs = 50.0f;
    s.rangeDb = 12.0f;
    s.scHpfHz = 120.0f;
    s.duckEnabled = true;
    EngineHarness h (s);
    const auto in = noise (0.9, 8192, 1);
    std::vector<float> l = in, r = in;
    float* channels[2] = { l.data(), r.data() };
    const float* keys[2] = { in.data(), in.data() };
    {
        // The buffers are built before this scope so that their allocations are not counted;
        // settings changes, processing and reset are.
        ScopedAllocationCount count;
        for (int size : { 1, 31, 512, 8192 })
        {
            // The four passes run modes 0 to 3 and alternate factors 1 and 4, so the count also
            // covers switching both between blocks.
            s.mode = (s.mode + 1) % 5;
            s.oversamplingFactor = s.oversamplingFactor == 4 ? 1 : 4;
            h.engine.setSettings (s);
            h.engine.process (channels, 2, size, keys, 2);
        }
        h.engine.reset();
        EXPECT_EQ (count.count(), 0u);
    }
    // 1e-310 is below the smallest normal double, about 2.2e-308, so flushing denormals would turn
    // the product into zero. volatile makes the multiplication happen at run time.
    volatile double tiny = 1e-310;
    EXPECT_GT (tiny * 1.0, 0.0); // denormals work again outside process
}
} // namespace
