// fenmo-lv2-ttl: completes the TTL files of a Fenmo.lv2 bundle right after JUCE 7.0.5's helper
// has written them, with what JUCE's LV2 client cannot express: real scale-point values without
// the reserved steps, the sidechain inputs, the maintainer's homepage, the plug-in's class,
// units, logarithmic ranges, the latency settings as not automatable, and the factory presets.
//   fenmo-lv2-ttl --uri URI --homepage URL [--default-state FILE] BUNDLE [NAME.vstpreset ...]

#include "fenmo-lv2-ttl/DspTtlEdits.h"
#include "fenmo-lv2-ttl/Lv2Presets.h"
#include "fenmo-lv2-ttl/ParameterAnnotations.h"

#include <iostream>

namespace
{
using namespace tamp::lv2;

struct Arguments
{
    juce::String pluginUri, homepage;
    juce::File bundle, defaultState;
    juce::Array<juce::File> presets;
};

bool parseArguments (const juce::StringArray& args, Arguments& result)
{
    for (int i = 0; i < args.size(); ++i)
    {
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

juce::Result completeDspTtl (const Arguments& args, DspTtlReport& report)
{
    const auto file = args.bundle.getChildFile ("dsp.ttl");
    juce::StringArray lines;
    file.readLines (lines);
    if (lines.isEmpty())
        return juce::Result::fail ("cannot read " + file.getFullPathName());
    auto result = rewriteScalePoints (lines, report);
    if (result.wasOk())
        result = markSidechainPorts (lines, report);
    if (result.wasOk())
        result = fillMaintainer (lines, args.homepage);
    if (result.failed())
        return result;
    const auto text = lines.joinIntoString ("\n") + "\n" + parameterAnnotationsTtl (args.pluginUri);
    return file.replaceWithText (text, false, false, "\n")
               ? juce::Result::ok()
               : juce::Result::fail ("cannot write " + file.getFullPathName());
}

juce::Result addPresets (const Arguments& args)
{
    std::vector<Lv2Preset> presets;
    const auto folder = args.bundle.getChildFile ("presets");
    folder.deleteRecursively();
    for (const auto& file : args.presets)
    {
        Lv2Preset preset;
        if (auto made = makeLv2Preset (file, args.pluginUri, preset); made.failed())
            return made;
        const auto target = args.bundle.getChildFile (preset.fileName);
        if (target.existsAsFile())
            return juce::Result::fail ("two presets would be " + preset.fileName + ": rename one");
        if (! target.getParentDirectory().createDirectory()
            || ! target.replaceWithText (presetTtl (preset, args.pluginUri), false, false, "\n"))
            return juce::Result::fail ("cannot write " + target.getFullPathName());
        presets.push_back (std::move (preset));
    }
    const auto manifest = args.bundle.getChildFile ("manifest.ttl");
    juce::StringArray lines;
    manifest.readLines (lines);
    if (lines.isEmpty())
        return juce::Result::fail ("cannot read " + manifest.getFullPathName());
    if (args.defaultState != juce::File())
    {
        juce::String stateText;
        auto result = lv2StateText (args.defaultState, stateText);
        if (result.wasOk())
            result = replaceProgramState (lines, args.pluginUri, stateText);
        if (result.failed())
            return result;
    }
    const auto text = lines.joinIntoString ("\n") + "\n" + manifestPresetEntries (presets, args.pluginUri);
    return manifest.replaceWithText (text, false, false, "\n")
               ? juce::Result::ok()
               : juce::Result::fail ("cannot write " + manifest.getFullPathName());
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

    DspTtlReport report;
    auto result = completeDspTtl (args, report);
    if (result.wasOk())
        result = addPresets (args);
    if (result.failed())
    {
        std::cerr << "fenmo-lv2-ttl: " << result.getErrorMessage() << "\n";
        return 1;
    }
    std::cout << args.bundle.getFileName() << ": scale points of " << report.steppedParameters
              << " stepped parameters (" << report.reservedPointsLeftOut << " reserved left out), "
              << report.sidechainPorts << " sidechain ports, " << args.presets.size() << " presets\n";
    return 0;
}
