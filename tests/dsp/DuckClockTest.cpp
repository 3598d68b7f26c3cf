#include "dsp/DuckClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using tamp::DuckClock;
using tamp::HostTransport;

namespace
{
constexpr double rate48k = 48000.0;
constexpr double beatsPerSample120 = 1.0 / 24000.0; // 120 BPM at 48 kHz
constexpr int samplesPerBeat120 = 24000;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

double smoothstep (double t) { return t * t * (3.0 - 2.0 * t); }

/** "SMOOTH" at 120 BPM, "1/4", full depth, 50 % length, in milliseconds into the beat:
    recovery over 0.5 * (500 - 6) = 247 ms, full gain until 494 ms, then a 6 ms dive. */
double expectedSmoothQuarter (double msIntoBeat)
{
    if (msIntoBeat < 247.0)
        return smoothstep (msIntoBeat / 247.0);
    if (msIntoBeat < 494.0)
        return 1.0;
    return 1.0 - smoothstep ((msIntoBeat - 494.0) / 6.0);
}

/** A host that plays at a constant tempo and reports position, bar start and metre per block. */
struct Host
{
    double bpm = 120.0;
    double quarterNotesPerBar = 4.0;
    double ppq = 0.0;
    bool playing = true;
    bool reportsBar = true;

    HostTransport record() const
    {
        HostTransport t;
        t.isPlaying = playing;
        t.hasPpqPosition = true;
        t.ppqPosition = ppq;
        t.hasBarStart = reportsBar;
        t.ppqOfLastBarStart = std::floor (ppq / quarterNotesPerBar) * quarterNotesPerBar;
        t.bpm = bpm;
        t.quarterNotesPerBar = quarterNotesPerBar;
        return t;
    }

    void advance (int samples)
    {
        if (playing)
            ppq += samples * bpm / (60.0 * rate48k);
    }
};

/** Runs the clock block by block against the host, returning one gain per sample. */
std::vector<double> run (DuckClock& clock, Host& host, int numSamples, int blockSize = 480, int latency = 0)
{
    std::vector<double> gains;
    gains.reserve (static_cast<size_t> (numSamples));

    for (int done = 0; done < numSamples; done += blockSize)
    {
        const int n = std::min (blockSize, numSamples - done);
        const auto record = host.record();
        clock.sync (&record, latency);

        for (int i = 0; i < n; ++i)
            gains.push_back (clock.nextGain());

        host.advance (n);
    }

    return gains;
}

double largestStep (double previous, const std::vector<double>& gains)
{
    double step = 0.0;
    for (double g : gains)
    {
        step = std::max (step, std::abs (g - previous));
        previous = g;
    }
    return step;
}

/** Sample indices where a dip bottoms out (gain below 1 % and lowest of its neighbourhood). */
std::vector<int> dipCentres (const std::vector<double>& gains)
{
    std::vector<int> centres;
    for (size_t i = 1; i + 1 < gains.size(); ++i)
        if (gains[i] < 0.01 && gains[i] <= gains[i - 1] && gains[i] < gains[i + 1])
            centres.push_back (static_cast<int> (i));
    return centres;
}

class DuckClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock.prepare (rate48k);
        clock.applySettings (true, false, 1.0, 0.5, 1, 0, true);
    }

    DuckClock clock;
    Host host;
};
} // namespace

TEST_F (DuckClockTest, SmoothQuarterLockedFromBarStartFollowsTheCurve)
{
    const auto gains = run (clock, host, 8 * samplesPerBeat120); // two bars, through a bar wrap

    EXPECT_TRUE (clock.isSynced());
    for (size_t n = 0; n < gains.size(); ++n)
    {
        const double ms = static_cast<double> (n % samplesPerBeat120) / 48.0;
        ASSERT_NEAR (gains[n], expectedSmoothQuarter (ms), 1e-7) << "sample " << n;
    }

    for (int beat = 0; beat < 8; ++beat)
        EXPECT_NEAR (gains[static_cast<size_t> (beat * samplesPerBeat120)], 0.0, 1e-9);

    // Back to full gain 247 ms after the beat, and still there 6 ms before the next one.
    EXPECT_LT (gains[240 * 48], 0.999);
    EXPECT_NEAR (gains[247 * 48 + 1], 1.0, 1e-12);
    EXPECT_NEAR (gains[494 * 48 - 1], 1.0, 1e-12);
    EXPECT_NEAR (gains[497 * 48], 0.5, 1e-9);
}

