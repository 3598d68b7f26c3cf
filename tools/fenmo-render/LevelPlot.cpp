/*
 * Draws the level curves of an input and an output above a curve of their difference, and can
 * write the picture as a PNG. The frames of each meter are smoothed, turned into dB and reduced to
 * one value for each pixel column, and the difference is then taken column by column. Columns
 * without a usable input level carry NaN, which the path builders turn into gaps. Scales and
 * curves get their heights from the same Axis, so grid lines and curves agree.
 */
#include "fenmo-render/LevelPlot.h"

#include "editor/render/Palette.h"
#include "fenmo-render/PlotStyle.h"

#include <cmath>

namespace tamp::render
{
using namespace plot;

namespace
{
constexpr int imageWidth = 1600;
constexpr int imageHeight = 620;
constexpr double smoothingSeconds = 0.05; // window of the envelope, long enough for a bass period
constexpr double silenceDb = -70.0; // below this the input has no level to compare with

/** dB of the frames' mean squares after a centred moving average of smoothingSeconds. */
std::vector<double> smoothedDb (const LevelMeter& meter, double sampleRate)
{
    const auto squares = meter.frameMeanSquares();
    // Frames on each side of the centre one. At 48000 Hz with 240 samples a frame this is 1200 /
    // 240 = 5, a window of 11 frames. With long frames it falls to 0 and nothing is smoothed.
    const int half =
        std::max (0, static_cast<int> (std::lround (0.5 * smoothingSeconds * sampleRate / meter.getFrameSamples())));
    // prefix[i] is the sum of the first i frames, so the sum of a window is one subtraction,
    // however wide it is.
    std::vector<double> prefix (squares.size() + 1, 0.0);
    for (size_t i = 0; i < squares.size(); ++i)
        prefix[i + 1] = prefix[i] + squares[i];

    std::vector<double> db (squares.size());
    const auto n = static_cast<int> (squares.size());
    for (int i = 0; i < n; ++i)
    {
        // The window shrinks at both ends and the mean divides by the frames really in it: with
        // half = 5, frame 0 averages frames 0 to 5. There is at least one, so the division is
        // never by zero.
        const int from = std::max (0, i - half), to = std::min (n, i + half + 1);
        const double mean = (prefix[static_cast<size_t> (to)] - prefix[static_cast<size_t> (from)]) / (to - from);
        // Mean squares are powers, hence 10 and not 20. The limit of 1e-14 is itself -140 dB, so
        // the floor joins the curve without a step and the logarithm never gets 0.
        db[static_cast<size_t> (i)] = mean > 1e-14 ? 10.0 * std::log10 (mean) : -140.0;
    }
    return db;
}

/** The largest value of the frames that fall into pixel column x of width columns. */
double columnValue (const std::vector<double>& frames, double framesPerColumn, int x)
{
    if (frames.empty())
        return -140.0;
    const auto from = static_cast<size_t> (std::floor (x * framesPerColumn));
    // A column takes at least one frame, even when frames are wider than columns. At 0.5 frames a
    // column, columns 0 and 1 both show frame 0; at 2.5, column 0 takes frames 0 and 1, and column
    // 1 takes 2 to 4.
    const auto to = std::max (from + 1, static_cast<size_t> (std::floor ((x + 1) * framesPerColumn)));
    double v = -140.0;
    for (size_t f = from; f < to && f < frames.size(); ++f)
        v = std::max (v, frames[f]);
    return v;
}

// A dB range laid over a rectangle. highDb must be above lowDb, as y() divides by their
// difference.
struct Axis
{
    juce::Rectangle<float> area;
    double lowDb, highDb;

