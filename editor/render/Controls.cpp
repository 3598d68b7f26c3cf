/*
 * Paints the panel's knobs, dot scales, pointers, arrows, buttons, pills and selector switches as
 * vector shapes with juce::Graphics. The functions keep no state: position, size, value and
 * pressed or lit flags come in as arguments. Each control is built from layers painted back to
 * front, so the order of the fills is part of its look. The current colour or gradient is left
 * changed on return, so a caller must set its own before drawing more. ratioThumbX paints nothing
 * and turns a ratio into a horizontal position on the preset scale.
 */
#include "editor/render/Controls.h"

#include "editor/PanelGeometry.h"
#include "editor/render/Palette.h"
#include "editor/render/PanelFonts.h"
#include "editor/render/PanelPaths.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tamp
{
namespace geo = geometry;

namespace
{
// Insets all four sides but stops the size at zero: a width of 3 reduced by 2 gives 0 rather than
// -1, while the corner still moves by 2.
juce::Rectangle<float> reducedNonNegative (juce::Rectangle<float> r, float amount)
{
    return { r.getX() + amount, r.getY() + amount, std::max (0.0f, r.getWidth() - 2.0f * amount),
             std::max (0.0f, r.getHeight() - 2.0f * amount) };
}

juce::Rectangle<float> circleBounds (juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}

juce::Path circlePath (juce::Point<float> centre, float radius)
{
    juce::Path p;
    p.addEllipse (circleBounds (centre, radius));
    return p;
}

juce::PathStrokeType roundStroke (float width)
{
    // Rounded ends reach half the stroke width past the end points, so a stroked line looks
    // slightly longer than its path.
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}
} // namespace

void drawKnobBody (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    const auto cx = centre.x, cy = centre.y, r = radius;
    const auto body = circlePath (centre, r);

    // Two shadows are laid under the knob, a wide soft one and a tight dark one. For a radius of
    // 40 the blur radii are 20 and 6, and the downward offsets 13 and 4.
    juce::DropShadow (juce::Colour (0x8c000000), juce::roundToInt (0.5f * r), { 0, juce::roundToInt (0.33f * r) })
        .drawForPath (g, body);
    juce::DropShadow (juce::Colour (0x99000000), juce::roundToInt (0.15f * r), { 0, juce::roundToInt (0.1f * r) })
        .drawForPath (g, body);

    auto skirt = juce::ColourGradient::vertical (juce::Colour (0xff5a5a5a), cy - r, juce::Colours::black, cy + r);
    // The extra stop makes most of the fade happen in the upper third, which keeps the bright edge
    // near the top.
    skirt.addColour (0.35, juce::Colour (0xff2a2a2a));
    g.setGradientFill (skirt);
    g.fillPath (body);

    // The smaller cap leaves a ring of the skirt visible, 2.6 units wide at a radius of 40.
    const auto capRadius = 0.935f * r;
    const auto cap = circleBounds (centre, capRadius);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff2c2c2c), cy - capRadius,
                                                       juce::Colour (0xff1b1b1b), cy + capRadius));
    g.fillEllipse (cap);

    // In a radial gradient the first point is the centre and the distance to the second is the
    // radius. The centre sits up and to the left, so the sheen looks lit from there.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.06f), cx - 0.3f * r, cy - 0.55f * r,
                                             juce::Colours::transparentWhite, cx + 0.33f * r, cy + 0.5f * r, true));
    g.fillEllipse (cap);

    // This gradient reaches full transparency at the knob's centre line, so the rim highlight
    // shows on the upper half only.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.16f), cy - capRadius,
                                                       juce::Colours::transparentWhite, cy));
    g.drawEllipse (circleBounds (centre, capRadius - 0.3f), 0.7f);
}

