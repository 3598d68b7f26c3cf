// Mouse gestures of CompPanel: knob drags with a fine mode, ratio preset sweeps, the duck pad,
// buttons acting on release, double-click resets and wheel steps.

#include "CompPanel.h"
#include "editor/render/DuckCurve.h"

#include <cmath>

namespace geo = tamp::geometry;

namespace
{
// The comparison in mouseDrag is strict, so a rounded distance of 3 pixels is the first that
// counts as a drag. It is measured in component pixels and does not grow with the panel's scale.
constexpr int dragThresholdPixels = 2;
constexpr float thresholdDragSpan = 190.0f; // design units for the full range
constexpr float knobDragSpan = 150.0f;
constexpr float fineFactor = 0.2f;
constexpr float duckPadHeight = 120.0f;
// Comes to 464 design units, the width shared by the attack part and the length part of the duck
// curve.
constexpr float duckPadWidth = 580.0f * 0.8f;
constexpr float smoothWheelModeStep = 0.1f;
constexpr juce::uint32 notchedWheelIntervalMs = 140;

// An unset callback is skipped, so the panel's own state still changes when nobody listens.
template <typename Callback, typename... Args>
void notify (const Callback& callback, Args... args)
{
    if (callback)
        callback (args...);
}
} // namespace

// Undoes the panel's scale and offset. At scale 2 the component point (820, 260) becomes (820 / 2
// - 20, 260 / 2 + 14) = (390, 144), the centre of the threshold knob. A scale of zero, as with a
// component of no width, is replaced by 1 to avoid a division by zero.
juce::Point<float> CompPanel::toDesign (const juce::MouseEvent& e) const
{
    const auto scale = getScale();
    return geo::toDesign (e.position, scale > 0.0f ? scale : 1.0f);
}

float CompPanel::duckAttackFraction() const
{
    // The fraction the duck graph places its curve with, so the pad follows the drawn curve.
    return static_cast<float> (tamp::duckShapeAttack (duckShape, tamp::duckDisplayAttack (duckRate)));
}

void CompPanel::mouseMove (const juce::MouseEvent& e) { updateHover (toDesign (e)); }

void CompPanel::mouseExit (const juce::MouseEvent&) { setHoverTarget ({}); }

// Stores the pressed target, which mouseDrag and mouseUp then work from, so a drag goes on after
// the pointer has left its control. Ratio presets act at once, knobs and the duck pad only open a
// gesture, and buttons wait for the release.
void CompPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto hit = hitTest (toDesign (e));
    pressKind = hit.kind;
    pressIndex = hit.index;
    dragStarted = false;

    if (hit.kind == HitKind::RatioPreset)
    {
        focusSlot = ratioSlot;
        // Restarts the readout's display time, which timerCallback counts up while the knob is not
        // held.
        readoutAge = 0;
        notify (onRatioPreset, geo::ratioPresetValues[(size_t) hit.index]);
    }
    else if (hit.kind == HitKind::Knob)
    {
        // dragStartValue and dragAccum move along with the drag: the value reached so far and the
        // pointer distance already turned into value.
        dragStartValue = slots[(size_t) hit.index].value;
        dragAccum = 0.0f;

        if (hit.index <= mixSlot)
        {
            focusSlot = hit.index;
            readoutAge = 0;
        }

        // Each begin needs the matching end that mouseUp sends for the same slot.
        notify (onGestureBegin, hit.index);
    }
    else if (hit.kind == HitKind::DuckPad)
    {
        // The pad moves two slots at once, so it keeps two running values and opens two gestures.
        dragStartValue = slots[duckDepthSlot].value;
        dragStartValue2 = slots[duckLengthSlot].value;
        padLastX = 0.0f;
        padLastY = 0.0f;
        notify (onGestureBegin, (int) duckDepthSlot);
        notify (onGestureBegin, (int) duckLengthSlot);
    }

    repaint();
}

