/*
 * Paints the parts of the panel that do not follow parameter values: drawer background, faceplate,
 * screws, grilles, wells, recesses, shadows and printed text. Everything is painted back to front,
 * so the order of the calls decides what covers what. Depth comes from one recurring trick: a
 * light copy of a shape is drawn slightly lower, then the shape itself over it, leaving a thin
 * bright lip. The plate, screws and grilles use panel units, and everything after the transform in
 * drawStaticLayer uses design units. Of the panel's own state, only drawerOpen is read here, so an
 * image of this layer is stale once that changes.
 */
#include "editor/render/StaticLayer.h"

#include "editor/CompPanel.h"
#include "editor/JuceCompat.h"
#include "editor/render/Controls.h"
#include "editor/render/Meters.h"
#include "editor/render/Palette.h"
#include "editor/render/PanelFonts.h"
#include "editor/render/PanelPaths.h"
#include "editor/render/PanelRenderer.h"
#include "editor/render/Readouts.h"

#include "dsp/Numeric.h"

#include <algorithm>

namespace geo = tamp::geometry;

namespace tamp
{
namespace
{
juce::Path ellipseAt (float cx, float cy, float radius)
{
    juce::Path p;
    p.addEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    return p;
}

void drawScrew (juce::Graphics& g, float x, float y)
{
    // This disc is 0.1 larger and 0.7 lower than the head drawn over it, so only a bright crescent
    // under the screw remains.
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillPath (ellipseAt (x, y + 0.7f, 4.6f));

    g.setGradientFill (
        juce::ColourGradient::vertical (juce::Colour (0xff9a9a9a), y - 4.5f, juce::Colour (0xff5a5a5a), y + 4.5f));
    g.fillPath (ellipseAt (x, y, 4.5f));

    // The slot reaches about 3.05 from the centre, so it stays inside the head's radius of 4.5.
    g.setColour (juce::Colour (0xff2c2c2c));
    g.drawLine (x - 2.6f, y - 1.6f, x + 2.6f, y + 1.6f, 1.1f);
}

/** The light lip 0.8 below a recess opening; the recess itself is filled over it. */
void drawLightLip (juce::Graphics& g, const juce::Path& p)
{
    g.setColour (juce::Colours::white.withAlpha (0.45f));
    g.fillPath (p, juce::AffineTransform::translation (0.0f, 0.8f));
}

void drawSmallKnobShadow (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    // Blur and offset grow with the knob, with lower limits that keep the shadow visible on small
    // ones. A radius of 100 gives a wide shadow with blur 45 and offset 32, then a tight contact
    // shadow with blur 11 (45 / 4 in whole numbers) and offset 8.
    const auto r1 = std::max (4, nearest (0.45 * radius));
    juce::Path circle;
    circle.addEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);

    juce::DropShadow (juce::Colour (0x70000000), r1, { 0, std::max (3, nearest (0.32 * radius)) })
        .drawForPath (g, circle);
    juce::DropShadow (juce::Colour (0x80000000), std::max (2, r1 / 4), { 0, std::max (1, nearest (0.08 * radius)) })
        .drawForPath (g, circle);
}

void drawEngraved (juce::Graphics& g, const juce::String& text, float x, float y, const juce::Font& font)
{
    // The light copy must come first: the dark text then covers all of it but the lower edges,
    // which makes the letters look cut into the metal.
    drawAnchoredText (g, text, x, y + 0.7f, font, juce::Colours::white.withAlpha (0.55f), juce::Justification::centred);
    drawAnchoredText (g, text, x, y, font, palette::inkDark, juce::Justification::centred);
}
} // namespace

void drawPlate (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    juce::Path plate;
    plate.addRoundedRectangle (r, corner);

    // Both shadows go down before the face, which hides the part under the plate and leaves only
    // what spills outside it.
    juce::DropShadow (juce::Colour (0x38000000), 16, { 0, 8 }).drawForPath (g, plate);
    juce::DropShadow (juce::Colour (0x30000000), 4, { 0, 2 }).drawForPath (g, plate);

    auto face =
        juce::ColourGradient::vertical (juce::Colour (0xffe2e2e2), r.getY(), juce::Colour (0xffd0d0d0), r.getBottom());
    // The two extra stops make the face darkest at half height, then slightly lighter towards the
    // bottom, instead of one even fade.
    face.addColour (0.5, juce::Colour (0xffc6c6c6));
    face.addColour (0.85, juce::Colour (0xffcacaca));
    g.setGradientFill (face);
    g.fillPath (plate);

    // A stroke is centred on its path, so clipping to the plate leaves only the inner 1.2 of the
    // 2.4 wide edge. The saved state lifts the clip on return; otherwise the caller's later
    // drawing would be cut to the plate too.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (plate);
    const juce::PathStrokeType edge (2.4f);

    // The same outline is stroked twice: white fading out within 40 of the top, then black fading
    // in over the last 40. The sides therefore show light above and shade below.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.95f), r.getY(),
                                                       juce::Colours::transparentWhite, r.getY() + 40.0f));
    g.strokePath (plate, edge);

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::transparentBlack, r.getBottom() - 40.0f,
                                                       juce::Colours::black.withAlpha (0.22f), r.getBottom()));
    g.strokePath (plate, edge);
}

