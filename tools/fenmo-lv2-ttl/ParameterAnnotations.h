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
} // namespace tamp::lv2
