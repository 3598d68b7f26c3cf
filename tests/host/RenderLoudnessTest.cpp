// Loudness figures of fenmo-render (EBU R 128 / ITU-R BS.1770) against signals whose loudness
// follows from the standard's definition, and the JSON summary that carries them.

#include "host/RenderToolRun.h"
#include "support/BandLimitedPeak.h"

#include <complex>

namespace
{
using namespace tamp::testing;

/** |H|² of BS.1770's K-weighting (its two 48 kHz biquads, as the standard lists them) at frequencyHz. */
double kWeightingPowerGain (double frequencyHz)
{
    const std::complex<double> z1 = std::polar (1.0, -twoPi * frequencyHz / 48000.0), z2 = z1 * z1;
    const auto shelf = (1.53512485958697 - 2.69169618940638 * z1 + 1.19839281085285 * z2)
                       / (1.0 - 1.69065929318241 * z1 + 0.73248077421585 * z2);
    const auto highPass = (1.0 - 2.0 * z1 + z2) / (1.0 - 1.99004745483398 * z1 + 0.99007225036621 * z2);
    return std::norm (shelf * highPass);
}

/** Integrated loudness of a steady sine of this peak amplitude in each of channels channels:
    −0.691 + 10 log10 of the sum of the channels' K-weighted mean squares (weight 1 for L and R). */
double sineLoudness (double amplitude, double frequencyHz, int channels)
{
    return -0.691 + 10.0 * std::log10 (channels * amplitude * amplitude / 2.0 * kWeightingPowerGain (frequencyHz));
}

std::vector<float> joined (const std::vector<float>& a, const std::vector<float>& b)
{
    auto result = a;
    result.insert (result.end(), b.begin(), b.end());
    return result;
}

class RenderLoudnessTest : public RenderToolTest
{
protected:
    /** The levels the summary gives for the input file. */
    juce::var inputLevels (const juce::String& name)
    {
        return renderJson ({ path (name), "-o", path ("out-" + name), "--set", "bypass=on" })["inputLevels"];
    }

