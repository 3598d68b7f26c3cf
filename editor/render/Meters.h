#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tamp
{
/** Centre of the gain-reduction scale, design units. */
inline const juce::Point<float> gainReductionCentre { 170.0f, 208.0f };

/** Scale angle (degrees clockwise from up) of a gain reduction in dB: +46 at 0 dB, −46 at 20 dB. */
float gainReductionAngle (float gainReductionDb);

/** Design x of a dB value on the peak rows: −60 dB at 88, +6 dB at 244. */
float meterRowX (float db);

/** The printed gain-reduction scale: arc, ticks and major labels (static layer). */
void drawGainReductionScale (juce::Graphics& g);

/** One peak row: label, peak number and the two channel bars with their hold marks; alpha dims it. */
void drawMeterRow (juce::Graphics& g, const juce::String& label, float y, float leftDb, float leftHoldDb, float rightDb,
                   float rightHoldDb, float peakDb, float alpha);
} // namespace tamp