    float y (double db) const
    {
        // Values outside the range are held at its edge. On a range of -60 to 0, -15 dB gives
        // 0.75, a quarter of the height below the top.
        const double t = (juce::jlimit (lowDb, highDb, db) - lowDb) / (highDb - lowDb);
        return area.getBottom() - static_cast<float> (t) * area.getHeight();
    }
};

void drawScale (juce::Graphics& g, const Axis& axis, double stepDb, const juce::String& unit)
{
    g.setFont (font (12.0f));
    // Lines are set from the top downwards; the small tolerance keeps the lowest one from being
    // lost to rounding.
    for (double db = axis.highDb; db >= axis.lowDb - 1e-9; db -= stepDb)
    {
        const float y = axis.y (db);
        g.setColour (std::abs (db) < 1e-9 ? divider : hairline);
        g.fillRect (axis.area.getX(), y - 0.5f, axis.area.getWidth(), 1.0f);
        g.setColour (palette::inkMid);
        const auto text = (db > 0.0 ? "+" : "") + juce::String (juce::roundToInt (db)) + unit;
        g.drawText (text, juce::Rectangle<float> (axis.area.getX() - 84.0f, y - 8.0f, 62.0f, 16.0f),
                    juce::Justification::centredRight, false);
    }
}

/** A line through the columns' values, broken where a value is missing (NaN). */
juce::Path linePath (const std::vector<double>& values, const Axis& axis)
{
    juce::Path path;
    bool drawing = false;
    for (size_t x = 0; x < values.size(); ++x)
    {
        if (std::isnan (values[x]))
        {
            drawing = false;
            continue;
        }
        const float px = axis.area.getX() + static_cast<float> (x) + 0.5f, py = axis.y (values[x]);
        if (drawing)
            path.lineTo (px, py);
        else
            path.startNewSubPath (px, py);
        drawing = true;
    }
    return path;
}

/** The area between the line of values and the level baseDb. */
juce::Path areaPath (const std::vector<double>& values, const Axis& axis, double baseDb)
{
    juce::Path path;
    bool drawing = false;
    float lastX = 0.0f;
    // y() holds the base inside the range, so the fill never starts outside the plot.
    const float base = axis.y (baseDb);
    for (size_t x = 0; x < values.size(); ++x)
    {
        const float px = axis.area.getX() + static_cast<float> (x) + 0.5f;
        if (std::isnan (values[x]))
        {
            // At a gap the run drops to the base under its last point and is closed, so each run
            // is a shape of its own.
            if (drawing)
                path.lineTo (lastX, base), path.closeSubPath();
            drawing = false;
            continue;
        }
        if (! drawing)
            path.startNewSubPath (px, base);
        path.lineTo (px, axis.y (values[x]));
        lastX = px;
        drawing = true;
    }
    // A run that reaches the last column has no gap after it to close it.
    if (drawing)
        path.lineTo (lastX, base), path.closeSubPath();
    return path;
}

void drawTimeAxis (juce::Graphics& g, juce::Rectangle<float> area, double seconds)
{
    // Steps of 1, 2, 5 × 10^k seconds, at least 80 pixels apart.
    double step = 0.1;
    // On 1456 pixels, 30 s passes over the 1 s step (30 × 80 = 2400) and takes 2 s (1200). If no
    // step fits, the last one, 600 s, is used.
    for (const double candidate : { 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0, 120.0, 300.0, 600.0 })
    {
        step = candidate;
        if (seconds / candidate * 80.0 <= area.getWidth())
            break;
    }
    g.setFont (font (12.0f));
    // seconds must be above zero, since positions are divided by it. The tolerance keeps the mark
    // at the very end.
    for (double t = 0.0; t <= seconds + 1e-9; t += step)
    {
        const float x = area.getX() + static_cast<float> (t / seconds) * area.getWidth();
        g.setColour (palette::inkMid);
        g.fillRect (x - 0.5f, area.getY(), 1.0f, 5.0f);
        const auto text = juce::String (t, step < 1.0 ? 1 : 0) + " s";
        g.drawText (text, juce::Rectangle<float> (x - 40.0f, area.getY() + 5.0f, 80.0f, 16.0f),
                    juce::Justification::centred, false);
    }
}

} // namespace

juce::Image drawLevelPlot (const LevelMeter& input, const LevelMeter& output, double sampleRate,
                           const PlotLabels& labels)
{
    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true);
    juce::Graphics g (image);

    drawPlate (g, image.getBounds(), labels.title, labels.subtitle);

    const juce::Rectangle<float> topWell (90.0f, 66.0f, 1480.0f, 300.0f), bottomWell (90.0f, 384.0f, 1480.0f, 190.0f);
    drawWell (g, topWell);
    drawWell (g, bottomWell);
    const auto topArea = topWell.reduced (12.0f, 14.0f), bottomArea = bottomWell.reduced (12.0f, 14.0f);

    // Both areas are 1480 - 2 × 12 = 1456 pixels wide, so one set of columns serves both plots.
    const auto columns = static_cast<int> (topArea.getWidth());
    // The output sets the length of the time axis, so a tail after the input's end is shown. The
    // minimum keeps an empty output from giving a length of zero.
    const double seconds = std::max (1e-3, static_cast<double> (output.getSamplesSeen()) / sampleRate);
    // Also applied to the input's frames, so both meters need the same frame length for their
    // curves to line up in time.
    const double framesPerSecond = sampleRate / output.getFrameSamples();
    const double framesPerColumn = seconds * framesPerSecond / columns;

