/*
 * Keeps the panel's display state and turns changes to it into repaints, hit results and
 * callbacks. State arrives by two paths: the plain setters store what is pushed in from outside
 * and call nothing back, while setSlotFromUser and setDrawer apply a user's change first and then
 * report it. hitTest packs the state that affects layout into a context and leaves the decision to
 * the geometry code, and updateHover derives the cursor and the hover highlight from its answer.
 * Drawing is left to PanelRenderer, which is a friend and can read the private members directly.
 */
#include "CompPanel.h"

#include "render/PanelRenderer.h"

#include <algorithm>

namespace geo = tamp::geometry;

namespace
{
// The table below is indexed by CompPanel::Slot, so its order must follow that enum: entry 0 is
// the threshold, entry 13 the duck length. The text is a plain literal because the table is
// constexpr.
struct SlotDefault
{
    float value;
    const char* text;
};

// Shown until the editor pushes the parameters' real values.
constexpr std::array<SlotDefault, CompPanel::numSlots> slotDefaults { {
    { 0.7f, "-18.0 dB" },
    { 0.5f, "4.0:1" },
    { 0.5f, "10.0 ms" },
    { 0.45f, "120 ms" },
    { 0.25f, "6.0 dB" },
    { 0.333f, "+0.0 dB" },
    { 1.0f, "100%" },
    { 0.0f, "Off" },
    { 0.5f, "50%" },
    { 0.0f, "Off" },
    { 0.0f, "Off" },
    { 1.0f, "Off" },
    { 1.0f, "100%" },
    { 0.375f, "50%" },
} };

bool isValidSlot (int slot) { return slot >= 0 && slot < CompPanel::numSlots; }
} // namespace

CompPanel::CompPanel()
{
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = { slotDefaults[i].value, slotDefaults[i].text };

    // The array has no initialiser of its own. The value must equal the start value of
    // newestColumnDb, because alikeColumns starts at numKeyColumns and so claims that the whole
    // history equals it.
    keyColumns.fill (-100.0f);

    // An opaque component gets nothing painted behind it, so paint has to cover the full bounds.
    setOpaque (true);
    startTimerHz (30);
}

// Members are destroyed before the Timer base, so the timer is stopped while they still exist.
CompPanel::~CompPanel() { stopTimer(); }

//==============================================================================
void CompPanel::setSlot (int slot, float value, const juce::String& text)
{
    // Without this check the cast below would turn -1 into a huge index.
    if (! isValidSlot (slot))
        return;

    // A pushed value leaves focusSlot and readoutAge alone, so only a user's change through
    // setSlotFromUser moves the readout to another slot.
    auto& s = slots[(size_t) slot];
    s.value = juce::jlimit (0.0f, 1.0f, value);
    s.text = text;
    repaint();
}

void CompPanel::setCurveShape (float ratio, float kneeDb)
{
    curveRatio = ratio;
    // Widths up to 0.05 dB count as a hard knee, so a value that is almost zero does not show as
    // soft.
    softKnee = kneeDb > 0.05f;
    repaint();
}

void CompPanel::setRmsDetect (bool on)
{
    rmsDetect = on;
    // Only the header screen is redrawn; anything drawn elsewhere from this flag would need a
    // wider repaint.
    repaintDesignRect (geo::headerScreen);
}

void CompPanel::setMode (int index, const juce::String& name, bool selectable)
{
    modeIndex = index;
    modeName = name;
    detectorSelectable = selectable;
    repaint();
}

void CompPanel::setAutoMakeup (bool on)
{
    if (autoMakeup == on)
        return;

    autoMakeup = on;
    repaint();
}

void CompPanel::setActive (bool on)
{
    if (active == on)
        return;

    active = on;
    repaint();
}

void CompPanel::setAutoRelease (bool on)
{
    if (autoRelease == on)
        return;

    autoRelease = on;
    repaint();
}

void CompPanel::setSidechainState (bool external, bool present)
{
    // Both flags must match to skip the update, since the key can appear or vanish while the
    // source stays the same.
    if (externalKey == external && keyPresent == present)
        return;

    externalKey = external;
    keyPresent = present;

    // A hidden panel does not animate, so it shows the end state when it appears.
    if (! isShowing())
        keyFade = externalKey ? 1.0f : 0.0f;

    repaint();
}

void CompPanel::setHighQuality (bool on)
{
    if (highQuality == on)
        return;

    highQuality = on;
    repaintDesignRect (geo::headerScreen);
}

void CompPanel::setDuckState (bool enabled, int rate, int shape)
{
    if (duckEnabled == enabled && duckRate == rate && duckShape == shape)
        return;

    duckEnabled = enabled;
    duckRate = rate;
    duckShape = shape;
    repaint();
}

void CompPanel::setDrawerState (bool open, int page)
{
    // Clamping comes before the comparison, so page 5 on an open drawer already at page 1 counts
    // as no change.
    page = juce::jlimit (0, 1, page);

    if (open == drawerOpen && page == drawerPage)
        return;

    // The static layer differs with the drawer open.
    if (open != drawerOpen)
        backgroundCache = {};

    drawerOpen = open;
    drawerPage = page;
    repaint();
}

//==============================================================================
float CompPanel::getScale() const noexcept { return (float) getWidth() / geo::designWidth; }

