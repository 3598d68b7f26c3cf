#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tamp::host
{
/** The Fenmo.vst3 bundle this build produced. */
juce::File builtPluginBundle();

/** Loads the first plug-in class of a VST3 bundle the way a host does and returns it
    unprepared, or null with the reason in error. Message thread. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error,
                                                       juce::PluginDescription* description = nullptr);

/** The parameter a host shows under this name, or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& plugin, const juce::String& name);

/** Sets a parameter from text through the plug-in's own parser; false when not found. */
bool setParameterText (juce::AudioProcessor& plugin, const juce::String& name, const juce::String& text);

/** Runs the message loop for a while, so restart requests (latency changes) reach the host. */
void pumpMessages (int milliseconds);
} // namespace tamp::host
