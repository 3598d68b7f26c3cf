// Static transfer curves measured by fenmo-render through the plug-in.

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
} // namespace