void CompPanel::mouseDrag (const juce::MouseEvent& e)
{
    // Stays set until the next press, so moving back to the starting point still adjusts the
    // value.
    if (e.getDistanceFromDragStart() > dragThresholdPixels)
        dragStarted = true;

    // A press that has not moved yet never changes a value.
    if (! dragStarted)
        return;

    const auto scale = getScale() > 0.0f ? getScale() : 1.0f;
    const auto fine = e.mods.isShiftDown() ? fineFactor : 1.0f;

    if (pressKind == HitKind::RatioPreset)
    {
        // Only X counts, so the sweep goes on when the pointer leaves the strip.
        const auto k = geo::ratioPresetAt (toDesign (e).x);
        // A new preset is reported once when the sweep enters it, not on every mouse event within
        // it.
        if (k != pressIndex)
        {
            pressIndex = k;
            notify (onRatioPreset, geo::ratioPresetValues[(size_t) k]);
        }
    }
    else if (pressKind == HitKind::Knob)
    {
        const auto span = pressIndex == thresholdSlot ? thresholdDragSpan : knobDragSpan;
        // Screen Y grows downwards, so subtracting it makes both right and up raise the value. At
        // scale 1, 15 pixels up move an ordinary knob by 15 / 150 = 0.1, or by 0.02 with Shift;
        // the threshold knob needs 19 pixels for 0.1.
        const auto d = (float) (e.getDistanceFromDragStartX() - e.getDistanceFromDragStartY());

        // Only the movement since the last step is applied, so toggling Shift mid-drag never jumps.
        const auto v = juce::jlimit (0.0f, 1.0f, dragStartValue + (d - dragAccum) / (span * scale) * fine);
        // Keeping the clamped value forgets any overshoot. After dragging 30 pixels beyond the
        // top, 15 pixels back already give 0.9 on an ordinary knob at scale 1.
        dragStartValue = v;
        dragAccum = d;
        setSlotFromUser (pressIndex, v);
    }
    else if (pressKind == HitKind::DuckPad)
    {
        const auto dy = (float) e.getDistanceFromDragStartY();
        const auto dx = (float) e.getDistanceFromDragStartX();
        // Same step-by-step scheme as for the knobs, kept separately for each axis.
        const auto my = (dy - padLastY) / scale * fine;
        const auto mx = (dx - padLastX) / scale * fine;
        padLastY = dy;
        padLastX = dx;

        // Down deepens the duck, right lengthens it; the width left of the beat does not count.
        const auto depth = juce::jlimit (0.0f, 1.0f, dragStartValue + my / duckPadHeight);
        dragStartValue = depth;
        // The length range covers only the part to the right of the attack. With an attack
        // fraction of 0.25, 0.75 * 464 = 348 design units span the full range.
        const auto length =
            juce::jlimit (0.0f, 1.0f, dragStartValue2 + mx / ((1.0f - duckAttackFraction()) * duckPadWidth));
        dragStartValue2 = length;

        setSlotFromUser (duckDepthSlot, depth);
        setSlotFromUser (duckLengthSlot, length);
    }
}

// Ends the gesture or fires the button, depending on what was pressed. The press is copied and
// cleared first, so callbacks and the hover update already see no press in progress.
void CompPanel::mouseUp (const juce::MouseEvent& e)
{
    const auto point = toDesign (e);
    const auto up = hitTest (point);
    const PanelHit pressed { pressKind, pressIndex };
    pressKind = HitKind::None;
    pressIndex = -1;

    // Clicks in quick succession count 1, 2, 3 and so on. Odd ones act and even ones do not, for
    // the targets that check this flag.
    const bool oddClick = (e.getNumberOfClicks() % 2) == 1;

    switch (pressed.kind)
    {
        case HitKind::Knob:
            // Sent even when the knob never moved or the pointer is elsewhere, since mouseDown has
            // opened the gesture in any case.
            notify (onGestureEnd, pressed.index);
            break;

        case HitKind::DuckPad:
            notify (onGestureEnd, (int) duckDepthSlot);
            notify (onGestureEnd, (int) duckLengthSlot);
            break;

        case HitKind::None:
        case HitKind::RatioPreset:
            break;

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
            // Buttons act on release over the pressed target; releasing elsewhere cancels.
            if (up == pressed)
                releaseButton (pressed, e.mods, oddClick);
            break;
    }

    // Passes the point and not the earlier hit, because releaseButton may have changed the view or
    // the drawer since that hit was taken.
    updateHover (point);
    repaint();
}

// Toggles change the panel's own state first and then report the new value. Mode steps are only
// reported. The repaint is left to mouseUp.
void CompPanel::releaseButton (PanelHit hit, juce::ModifierKeys mods, bool oddClick)
{
    switch (hit.kind)
    {
        case HitKind::AutoReleaseButton:
            autoRelease = ! autoRelease;
            notify (onAutoRelease, autoRelease);
            break;

        case HitKind::AutoMakeupButton:
            autoMakeup = ! autoMakeup;
            notify (onAutoMakeup, autoMakeup);
            break;

        case HitKind::BypassButton:
            // The flag is the opposite of bypass: a click while active reports false.
            active = ! active;
            notify (onActive, active);
            break;

        case HitKind::ModePrevious:
            notify (onModeStep, -1);
            break;

        case HitKind::ModeNext:
            notify (onModeStep, 1);
            break;

        case HitKind::ModeName:
            notify (onModeStep, mods.isShiftDown() || mods.isRightButtonDown() ? -1 : 1);
            break;

        case HitKind::SetupButton:
            setupView = ! setupView;
            // 45 equals readoutTicks in PanelLiveDisplays.cpp, the age at which the timer stops
            // counting, so the readout is over at once. The two numbers must stay equal.
            readoutAge = 45;
            break;

        case HitKind::SetupSwitch:
            releaseSetupSwitch (hit.index);
            break;

        case HitKind::StatusChip:
            if (hit.index == 0)
            {
                // The chip only opens the setup view; unlike the setup button it never closes it.
                if (! setupView)
                {
                    setupView = true;
                    readoutAge = 45;
                }
            }
            else
            {
                // Chip target 2 opens page 1 (duck), target 1 opens page 0 (sidechain).
                setDrawer (true, hit.index == 2 ? 1 : 0);
            }
            break;

        case HitKind::SidechainButton:
            // The second click of a double click would undo the first.
            if (oddClick)
                setDrawer (! drawerOpen, drawerPage);
            break;

        case HitKind::DrawerTab:
            setDrawer (true, hit.index);
            break;

        case HitKind::DrawerStatus:
            // The status line sums up the page not shown, so a click goes there. A double click
            // must not flip back.
            if (oddClick)
                setDrawer (true, 1 - drawerPage);
            break;

        case HitKind::KeySource:
        {
            const bool on = hit.index == 1;
            if (on != externalKey)
            {
                externalKey = on;
                notify (onExternalKey, on);
            }
            break;
        }

        case HitKind::DuckRate:
            // OFF leaves duckRate as it is; only the enabled flag changes.
            if (hit.index == 0)
            {
                if (duckEnabled)
                {
                    duckEnabled = false;
                    notify (onDuck, false);
                }
            }
            else
            {
                // Button 3 selects rate 2. The rate is reported before the duck is switched on, so
                // a listener has the new rate by then.
                const auto rate = hit.index - 1;
                if (duckRate != rate)
                {
                    duckRate = rate;
                    notify (onDuckRate, rate);
                }
                if (! duckEnabled)
                {
                    duckEnabled = true;
                    notify (onDuck, true);
                }
            }
            break;

        case HitKind::DuckShape:
            if (duckShape != hit.index)
            {
                duckShape = hit.index;
                notify (onDuckShape, hit.index);
            }
            break;

        // Handled during press, drag and release; mouseUp never passes these on.
        case HitKind::None:
        case HitKind::Knob:
        case HitKind::RatioPreset:
        case HitKind::DuckPad:
            break;
    }
}

