#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace Steinberg
{
class IPluginFactory;
}

namespace tamp::vst3info
{
/** One snapshot of a class's editor, as the module info lists it. */
struct Snapshot
{
    double scaleFactor = 1.0;
    juce::String path; // relative to Contents/Resources, e.g. "Snapshots/<CID>_snapshot.png"
};

/** A class ID as the module info and the snapshot file names write it: 32 upper-case hex
    digits of the ID's four 32-bit words (the same text on every platform). */
juce::String classIdText (const char* tuid);

/** The CIDs of the factory's audio processor classes ("Audio Module Class"), in factory order. */
juce::StringArray audioModuleClassIds (Steinberg::IPluginFactory& factory);

/** The module info of a factory in the VST3 SDK's moduleinfo.json layout: "Name" and "Version"
    of the module, "Factory Info" (vendor, URL, e-mail, flags) and "Classes" (each class's CID,
    category, name, vendor, version, SDK version, sub-categories, class flags and cardinality),
    with the snapshots given for a class keyed by its CID. Message thread. */
juce::String moduleInfoJson (Steinberg::IPluginFactory& factory, const juce::String& moduleName,
                             const std::map<juce::String, std::vector<Snapshot>>& snapshots);
} // namespace tamp::vst3info