void drawSmallKnob (juce::Graphics& g, juce::Point<float> centre, float radius, bool pressed)
{
    const auto cx = centre.x, cy = centre.y, r = radius;

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (pressed ? 0xff303030 : 0xff5c5c5c), cy - r,
                                                       juce::Colour (0xff050505), cy + r));
    g.fillEllipse (circleBounds (centre, r));

    // The rim is at least 1.4 units wide, so it does not vanish on small knobs: a radius of 20
    // gets 1.4, a radius of 40 gets 2.2.
    const auto rc = r - std::max (1.4f, 0.055f * r);
    const auto cap = circleBounds (centre, rc);
    // Pressing turns the shading over: the cap is lighter at the top when released and lighter at
    // the bottom when pressed, which makes it look pushed in.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (pressed ? 0xff1d1d1d : 0xff303030), cy - rc,
                                                       juce::Colour (pressed ? 0xff262626 : 0xff1c1c1c), cy + rc));
    g.fillEllipse (cap);

    // The off-centre sheen stays when pressed but drops from 7 to 2 percent white.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (pressed ? 0.02f : 0.07f), cx - 0.35f * rc,
                                             cy - 0.55f * rc, juce::Colours::transparentWhite, cx + 0.3f * rc,
                                             cy + 0.5f * rc, true));
    g.fillEllipse (cap);
}

void drawDotScale (juce::Graphics& g, juce::Point<float> centre, float ringRadius, int dotCount, float value,
                   float halfSweepDegrees, float dotRadius)
{
    const auto a = halfSweepDegrees;
    // Maps a value of 0..1 onto the sweep from -a to +a. With a half sweep of 135 degrees, 0.25
    // gives -67.5 and 0.5 gives 0.
    const auto valueAngle = -a + 2.0f * a * value;
    const auto d = dotRadius;

    for (int i = 0; i < dotCount; ++i)
    {
        // The dots are spread evenly with one at each end: 11 dots over a half sweep of 135 are 27
        // degrees apart. A single dot goes to the start, which avoids dividing by zero.
        const auto theta =
            dotCount > 1 ? -a + 2.0f * a * static_cast<float> (i) / static_cast<float> (dotCount - 1) : -a;
        const auto dot = dialPoint (centre, ringRadius, theta);

        // The 0.01 degree margin absorbs rounding, so a dot exactly at the value counts as
        // reached. At value 0 the first dot is therefore lit.
        if (theta > valueAngle + 0.01f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.55f));
            // A pale dot shifted down by a quarter radius is mostly covered by the dark one,
            // leaving a thin bright edge below that makes it look like a hole.
            g.fillEllipse (circleBounds (dot.translated (0.0f, d * 0.25f), d));
            g.setColour (juce::Colour (0xff0c0c0c));
            g.fillEllipse (circleBounds (dot, d));
        }
        else
        {
            // Lit dots are 15 percent larger than unlit ones.
            const auto lit = circleBounds (dot, 1.15f * d);
            g.setColour (juce::Colour (0xfffafafa));
            g.fillEllipse (lit);
            g.setColour (juce::Colour (0xff7a7a7a));
            // The outline keeps a minimum width of 0.5, which applies to dot radii up to about
            // 1.5.
            g.drawEllipse (lit, std::max (0.5f, 0.33f * d));
        }
    }
}

void drawPointer (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float outerRadius,
                  float angleDegrees, float width, juce::Colour colour)
{
    const auto inner = dialPoint (centre, innerRadius, angleDegrees);
    const auto outer = dialPoint (centre, outerRadius, angleDegrees);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The dark line goes down first and is 0.9 wider, so about 0.45 shows on each side of the
    // coloured pointer as an outline.
    g.drawLine ({ inner, outer }, width + 0.9f);

    juce::Path p;
    p.startNewSubPath (inner);
    p.lineTo (outer);
    g.setColour (colour);
    g.strokePath (p, roundStroke (width));
}

void drawModeArrow (juce::Graphics& g, float x, bool pointingRight, bool pressed, juce::Colour accent)
{
    constexpr float cy = 49.0f;
    // The sign of h mirrors the arrow: the tip is at x + h and the two tails at x - h. The height
    // is fixed at 49, so the caller chooses only the horizontal place.
    const auto h = pointingRight ? 1.55f : -1.55f;

    juce::Path p;
    p.startNewSubPath (x - h, cy - 4.1f);
    p.lineTo (x + h, cy);
    p.lineTo (x - h, cy + 4.1f);

    g.setColour (pressed ? accent : juce::Colour (0xff9a9aa0));
    g.strokePath (p, roundStroke (1.2f));
}

