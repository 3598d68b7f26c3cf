#pragma once

#include <juce_core/juce_core.h>

namespace tamp::lv2
{
/** Turtle statements that complete JUCE's description of the plug-in in dsp.ttl: its class
    (a compressor, as the VST3 is "Fx|Dynamics"), each parameter's unit, the logarithmic scale
    of the parameters whose VST3 range is skewed, and the two parameters the VST3 declares not
    automatable because they change the latency. Appended to dsp.ttl; self-contained (it
    declares its own prefixes). */
juce::String parameterAnnotationsTtl (const juce::String& pluginUri);

/** The same properties of one parameter (by its ID), as Turtle predicate-object pairs for a
    control port ("units:unit units:db"); none for a parameter without annotations. */
juce::StringArray annotationProperties (const juce::String& paramId);
} // namespace tamp::lv2