void drawGrille (juce::Graphics& g, float x0, float y0, int cols, int rows)
{
    constexpr float pitch = 7.16f, holeRadius = 2.55f;

    for (int row = 0; row < rows; ++row)
    {
        for (int col = 0; col < cols; ++col)
        {
            // Positions are computed from the index and not summed up, so no rounding error builds
            // up along a row. With a radius of 2.55 on the 7.16 pitch, 2.06 of metal is left
            // between neighbouring holes.
            const auto x = x0 + pitch * static_cast<float> (col);
            const auto y = y0 + pitch * static_cast<float> (row);

            g.setColour (juce::Colours::white.withAlpha (0.35f));
            g.fillPath (ellipseAt (x, y + 0.5f, holeRadius));

            g.setGradientFill (
                juce::ColourGradient::vertical (juce::Colours::black, y - 2.5f, juce::Colour (0xff222222), y + 2.5f));
            g.fillPath (ellipseAt (x, y, holeRadius));
        }
    }
}

void drawWell (juce::Graphics& g, const juce::Path& outline, juce::Rectangle<float> r)
{
    // The outline alone sets the shape, while r only places the gradients, so r has to be the
    // outline's bounds for the shading to fit. The light copy below and the dark one above are
    // both covered by the fill except for thin slivers at the bottom and top edges.
    g.setColour (juce::Colours::white.withAlpha (0.45f));
    g.fillPath (outline, juce::AffineTransform::translation (0.0f, 0.8f));

    g.setColour (juce::Colours::black.withAlpha (0.25f));
    g.fillPath (outline, juce::AffineTransform::translation (0.0f, -0.7f));

    g.setGradientFill (
        juce::ColourGradient::vertical (juce::Colour (0xff0e0e11), r.getY(), juce::Colour (0xff08080a), r.getBottom()));
    g.fillPath (outline);

    // Clipping keeps the inner 0.8 of the 1.6 stroke, a faint rim that is gone 14 below the top of
    // r.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (outline);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.1f), r.getY(),
                                                       juce::Colours::transparentWhite, r.getY() + 14.0f));
    g.strokePath (outline, juce::PathStrokeType (1.6f));
}
} // namespace tamp

