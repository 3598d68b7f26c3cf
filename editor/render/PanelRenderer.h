#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CompPanel;

/** Paints the panel: the cached static layer, then the live layer inside the clip. Message thread. */
struct PanelRenderer
{
    static void paint (CompPanel& panel, juce::Graphics& g);
};
