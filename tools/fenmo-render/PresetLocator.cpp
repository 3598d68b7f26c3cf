/*
 * Resolves a preset name to a file by trying a list of folders in order. Folder order outranks
 * spelling: a match that ignores case in an earlier folder wins over an exact one in a later
 * folder. The names seen on the way serve only the error message.
 */
#include "fenmo-render/PresetLocator.h"

namespace tamp::render
{
juce::Array<juce::File> presetFolders (const std::optional<juce::File>& presetDir)
{
    juce::Array<juce::File> folders;
    if (presetDir)
        folders.add (*presetDir);
#ifdef FENMO_BUILT_PRESETS_DIR
    folders.add (juce::File (FENMO_BUILT_PRESETS_DIR));
#endif
    folders.add (
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/presets/Corvane/Fenmo"));
    return folders;
}

juce::Result findPreset (const juce::String& given, const std::optional<juce::File>& presetDir, juce::File& result)
{
    // The preset's file name names it too.
    const auto name = given.endsWithIgnoreCase (".vstpreset") ? given.dropLastCharacters (10).trimEnd() : given;
    const auto folders = presetFolders (presetDir);
    juce::StringArray found;
    for (const auto& folder : folders)
    {
        const auto exact = folder.getChildFile (name + ".vstpreset");
        // The second test refuses names that contain a path: "sub/Warm" would reach a file named
        // Warm, which differs from the name given.
        if (exact.existsAsFile() && exact.getFileNameWithoutExtension() == name)
        {
            result = exact;
            return juce::Result::ok();
        }
        // Subfolders are not searched.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        {
            if (file.getFileNameWithoutExtension().equalsIgnoreCase (name))
            {
                result = file;
                return juce::Result::ok();
            }
            // A name present in several folders is listed once.
            found.addIfNotAlreadyThere (file.getFileNameWithoutExtension());
        }
    }
    juce::StringArray places;
    for (const auto& folder : folders)
        places.add (folder.getFullPathName());
    found.sort (true);
    if (found.isEmpty())
        return juce::Result::fail ("unknown preset \"" + name + "\"; no presets found in "
                                   + places.joinIntoString (", "));
    return juce::Result::fail ("unknown preset \"" + name + "\"; presets found: " + found.joinIntoString (", "));
}
} // namespace tamp::render
