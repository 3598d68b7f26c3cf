#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tamp::lv2
{
/** A parameter as dsp.ttl describes it (after rewriteScalePoints), for its control port. */
struct ParameterDescription
{
    juce::String id, label, defaultValue, minimum, maximum; // numbers as the text gives them
    juce::StringArray portProperties; // e.g. "lv2:enumeration", "lv2:toggled"
    std::vector<std::pair<juce::String, juce::String>> scalePoints; // label (as quoted), value
};

/** The parameters of dsp.ttl, in the order the file describes them (the plug-in's). */
std::vector<ParameterDescription> readParameters (const juce::StringArray& lines);

/** Adds one lv2:ControlPort input per parameter to the plug-in's port list, after the ports
    that are there (whose indices stay), in the parameters' order: symbol the parameter's ID,
    name, range, default, properties and scale points as the parameter has them, plus
    annotationProperties. Fails when the port list or the parameters are not found. */
juce::Result addControlPorts (juce::StringArray& lines, const std::vector<ParameterDescription>& parameters);

/** ui.ttl (uiLines, as JUCE writes it) completed with a ui:portNotification for each
    parameter's control port, which the UI reads back from the host (port_event, a float) to
    keep those ports true. Fails when the UI's subject is not found. */
juce::Result addPortNotifications (juce::StringArray& uiLines, const juce::String& pluginUri,
                                   const std::vector<ParameterDescription>& parameters);

/** The index the first control port gets: one past the highest index of dsp.ttl's ports. */
int firstControlPortIndex (const juce::StringArray& lines);
} // namespace tamp::lv2
