#pragma once

// The header screen's status chips and the drawer's status line. Both are built anew from the
// panel state whenever they are needed (hit test, paint) and never stored, so they cannot go stale.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tamp
{
/** One status chip of the header screen. */
struct StatusChip
{
    juce::String label;
    int target = 0; // 0 setup view, 1 drawer page SIDECHAIN, 2 drawer page DUCK
    bool alert = false;
    juce::Rectangle<float> bounds; // design units
    float cursorX = 0.0f; // layout cursor the chip was placed at (its centre X)
};

/** The chips in layout order (rightmost first). */
struct StatusChipList
{
    std::array<StatusChip, 5> chips;
    int count = 0;

    const StatusChip* begin() const noexcept { return chips.data(); }
    const StatusChip* end() const noexcept { return chips.data() + count; }
};

/** The drawer status line: a summary of the page not shown. */
struct DrawerStatusLine
{
    juce::String text;
    bool alert = false; // external key selected but not present
};

/** The panel state the chips and the status line are made from. */
struct StatusInputs
{
    juce::String scHpfText; // slot 7
    juce::String lookaheadText; // slot 9
    juce::String rangeText; // slot 11
    juce::String duckDepthText; // slot 12
    bool externalKey = false;
    bool keyPresent = false;
    bool duckEnabled = false;
    int duckRate = 1;
    int duckShape = 0;
    int drawerPage = 0;
};

/** The font of chips and status line: the panel font at 8.415 (nominal 9), bold, extra kerning 0.03.
    Message thread. */
juce::Font statusFont();
/** Width of a text in the status font, design units. Message thread. */
float statusTextWidth (const juce::String& text);

/** Duck rate name for an index, clamped to 0..3 ("1/8", "1/4", "1/2", "1/1"). */
juce::String duckRateName (int rate);
/** Duck shape name; an index outside 0..4 gives "SMOOTH". */
juce::String duckShapeName (int shape);

/** Lays the chips out right to left from X = 906. Message thread. */
StatusChipList buildStatusChips (const StatusInputs& inputs);
/** The drawer status line for the page shown. */
DrawerStatusLine buildDrawerStatus (const StatusInputs& inputs);
} // namespace tamp
