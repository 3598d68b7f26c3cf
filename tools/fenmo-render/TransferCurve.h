#pragma once

#include "fenmo-render/PluginSession.h"

#include <vector>

namespace tamp::render
{
/** One measured step of a static curve: a steady tone in, its level out, both as sine peaks in dBFS. */
struct CurvePoint
{
    double inputDb = 0.0;
    double outputDb = 0.0;
    bool settled = true; // false when the gain still moved at the longest hold
};

/** The static curve of one mode. */
struct ModeCurve
{
    juce::String mode; // the plug-in's text, e.g. "CLEAN"
    std::vector<CurvePoint> points;
};

/** The levels the curve steps through: lowestDb to highestDb in 1 dB steps. */
constexpr int curveLowestDb = -60, curveHighestDb = 6;

/** Measures the static curve of the session's current settings: a steady stereo tone of about
    1 kHz stepped up from curveLowestDb to curveHighestDb, each step held until the output level has
    settled (at most maxHoldSeconds). The session must be prepared for stereo without a sidechain.
    Message thread. */
ModeCurve measureTransferCurve (PluginSession& session, double sampleRate, int blockSize, double maxHoldSeconds = 12.0);

/** The curves as CSV: input dB, then output dB and gain change dB for each mode. */
juce::String transferCurveCsv (const std::vector<ModeCurve>& curves);
} // namespace tamp::render
