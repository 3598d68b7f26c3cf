// Static transfer curves measured by fenmo-render through the plug-in.

#include "fenmo-render/TransferCurvePlot.h"
#include "host/RenderToolRun.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
using namespace tamp::testing;

/** The CSV's rows, each split at its commas. */
std::vector<juce::StringArray> csvRows (const juce::File& csv)
{
    std::vector<juce::StringArray> rows;
    for (const auto& line : juce::StringArray::fromLines (csv.loadFileAsString().trimEnd()))
        rows.push_back (juce::StringArray::fromTokens (line, ",", ""));
    return rows;
}

// CLEAN's static curve with knee 0: no change up to the threshold T, then the ratio-R line
// T + (L − T) / R, so at ratio 4 and T = −20 dB an input of −10 dBFS comes out at −17.5 dBFS.
// Colour and make-up are off so that the measured level is the curve's alone.
TEST_F (RenderToolTest, CleanCurveAtRatioFourAndHardKneeMatchesTheStaticCurve)
{
    render ({ "--curve", path ("clean.png"), "--csv", path ("clean.csv"), "--set", "mode=CLEAN", "--set",
              "threshold=-20", "--set", "ratio=4", "--set", "knee=0", "--set", "colour=0", "--set", "makeup=0", "-q" });
    const auto rows = csvRows (file ("clean.csv"));
    ASSERT_EQ (rows.size(), 68u); // header and -60 .. +6 dBFS
    EXPECT_EQ (rows[0].joinIntoString (","), "input_db,CLEAN_output_db,CLEAN_gain_change_db");

    struct Point
    {
        double inputDb, expectedOutputDb;
    };
    const Point points[] = { { -45.0, -45.0 }, { -24.0, -24.0 }, { -12.0, -18.0 }, { 0.0, -15.0 }, { 6.0, -13.5 } };
    for (const auto& p : points)
    {
        SCOPED_TRACE (p.inputDb);
        const auto& row = rows[static_cast<size_t> (p.inputDb + 61.0)];
        EXPECT_DOUBLE_EQ (row[0].getDoubleValue(), p.inputDb);
        EXPECT_NEAR (row[1].getDoubleValue(), p.expectedOutputDb, 0.1);
        EXPECT_NEAR (row[2].getDoubleValue(), p.expectedOutputDb - p.inputDb, 0.1);
    }

    // A change that rounds to nothing reads 0.000, never "-0.000".
    for (const auto& row : rows)
        EXPECT_FALSE (row.contains ("-0.000")) << row.joinIntoString (",");

    const auto image = juce::ImageFileFormat::loadFrom (file ("clean.png"));
    EXPECT_TRUE (image.isValid());
}

// All five modes in one picture and one table, a column pair per mode; each mode compresses a
// loud tone (ratio 4 by default) and leaves a quiet one alone. A mode set on the command line is
// replaced by each mode in turn, which a warning says, naming the mode set.
TEST_F (RenderToolTest, CurvesOfAllModesShareOneTable)
{
    const auto run = render ({ "--curve-modes", "all", "--curve", path ("curves.png"), "--csv", path ("curves.csv"),
                               "-q", "--set", "mode=FET" });
    const auto warning =
        run.err.fromFirstOccurrenceOf ("warning:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (warning.contains ("mode") && warning.contains ("FET")) << run.err;
    const auto rows = csvRows (file ("curves.csv"));
    ASSERT_EQ (rows.size(), 68u);
    EXPECT_EQ (rows[0].joinIntoString (","),
               "input_db,CLEAN_output_db,CLEAN_gain_change_db,BUS_output_db,BUS_gain_change_db,FET_output_db,"
               "FET_gain_change_db,OPTO_output_db,OPTO_gain_change_db,VARI-MU_output_db,VARI-MU_gain_change_db");
    for (int mode = 0; mode < 5; ++mode)
    {
        SCOPED_TRACE (rows[0][1 + 2 * mode]);
        EXPECT_NEAR (rows[1][2 + 2 * mode].getDoubleValue(), 0.0, 0.1); // -60 dBFS: untouched
        EXPECT_LT (rows[67][2 + 2 * mode].getDoubleValue(), -12.0); // +6 dBFS: well compressed
    }
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file ("curves.png")).isValid());
}
// The five curves part by lightness, not by hue alone: CIE L* (from the sRGB definition) of any two
// mode colours differs by at least 7, and every one stands off the black screen (L* above 40).
TEST (RenderCurveColours, ModesDifferInLightness)
{
    auto lightness = [] (juce::Colour c)
    {
        auto linear = [] (juce::uint8 v)
        {
            const double x = v / 255.0;
            return x <= 0.04045 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        };
        const double y = 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
        return y > 216.0 / 24389.0 ? 116.0 * std::cbrt (y) - 16.0 : y * 24389.0 / 27.0;
    };
    const juce::StringArray modes { "CLEAN", "BUS", "FET", "OPTO", "VARI-MU" };
    for (const auto& a : modes)
    {
        EXPECT_GT (lightness (tamp::render::modeColour (a)), 40.0) << a;
        for (const auto& b : modes)
        {
            if (a < b)
            {
                const double difference =
                    std::abs (lightness (tamp::render::modeColour (a)) - lightness (tamp::render::modeColour (b)));
                EXPECT_GE (difference, 7.0) << a << " and " << b;
            }
        }
    }
}

// --gain-scale gives the out-minus-in plots of different renders one scale: the strip of scale
// labels beside the lower plot is the same picture for a bypassed and a heavily compressed render,
// while each fitted to its own render (no option) they differ.
TEST_F (RenderToolTest, LevelPlotsShareOneGainScaleWhenAsked)
{
    const auto demo = demoInput().getFullPathName();
    auto labelStrip = [this] (const juce::String& name)
    {
        const auto image = juce::ImageFileFormat::loadFrom (file (name));
        return image.isValid() ? image.getClippedImage ({ 0, 384, 88, 190 }).createCopy() : juce::Image();
    };
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    const juce::StringArray squashed { "--set", "threshold=-40", "--set", "ratio=20" };
    for (const bool fixed : { true, false })
    {
        juce::StringArray scale;
        if (fixed)
            scale = { "--gain-scale", "24" };
        auto bypassed =
            juce::StringArray { demo, "-o", path ("a.wav"), "--plot", path ("a.png"), "--set", "bypass=on", "-q" };
        auto compressed = juce::StringArray { demo, "-o", path ("b.wav"), "--plot", path ("b.png"), "-q" };
        bypassed.addArray (scale);
        compressed.addArray (scale);
        compressed.addArray (squashed);
        render (bypassed);
        render (compressed);
        EXPECT_EQ (same (labelStrip ("a.png"), labelStrip ("b.png")), fixed) << (fixed ? "fixed" : "fitted");
    }
}
} // namespace
