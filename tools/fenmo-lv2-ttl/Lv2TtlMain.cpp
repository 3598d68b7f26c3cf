// fenmo-lv2-ttl: completes the TTL files of a Fenmo.lv2 bundle right after JUCE 7.0.5's helper
// has written them, with what JUCE's LV2 client cannot express: real scale-point values without
// the reserved steps, the sidechain inputs, the maintainer's homepage, the plug-in's class,
// units, logarithmic ranges, the latency settings as not automatable, a control port for each
// parameter (for hosts that know no properties), the UI's notifications of those ports, and the
// factory presets.
//   fenmo-lv2-ttl --uri URI --homepage URL [--default-state FILE] BUNDLE [NAME.vstpreset ...]

#include "fenmo-lv2-ttl/ControlPorts.h"
#include "fenmo-lv2-ttl/DspTtlEdits.h"
#include "fenmo-lv2-ttl/Lv2Presets.h"
#include "fenmo-lv2-ttl/ParameterAnnotations.h"

#include <iostream>
#include <set>

namespace
{
using namespace tamp::lv2;

// An empty File in bundle or defaultState means it was not given: parseArguments refuses a missing
// bundle, while completeManifest then leaves the program preset as it is.
struct Arguments
{
    juce::String pluginUri, homepage;
    juce::File bundle, defaultState;
    juce::Array<juce::File> presets;
};

// Options and paths may come in any order; the first argument taken as a path is the bundle and
// later ones are presets. With --uri U --homepage H Fenmo.lv2 A.vstpreset B.vstpreset, bundle
// becomes Fenmo.lv2 and presets holds A, then B. Relative paths are resolved against the working
// directory, and an option given twice keeps its last value.
bool parseArguments (const juce::StringArray& args, Arguments& result)
{
    for (int i = 0; i < args.size(); ++i)
    {
        // The bound check keeps args[++i] inside the list, and the increment steps over the value
        // so that the loop does not take it for a path.
        if (args[i] == "--uri" && i + 1 < args.size())
            result.pluginUri = args[++i];
        else if (args[i] == "--homepage" && i + 1 < args.size())
            result.homepage = args[++i];
        else if (args[i] == "--default-state" && i + 1 < args.size())
            result.defaultState = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (result.bundle == juce::File())
            result.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[i]);
        else
            result.presets.add (juce::File::getCurrentWorkingDirectory().getChildFile (args[i]));
    }
    return result.pluginUri.isNotEmpty() && result.homepage.isNotEmpty() && result.bundle != juce::File();
}

/** Everything the tool writes, made in memory first so that a refusal changes nothing. */
struct BundleFiles
{
    juce::String dspTtl, uiTtl, manifestTtl;
    // Read from dsp.ttl by completeDspTtl and needed by completeUiTtl, so dsp.ttl has to be
    // handled first.
    std::vector<ParameterDescription> parameters;
    std::vector<Lv2Preset> presets;
    DspTtlReport report;
};

juce::Result readLines (const juce::File& file, juce::StringArray& lines)
{
    // File::readLines reports no error, so an empty list stands for failure; a file that exists
    // but is empty is refused in the same way.
    file.readLines (lines);
    return lines.isEmpty() ? juce::Result::fail ("cannot read " + file.getFullPathName()) : juce::Result::ok();
}

juce::Result makePresets (const Arguments& args, BundleFiles& files)
{
    std::set<juce::String> fileNames;
    for (const auto& file : args.presets)
    {
        Lv2Preset preset;
        if (auto made = makeLv2Preset (file, args.pluginUri, preset); made.failed())
            return made;
        // insert gives false in second when the name is taken. Both presets would be written to
        // one path in writeBundle, the later over the earlier, so the run stops instead.
        if (! fileNames.insert (preset.fileName).second)
            return juce::Result::fail ("two presets would be " + preset.fileName + ": rename one");
        files.presets.push_back (std::move (preset));
    }
    return juce::Result::ok();
}

