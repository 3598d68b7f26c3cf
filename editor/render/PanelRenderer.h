#pragma once

#include "editor/render/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CompPanel;

/** Paints the panel: the cached static layer, then the live layer inside the clip. All drawing
    reads the panel's state directly and stores nothing but the cached background. Message thread.

    Coordinates: the static layer starts in panel units (component pixels / scale); everything
    else is drawn in design units, the panel units translated by (20, −14). */
struct PanelRenderer
{
    /** The paint entry: renders the background cache when needed, stretches it onto the component,
        draws the live layer and re-requests dirty drawer areas this paint did not cover. */
    static void paint (CompPanel& panel, juce::Graphics& g);

    /** Whether the cached background must be rendered anew for a device size of width × height
        pixels: when it is missing, when its aspect ratio is off by more than 0.02, or when its size
        differs and no resize is settling (a settling resize stretches the old cache instead). */
    static bool backgroundNeedsRender (const juce::Image& cache, int deviceWidth, int deviceHeight, int resizeSettle);

    /** The panel's cached static layer as last rendered (invalid before the first paint). */
    static const juce::Image& cachedBackground (const CompPanel& panel);

    /** Design-unit margin around a repaint area that covers rounding of the repaint rectangle. */
    static float clipMargin (float componentWidth);

    //==============================================================================
    // Static layer (StaticLayer.cpp); g starts in panel units.
    static void drawStaticLayer (const CompPanel& panel, juce::Graphics& g);

    // Live layer (PanelRenderer.cpp); g in panel units, clipped to the repaint area.
    static void drawLiveZones (const CompPanel& panel, juce::Graphics& g, float scale);
    static void drawLiveLayer (const CompPanel& panel, juce::Graphics& g);

    // Controls (LiveControls.cpp), design units.
    static void drawModeSelector (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours);
    static void drawThresholdKnob (const CompPanel& panel, juce::Graphics& g);
    static void drawSetupButton (const CompPanel& panel, juce::Graphics& g);
    static void drawRatioPresets (const CompPanel& panel, juce::Graphics& g);
    static void drawSmallKnobValues (const CompPanel& panel, juce::Graphics& g);
    static void drawSmallKnobs (const CompPanel& panel, juce::Graphics& g);
    static void drawButtons (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours);

    // Header screen (HeaderScreen.cpp), design units.
    static void drawHeaderScreen (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours);
    static void drawSetupView (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours);
    static void drawStatusChips (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours);

    // Meters and graphs (Meters.cpp, Graphs.cpp), design units.
    static void drawMeterWell (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours);
    static void drawEnvelopeGraph (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours);
    static void drawKeyGraph (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours,
                              float alpha);
    static void drawDuckPad (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours, float alpha);

    // Drawer pages (DrawerPages.cpp), design units; clip and margin in design units.
    static void drawDrawer (const CompPanel& panel, juce::Graphics& g, const tamp::PanelColours& colours,
                            juce::Rectangle<float> clip, float margin);

    /** The press target is the knob (or knob-like field) of this slot. */
    static bool isKnobPressed (const CompPanel& panel, int slot);

    /** The derived colours for the panel's current state. */
    static tamp::PanelColours coloursFor (const CompPanel& panel);
};
