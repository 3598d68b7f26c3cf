#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tamp
{
/** The metal faceplate in r: drop shadows, brushed vertical gradient, inner edge highlights. */
void drawPlate (juce::Graphics& g, juce::Rectangle<float> r, float corner);

/** A perforated grille of cols × rows holes on a 7.16 pitch, the first centred at (x0, y0). */
void drawGrille (juce::Graphics& g, float x0, float y0, int cols, int rows);

/** A dark recessed well with outline path (from buildWellPath) over rectangle r. */
void drawWell (juce::Graphics& g, const juce::Path& outline, juce::Rectangle<float> r);
} // namespace tamp