// Presets are equally spaced on the scale, and ratios between two of them are placed
// logarithmically. The preset table must be positive, rising and hold at least two values.
float ratioThumbX (float ratio)
{
    constexpr double firstX = geo::ratioPresetFirstX, pitch = geo::ratioPresetPitchExact;
    const auto preset = [] (size_t i) { return static_cast<double> (geo::ratioPresetValues[i]); };
    constexpr size_t last = geo::ratioPresetValues.size() - 1;
    const auto r = static_cast<double> (ratio);

    // Ratios below the first preset move the thumb left by up to 4 units: half a ratio unit below
    // gives 2, one or more gives 4. NaN and infinities also take this branch and get the full 4.
    if (! std::isfinite (r) || r <= preset (0))
        return static_cast<float> (firstX - 4.0 * std::min (1.0, std::isfinite (r) ? preset (0) - r : 1.0));

    // Finite ratios above the last preset stay at its position.
    if (r > preset (last))
        return static_cast<float> (firstX + pitch * static_cast<double> (last));

    size_t k = 1;
    // Stops at the first preset that is not below the ratio, so the ratio lies between presets k -
    // 1 and k. The k < last test keeps the index inside the table.
    while (k < last && preset (k) < r)
        ++k;

    // The logarithm gives equal distance for equal factors: between neighbours of 2 and 4, a ratio
    // of about 2.83 would land half a pitch along. A ratio equal to preset k lands exactly on it.
    const auto x = firstX + pitch * static_cast<double> (k - 1)
                   + pitch * std::log (r / preset (k - 1)) / std::log (preset (k) / preset (k - 1));
    return static_cast<float> (x);
}

void drawRatioThumb (juce::Graphics& g, juce::Point<float> centre, bool pressed)
{
    const auto x = centre.x, y = centre.y;

    juce::Path shadowShape;
    shadowShape.addRoundedRectangle (x - 8.5f, y - 11.5f, 17.0f, 23.0f, 2.6f);
    // Pressed, the shadow is smaller, fainter and closer, as if the thumb had moved down to the
    // panel.
    juce::DropShadow (juce::Colours::black.withAlpha (pressed ? 0.35f : 0.45f), pressed ? 3 : 5, { 0, pressed ? 1 : 3 })
        .drawForPath (g, shadowShape);

    g.setColour (juce::Colour (0xff050505));
    // Reaches 0.7 beyond the 16 by 22 body on every side, and that margin remains as a dark
    // outline once the body is painted over it.
    g.fillRoundedRectangle (x - 8.7f, y - 11.7f, 17.4f, 23.4f, 2.6f);

    const juce::Rectangle<float> body (x - 8.0f, y - 11.0f, 16.0f, 22.0f);
    auto face =
        juce::ColourGradient::horizontal (juce::Colour (0xff2a2a2d), x - 8.0f, juce::Colour (0xff1c1c1f), x + 8.0f);
    // A lighter stop in the middle of the horizontal gradient makes the flat face look rounded.
    face.addColour (0.5, juce::Colour (pressed ? 0xff5c5c61 : 0xff505055));
    g.setGradientFill (face);
    g.fillRoundedRectangle (body, 2.0f);

    // The highlight ends 5 units below the top edge. Beyond its end point the gradient stays
    // transparent, so the whole body can be filled with it.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.22f), y - 11.0f,
                                                       juce::Colours::transparentWhite, y - 6.0f));
    g.fillRoundedRectangle (body, 2.0f);

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    // Two grooves mirrored about the centre, each 0.7 wide with its inner edge 4.2 away from it.
    g.fillRect (juce::Rectangle<float> (x - 4.9f, y - 8.5f, 0.7f, 17.0f));
    g.fillRect (juce::Rectangle<float> (x + 4.2f, y - 8.5f, 0.7f, 17.0f));

    g.setColour (juce::Colour (0xfff4efe2));
    g.fillRoundedRectangle (x - 0.9f, y - 9.0f, 1.8f, 18.0f, 0.9f);
}