    void SetUp() override
    {
        RenderToolTest::SetUp();
        writeAudio (file ("probe.wav"), { sine (1000.0, 0.1, 48000.0, 4800) }, 48000.0);
        const auto run = render ({ path ("probe.wav"), "-o", path ("probe-out.wav") });
        if (run.out.contains ("not available in this build"))
            GTEST_SKIP() << "this build has no loudness measurement";
    }
};

// The standard's own check: a 1 kHz sine at −20 dBFS peak in both channels reads about −20 LUFS
// (exactly what the K-weighting's gain at 1 kHz and the −0.691 offset give), a steady tone has no
// loudness range, and a tone stepping down by 6 dB halfway has a range of 6 LU: the 10th percentile
// of the short-term loudness sits on the quiet half, the 95th on the loud one.
TEST_F (RenderLoudnessTest, SteadyAndSteppedTonesReadAsTheStandardDefinesThem)
{
    const double rate = 48000.0;
    const auto tone = sine (1000.0, 0.1, rate, 10 * 48000);
    writeAudio (file ("reference.wav"), { tone, tone }, rate);
    const auto steady = inputLevels ("reference.wav");
    const double expected = sineLoudness (0.1, 1000.0, 2);
    EXPECT_NEAR (expected, -20.0, 0.05); // the standard's own statement
    EXPECT_NEAR (static_cast<double> (steady["integratedLufs"]), expected, 0.1);
    EXPECT_NEAR (static_cast<double> (steady["loudnessRangeLu"]), 0.0, 0.1);
    EXPECT_NEAR (static_cast<double> (steady["truePeakDbtp"]), -20.0, 0.1);
    EXPECT_NEAR (static_cast<double> (steady["peakDbfs"]), -20.0, 0.01);

    const auto stepped = joined (sine (1000.0, 0.1, rate, 20 * 48000), sine (1000.0, 0.05, rate, 20 * 48000));
    writeAudio (file ("step.wav"), { stepped, stepped }, rate);
    const auto step = inputLevels ("step.wav");
    EXPECT_NEAR (static_cast<double> (step["loudnessRangeLu"]), 20.0 * std::log10 (2.0), 0.1);
}

// The range takes a short-term value every 100 ms. 3 s of a tone then 4 s of it 10 dB down:
// the 41 windows ending at 3.0, 3.1 .. 7.0 s hold 30, 29 .. 0 tenths of a second of the loud part,
// then ten more none, so their powers are 0.1 + 0.03 m (loud = 1) for m = 30 .. 1 and eleven times
// 0.1. Sorted, rank round (40 × 0.1) = 4 is a quiet window (-10 dB), rank round (40 × 0.95) = 38
// holds m = 28: the range is 10 log10 (0.94 / 0.1) = 9.73 LU. With a value only every second
// (m = 30, 20, 10, 0, 0) it would come out as 10 LU. A signal shorter than one 3 s window has no
// range at all.
TEST_F (RenderLoudnessTest, RangeSamplesTheShortTermLoudnessTenTimesASecond)
{
    const double rate = 48000.0;
    const auto stepped =
        joined (sine (1000.0, 0.3, rate, 3 * 48000), sine (1000.0, 0.3 / std::sqrt (10.0), rate, 4 * 48000));
    writeAudio (file ("bursts.wav"), { stepped }, rate);
    EXPECT_NEAR (static_cast<double> (inputLevels ("bursts.wav")["loudnessRangeLu"]), 10.0 * std::log10 (0.94 / 0.1),
                 0.1);

    writeAudio (file ("short.wav"), { sine (1000.0, 0.3, rate, 2 * 48000) }, rate);
    const auto levels = inputLevels ("short.wav");
    EXPECT_TRUE (levels.hasProperty ("loudnessRangeLu"));
    EXPECT_TRUE (levels["loudnessRangeLu"].isVoid());
    EXPECT_TRUE (std::isfinite (static_cast<double> (levels["integratedLufs"])));
    const auto run = render ({ path ("short.wav"), "-o", path ("short-out.wav") });
    EXPECT_TRUE (run.out.contains ("range n/a (under 3 s)")) << run.out;

    // Too short for any loudness, and silence, read differently.
    writeAudio (file ("blip.wav"), { sine (1000.0, 0.3, rate, 9600) }, rate);
    EXPECT_TRUE (render ({ path ("blip.wav"), "-o", path ("blip-out.wav") }).out.contains ("n/a LUFS (under 0.4 s)"));
    writeAudio (file ("silence.wav"), { std::vector<float> (4 * 48000, 0.0f) }, rate);
    const auto silent = render ({ path ("silence.wav"), "-o", path ("silence-out.wav") });
    EXPECT_TRUE (silent.out.contains ("-inf LUFS (silence), range n/a (silence)")) << silent.out;
}

// A sine at a quarter of the sample rate, its samples 45° off the crests, peaks 3 dB above its
// samples: the sample peak reads −9.03 dBFS, the true peak the sine's own −6.02 dBTP; a 19 kHz
// tone at 44.1 kHz reads its own peak too, within 0.1 dB.
TEST_F (RenderLoudnessTest, TruePeakFindsTheCrestBetweenSamples)
{
    const auto tone = sine (12000.0, 0.5, 48000.0, 2 * 48000, 0.25 * 3.141592653589793);
    writeAudio (file ("quarter.wav"), { tone, tone }, 48000.0);
    const auto levels = inputLevels ("quarter.wav");
    EXPECT_NEAR (static_cast<double> (levels["peakDbfs"]), 20.0 * std::log10 (0.5 / std::sqrt (2.0)), 0.01);
    EXPECT_NEAR (static_cast<double> (levels["truePeakDbtp"]), 20.0 * std::log10 (0.5), 0.1);

    // Near the top of the band, where a short oversampling filter already rolls off.
    auto high = sine (19000.0, 0.5, 44100.0, 44100, 1.0);
    for (int i = 0; i < 882; ++i)
    {
        const auto fade = static_cast<float> (0.5 - 0.5 * std::cos (0.5 * twoPi * i / 882.0));
        high[static_cast<size_t> (i)] *= fade;
        high[high.size() - 1 - static_cast<size_t> (i)] *= fade;
    }
    writeAudio (file ("high.wav"), { high, high }, 44100.0);
    EXPECT_NEAR (static_cast<double> (inputLevels ("high.wav")["truePeakDbtp"]), 20.0 * std::log10 (0.5), 0.1);
}

// The JSON summary holds the whole summary: the files, every parameter as the plug-in shows it,
// levels, loudness, latency, tail and speed; silence is null, not a number JSON cannot carry.
TEST_F (RenderToolTest, JsonSummaryCarriesSettingsLevelsAndTiming)
{
    writeAudio (file ("quiet.wav"), { std::vector<float> (24000, 0.0f) }, 48000.0);
    const auto summary = renderJson (
        { path ("quiet.wav"), "-o", path ("quiet-out.wav"), "--set", "threshold=-30", "--set", "mode=FET" });
    EXPECT_EQ (summary["output"].toString(), path ("quiet-out.wav"));
    EXPECT_EQ (summary["outputFormat"].toString(), "32-bit float WAV");
    EXPECT_EQ (summary["parameters"]["threshold"].toString(), "-30.0 dB");
    EXPECT_EQ (summary["parameters"]["mode"].toString(), "FET");
    EXPECT_EQ (summary["parameters"].getDynamicObject()->getProperties().size(), 24);
    EXPECT_EQ (summary["setOnCommandLine"].size(), 2);
    EXPECT_TRUE (summary["inputLevels"]["peakDbfs"].isVoid());
    EXPECT_TRUE (summary["latencySamples"].isInt() || summary["latencySamples"].isInt64());
    EXPECT_GT (static_cast<int> (summary["tailSamples"]), 0);
    EXPECT_DOUBLE_EQ (static_cast<double> (summary["sampleRateHz"]), 48000.0);
    EXPECT_GT (static_cast<double> (summary["renderSeconds"]), 0.0);
}
} // namespace

