// The drawer's live content: tabs, status line, the SIDECHAIN and DUCK pages and their graph.

#include "editor/CompPanel.h"
#include "editor/render/Controls.h"
#include "editor/render/DuckCurve.h"
#include "editor/render/Palette.h"
#include "editor/render/PanelFonts.h"
#include "editor/render/PanelRenderer.h"
#include "editor/render/Readouts.h"
#include "params/ValueText.h"

namespace geo = tamp::geometry;

// Paints in two independent halves: the left column of tabs, status and page controls, and the
// graph on the right. The clip decides which of them run, so a full repaint draws both and a small
// one skips what it can't touch. Page 0 shows the sidechain controls and any other page value
// shows the duck controls, in both halves alike.
void PanelRenderer::drawDrawer (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours,
                                juce::Rectangle<float> clip, float margin)
{
    using namespace tamp;
    const auto a1 = colours.a;
    const auto lineColour = colours.displayLine.withMultipliedAlpha (colours.a2);
    const auto alertColour = colours.altStatus.withMultipliedAlpha (colours.a2);
    const auto labelFont = panelFont (9.0f, true, 0.06f);
    const auto labelColour = screenLabelColour();
    const auto label = [&] (const char* text, float x, float y)
    { drawAnchoredText (g, text, x, y, labelFont, labelColour, juce::Justification::centredLeft); };

    // Texts start 4 units into a knob's or readout's area.
    const auto textX = [] (const geo::Rect& area) { return area.getX() + 4.0f; };

    // A graph repaint leaves the left column untouched.
    const auto graphOnly = geo::graphRepaintArea.expanded (margin).contains (clip);

    // The clip must lie wholly inside the graph area grown by margin for the column to be skipped.
    // A clip that also reaches further left redraws both halves.
    if (! graphOnly)
    {
        const auto tabFont = panelFont (9.0f, true, 0.05f);
        static const char* const tabNames[] = { "SIDECHAIN", "DUCK" };
        for (int i = 0; i < 2; ++i)
        {
            // The tab index doubles as the page number and as the pressIndex of a DrawerTab press,
            // so tabNames and geo::drawerTabs must keep the same order.
            const auto& tab = geo::drawerTabs[static_cast<size_t> (i)];
            const auto on = panel.drawerPage == i;
            drawPill (g, tab, on, panel.pressKind == HitKind::DrawerTab && panel.pressIndex == i);
            drawAnchoredText (g, tabNames[i], tab.getCentreX(), tab.getCentreY(), tabFont,
                              juce::Colour (on ? 0xff101012 : 0xffd0d0d4), juce::Justification::centred);
        }

        // An empty status draws nothing. Otherwise the text ends 10 units inside the column's
        // right edge and grows to the left.
        const auto status = panel.drawerStatusText();
        if (status.text.isNotEmpty())
            drawAnchoredText (g, status.text, geo::drawerLeftColumn.getRight() - 10.0f, 323.0f,
                              panelFont (9.0f, true, 0.03f), status.alert ? alertColour : lineColour,
                              juce::Justification::centredRight);

        if (panel.drawerPage == 0)
        {
            label ("EXT SIDECHAIN", geo::keySourceSwitch.getX(), 345.0f);
            // The thumb has three states: the display colour with a key present, the alert colour
            // while the external key is on but absent, and near-white when the switch is off.
            const auto thumb = panel.externalKey ? (panel.keyPresent ? colours.displayFill : colours.altStatus)
                                                 : juce::Colour (0xfff2f2f2);
            drawSegmentSwitch (g, geo::keySourceSwitch, "OFF", "ON", panel.externalKey,
                               panel.externalKey ? colours.a2 : a1, thumb);

            label ("SC HPF", textX (geo::scHpfKnob), 345.0f);
            const auto& hpf = panel.slots[CompPanel::scHpfSlot];
            // A pressed knob wins over the other states and keeps the full accent. Otherwise the
            // text is white, or dim when it equals params::offText, so the slot's text must use
            // that same constant for the dimming to work.
            const auto hpfColour =
                isKnobPressed (panel, CompPanel::scHpfSlot)
                    ? colours.accent
                    : (hpf.text != params::offText ? juce::Colours::white : palette::dimText).withMultipliedAlpha (a1);
            drawValueWithUnit (g, hpf.text, { textX (geo::scHpfKnob), 353.0f, 110.0f, 18.0f }, 15.0f, hpfColour,
                               juce::Justification::centredLeft);

            // The readout keeps its place for both sources and only its label changes, because the
            // level below belongs to whichever signal is in use.
            const auto keyX = textX (geo::keyReadout);
            label (panel.externalKey ? "KEY" : "INPUT", keyX, 388.0f);

            // With no key there is no level to show, so a two-line hint replaces the number. With
            // the external key off, keyPresent is ignored and the level is drawn.
            if (panel.externalKey && ! panel.keyPresent)
            {
                drawAnchoredText (g, "NO KEY", keyX, 405.0f, panelFont (13.5f, false), alertColour,
                                  juce::Justification::centredLeft);
                drawAnchoredText (g, "ROUTE A TRACK TO THE SIDECHAIN INPUT", keyX, 424.0f, panelFont (9.0f, false),
                                  palette::dimText.withMultipliedAlpha (a1), juce::Justification::centredLeft);
            }
            else
            {
                drawValueWithUnit (g, formatDb (panel.keyPeakHeld) + " dB", { keyX, 396.0f, 110.0f, 18.0f }, 15.0f,
                                   juce::Colours::white.withMultipliedAlpha (a1), juce::Justification::centredLeft);
            }
        }
        else
        {
            label ("RATE", geo::duckRateSelector.getX(), 345.0f);
            const juce::StringArray rates { "OFF", "1/8", "1/4", "1/2", "1/1" };
            // Cell 0 is OFF, so a rate index moves up by one: duckRate 2 selects cell 3, "1/2".
            // The clamp keeps an index outside 0..3 on a real rate cell.
            const auto rateCell = juce::jlimit (0, 3, panel.duckRate) + 1;
            // While ducking is off the thumb sits on OFF and the stored rate is passed as the
            // remembered cell, so the user sees which rate will return. While it is on, -1 means
            // no remembered cell.
            drawSegmentedSelector (g, geo::duckRateSelector, rates, panel.duckEnabled ? rateCell : 0,
                                   panel.duckEnabled ? colours.displayFill : juce::Colour (0xfff2f2f2),
                                   panel.duckEnabled ? -1 : rateCell, panel.duckEnabled ? colours.a2 : a1);

            const auto padPressed = panel.pressKind == HitKind::DuckPad;
            // The pad handle stands for depth and length together, so pressing the pad lights both
            // readouts, while pressing a single knob lights just its own.
            const auto valueColour = [&] (int slot)
            {
                if (padPressed || isKnobPressed (panel, slot))
                    return colours.accent;
                return (panel.duckEnabled ? juce::Colours::white : palette::dimText).withMultipliedAlpha (a1);
            };

            label ("DEPTH", textX (geo::duckDepthKnob), 345.0f);
            drawValueWithUnit (g, panel.slots[CompPanel::duckDepthSlot].text,
                               { textX (geo::duckDepthKnob), 353.0f, 110.0f, 18.0f }, 15.0f,
                               valueColour (CompPanel::duckDepthSlot), juce::Justification::centredLeft);
            label ("LENGTH", textX (geo::duckLengthKnob), 345.0f);
            drawValueWithUnit (g, panel.slots[CompPanel::duckLengthSlot].text,
                               { textX (geo::duckLengthKnob), 353.0f, 110.0f, 18.0f }, 15.0f,
                               valueColour (CompPanel::duckLengthSlot), juce::Justification::centredLeft);

            // The 3 units match the inset of the tiles below, which lines the label up with the
            // first tile's left edge.
            label ("SHAPE", geo::duckShapeButton (0).getX() + 3.0f, 388.0f);
            drawAnchoredText (
                g, duckShapeName (panel.duckShape), 100.0f, 388.0f, labelFont,
                (panel.duckEnabled ? juce::Colours::white : juce::Colour (0xffb4b4ba)).withMultipliedAlpha (a1),
                juce::Justification::centredLeft);

            // The selected shape stays marked in grey while ducking is off, so the choice remains
            // visible without looking active.
            const auto selectionColour =
                panel.duckEnabled ? lineColour : juce::Colour (0xffb4b4ba).withMultipliedAlpha (a1);
            for (int i = 0; i < 5; ++i)
            {
                // The inset leaves gaps between tiles while the whole button area remains
                // available to the hit geometry. Tile 2, for example, starts at x 182.
                const auto tile = geo::duckShapeButton (i).reduced (3.0f, 2.0f); // (66 + 58 i, 396, 52, 40)
                const auto x = tile.getX();
                const auto selected = i == panel.duckShape;
                const auto hovered = panel.hoverKind == HitKind::DuckShape && panel.hoverIndex == i;

                g.setColour (juce::Colour (selected || hovered ? 0xff1e1e22 : 0xff16161a));
                g.fillRoundedRectangle (tile, 6.0f);

                if (selected)
                {
                    g.setColour (selectionColour);
                    // Insetting by half the 0.8 stroke keeps the outline inside the tile, and the
                    // radius shrinks by the same 0.4 to stay concentric.
                    g.drawRoundedRectangle (tile.reduced (0.4f), 5.6f, 0.8f);
                }

                g.setColour (selected ? selectionColour : palette::dimText.withMultipliedAlpha (a1));
                // Thumbnails use fixed depth, length and attack, so they compare shapes and don't
                // move with the knobs. The curve box leaves 8 units at the sides and 9 above and
                // below, which gives 36 by 22 in a 52 by 40 tile.
                g.strokePath (buildDuckCurve (i, { x + 8.0f, tile.getY() + 9.0f, 36.0f, 22.0f }, 1.0f, 0.7, 0.012),
                              juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }
        }
    }

    // A clip confined to the left column skips the graph. This is an intersection test, unlike the
    // containment test above, so a partly covered graph is still redrawn.
    if (clip.intersects (geo::graphRepaintArea))
    {
        if (panel.drawerPage == 0)
            drawKeyGraph (panel, g, colours, a1);
        else
            drawDuckPad (panel, g, colours, a1);
    }
}
