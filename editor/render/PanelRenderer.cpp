#include "editor/render/PanelRenderer.h"

#include "editor/CompPanel.h"

void PanelRenderer::paint (CompPanel&, juce::Graphics& g) { g.fillAll (juce::Colour (0xff1c1d20)); }