namespace
{
// The output's RMS, loudness and range cover the samples that answer the input, not the tail of
// silence after it: a bypassed steady tone reads exactly as its input, with the range of a steady
// tone (0 LU) and the loudness the standard gives it, whether the output is aligned with the input
// or delayed by the latency (lookahead 20 ms at 2x: 963 samples). The peaks cover the whole file.
TEST_F (RenderLoudnessTest, OutputFiguresCoverTheSpanThatAnswersTheInput)
{
    const double rate = 48000.0;
    const auto tone = sine (1000.0, 0.1, rate, 6 * 48000);
    writeAudio (file ("steady.wav"), { tone, tone }, rate);
    for (const bool compensated : { true, false })
    {
        SCOPED_TRACE (compensated ? "compensated" : "raw host view");
        juce::StringArray args { path ("steady.wav"),
                                 "-o",
                                 path ("steady-out.wav"),
                                 "--set",
                                 "bypass=on",
                                 "--set",
                                 "lookahead=20",
                                 "--tail",
                                 "3" };
        if (! compensated)
            args.add ("--no-latency-compensation");
        const auto summary = renderJson (args);
        const auto out = summary["outputLevels"], in = summary["inputLevels"];
        EXPECT_NEAR (static_cast<double> (out["integratedLufs"]), sineLoudness (0.1, 1000.0, 2), 0.1);
        EXPECT_NEAR (static_cast<double> (out["loudnessRangeLu"]), 0.0, 0.1);
        EXPECT_NEAR (static_cast<double> (out["rmsDbfs"]), static_cast<double> (in["rmsDbfs"]), 0.001);
        EXPECT_NEAR (static_cast<double> (out["rmsDbfs"]), toDb (0.1 / std::sqrt (2.0)), 0.01);
        EXPECT_DOUBLE_EQ (static_cast<double> (out["measuredSeconds"]), 6.0);
        EXPECT_DOUBLE_EQ (static_cast<double> (out["measuredFromSeconds"]), compensated ? 0.0 : 963.0 / rate);
        // The 3 s of tail follow what answers the input, so the raw view's file is longer by the latency.
        EXPECT_DOUBLE_EQ (static_cast<double> (out["peaksSeconds"]), compensated ? 9.0 : 9.0 + 963.0 / rate);
        EXPECT_NEAR (static_cast<double> (summary["outMinusIn"]["integratedLu"]), 0.0, 0.01);
        EXPECT_NEAR (static_cast<double> (summary["outMinusIn"]["rmsDb"]), 0.0, 0.001);
    }
}

// An integer output is clipped where the render goes over full scale; its figures are the file's
// (peak 0 dBFS), the render's own peak and the count of clipped samples come separately, the
// warning goes to stderr and the JSON, and --on-clip fail refuses to write such a file. The
// bypassed input at 1.5 peak is what the render gives, so the count follows from the input: a
// 24-bit sample clips where x * 2^23 rounds above 2^23 - 1.
TEST_F (RenderLoudnessTest, ClippedIntegerOutputReportsTheWrittenLevels)
{
    const double rate = 48000.0;
    const auto tone = sine (997.0, 1.5, rate, 48000);
    writeAudio (file ("hot.wav"), { tone, tone }, rate);
    const double fullScale = 8388608.0;
    juce::int64 expectedClipped = 0;
    for (const float x : tone)
        expectedClipped += std::abs (std::nearbyint (static_cast<double> (x) * fullScale)) > fullScale - 1.0 ? 2 : 0;

    const auto json = file ("hot.json");
    const auto run = render ({ path ("hot.wav"), "-o", path ("hot-out.wav"), "--bits", "24", "--set", "bypass=on",
                               "--json", json.getFullPathName() });
    const auto summary = juce::JSON::parse (json);
    const auto written = readAudio (file ("hot-out.wav"));
    const double writtenPeak = toDb (written.samples.getMagnitude (0, written.samples.getNumSamples()));
    EXPECT_NEAR (writtenPeak, 0.0, 0.001);
    EXPECT_NEAR (static_cast<double> (summary["outputLevels"]["peakDbfs"]), writtenPeak, 0.01);
    EXPECT_EQ (static_cast<juce::int64> (summary["clipping"]["clippedSamples"]), expectedClipped);
    EXPECT_NEAR (static_cast<double> (summary["clipping"]["renderPeakDbfs"]), toDb (1.5), 0.01);
    const auto warnings = summary["warnings"];
    ASSERT_EQ (warnings.size(), 1);
    EXPECT_TRUE (warnings[0].toString().contains ("clips")) << warnings[0].toString();
    EXPECT_TRUE (run.err.contains ("fenmo-render: warning: " + warnings[0].toString())) << run.err;

    const auto refused = runTool (
        { path ("hot.wav"), "-o", path ("refused.wav"), "--bits", "16", "--set", "bypass=on", "--on-clip", "fail" },
        dir);
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_TRUE (refused.err.startsWith ("fenmo-render: error: ")) << refused.err;
    EXPECT_FALSE (file ("refused.wav").exists());

    // Float keeps the samples over full scale: nothing clips.
    const auto floating =
        renderJson ({ path ("hot.wav"), "-o", path ("hot.wav.wav"), "--float", "--set", "bypass=on" });
    EXPECT_TRUE (floating["clipping"].isVoid());
    EXPECT_NEAR (static_cast<double> (floating["outputLevels"]["peakDbfs"]), toDb (1.5), 0.01);
}

// Samples that are not finite are counted and read as 0, with a warning giving their number and
// the first one; the input is measured over its finite samples, so a NaN and an infinity in a
// tone leave its figures as the tone's own.
TEST_F (RenderLoudnessTest, NonFiniteInputSamplesAreCountedAndLeftOut)
{
    const double rate = 48000.0;
    auto left = sine (1000.0, 0.25, rate, 4 * 48000), right = left;
    left[1000] = std::numeric_limits<float>::quiet_NaN();
    right[3000] = std::numeric_limits<float>::infinity();
    writeAudio (file ("broken.wav"), { left, right }, rate);
    const auto json = file ("broken.json");
    const auto run = render ({ path ("broken.wav"), "-o", path ("broken-out.wav"), "--float", "--set", "bypass=on",
                               "--json", json.getFullPathName() });
    const auto summary = juce::JSON::parse (json);
    const auto in = summary["inputLevels"];
    EXPECT_NEAR (static_cast<double> (in["peakDbfs"]), toDb (0.25), 0.01);
    EXPECT_TRUE (std::isfinite (static_cast<double> (in["truePeakDbtp"])));
    EXPECT_NEAR (static_cast<double> (in["rmsDbfs"]), toDb (0.25 / std::sqrt (2.0)), 0.01);
    EXPECT_NEAR (static_cast<double> (in["integratedLufs"]), sineLoudness (0.25, 1000.0, 2), 0.1);
    EXPECT_NEAR (static_cast<double> (in["loudnessRangeLu"]), 0.0, 0.1);
    ASSERT_EQ (summary["warnings"].size(), 1);
    const auto warning = summary["warnings"][0].toString();
    EXPECT_TRUE (warning.contains ("2 samples")) << warning;
    EXPECT_TRUE (warning.contains ("sample 1000, channel 1")) << warning;
    EXPECT_TRUE (run.err.contains (warning)) << run.err;

    const auto output = readAudio (file ("broken-out.wav"));
    int nonFinite = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < output.samples.getNumSamples(); ++i)
            nonFinite += std::isfinite (output.samples.getSample (c, i)) ? 0 : 1;
    EXPECT_EQ (nonFinite, 0);
}