void drawButtonGloss (juce::Graphics& g, juce::Rectangle<float> face, float alpha)
{
    // The gloss fades out at 55 percent of the face height, so a face 20 units tall is clear below
    // 11.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (alpha), face.getY(),
                                                       juce::Colours::transparentWhite,
                                                       face.getY() + 0.55f * face.getHeight()));
    g.fillRoundedRectangle (reducedNonNegative (face, 0.6f), 3.8f);
}

void drawButton (juce::Graphics& g, juce::Rectangle<float> button, const juce::String& label, bool lit, bool pressed,
                 float keyTint)
{
    // The 2 unit inset leaves room inside the button's rectangle for the dark surround.
    auto face = reducedNonNegative (button, 2.0f);
    // The press is shown by moving the face down 0.6. The centre, glow, fill and label are all
    // worked out from face afterwards, so they move with it.
    if (pressed)
        face = face.translated (0.0f, 0.6f);

    const auto cx = face.getCentreX(), cy = face.getCentreY();
    const auto w = face.getWidth(), h = face.getHeight();
    // 0 gives the orange set of colours and 1 the violet set, with blends in between; values
    // outside that range are clamped. The tint affects lit buttons only.
    const auto t = juce::jlimit (0.0f, 1.0f, keyTint);
    juce::Colour labelColour (0xff9a9aa0);

    if (lit)
    {
        const auto glow = juce::Colour (0xffff8a1e).interpolatedWith (juce::Colour (0xff8a4dff), t);
        // The width is a divisor in the scale below, so an empty face gets no glow.
        if (w > 0.0f)
        {
            // Restores the transform at the end of this block; without it, the squash would also
            // apply to the face and label.
            juce::Graphics::ScopedSaveState saved (g);
            // Squashes a circular glow into an ellipse about the face centre. For a face 50 by 20
            // the radius is 39, and the scale 25 / 39 brings its vertical reach down to 25.
            g.addTransform (juce::AffineTransform::scale (1.0f, 1.25f * h / (0.78f * w), cx, cy));
            g.setGradientFill (
                juce::ColourGradient (glow.withAlpha (0.42f), cx, cy, glow.withAlpha (0.0f), cx + 0.78f * w, cy, true));
            g.fillEllipse (circleBounds ({ cx, cy }, 0.78f * w));
        }

        g.setColour (juce::Colour (0xff050505));
        // Covers the middle of the glow, which then shows only around the button.
        g.fillRoundedRectangle (face.expanded (0.8f), 5.0f);

        auto fill = juce::ColourGradient (
            juce::Colour (0xffffe3b0).interpolatedWith (juce::Colour (0xffe9dcff), t), cx, cy + 1.0f,
            juce::Colour (0xffb84c08).interpolatedWith (juce::Colour (0xff5a2fc0), t), cx + 0.62f * w, cy, true);
        // A stop in the accent colour just before the halfway point separates the bright centre
        // from the dark edge.
        fill.addColour (0.45, palette::accentOrange.interpolatedWith (palette::accentViolet, t));
        g.setGradientFill (fill);
        g.fillRoundedRectangle (face, 4.4f);

        g.setColour (juce::Colour (0xff5a2606).interpolatedWith (juce::Colour (0xff2c1466), t).withAlpha (0.55f));
        g.drawRoundedRectangle (reducedNonNegative (face, 0.4f), 4.2f, 0.9f);

        drawButtonGloss (g, face, 0.3f);
        // The lit face is bright, so the label changes from grey to a very dark tone.
        labelColour = juce::Colour (0xff3a1a04).interpolatedWith (juce::Colour (0xff1c0b40), t);
    }
    else
    {
        g.setColour (juce::Colour (0xff050505));
        g.fillRoundedRectangle (face.expanded (0.8f), 5.0f);

        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff3e3e42), juce::Colour (0xff1a1a1c), face));
        g.fillRoundedRectangle (face, 4.4f);

        drawButtonGloss (g, face, 0.08f);
    }

    // The label goes on last, over the gloss, and sits 0.4 below the true centre.
    drawAnchoredText (g, label, cx, cy + 0.4f, panelFont (10.2f, true, 0.05f), labelColour,
                      juce::Justification::centred);
}