    const auto inFrames = smoothedDb (input, sampleRate), outFrames = smoothedDb (output, sampleRate);
    std::vector<double> inDb (static_cast<size_t> (columns)), outDb (inDb.size()), diffDb (inDb.size());
    // Both start at 0, so the fitted range takes in the 0 dB line.
    double lowest = 0.0, highest = 0.0;
    for (int x = 0; x < columns; ++x)
    {
        const auto i = static_cast<size_t> (x);
        const bool inside = x * framesPerColumn < static_cast<double> (inFrames.size());
        // Past the input's end the level is -140, below silenceDb, which leaves the difference out
        // there too.
        inDb[i] = inside ? columnValue (inFrames, framesPerColumn, x) : -140.0;
        outDb[i] = columnValue (outFrames, framesPerColumn, x);
        // An input at -20 dB and an output at -14 give +6.
        diffDb[i] = inDb[i] > silenceDb ? outDb[i] - inDb[i] : std::nan ("");
        if (! std::isnan (diffDb[i]))
            lowest = std::min (lowest, diffDb[i]), highest = std::max (highest, diffDb[i]);
    }

    const Axis levels { topArea, -60.0, 0.0 };
    drawScale (g, levels, 12.0, " dBFS");
    // A fixed scale keeps the plots of several renders comparable side by side.
    const auto fitted = Axis { bottomArea, std::max (-48.0, std::min (-6.0, std::floor (lowest / 6.0) * 6.0)),
                               std::min (24.0, std::max (6.0, std::ceil (highest / 6.0) * 6.0)) };
    // fitted rounds the extremes outwards to multiples of 6 dB, with the low end kept in -48 to -6
    // and the high end in 6 to 24: differences from -7.5 to 2 give a range of -12 to 6. A
    // changeScaleDb replaces this with a range symmetrical about 0.
    const auto change =
        labels.changeScaleDb ? Axis { bottomArea, -*labels.changeScaleDb, *labels.changeScaleDb } : fitted;
    const double span = change.highDb - change.lowDb;
    // Wider ranges get wider steps, to keep the labels apart: a span of 18 dB uses 6, 36 uses 12
    // and 72 uses 24.
    drawScale (g, change, span > 60.0 ? 24.0 : span > 30.0 ? 12.0 : 6.0, " dB");

    g.saveState();
    // Held values run along the edge, where half the stroke would fall outside the plot. The saved
    // state lifts the clip again before the legends are drawn.
    g.reduceClipRegion (topArea.toNearestInt());
    g.setColour (neutral.withAlpha (0.28f));
    g.fillPath (areaPath (inDb, levels, -60.0));
    g.setColour (neutral.withAlpha (0.8f));
    g.strokePath (linePath (inDb, levels), juce::PathStrokeType (1.2f));
    g.setColour (palette::accentOrange.withAlpha (0.16f));
    g.fillPath (areaPath (outDb, levels, -60.0));
    g.setColour (palette::accentOrange);
    g.strokePath (linePath (outDb, levels), juce::PathStrokeType (1.6f));
    g.restoreState();

    g.saveState();
    g.reduceClipRegion (bottomArea.toNearestInt());
    g.setColour (palette::accentOrange.withAlpha (0.3f));
    // Filled from the 0 dB line, so a louder output rises above it and a quieter one hangs below.
    g.fillPath (areaPath (diffDb, change, 0.0));
    g.setColour (palette::accentOrange.interpolatedWith (juce::Colours::white, 0.25f));
    g.strokePath (linePath (diffDb, change), juce::PathStrokeType (1.6f));
    g.restoreState();

    drawLegend (g, topArea.getX() + 14.0f, topArea.getY() + 12.0f, "INPUT", neutral);
    drawLegend (g, topArea.getX() + 114.0f, topArea.getY() + 12.0f, "OUTPUT", palette::accentOrange);
    // What the level is: RMS of all channels over a centred 50 ms window.
    g.setColour (neutral.withAlpha (0.8f));
    g.setFont (font (12.0f));
    // The -3 in the text is the mean square of such a sine, 0.5, in dB: 10 log10 (0.5) is about
    // -3.01.
    g.drawText ("RMS LEVEL OVER " + juce::String (juce::roundToInt (smoothingSeconds * 1000.0))
                    + " MS, ALL CHANNELS, dBFS (A FULL-SCALE SINE READS -3)",
                juce::Rectangle<float> (topArea.getRight() - 614.0f, topArea.getY() + 4.0f, 600.0f, 16.0f),
                juce::Justification::centredRight, false);
    drawLegend (g, bottomArea.getX() + 14.0f, bottomArea.getY() + 12.0f, "OUTPUT LEVEL MINUS INPUT LEVEL (dB)",
                palette::accentOrange);

    // Placed under the lower well but with the left edge and width of the curves' area, so the
    // marks match the columns.
    drawTimeAxis (g, juce::Rectangle<float> (topArea.getX(), bottomWell.getBottom() + 4.0f, topArea.getWidth(), 30.0f),
                  seconds);
    return image;
}

juce::Result writeLevelPlot (const juce::File& target, const LevelMeter& input, const LevelMeter& output,
                             double sampleRate, const PlotLabels& labels)
{
    return writePng (target, drawLevelPlot (input, output, sampleRate, labels));
}
} // namespace tamp::render
