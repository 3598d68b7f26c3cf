#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tamp::lv2
{
/** A factory preset as an LV2 preset: its label, URI, file in the bundle, and the plug-in's
    state as JUCE's LV2 client stores it (the state in JUCE's base64 text under the key
    "<plug-in URI>:StateString"). */
struct Lv2Preset
{
    juce::String label;
    juce::String uri;
    juce::String fileName; // relative to the bundle, e.g. "presets/mix-bus.ttl"
    juce::String stateText;
    juce::String portValues; // Turtle: the parameters' control port values ("lv2:port [ ... ] ;")
};

/** Reads a NAME.vstpreset that the build saved and makes the LV2 preset NAME from the plug-in
    state in it; fails with the reason when the file holds no Fenmo state. */
juce::Result makeLv2Preset (const juce::File& vstPreset, const juce::String& pluginUri, Lv2Preset& preset);

/** The plug-in's state in a .vstpreset the build saved, as JUCE's LV2 client stores it, and
    the parameters' values in it as the control ports' values of an LV2 preset (for hosts that
    apply presets by port values alone). */
juce::Result lv2StateText (const juce::File& vstPreset, juce::String& stateText, juce::String& portValues);

/** Gives the program preset JUCE lists in manifest.ttl ("Default", which JUCE restores by
    program number, a call the plug-in ignores) the plug-in's state instead. */
juce::Result replaceProgramState (juce::StringArray& manifestLines, const juce::String& pluginUri,
                                  const juce::String& stateText, const juce::String& portValues);

/** The preset's own TTL file: the preset with its state. */
juce::String presetTtl (const Lv2Preset& preset, const juce::String& pluginUri);

/** The manifest entries that list the presets for hosts, each pointing to its file. */
juce::String manifestPresetEntries (const std::vector<Lv2Preset>& presets, const juce::String& pluginUri);
} // namespace tamp::lv2