// Each edit works on the lines left by the one before and is skipped once result has failed. The
// text is put together even then, but main stops on the failed result and does not write it.
juce::Result completeDspTtl (const Arguments& args, BundleFiles& files)
{
    const auto file = args.bundle.getChildFile ("dsp.ttl");
    juce::StringArray lines;
    auto result = readLines (file, lines);
    // A second run would scale the scale points again.
    if (result.wasOk() && lines.joinIntoString ("\n").contains ("lv2:isSideChain"))
        result = juce::Result::fail (file.getFullPathName() + " is complete already; relink Fenmo_LV2 for JUCE's own");
    if (result.wasOk())
        result = rewriteScalePoints (lines, files.report);
    if (result.wasOk())
        result = markSidechainPorts (lines, files.report);
    if (result.wasOk())
    {
        // The list is taken before addControlPorts changes the lines; that call and completeUiTtl
        // both work from it.
        files.parameters = readParameters (lines);
        files.report.controlPorts = static_cast<int> (files.parameters.size());
        result = addControlPorts (lines, files.parameters);
    }
    if (result.wasOk())
        result = fillMaintainer (lines, args.homepage);
    files.dspTtl = lines.joinIntoString ("\n") + "\n" + parameterAnnotationsTtl (args.pluginUri);
    return result;
}

juce::Result completeUiTtl (const Arguments& args, BundleFiles& files)
{
    juce::StringArray lines;
    auto result = readLines (args.bundle.getChildFile ("ui.ttl"), lines);
    if (result.wasOk())
        result = addPortNotifications (lines, args.pluginUri, files.parameters);
    files.uiTtl = lines.joinIntoString ("\n") + "\n";
    return result;
}

// Runs after makePresets, whose list supplies the appended entries. A default state that cannot be
// used fails the whole run rather than leaving the program preset unchanged.
juce::Result completeManifest (const Arguments& args, BundleFiles& files)
{
    juce::StringArray lines;
    auto result = readLines (args.bundle.getChildFile ("manifest.ttl"), lines);
    if (result.wasOk() && args.defaultState != juce::File())
    {
        juce::String stateText, portValues;
        result = lv2StateText (args.defaultState, stateText, portValues);
        if (result.wasOk())
            result = replaceProgramState (lines, args.pluginUri, stateText, portValues);
    }
    files.manifestTtl = lines.joinIntoString ("\n") + "\n" + manifestPresetEntries (files.presets, args.pluginUri);
    return result;
}

// The folder is created first because writeBundle deletes presets before writing; an existing
// folder is left alone. The flags give UTF-8 without a byte order mark, with \n as the line end on
// each platform.
juce::Result writeText (const juce::File& file, const juce::String& text)
{
    return file.getParentDirectory().createDirectory() && file.replaceWithText (text, false, false, "\n")
               ? juce::Result::ok()
               : juce::Result::fail ("cannot write " + file.getFullPathName());
}

// The bundle is changed only from here on. Removing the presets folder first drops presets of an
// earlier run that are no longer in the arguments; after a failed write the remaining ones are
// skipped.
juce::Result writeBundle (const Arguments& args, const BundleFiles& files)
{
    args.bundle.getChildFile ("presets").deleteRecursively();
    auto result = writeText (args.bundle.getChildFile ("dsp.ttl"), files.dspTtl);
    if (result.wasOk())
        result = writeText (args.bundle.getChildFile ("ui.ttl"), files.uiTtl);
    if (result.wasOk())
        result = writeText (args.bundle.getChildFile ("manifest.ttl"), files.manifestTtl);
    for (const auto& preset : files.presets)
        if (result.wasOk())
            result = writeText (args.bundle.getChildFile (preset.fileName), presetTtl (preset, args.pluginUri));
    return result;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray argList;
    for (int i = 1; i < argc; ++i)
        argList.add (juce::String::fromUTF8 (argv[i]));
    Arguments args;
    if (! parseArguments (argList, args))
    {
        std::cerr
            << "usage: fenmo-lv2-ttl --uri URI --homepage URL [--default-state FILE] BUNDLE [NAME.vstpreset ...]\n";
        return 2;
    }

    BundleFiles files;
    // The first failure skips the later steps, so its reason is the one printed below; exit code 1
    // means such a failure, 2 a wrong command line.
    auto result = makePresets (args, files);
    if (result.wasOk())
        result = completeDspTtl (args, files);
    if (result.wasOk())
        result = completeUiTtl (args, files);
    if (result.wasOk())
        result = completeManifest (args, files);
    if (result.wasOk())
        result = writeBundle (args, files);
    if (result.failed())
    {
        std::cerr << "fenmo-lv2-ttl: " << result.getErrorMessage() << "\n";
        return 1;
    }
    std::cout << args.bundle.getFileName() << ": scale points of " << files.report.steppedParameters
              << " stepped parameters (" << files.report.reservedPointsLeftOut << " reserved left out), "
              << files.report.sidechainPorts << " sidechain ports, " << files.report.controlPorts
              << " parameter control ports, " << files.presets.size() << " presets\n";
    return 0;
}