PanelHit CompPanel::hitTest (juce::Point<float> designPoint) const
{
    geo::HitContext context;
    context.setupView = setupView;
    context.detectorSelectable = detectorSelectable;
    context.drawerOpen = drawerOpen;
    context.drawerPage = drawerPage;

    // Chips and the status line need text measurement; only lay them out where they can be hit.
    if (geo::headerScreen.contains (designPoint))
    {
        for (const auto& chip : statusChips())
        {
            // chipCount is the next free index here and the number of valid entries for the
            // geometry code. Bounds and target of one chip must share an index, as a hit returns
            // the target found beside the matching bounds.
            context.chipBounds[(size_t) context.chipCount] = chip.bounds;
            context.chipTargets[(size_t) context.chipCount] = chip.target;
            ++context.chipCount;
        }
    }

    if (drawerOpen && geo::drawerWell.contains (designPoint))
    {
        const auto status = drawerStatusText();
        // With empty text the width keeps the context's default; the geometry code tests the
        // status area only for widths of zero or more.
        if (status.text.isNotEmpty())
            context.drawerStatusWidth = tamp::statusTextWidth (status.text);
    }

    return geo::hitTest (context, designPoint);
}

void CompPanel::setSlotFromUser (int slot, float value)
{
    if (! isValidSlot (slot))
        return;

    value = juce::jlimit (0.0f, 1.0f, value);

    // Slots 0 to 6 take the readout. This comes before the equality test, so pushing a knob past
    // its end stop still shows it: 1.3 on a slot at 1.0 clamps to 1.0, restarts the readout and
    // reports nothing.
    if (slot <= mixSlot)
    {
        focusSlot = slot;
        readoutAge = 0;
    }

    auto& s = slots[(size_t) slot];
    if (juce::approximatelyEqual (value, s.value))
        return;

    // The value is stored before the callback, so a callback that reads or sets this slot finds
    // the new state. The display text stays as it was until setSlot delivers one.
    s.value = value;
    if (onSlotChange)
        onSlotChange (slot, value);
    repaint();
}

void CompPanel::setDrawer (bool open, int page)
{
    if (open == drawerOpen && page == drawerPage)
        return;

    page = juce::jlimit (0, 1, page);

    if (open != drawerOpen)
    {
        backgroundCache = {};
        drawerOpen = open;
        drawerPage = page;
        repaint();
    }
    else if (page != drawerPage)
    {
        drawerPage = page;
        repaint();
    }

    // The members are passed, not the arguments, so the listener gets the clamped page: setDrawer
    // (true, 3) reports page 1.
    if (onDrawerChange)
        onDrawerChange (drawerOpen, drawerPage);
}

void CompPanel::updateHover (juce::Point<float> designPoint)
{
    const auto hit = hitTest (designPoint);

    // There is no default case: a kind without its own case would leave the previous cursor
    // standing.
    switch (hit.kind)
    {
        case HitKind::None:
            setMouseCursor (juce::MouseCursor::NormalCursor);
            break;
        case HitKind::Knob:
            setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
            break;
        case HitKind::DuckPad:
            setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
            break;
        case HitKind::RatioPreset:
        case HitKind::AutoReleaseButton:
        case HitKind::AutoMakeupButton:
        case HitKind::BypassButton:
        case HitKind::ModePrevious:
        case HitKind::ModeNext:
        case HitKind::ModeName:
        case HitKind::SetupButton:
        case HitKind::SetupSwitch:
        case HitKind::StatusChip:
        case HitKind::SidechainButton:
        case HitKind::DrawerTab:
        case HitKind::DrawerStatus:
        case HitKind::KeySource:
        case HitKind::DuckRate:
        case HitKind::DuckShape:
            setMouseCursor (juce::MouseCursor::PointingHandCursor);
            break;
    }

    // Only these two kinds have a hover highlight; over anything else a default PanelHit clears
    // the old one.
    const bool isHoverTarget = hit.kind == HitKind::DuckShape || hit.kind == HitKind::DuckPad;
    setHoverTarget (isHoverTarget ? hit : PanelHit {});
}

void CompPanel::setHoverTarget (PanelHit hit)
{
    const PanelHit previous { hoverKind, hoverIndex };
    if (hit == previous)
        return;

    hoverKind = hit.kind;
    hoverIndex = hit.index;

    // Old and new kind are both checked, since leaving must erase the highlight and entering must
    // draw it. Going from a shape button to the pad therefore repaints both areas.
    if (previous.kind == HitKind::DuckShape || hit.kind == HitKind::DuckShape)
        repaintDesignRect (geo::drawerLeftColumn);
    if (previous.kind == HitKind::DuckPad || hit.kind == HitKind::DuckPad)
        repaintDesignRect (geo::graphRepaintArea);
}

//==============================================================================
tamp::StatusInputs CompPanel::statusInputs() const
{
    // The chips and the drawer line are built from this one snapshot, so they cannot disagree
    // about the state.
    tamp::StatusInputs inputs;
    inputs.scHpfText = slots[scHpfSlot].text;
    inputs.lookaheadText = slots[lookaheadSlot].text;
    inputs.rangeText = slots[rangeSlot].text;
    inputs.duckDepthText = slots[duckDepthSlot].text;
    inputs.externalKey = externalKey;
    inputs.keyPresent = keyPresent;
    inputs.duckEnabled = duckEnabled;
    inputs.duckRate = duckRate;
    inputs.duckShape = duckShape;
    inputs.drawerPage = drawerPage;
    return inputs;
}

tamp::StatusChipList CompPanel::statusChips() const { return tamp::buildStatusChips (statusInputs()); }

tamp::DrawerStatusLine CompPanel::drawerStatusText() const { return tamp::buildDrawerStatus (statusInputs()); }

void CompPanel::repaintDesignRect (juce::Rectangle<float> designRect)
{
    repaint (geo::repaintAreaFor (designRect, getScale()));
}

//==============================================================================
void CompPanel::paint (juce::Graphics& g) { PanelRenderer::paint (*this, g); }

// Each new size restarts the count; five ticks of the 30 Hz timer are about 167 ms.
void CompPanel::resized()
{
    // The static layer is rendered again at the exact size once resizing has settled.
    resizeSettle = 5;
}