void PanelRenderer::drawStaticLayer (const CompPanel& panel, juce::Graphics& g)
{
    using namespace tamp;

    // Panel units. The drawer background lies below the closed panel's image and is simply lost
    // there.
    const juce::Rectangle<float> drawerArea (0.0f, 272.0f, 1072.0f, 180.0f);
    g.setGradientFill (
        juce::ColourGradient::vertical (juce::Colour (0xffcecece), 272.0f, juce::Colour (0xffc4c4c4), 452.0f));
    g.fillRect (drawerArea);
    // The gradient is clear down to y 428, so of the whole frame only the bottom edge and the last
    // 24 of the sides show.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::transparentBlack, 428.0f,
                                                       juce::Colours::black.withAlpha (0.22f), 452.0f));
    g.drawRect (drawerArea, 1.2f);

    // Drawn after the drawer background so that the plate's shadow falls on the top of the drawer.
    drawPlate (g, { 0.0f, 0.0f, 1072.0f, 272.0f }, 0.0f);

    for (const auto& screw : { juce::Point<float> { 30.0f, 18.0f }, juce::Point<float> { 30.0f, 254.0f },
                               juce::Point<float> { 1042.0f, 18.0f }, juce::Point<float> { 1042.0f, 254.0f } })
        drawScrew (g, screw.x, screw.y);

    // Four columns span 3 × 7.16 = 21.48, so this grille is centred on x 30, in line with the left
    // screws, and the other on x 1042. The 28 rows span 193.32, which centres them on y 136, half
    // the plate height. Changing the pitch or the counts means recomputing these origins.
    drawGrille (g, 19.26f, 39.34f, 4, 28);
    drawGrille (g, 1031.26f, 39.34f, 4, 28);

    // Design units from here on.
    g.addTransform (juce::AffineTransform::translation (geo::offsetX, geo::offsetY));

    // The well comes before the scale because its opaque fill would paint over the marks.
    drawWell (g, buildWellPath (geo::meterWell), geo::meterWell);
    drawGainReductionScale (g);

    juce::Path modeRecess;
    modeRecess.addRoundedRectangle (geo::modeSelector, 11.0f);
    drawLightLip (g, modeRecess);
    g.setGradientFill (
        juce::ColourGradient::vertical (juce::Colour (0xff0e0e11), 38.0f, juce::Colour (0xff08080a), 60.0f));
    g.fillPath (modeRecess);

    // A disc of radius 81 around (390, 144), brightest at its top and fully clear from y 164.25
    // down. It precedes the knob body, which has to lie on top of it.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.3f), 390.0f, 63.0f,
                                             juce::Colours::transparentWhite, 390.0f, 164.25f, false));
    g.fillEllipse (309.0f, 63.0f, 162.0f, 162.0f);
    drawKnobBody (g, { geo::thresholdKnob.centreX, geo::thresholdKnob.centreY }, geo::thresholdKnob.radius);

    // The label's right edge sits at x 402, just left of the live threshold value.
    const auto thresholdFont = panelFont (13.2f, true, 0.03f);
    const auto thresholdWidth = panelTextWidth (thresholdFont, "THRESHOLD");
    // drawEngraved centres its text on x, so half the width is taken off the wanted right edge: a
    // text 80 wide is centred on 362 and runs from 322 to 402.
    drawEngraved (g, "THRESHOLD", 402.0f - thresholdWidth * 0.5f, 224.0f, thresholdFont);

    drawWell (g, buildWellPath (geo::headerScreen), geo::headerScreen);

    // Only the shadows of these four knobs are painted in this function, whereas the threshold
    // knob gets its body here as well.
    for (const auto& knob : { geo::attackKnob, geo::releaseKnob, geo::makeupKnob, geo::mixKnob })
        drawSmallKnobShadow (g, { knob.centreX, knob.centreY }, knob.radius);

    const auto labelFont = panelFont (10.0f, true, 0.06f);
    for (const auto& label : knobLabels())
        drawAnchoredText (g, label.text, labelRightEdge (label), 226.0f, labelFont, palette::inkDark,
                          juce::Justification::centredRight);

    // The groove under the ratio ticks. Its corner radius of 2.6 is half its height, so the ends
    // are full half circles, and the light copy sits 0.8 lower to form the lip.
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillRoundedRectangle (495.0f, 188.2f, 102.0f, 5.2f, 2.6f);
    g.setGradientFill (
        juce::ColourGradient::vertical (juce::Colours::black, 187.4f, juce::Colour (0xff2c2c2f), 192.6f));
    g.fillRoundedRectangle (495.0f, 187.4f, 102.0f, 5.2f, 2.6f);

    for (int i = 0; i < 6; ++i)
    {
        const auto x = geo::ratioPresetFirstX + geo::ratioPresetPitch * static_cast<float> (i);
        g.setColour (juce::Colours::white.withAlpha (0.55f));
        g.fillRect (juce::Rectangle<float> (x + 0.4f, 181.4f, 0.6f, 3.6f));
        g.setColour (juce::Colour (0xff5a5a5a));
        g.fillRect (juce::Rectangle<float> (x - 0.4f, 181.4f, 0.8f, 3.6f));
    }

    for (const auto& button :
         { geo::sidechainButton, geo::autoReleaseButton, geo::autoMakeupButton, geo::bypassButton })
    {
        juce::Path recess;
        recess.addRoundedRectangle (button, 5.0f);
        drawLightLip (g, recess);
        g.setColour (juce::Colour (0xff0b0b0c));
        g.fillPath (recess);
    }

    // One attributed string holds both sizes, so the second run follows the first without
    // measuring; the spaces at its start make the gap.
    juce::AttributedString logo;
    logo.setJustification (juce::Justification::centredLeft);
    logo.setWordWrap (juce::AttributedString::none);
    logo.append ("FENMO:", panelFont (11.6f, true, 0.1f), palette::inkDark);
    logo.append ("  COMPRESSOR", panelFont (9.0f, true, 0.1f), palette::inkMid);
    compat::drawAttributedString (g, logo, { 493.0f, 242.0f, 140.0f, 16.0f });

    if (panel.drawerOpen)
    {
        drawWell (g, buildWellPath (geo::drawerWell), geo::drawerWell);
        // The divider is centred on x 366 and runs from 316 to 436, exactly between the centres of
        // the two horizontal rules. All three lines must follow the well, whose fill would hide
        // them.
        g.setColour (juce::Colour (0xff34343a));
        g.fillRect (juce::Rectangle<float> (365.6f, 316.0f, 0.8f, 120.0f));
        g.setColour (juce::Colour (0xff26262b));
        g.fillRect (juce::Rectangle<float> (384.0f, 315.7f, 580.0f, 0.6f));
        g.fillRect (juce::Rectangle<float> (384.0f, 435.7f, 580.0f, 0.6f));
    }
}