void drawPill (juce::Graphics& g, juce::Rectangle<float> r, bool on, bool pressed)
{
    const auto corner = r.getHeight() * 0.5f;
    // The on colour wins over pressed, so pressing is visible only while the pill is off.
    g.setColour (juce::Colour (on ? 0xfff2f2f2 : pressed ? 0xff3a3a40 : 0xff26262b));
    g.fillRoundedRectangle (r, corner);

    if (! on)
    {
        g.setColour (juce::Colour (0xff5a5a60));
        g.drawRoundedRectangle (reducedNonNegative (r, 0.3f), corner, 0.6f);
    }
}

void drawSegmentSwitch (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& leftText,
                        const juce::String& rightText, bool rightSelected, float alpha, juce::Colour thumb)
{
    const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    g.setColour (juce::Colour (0xff1e1e22));
    g.fillRoundedRectangle (r, h * 0.5f);

    g.setColour (thumb.withMultipliedAlpha (alpha));
    // The thumb fills one half less a 0.8 margin on each side. In a switch 60 wide it is 28.4 wide
    // and starts at 0.8 or 30.8 from the left edge.
    g.fillRoundedRectangle (x + (rightSelected ? w * 0.5f : 0.0f) + 0.8f, y + 0.8f, std::max (0.0f, w * 0.5f - 1.6f),
                            std::max (0.0f, h - 1.6f), h * 0.5f - 0.8f);

    const auto font = panelFont (9.0f, true, 0.03f);
    const juce::Colour selectedColour (0xff101012);
    // alpha fades the thumb and the unselected text; the track and the selected text keep full
    // strength.
    const auto otherColour = palette::dimText.withMultipliedAlpha (alpha);
    drawAnchoredText (g, leftText, x + w * 0.25f, y + h * 0.5f, font, rightSelected ? otherColour : selectedColour,
                      juce::Justification::centred);
    drawAnchoredText (g, rightText, x + w * 0.75f, y + h * 0.5f, font, rightSelected ? selectedColour : otherColour,
                      juce::Justification::centred);
}

void drawSegmentedSelector (juce::Graphics& g, juce::Rectangle<float> r, const juce::StringArray& texts, int selected,
                            juce::Colour thumb, int remembered, float alpha)
{
    const auto n = texts.size();
    // An empty list draws nothing and must leave here, because the cell width divides by the
    // count.
    if (n <= 0)
        return;

    const auto x = r.getX(), y = r.getY(), h = r.getHeight();
    const auto cellWidth = r.getWidth() / static_cast<float> (n);

    g.setColour (juce::Colour (0xff1e1e22));
    g.fillRoundedRectangle (r, h * 0.5f);

    const auto font = panelFont (9.0f, true, 0.03f);

    for (int i = 0; i < n; ++i)
    {
        // Each cell is inset by 0.8 on every side: four texts across 80 units give cells of 20 and
        // boxes of 18.4.
        const juce::Rectangle<float> box (x + static_cast<float> (i) * cellWidth + 0.8f, y + 0.8f,
                                          std::max (0.0f, cellWidth - 1.6f), std::max (0.0f, h - 1.6f));
        juce::Colour textColour;

        // An index outside the list, such as -1, matches no cell, so no thumb is drawn.
        if (i == selected)
        {
            g.setColour (thumb.withMultipliedAlpha (alpha));
            g.fillRoundedRectangle (box, box.getHeight() * 0.5f);
            textColour = juce::Colour (0xff101012);
        }
        else
        {
            // The remembered cell gets its own text grey but no thumb. If it is also the selected
            // one, the selected look wins.
            textColour = (i == remembered ? juce::Colour (0xffb4b4ba) : palette::dimText).withMultipliedAlpha (alpha);
        }

        drawAnchoredText (g, texts[i], box.getCentreX(), box.getCentreY(), font, textColour,
                          juce::Justification::centred);
    }
}
} // namespace tamp
