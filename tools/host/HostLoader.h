#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tamp::host
{
/** The Fenmo.vst3 bundle this build produced, or the one the environment variable
    FENMO_TEST_VST3_BUNDLE names (an absolute path), so that tests can load an installed copy. */
juce::File builtPluginBundle();

/** The places a host finds an installed Fenmo.vst3, in the order it looks: ~/.vst3,
    /usr/lib/vst3 and /usr/local/lib/vst3 on Linux, Common Files\VST3 on Windows. */
juce::Array<juce::File> installedPluginBundles();

/** The bundle a tool loads when it is not told which: FENMO_TEST_VST3_BUNDLE when set, the one
    this build produced when the running program is part of that build, else the first installed
    one (or, with none installed, the first place looked, for the error to name). */
juce::File defaultPluginBundle();

/** The file a host opens for this bundle: the module DLL inside it on Windows, else the bundle. */
juce::File moduleFile (const juce::File& bundle);

#if JUCE_PLUGINHOST_LV2
/** The Fenmo.lv2 bundle this build produced, and its plug-in URI. */
juce::File builtLv2Bundle();
juce::String builtLv2Uri();

/** Loads the LV2 plug-in with this URI from the bundles in folder (and none installed elsewhere)
    through JUCE's LV2 hosting, unprepared, or null with the reason in error. Message thread. */
std::unique_ptr<juce::AudioPluginInstance> loadLv2Plugin (const juce::File& folder, const juce::String& uri,
                                                          double sampleRate, int blockSize, juce::String& error);
#endif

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

/** Runs the message loop until the reported latency has not changed for quietMilliseconds (or
    maxMilliseconds have passed) and returns it in samples. The plug-in reports a new latency
    through a restart request handled on the message thread, and debounces some settings on its
    own timer, so a value read straight after prepareToPlay or a setting may be stale. */
int settleLatency (juce::AudioProcessor& plugin, int quietMilliseconds = 200, int maxMilliseconds = 3000);

/** The latency a VST3 plug-in's audio processor reports right now, in samples, asked through its
    IAudioProcessor: JUCE's host only learns of a change from a restart request that the message
    loop delivers later, so no waiting is needed. -1 when the plug-in is not a VST3. */
int askLatencySamples (juce::AudioPluginInstance& plugin);

/** Hands every parameter value set from the host side to the plug-in's controller now, instead of
    at the host's next timer tick, so that prepareToPlay sees them. Message thread. */
void flushParameterChanges (juce::AudioPluginInstance& plugin);

/** Restores a state the plug-in's component wrote (the data of a project or a preset's component
    chunk), keeping the host's view of the parameters in step. Message thread. */
void restoreComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& componentState);

/** The plug-in's current state as a .vstpreset file's bytes; empty when it has none. Message thread. */
juce::MemoryBlock savePresetData (juce::AudioPluginInstance& plugin);

/** Loads a .vstpreset file's bytes into the plug-in the way a host's preset browser does, and
    runs the message loop until the plug-in has told the host of its new values (a few seconds at
    most); false when the plug-in is no VST3 or refuses the data. Message thread. */
bool loadPresetData (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& preset);
} // namespace tamp::host
