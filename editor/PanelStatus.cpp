/*
 * Turns the panel state into the header's status chips and the drawer's one-line summary. Both
 * builders work only from the StatusInputs they are given and compare value texts with offText to
 * tell whether a feature is in use. Chip widths come from measuring the text in statusFont, so
 * font and layout belong together.
 */
#include "PanelStatus.h"

#include "params/ValueText.h"
#include "render/PanelFonts.h"

#include <algorithm>

namespace tamp
{
namespace
{
constexpr float chipStartX = 906.0f;
constexpr float chipY = 45.0f;
constexpr float chipHeight = 14.0f;

using tamp::params::offText;
} // namespace

juce::Font statusFont() { return panelFont (9.0f, true, 0.03f); }

float statusTextWidth (const juce::String& text) { return panelTextWidth (statusFont(), text); }

juce::String duckRateName (int rate)
{
    static const char* const names[] = { "1/8", "1/4", "1/2", "1/1" };
    return names[std::clamp (rate, 0, 3)];
}

juce::String duckShapeName (int shape)
{
    static const char* const names[] = { "SMOOTH", "FAST", "LATE", "HOLD", "SOFT" };
    return shape >= 0 && shape <= 4 ? names[shape] : names[0];
}

StatusChipList buildStatusChips (const StatusInputs& inputs)
{
    StatusChipList list;
    auto cursor = chipStartX;

    // The cursor is the right edge of the text. A width of 30 at 906 gives a 36 wide chip from 873
    // to 909, and the next cursor is 864.
    const auto place = [&] (const char* label, int target, bool alert)
    {
        const juce::String text (label);
        const auto w = statusTextWidth (text);
        const auto chipWidth = std::max (w + 6.0f, 20.0f);

        // There is room for five chips, one per call below; a sixth needs larger arrays here and
        // in HitContext.
        auto& chip = list.chips[(size_t) list.count++];
        chip.label = text;
        chip.target = target;
        chip.alert = alert;
        chip.bounds = { cursor - w * 0.5f - chipWidth * 0.5f, chipY, chipWidth, chipHeight };
        chip.cursorX = cursor;
        cursor -= w + 12.0f;
    };

    if (inputs.rangeText != offText)
        place ("RANGE", 0, false);
    if (inputs.lookaheadText != offText)
        place ("LOOKAHEAD", 0, false);
    if (inputs.scHpfText != offText)
        place ("SC HPF", 1, false);
    // EXT turns into an alert while no key signal is present.
    if (inputs.externalKey)
        place ("EXT", 1, ! inputs.keyPresent);
    if (inputs.duckEnabled)
        place ("DUCK", 2, false);

    return list;
}

DrawerStatusLine buildDrawerStatus (const StatusInputs& inputs)
{
    DrawerStatusLine line;

    if (inputs.drawerPage == 1)
    {
        if (inputs.externalKey)
        {
            line.text = inputs.keyPresent ? "EXT" : "EXT NO KEY";
            line.alert = ! inputs.keyPresent;
        }

        if (inputs.scHpfText != offText)
        {
            // The separator appears only when the key text precedes it.
            if (line.text.isNotEmpty())
                line.text << juce::String::fromUTF8 (" \xc2\xb7 ");
            line.text << "SC HPF " << inputs.scHpfText;
        }
    }
    else if (inputs.duckEnabled)
    {
        const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
        line.text << "DUCK " << duckRateName (inputs.duckRate) << dot << duckShapeName (inputs.duckShape) << dot
                  << inputs.duckDepthText;
    }

    return line;
}
} // namespace tamp
