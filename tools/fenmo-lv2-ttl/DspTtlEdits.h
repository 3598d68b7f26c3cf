#pragma once

#include <juce_core/juce_core.h>

namespace tamp::lv2
{
/** What the edits of dsp.ttl changed, for the tool's report. */
struct DspTtlReport
{
    int steppedParameters = 0;
    int reservedPointsLeftOut = 0;
    int sidechainPorts = 0;
    int controlPorts = 0;
};

/** Rewrites each stepped parameter's scale points of a dsp.ttl written by JUCE 7.0.5's LV2
    client: JUCE gives them normalised (0 .. 1) while minimum, maximum and default are in the
    parameter's own units, so each becomes minimum + value × (maximum − minimum), whole where the
    range is whole; points labelled "(reserved)" are left out, and the maximum of a parameter
    that had some becomes its last real choice. Fails when it finds none. */
juce::Result rewriteScalePoints (juce::StringArray& lines, DspTtlReport& report);

/** Marks the audio inputs outside the main input group as sidechain ports (lv2:isSideChain)
    that a host may leave unconnected (lv2:connectionOptional: the plug-in then has no key),
    names them after their group ("Sidechain L", "Sidechain R") and declares the group a
    sidechain of the main input. Fails when there is no such input. */
juce::Result markSidechainPorts (juce::StringArray& lines, DspTtlReport& report);

/** Gives the maintainer the company's homepage and drops the empty e-mail address, both of
    which JUCE writes as <> (which hosts resolve to the file itself). */
juce::Result fillMaintainer (juce::StringArray& lines, const juce::String& homepage);

/** The text of a Turtle string literal: value in quotes, with quotes and backslashes escaped. */
juce::String turtleString (const juce::String& value);
} // namespace tamp::lv2