void CompPanel::releaseSetupSwitch (int index)
{
    // Each switch only reports a change; clicking the selected option does nothing.
    const bool right = (index % 2) == 1;

    // Undoes index = 2 * switch + 1 for the right option: 3 is switch 1, right, so softKnee
    // becomes true.
    switch (index / 2)
    {
        case 0:
            if (rmsDetect != right)
            {
                rmsDetect = right;
                notify (onRmsDetect, right);
            }
            break;
        case 1:
            if (softKnee != right)
            {
                softKnee = right;
                notify (onSoftKnee, right);
            }
            break;
        case 2:
            if (highQuality != right)
            {
                highQuality = right;
                notify (onHighQuality, right);
            }
            break;
        default:
            break;
    }
}

// Only asks for the reset; the slot values are not touched here.
void CompPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto hit = hitTest (toDesign (e));

    if (hit.kind == HitKind::Knob)
    {
        notify (onResetSlot, hit.index);
    }
    else if (hit.kind == HitKind::DuckPad)
    {
        notify (onResetSlot, (int) duckDepthSlot);
        notify (onResetSlot, (int) duckLengthSlot);
    }
}

void CompPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A wheel step during a press would open a second gesture inside the running one.
    if (pressKind != HitKind::None || e.mods.isAnyMouseButtonDown())
        return;

    const auto hit = hitTest (toDesign (e));
    const bool isModeTarget =
        hit.kind == HitKind::ModePrevious || hit.kind == HitKind::ModeNext || hit.kind == HitKind::ModeName;

    // Momentum events after a flick are dropped, so modes and knobs stop with the fingers.
    if (wheel.isInertial)
        return;

    if (isModeTarget)
    {
        // Wheel up steps to the previous mode.
        if (wheel.isSmooth)
        {
            // A change of direction starts from zero, so movement the other way need not be worked
            // off first.
            if ((wheel.deltaY > 0.0f) != (wheelAccum > 0.0f))
                wheelAccum = 0.0f;

            wheelAccum += wheel.deltaY;

            // Three deltas of 0.04 add up to 0.12 and give one step; the remaining 0.02 is
            // dropped.
            if (std::abs (wheelAccum) >= smoothWheelModeStep)
            {
                notify (onModeStep, wheelAccum > 0.0f ? -1 : 1);
                wheelAccum = 0.0f;
            }
        }
        else
        {
            // A fast-spun notched wheel steps at most about seven times a second.
            const auto now = juce::Time::getMillisecondCounter();
            if (std::abs (wheel.deltaY) > 0.0f && now - lastWheelMs > notchedWheelIntervalMs)
            {
                lastWheelMs = now;
                notify (onModeStep, wheel.deltaY > 0.0f ? -1 : 1);
            }
        }
    }
    else if (hit.kind == HitKind::Knob && std::abs (wheel.deltaY) > 0.0f)
    {
        // A delta of 0.5 gives 0.075, while 0.01 is raised to the minimum of 0.006. Shift scales
        // afterwards, so fine steps can go down to 0.0012.
        const auto step =
            std::max (std::abs (wheel.deltaY) * 0.15f, 0.006f) * (e.mods.isShiftDown() ? fineFactor : 1.0f);
        const auto current = slots[(size_t) hit.index].value;

        // Each wheel event is a complete gesture of its own.
        notify (onGestureBegin, hit.index);
        setSlotFromUser (hit.index, wheel.deltaY > 0.0f ? current + step : current - step);
        notify (onGestureEnd, hit.index);
    }
}