// The true peak the summary gives is the band-limited peak of the file itself: for transients
// with energy at the top of the band (a noise burst, a hat, a tone near the top that starts at
// full height), in the input and in the output as written, through odd host blocks, within
// 0.1 dB of the ideal interpolation computed here from the files.
TEST_F (RenderLoudnessTest, TruePeakOfTransientsIsTheBandLimitedPeakOfTheFile)
{
    for (const int kind : { 0, 1, 2 })
    {
        SCOPED_TRACE (kind);
        const auto x = transient (kind, 11u);
        writeAudio (file ("hit.wav"), { x }, 48000.0);
        const auto summary = renderJson ({ path ("hit.wav"), "-o", path ("hit-out.wav"), "--float", "--block", "37",
                                           "--set", "mode=FET", "--set", "threshold=-30" });
        EXPECT_NEAR (static_cast<double> (summary["inputLevels"]["truePeakDbtp"]), bandLimitedPeakDb (x), 0.1);
        const auto output = readAudio (file ("hit-out.wav")).samples;
        const std::vector<float> written (output.getReadPointer (0),
                                          output.getReadPointer (0) + output.getNumSamples());
        EXPECT_NEAR (static_cast<double> (summary["outputLevels"]["truePeakDbtp"]), bandLimitedPeakDb (written), 0.1);
    }
}
} // namespace
