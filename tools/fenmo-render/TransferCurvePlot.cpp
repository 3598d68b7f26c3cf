/*
 * Paints measured level curves into an image from back to front: plate, well and grid first, then
 * the knee band, threshold line and unity diagonal, then the curves, and the texts last. Grid is
 * the one mapping from dB to pixels, so grid lines, marks and curves line up as long as they all
 * go through it. The curve strokes and the legend both ask modeColour(), which keeps a curve and
 * its legend entry in the same colour. Nothing is kept between calls.
 */
#include "fenmo-render/TransferCurvePlot.h"

#include "editor/render/Palette.h"
#include "fenmo-render/PlotStyle.h"

namespace tamp::render
{
using namespace plot;

namespace
{
constexpr int imageWidth = 980, imageHeight = 900;
// Both axes take the range of the measurement, so a change to the sweep's limits moves the plot
// with it.
constexpr double lowDb = curveLowestDb, highDb = curveHighestDb;

// Maps dB to pixels inside area, with the same range on both axes. Levels outside the range are
// pinned to the edge: an output of -70 dB is drawn on the bottom line, as -60 dB is.
struct Grid
{
    juce::Rectangle<float> area;

    float x (double db) const
    {
        // With the area drawTransferCurves() passes (left edge 106, width 828), 0 dB lands at 106
        // + 60 / 66 * 828, about 859.
        return area.getX()
               + static_cast<float> ((juce::jlimit (lowDb, highDb, db) - lowDb) / (highDb - lowDb)) * area.getWidth();
    }

    float y (double db) const
    {
        // Subtracted from the bottom because pixel rows count downwards while levels count
        // upwards.
        return area.getBottom()
               - static_cast<float> ((juce::jlimit (lowDb, highDb, db) - lowDb) / (highDb - lowDb)) * area.getHeight();
    }
};

// Draws a line each way every 6 dB, with its labels outside the well, then the axis titles. It has
// to run before the clip to the grid area is set, or the labels would be cut off.
void drawGrid (juce::Graphics& g, const Grid& grid)
{
    g.setFont (font (12.0f));
    // Runs from +6 down to -60, twelve lines each way; the small slack keeps the last one should a
    // step ever round.
    for (double db = highDb; db >= lowDb - 1e-9; db -= 6.0)
    {
        // The 0 dB lines get their own colour; the tolerance avoids an exact comparison of
        // doubles.
        g.setColour (std::abs (db) < 1e-9 ? divider : hairline);
        g.fillRect (grid.area.getX(), grid.y (db) - 0.5f, grid.area.getWidth(), 1.0f);
        g.fillRect (grid.x (db) - 0.5f, grid.area.getY(), 1.0f, grid.area.getHeight());
        const auto text = (db > 0.0 ? "+" : "") + juce::String (juce::roundToInt (db));
        g.setColour (palette::inkMid);
        g.drawText (text, juce::Rectangle<float> (grid.area.getX() - 70.0f, grid.y (db) - 8.0f, 48.0f, 16.0f),
                    juce::Justification::centredRight, false);
        g.drawText (text, juce::Rectangle<float> (grid.x (db) - 24.0f, grid.area.getBottom() + 22.0f, 48.0f, 16.0f),
                    juce::Justification::centred, false);
    }
    g.setFont (font (13.0f, true));
    g.drawText ("INPUT LEVEL (dBFS)",
                juce::Rectangle<float> (grid.area.getX(), grid.area.getBottom() + 42.0f, grid.area.getWidth(), 18.0f),
                juce::Justification::centred, false);
    g.saveState();
    // Turns the text a quarter anticlockwise about (22, centre of the area). The rectangle below
    // is centred on that same point, so the title stays centred on the axis after the turn and
    // reads upwards.
    g.addTransform (
        juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 22.0f, grid.area.getCentreY()));
    g.drawText ("OUTPUT LEVEL (dBFS)",
                juce::Rectangle<float> (22.0f - 200.0f, grid.area.getCentreY() - 9.0f, 400.0f, 18.0f),
                juce::Justification::centred, false);
    // Drops the rotation, which would otherwise turn everything drawn later.
    g.restoreState();
}
} // namespace

juce::Colour modeColour (const juce::String& mode)
{
    // Hue and lightness both differ from mode to mode, so the curves part on the dark screen
    // and in a grey print alike.
    if (mode == "BUS")
        return juce::Colour (0xffffffff); // white
    if (mode == "FET")
        return juce::Colour (0xffa8e8ff); // light blue
    if (mode == "OPTO")
        return palette::accentViolet;
    if (mode == "VARI-MU")
        return juce::Colour (0xff72dc8e); // light green, between CLEAN and FET in lightness
    // CLEAN ends here, and so does any text not matched above; the comparison is case-sensitive.
    return palette::accentOrange;
}

