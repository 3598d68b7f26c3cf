#pragma once

// Panel geometry in design units and the panel's hit test.
//
// The panel is laid out on a canvas 1072 units wide. A design point (X, Y) lies at the component
// point ((X + 20) * s, (Y - 14) * s) with s = component width / 1072. Rectangles include their
// left and top edges and exclude their right and bottom ones (juce::Rectangle::contains).

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The kinds of target the hit test reports, shared by interaction and rendering. */
enum class HitKind
{
    None,
    Knob, // index = slot
    RatioPreset, // index = preset 0..5
    AutoReleaseButton,
    AutoMakeupButton,
    BypassButton,
    ModePrevious,
    ModeNext,
    ModeName,
    SetupButton,
    SetupSwitch, // index = 2 * switch + 1 for the right option
    StatusChip, // index = chip target (0 setup view, 1 sidechain page, 2 duck page)
    SidechainButton,
    DrawerTab, // index = page
    DrawerStatus,
    KeySource, // index 0 internal, 1 external
    DuckRate, // index 0 OFF, 1..4 the rates
    DuckShape, // index = shape
    DuckPad
};

/** A hit-test result; index is -1 where none applies. */
struct PanelHit
{
    HitKind kind = HitKind::None;
    int index = -1;

    bool operator== (const PanelHit& other) const noexcept { return kind == other.kind && index == other.index; }
    bool operator!= (const PanelHit& other) const noexcept { return ! operator== (other); }
};

namespace tamp::geometry
{
using Rect = juce::Rectangle<float>;

/** A round knob: centre and radius in design units. */
struct KnobCircle
{
    float centreX;
    float centreY;
    float radius;
    int slot;
};

constexpr float designWidth = 1072.0f;
constexpr float closedHeight = 272.0f; // component height in design units, drawer closed
constexpr float openHeight = 452.0f; // drawer open
constexpr float offsetX = 20.0f; // component x = (X + offsetX) * s
constexpr float offsetY = -14.0f; // component y = (Y + offsetY) * s

inline const Rect meterWell { 52.0f, 38.0f, 236.0f, 224.0f };
inline const Rect modeSelector { 312.0f, 38.0f, 156.0f, 22.0f };
inline const Rect headerScreen { 492.0f, 38.0f, 488.0f, 94.0f };
inline const Rect ratioReadout { 500.0f, 66.0f, 92.0f, 44.0f };
inline const Rect setupButton { 915.0f, 43.0f, 57.0f, 18.0f };
inline const Rect readoutLine { 504.0f, 40.0f, 240.0f, 20.0f };
inline const Rect ratioPresets { 492.0f, 166.0f, 108.0f, 36.0f };
inline const Rect sidechainButton { 348.0f, 238.0f, 84.0f, 24.0f };
inline const Rect autoReleaseButton { 727.0f, 238.0f, 54.0f, 24.0f };
inline const Rect autoMakeupButton { 825.0f, 238.0f, 54.0f, 24.0f };
inline const Rect bypassButton { 911.0f, 238.0f, 66.0f, 24.0f };
inline const Rect drawerWell { 52.0f, 300.0f, 928.0f, 152.0f };
inline const Rect drawerLeftColumn { 60.0f, 308.0f, 300.0f, 136.0f };
inline const std::array<Rect, 2> drawerTabs { Rect { 66.0f, 314.0f, 67.0f, 18.0f },
                                              Rect { 138.0f, 314.0f, 46.0f, 18.0f } };
inline const Rect keySourceSwitch { 66.0f, 354.0f, 70.0f, 16.0f };
inline const Rect scHpfKnob { 236.0f, 340.0f, 78.0f, 32.0f };
inline const Rect keyReadout { 62.0f, 380.0f, 200.0f, 52.0f };
inline const Rect duckRateSelector { 66.0f, 354.0f, 130.0f, 16.0f };
inline const Rect duckDepthKnob { 236.0f, 340.0f, 54.0f, 32.0f };
inline const Rect duckLengthKnob { 294.0f, 340.0f, 56.0f, 32.0f };
inline const Rect drawerGraph { 384.0f, 316.0f, 580.0f, 120.0f };
inline const Rect graphRepaintArea = drawerGraph.expanded (6.0f); // (378, 310, 592, 132)
inline const Rect duckPadArea = drawerGraph.expanded (4.0f); // (380, 312, 588, 128)

constexpr KnobCircle thresholdKnob { 390.0f, 144.0f, 54.0f, 0 };
constexpr KnobCircle attackKnob { 656.0f, 184.0f, 23.1f, 2 };
constexpr KnobCircle releaseKnob { 754.0f, 184.0f, 23.1f, 3 };
constexpr KnobCircle makeupKnob { 852.0f, 184.0f, 20.0f, 5 };
constexpr KnobCircle mixKnob { 944.0f, 184.0f, 20.0f, 6 };
constexpr std::array<KnobCircle, 5> mainKnobs { thresholdKnob, attackKnob, releaseKnob, makeupKnob, mixKnob };

constexpr float ratioPresetFirstX = 504.0f; // centre of preset 0
constexpr double ratioPresetPitchExact = 16.8; // in double, for the ratio thumb's placement
constexpr float ratioPresetPitch = static_cast<float> (ratioPresetPitchExact);
constexpr std::array<float, 6> ratioPresetValues { 2.0f, 4.0f, 10.0f, 20.0f, 50.0f, 100.0f };

constexpr std::array<int, 4> setupKnobSlots { 9, 10, 11, 8 }; // LOOKAHEAD, HOLD, RANGE, COLOUR

/** Setup knob i (0..3) in the header screen's setup view. */
Rect setupKnob (int i);
/** Setup switch i (0..2): DETECTOR, KNEE, QUALITY. */
Rect setupSwitch (int i);
/** Left edge (design X) of setup switch i's right option. */
float setupSwitchRightX (int i);
/** Duck shape button i (0..4). */
Rect duckShapeButton (int i);

/** Preset index (0..5) nearest to design X. */
int ratioPresetAt (float designX);

/** Design point -> component point for scale s. */
juce::Point<float> toComponent (juce::Point<float> design, float scale);
/** Component point -> design point for scale s. */
juce::Point<float> toDesign (juce::Point<float> component, float scale);
/** Smallest integer component rectangle holding a design rectangle, grown by 2 px on every side. */
juce::Rectangle<int> repaintAreaFor (Rect design, float scale);

/** The state the hit test depends on, besides geometry. */
struct HitContext
{
    bool setupView = false;
    bool detectorSelectable = true;
    bool drawerOpen = false;
    int drawerPage = 0;
    /** Status chip rectangles and their targets, as laid out for the current state. */
    std::array<Rect, 5> chipBounds {};
    std::array<int, 5> chipTargets {};
    int chipCount = 0;
    /** Width of the drawer status line text, or a negative number when the text is empty. */
    float drawerStatusWidth = -1.0f;
};

/** The target at a design point; the first matching rule wins. */
PanelHit hitTest (const HitContext& context, juce::Point<float> design);
} // namespace tamp::geometry