TEST_F (DuckClockTest, WholeNoteInThreeFourDipsOncePerBar)
{
    host.quarterNotesPerBar = 3.0;
    clock.applySettings (true, false, 1.0, 0.5, 3, 0, false);

    const auto gains = run (clock, host, 4 * 3 * samplesPerBeat120 + 100, 512);

    EXPECT_DOUBLE_EQ (clock.getPeriodBeats(), 3.0);
    const std::vector<int> expected { 3 * samplesPerBeat120, 6 * samplesPerBeat120, 9 * samplesPerBeat120,
                                      12 * samplesPerBeat120 };
    const auto centres = dipCentres (gains);
    ASSERT_EQ (centres.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (centres[i], expected[i], 1);
    EXPECT_NEAR (gains[0], 0.0, 1e-9);
}

TEST_F (DuckClockTest, RateSelectsCycleLengthAndClampsOutOfRange)
{
    struct Case
    {
        int rate;
        int expectedRate;
        double periodBeats; // in 3/4 time
    };
    const Case cases[] { { 0, 0, 0.5 }, { 1, 1, 1.0 }, { 2, 2, 2.0 }, { 3, 3, 3.0 }, { -2, 0, 0.5 }, { 9, 3, 3.0 } };

    host.quarterNotesPerBar = 3.0;
    const auto record = host.record();
    clock.sync (&record, 0);

    for (const auto& c : cases)
    {
        clock.applySettings (true, false, 1.0, 0.5, c.rate, 0, false);
        EXPECT_EQ (clock.getRate(), c.expectedRate) << c.rate;
        EXPECT_DOUBLE_EQ (clock.getPeriodBeats(), c.periodBeats) << c.rate;
    }

    clock.applySettings (true, false, 1.0, 0.5, 1, 7, false);
    EXPECT_EQ (clock.getShape(), 0);
}

TEST_F (DuckClockTest, ShapeCurvesAtHandPickedPhases)
{
    // 120 BPM "1/4": a 500 ms cycle, so a 6 ms dive is 1.2 % of it. With 50 % length the
    // recovery takes 0.5 * 0.988 = 0.494 of the cycle; "SOFT" widens the dive to 12.5 %, so its
    // recovery is 0.5 * 0.875 = 0.4375 and its dive starts at 0.875.
    struct Case
    {
        int shape;
        double phase;
        double expected;
    };
    const Case cases[] {
        { 0, 0.0, 0.0 },
        { 0, 0.25 * 0.494, 0.15625 },
        { 0, 0.5 * 0.494, 0.5 },
        { 0, 0.8 * 0.494, 0.896 },
        { 0, 0.7, 1.0 },
        { 0, 0.988 + 0.006, 0.5 },
        { 1, 0.25 * 0.494, 1.0 - 0.421875 },
        { 1, 0.5 * 0.494, 0.875 },
        { 1, 0.8 * 0.494, 0.992 },
        { 2, 0.25 * 0.494, 0.015625 },
        { 2, 0.5 * 0.494, 0.125 },
        { 2, 0.8 * 0.494, 0.512 },
        { 3, 0.25 * 0.494, 0.0 },
        { 3, 0.39 * 0.494, 0.0 },
        { 3, 0.5 * 0.494, 2.0 / 27.0 },
        { 3, 0.8 * 0.494, 20.0 / 27.0 },
        { 4, 0.5 * 0.4375, 0.5 },
        { 4, 0.8 * 0.4375, 0.896 },
        { 4, 0.86, 1.0 },
        { 4, 0.875 + 0.0625, 0.5 },
    };

    for (const auto& c : cases)
    {
        clock.applySettings (true, false, 1.0, 0.5, 1, c.shape, true);
        EXPECT_NEAR (clock.gainAt (c.phase), c.expected, 1e-9) << "shape " << c.shape << " phase " << c.phase;
        EXPECT_NEAR (clock.gainAt (c.phase + 5.0), c.expected, 1e-9) << "five cycles later";
    }

    // Depth scales the dip: the bottom is 1 - depth.
    clock.applySettings (true, false, 0.6, 0.5, 1, 0, true);
    EXPECT_NEAR (clock.gainAt (0.0), 0.4, 1e-12);
    EXPECT_NEAR (clock.gainAt (0.5 * 0.494), 0.7, 1e-12);
}

TEST_F (DuckClockTest, StoppedTransportKeepsDippingAtTheLastTempo)
{
    run (clock, host, 30000); // locked, 1.25 beats in

    host.playing = false;
    auto gains = run (clock, host, 3 * samplesPerBeat120);
    EXPECT_FALSE (clock.isSynced());

    // The clock runs on from where it was: dips on beats 2, 3 and 4, i.e. 18000 samples in and
    // then one beat apart, with no step where the transport stopped.
    auto centres = dipCentres (gains);
    ASSERT_EQ (centres.size(), 3u);
    EXPECT_NEAR (centres[0], 2 * samplesPerBeat120 - 30000, 1);
    EXPECT_NEAR (centres[1] - centres[0], samplesPerBeat120, 1);

    // A stopped host that still reports a tempo changes the speed, not the position.
    const double before = clock.position();
    host.bpm = 90.0; // 32000 samples per beat
    const auto record = host.record();
    clock.sync (&record, 0);
    EXPECT_DOUBLE_EQ (clock.position(), before);
    EXPECT_DOUBLE_EQ (clock.getBeatsPerSample(), 90.0 / (48000.0 * 60.0));

    // No record at all: free-running as well.
    gains.clear();
    for (int i = 0; i < 3 * 32000; ++i)
    {
        if (i % 480 == 0)
            clock.sync (nullptr, 0);
        gains.push_back (clock.nextGain());
    }
    EXPECT_FALSE (clock.isSynced());
    centres = dipCentres (gains);
    ASSERT_GE (centres.size(), 2u);
    EXPECT_NEAR (centres[1] - centres[0], 32000, 1);
}

TEST_F (DuckClockTest, PlayheadJumpCrossfadesOverFourMilliseconds)
{
    struct Case
    {
        const char* name;
        double jumpTo;
    };
    // 0.3 beats in, the curve is mid-recovery (about 0.66). Half a beat later it is at full gain
    // (a rising crossfade); 0.05 beats is just past the dip (a falling one).
    const Case cases[] {
        { "half a beat ahead", 0.8 },
        { "back to the dip", 0.05 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        clock.prepare (rate48k);
        clock.applySettings (true, false, 1.0, 0.5, 1, 0, true);
        host = Host {};

        const auto before = run (clock, host, 7200);
        const double lastBefore = before.back();

        host.ppq = c.jumpTo;
        auto record = host.record();
        clock.sync (&record, 0);
        EXPECT_NEAR (clock.position(), c.jumpTo, 1e-12);
        EXPECT_EQ (clock.getTransitionRemaining(), 192); // 4 ms at 48 kHz
        EXPECT_EQ (clock.getCorrectionRemaining(), 0);

        std::vector<double> fade;
        for (int i = 0; i < 192; ++i)
            fade.push_back (clock.nextGain());

        // Without the crossfade the gain would step by 0.3 or more; a 192-sample smoothstep over
        // at most 0.65 moves under 0.0051 per sample.
        EXPECT_LT (largestStep (lastBefore, fade), 0.008);
        EXPECT_NEAR (fade.front(), lastBefore, 0.008);
        EXPECT_EQ (clock.getTransitionRemaining(), 0);

        // Then the plain curve at the new position.
        const double x = c.jumpTo + 192 * beatsPerSample120;
        EXPECT_NEAR (clock.nextGain(), expectedSmoothQuarter (x * 500.0), 1e-9);
    }
}

TEST_F (DuckClockTest, SmallPhaseErrorsGlideInsteadOfJumping)
{
    run (clock, host, 4800);
    const double lastBefore = clock.gainAt (clock.position() - beatsPerSample120);

    // Half a millisecond early: 24 samples.
    const double error = 24 * beatsPerSample120;
    host.ppq += error;
    auto record = host.record();
    clock.sync (&record, 0);

    EXPECT_EQ (clock.getCorrectionRemaining(), 192);
    EXPECT_EQ (clock.getTransitionRemaining(), 0);
    EXPECT_NEAR (clock.getBeatsPerSample(), beatsPerSample120 + error / 192.0, 1e-15);

    std::vector<double> glide;
    for (int i = 0; i < 96; ++i)
        glide.push_back (clock.nextGain());

    // Half-way through, the next block still sees half the error, which the running correction
    // will take out: it is left alone.
    host.ppq += 96 * beatsPerSample120;
    record = host.record();
    clock.sync (&record, 0);
    EXPECT_EQ (clock.getCorrectionRemaining(), 96);
    EXPECT_EQ (clock.getTransitionRemaining(), 0);

    for (int i = 0; i < 96; ++i)
        glide.push_back (clock.nextGain());

    EXPECT_LT (largestStep (lastBefore, glide), 0.001);
    EXPECT_EQ (clock.getCorrectionRemaining(), 0);
    EXPECT_DOUBLE_EQ (clock.getBeatsPerSample(), beatsPerSample120);
    EXPECT_NEAR (clock.position(), host.ppq + 96 * beatsPerSample120, 1e-12);
    host.ppq += 96 * beatsPerSample120;

    // Under half a sample is left alone entirely; 2 ms is too far to glide.
    host.ppq += 0.4 * beatsPerSample120;
    record = host.record();
    clock.sync (&record, 0);
    EXPECT_EQ (clock.getCorrectionRemaining(), 0);
    EXPECT_NEAR (clock.position(), host.ppq - 0.4 * beatsPerSample120, 1e-12);

    host.ppq += 96 * beatsPerSample120;
    record = host.record();
    clock.sync (&record, 0);
    EXPECT_EQ (clock.getCorrectionRemaining(), 0);
    EXPECT_NEAR (clock.position(), host.ppq, 1e-12);

    // A glide also completes while the section is idle.
    host.ppq += error;
    record = host.record();
    clock.sync (&record, 0);
    ASSERT_EQ (clock.getCorrectionRemaining(), 192);
    clock.advanceIdle (1000);
    EXPECT_EQ (clock.getCorrectionRemaining(), 0);
    EXPECT_DOUBLE_EQ (clock.getBeatsPerSample(), beatsPerSample120);
    EXPECT_NEAR (clock.position(), host.ppq + 1000 * beatsPerSample120, 1e-12);
}

TEST_F (DuckClockTest, ActivityFollowsDepthAndSwitch)
{
    DuckClock fresh;
    EXPECT_FALSE (fresh.isActive());

    clock.applySettings (true, false, 0.0, 0.5, 1, 0, true);
    EXPECT_FALSE (clock.isActive());
    clock.applySettings (false, false, 1.0, 0.5, 1, 0, true);
    EXPECT_FALSE (clock.isActive());
    clock.applySettings (true, false, notANumber, 0.5, 1, 0, true);
    EXPECT_FALSE (clock.isActive());
    clock.applySettings (true, false, -0.5, 0.5, 1, 0, true);
    EXPECT_FALSE (clock.isActive());

    // Idle time keeps the clock running without evaluating the curve.
    const double before = clock.position();
    clock.advanceIdle (1000);
    EXPECT_NEAR (clock.position(), before + 1000 * clock.getBeatsPerSample(), 1e-12);

    clock.applySettings (true, false, 1.5, 0.5, 1, 0, false);
    EXPECT_TRUE (clock.isActive());
    EXPECT_DOUBLE_EQ (clock.getDepthTarget(), 1.0);
    EXPECT_DOUBLE_EQ (clock.getDepth(), 0.0); // rises with the glide
}

TEST_F (DuckClockTest, ShortLengthIsRaisedToTwentyPercentAndTwentyMilliseconds)
{
    clock.applySettings (true, false, 1.0, 0.05, 1, 0, true);
    EXPECT_DOUBLE_EQ (clock.getLengthTarget(), 0.2);
    // 120 BPM "1/4": recovery 0.2 * 0.988 of the beat, so half-way at 0.0988 beats.
    EXPECT_NEAR (clock.gainAt (0.0988), 0.5, 1e-9);
    EXPECT_NEAR (clock.gainAt (0.1977), 1.0, 1e-12);

    // 1000 BPM "1/8" is a 30 ms cycle: 20 % would be 6 ms, so the 20 ms floor wins and the
    // curve is half-way at 10 ms (1/6 of a beat).
    host.bpm = 1000.0;
    const auto record = host.record();
    clock.sync (&record, 0);
    clock.applySettings (true, false, 1.0, 0.05, 0, 0, true);
    EXPECT_NEAR (clock.gainAt (1.0 / 6.0), 0.5, 1e-9);

    clock.applySettings (true, false, 1.0, 3.0, 1, 0, true);
    EXPECT_DOUBLE_EQ (clock.getLengthTarget(), 1.0);
    clock.applySettings (true, false, 1.0, notANumber, 1, 0, true);
    EXPECT_DOUBLE_EQ (clock.getLengthTarget(), 1.0);
}

TEST_F (DuckClockTest, SwitchingOffFadesTheDipOutOverTwentyMilliseconds)
{
    struct Case
    {
        const char* name;
        bool enabled;
        bool bypass;
    };
    const Case cases[] { { "bypass", true, true }, { "duck off", false, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        clock.prepare (rate48k);
        clock.applySettings (true, false, 1.0, 0.5, 1, 0, true);
        host = Host {};
        const auto before = run (clock, host, 1000);

        clock.applySettings (c.enabled, c.bypass, 1.0, 0.5, 1, 0, false);
        EXPECT_TRUE (clock.isActive());

        std::vector<double> fade;
        for (int i = 0; i < 960; ++i)
            fade.push_back (clock.nextGain());
        EXPECT_NEAR (clock.getDepth(), std::exp (-1.0), 1e-3); // one 20 ms time constant

        int samples = 960;
        while (clock.isActive() && samples < 48000)
        {
            fade.push_back (clock.nextGain());
            ++samples;
        }
        // Down to the 1e-6 snap: 20 ms * ln (1e6), about 276 ms.
        EXPECT_NEAR (samples / 48.0, 276.3, 2.0);
        EXPECT_LT (largestStep (before.back(), fade), 0.002);
        EXPECT_DOUBLE_EQ (clock.gainAt (0.0), 1.0);
    }
}

TEST_F (DuckClockTest, LatencyShiftsTheLockedPhase)
{
    DuckClock delayed;
    delayed.prepare (rate48k);
    delayed.applySettings (true, false, 1.0, 0.5, 1, 0, true);

    constexpr int latency = 480; // 10 ms, 0.02 beats
    Host delayedHost;
    const auto direct = run (clock, host, 3 * samplesPerBeat120);
    const auto record = delayedHost.record();
    delayed.sync (&record, latency);
    // From the bar start the delayed output is still 0.02 beats before it: the end of the last bar.
    EXPECT_NEAR (delayed.position(), 4.0 - 0.02, 1e-12);

    delayedHost = Host {};
    delayed.reset();
    const auto shifted = run (delayed, delayedHost, 3 * samplesPerBeat120, 480, latency);

    EXPECT_TRUE (delayed.isSynced());
    for (size_t n = 0; n + latency < direct.size(); ++n)
        ASSERT_NEAR (shifted[n + latency], direct[n], 1e-9) << "sample " << n;
}

TEST_F (DuckClockTest, NonFiniteAndOutOfRangeHostValues)
{
    run (clock, host, 4800); // locked at 120 BPM in 4/4, 0.2 beats in

    auto record = host.record();
    record.bpm = notANumber;
    record.quarterNotesPerBar = infinity;
    clock.sync (&record, 0);
    EXPECT_DOUBLE_EQ (clock.getBpm(), 120.0);
    EXPECT_DOUBLE_EQ (clock.getQuarterNotesPerBar(), 4.0);
    EXPECT_TRUE (clock.isSynced());

    // A non-finite bar start drops the bar grid but keeps the lock on the plain position.
    record = host.record();
    record.ppqOfLastBarStart = notANumber;
    clock.sync (&record, 0);
    EXPECT_TRUE (clock.isSynced());
    EXPECT_DOUBLE_EQ (clock.getBarLengthBeats(), 0.0);
    EXPECT_NEAR (clock.position(), host.ppq, 1e-12);

    // A non-finite position cannot lock: the clock runs on by itself.
    const double before = clock.position();
    record = host.record();
    record.ppqPosition = notANumber;
    clock.sync (&record, 0);
    EXPECT_FALSE (clock.isSynced());
    EXPECT_DOUBLE_EQ (clock.position(), before);
    EXPECT_TRUE (std::isfinite (clock.nextGain()));

    struct Clamp
    {
        double bpm, quarterNotesPerBar, expectedBpm, expectedBar;
    };
    const Clamp clamps[] {
        { 5.0, 100.0, 10.0, 64.0 },
        { 2000.0, 0.01, 1000.0, 0.125 },
        { 0.0, 0.0, 1000.0, 0.125 }, // "none given" keeps the last values
        { -60.0, -3.0, 1000.0, 0.125 },
    };
    for (const auto& c : clamps)
    {
        record = host.record();
        record.bpm = c.bpm;
        record.quarterNotesPerBar = c.quarterNotesPerBar;
        clock.sync (&record, 0);
        EXPECT_DOUBLE_EQ (clock.getBpm(), c.expectedBpm) << c.bpm;
        EXPECT_DOUBLE_EQ (clock.getQuarterNotesPerBar(), c.expectedBar) << c.quarterNotesPerBar;
        EXPECT_TRUE (std::isfinite (clock.nextGain()));
    }
}

TEST_F (DuckClockTest, TempoChangeKeepsPositionAndChangesSpeed)
{
    run (clock, host, 12000); // half a beat in
    const double before = clock.position();

    // A small tempo change leaves the 6 ms dive share (1.2 % of the cycle) until the next cycle;
    // halving the tempo changes it at once, to 0.6 %.
    host.bpm = 110.0;
    auto record = host.record();
    clock.sync (&record, 0);
    EXPECT_DOUBLE_EQ (clock.getFadeFraction(), 0.012);
    host.bpm = 60.0;
    record = host.record();
    clock.sync (&record, 0);
    EXPECT_DOUBLE_EQ (clock.getFadeFraction(), 0.006);
    EXPECT_DOUBLE_EQ (clock.getMinLength(), 0.02);

    const auto gains = run (clock, host, 2 * 48000); // two beats at 60 BPM

    EXPECT_NEAR (clock.getBeatsPerSample(), 1.0 / 48000.0, 1e-18);
    EXPECT_NEAR (clock.position(), before + 2.0, 1e-9);
    // 60 BPM: dips a second apart, on the beats.
    const auto centres = dipCentres (gains);
    ASSERT_EQ (centres.size(), 2u);
    EXPECT_NEAR (centres[0], 24000, 1);
    EXPECT_NEAR (centres[1], 72000, 1);
    EXPECT_LT (largestStep (gains.front(), gains), 0.01);

    // 60 -> 66 BPM moves the dive share by 10 %: taken over at the next cycle start.
    host.bpm = 66.0;
    record = host.record();
    clock.sync (&record, 0);
    EXPECT_DOUBLE_EQ (clock.getFadeFraction(), 0.006);
    run (clock, host, 24000); // past the next beat
    EXPECT_NEAR (clock.getFadeFraction(), 0.0066, 1e-15);
}

TEST_F (DuckClockTest, RateAndShapeChangesCrossfade)
{
    run (clock, host, 18000); // 0.75 beats in: full gain on "1/4"
    EXPECT_NEAR (clock.gainAt (clock.position()), 1.0, 1e-12);

    // On "1/2" the same position is 0.375 of a 1 s cycle, inside its recovery.
    clock.applySettings (true, false, 1.0, 0.5, 2, 0, false);
    EXPECT_EQ (clock.getTransitionRemaining(), 192);
    EXPECT_LT (clock.gainAt (clock.position()), 0.9);

    std::vector<double> gains;
    for (int i = 0; i < 400; ++i)
        gains.push_back (clock.nextGain());
    EXPECT_LT (largestStep (1.0, gains), 0.005);

    // "LATE" is much lower than "SMOOTH" at the same point.
    clock.applySettings (true, false, 1.0, 0.5, 2, 2, false);
    EXPECT_EQ (clock.getTransitionRemaining(), 192);
    const double last = gains.back();
    gains.clear();
    for (int i = 0; i < 400; ++i)
        gains.push_back (clock.nextGain());
    EXPECT_LT (largestStep (last, gains), 0.005);
}

TEST_F (DuckClockTest, DepthAndLengthGlideWhileDucking)
{
    clock.applySettings (true, false, 0.5, 0.5, 1, 0, false);
    EXPECT_DOUBLE_EQ (clock.getDepth(), 1.0);
    clock.applySettings (true, false, 0.5, 0.8, 1, 0, false);
    EXPECT_DOUBLE_EQ (clock.getLength(), 0.5); // ducking: the length glides too

    for (int i = 0; i < 960; ++i)
        clock.nextGain();
    EXPECT_NEAR (clock.getDepth(), 0.5 + 0.5 * std::exp (-1.0), 1e-3);
    EXPECT_NEAR (clock.getLength(), 0.8 - 0.3 * std::exp (-1.0), 1e-3);
}

TEST_F (DuckClockTest, BarWrapAndDisplayPhase)
{
    run (clock, host, 4 * samplesPerBeat120 + 12000); // 4.5 beats into a 4/4 bar grid
    EXPECT_NEAR (clock.position(), 0.5, 1e-9);
    EXPECT_NEAR (clock.displayPhase(), 0.5f, 1e-6f);

    // Idle time does not wrap the position, but the displayed phase still does.
    clock.advanceIdle (4 * samplesPerBeat120 + 6000);
    EXPECT_NEAR (clock.position(), 4.75, 1e-9);
    EXPECT_NEAR (clock.displayPhase(), 0.75f, 1e-6f);

    clock.applySettings (true, false, 1.0, 0.5, 3, 0, false); // "1/1": the bar is the cycle
    EXPECT_NEAR (clock.displayPhase(), 0.75f / 4.0f, 1e-6f);

    DuckClock fresh;
    EXPECT_EQ (fresh.displayPhase(), 0.0f);
}

TEST_F (DuckClockTest, ResetKeepsTempoAndSettings)
{
    host.bpm = 90.0;
    host.quarterNotesPerBar = 3.0;
    run (clock, host, 10000);

    clock.reset();
    EXPECT_DOUBLE_EQ (clock.position(), 0.0);
    EXPECT_FALSE (clock.isSynced());
    EXPECT_DOUBLE_EQ (clock.getBpm(), 90.0);
    EXPECT_DOUBLE_EQ (clock.getBarLengthBeats(), 3.0);
    EXPECT_DOUBLE_EQ (clock.getDepth(), 1.0);
    EXPECT_EQ (clock.getTransitionRemaining(), 0);
    EXPECT_NEAR (clock.nextGain(), 0.0, 1e-12);

    // prepare at a new rate: a fresh clock at the kept tempo; a bad rate falls back to 44.1 kHz.
    clock.prepare (96000.0);
    EXPECT_EQ (clock.getTransitionLength(), 384);
    EXPECT_DOUBLE_EQ (clock.getBeatsPerSample(), 90.0 / (96000.0 * 60.0));
    clock.prepare (0.0);
    EXPECT_EQ (clock.getTransitionLength(), 176);
    EXPECT_DOUBLE_EQ (clock.getBeatsPerSample(), 90.0 / (44100.0 * 60.0));
}