juce::Image drawTransferCurves (const std::vector<ModeCurve>& curves, const CurveMarks& marks)
{
    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true);
    juce::Graphics g (image);
    drawPlate (g, image.getBounds(), marks.title, marks.subtitle);

    const juce::Rectangle<float> well (90.0f, 70.0f, 860.0f, 740.0f);
    drawWell (g, well);
    // The 16 px margin leaves a grid area from 106 to 934 across and from 86 to 794 down.
    const Grid grid { well.reduced (16.0f, 16.0f) };
    drawGrid (g, grid);

    g.saveState();
    // Keeps the thick strokes and the band inside the grid area. The clip is lifted again before
    // the texts and the legend are drawn.
    g.reduceClipRegion (grid.area.toNearestInt());
    // The knee as a band, the threshold as a line, unity as a dashed diagonal.
    const double kneeLow = marks.thresholdDb - marks.kneeDb / 2.0, kneeHigh = marks.thresholdDb + marks.kneeDb / 2.0;
    // The band is centred on the threshold: -18 dB with a 6 dB knee covers -21 to -15 dB. A knee
    // of 0 draws no band.
    if (marks.kneeDb > 0.0)
    {
        g.setColour (neutral.withAlpha (0.08f));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (grid.x (kneeLow), grid.area.getY(), grid.x (kneeHigh),
                                                                grid.area.getBottom()));
    }
    g.setColour (neutral.withAlpha (0.55f));
    g.fillRect (grid.x (marks.thresholdDb) - 0.75f, grid.area.getY(), 1.5f, grid.area.getHeight());
    const float dashes[] = { 6.0f, 5.0f };
    g.setColour (neutral.withAlpha (0.35f));
    // Runs from corner to corner, where output equals input. The area is wider than it is high, so
    // the line is not at 45 degrees.
    g.drawDashedLine (juce::Line<float> (grid.x (lowDb), grid.y (lowDb), grid.x (highDb), grid.y (highDb)), dashes, 2,
                      1.0f);

    for (const auto& curve : curves)
    {
        juce::Path path;
        // Points are joined in the order they are stored, so they must already be sorted by input
        // level.
        for (size_t i = 0; i < curve.points.size(); ++i)
        {
            const auto& p = curve.points[i];
            const float px = grid.x (p.inputDb), py = grid.y (p.outputDb);
            if (i == 0)
                path.startNewSubPath (px, py);
            else
                path.lineTo (px, py);
        }
        g.setColour (modeColour (curve.mode));
        g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved));
    }
    g.restoreState();

    g.setColour (neutral);
    g.setFont (font (12.0f, true));
    g.drawText ("THRESHOLD " + juce::String (marks.thresholdDb, 1) + " dB, KNEE " + juce::String (marks.kneeDb, 1)
                    + " dB",
                juce::Rectangle<float> (grid.x (marks.thresholdDb) + 6.0f, grid.area.getY() + 4.0f, 300.0f, 16.0f),
                juce::Justification::centredLeft, false);
    // The legend and the note sit on patches of the screen, clear of the grid lines; the note in
    // the corner no curve reaches (loud input, quiet output).
    g.setColour (wellTop.withAlpha (0.92f));
    // The patch grows with the number of curves: five give 20 * 5 + 4 = 104 px. The first entry
    // sits 12 px below its top and the last 12 px above its bottom, so the row step of 20 here and
    // in the loop must stay equal.
    g.fillRoundedRectangle (grid.area.getX() + 6.0f, grid.area.getY() + 18.0f, 110.0f,
                            20.0f * static_cast<float> (curves.size()) + 4.0f, 6.0f);
    float legendY = grid.area.getY() + 30.0f;
    for (const auto& curve : curves)
    {
        drawLegend (g, grid.area.getX() + 14.0f, legendY, curve.mode, modeColour (curve.mode));
        legendY += 20.0f;
    }
    // Only CLEAN's curve is the textbook one; the other modes shape threshold, knee and ratio
    // their own way, so the marks are the settings, not their curves.
    const bool onlyClean = std::all_of (curves.begin(), curves.end(), [] (const auto& c) { return c.mode == "CLEAN"; });
    if (! onlyClean)
    {
        const juce::String note ("The marks show the settings: CLEAN follows threshold, knee and ratio exactly, the "
                                 "other modes shape them their own way");
        g.setFont (font (12.0f));
        // Measured with the font set just above, so the font has to be chosen first. The patch is
        // anchored at the right and grows to the left with the text.
        const float width = g.getCurrentFont().getStringWidthFloat (note) + 16.0f;
        const juce::Rectangle<float> patch (grid.area.getRight() - 6.0f - width, grid.area.getBottom() - 30.0f, width,
                                            22.0f);
        g.setColour (wellTop.withAlpha (0.92f));
        g.fillRoundedRectangle (patch, 6.0f);
        g.setColour (neutral.withAlpha (0.8f));
        g.drawText (note, patch, juce::Justification::centred, false);
    }
    return image;
}
} // namespace tamp::render
