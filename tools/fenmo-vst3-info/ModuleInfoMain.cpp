// fenmo-vst3-info BUNDLE [--snapshot PNG --snapshot-2x PNG]
//
// Loads the module of a VST3 bundle through its entry point and class factory, as a host does,
// and writes what the factory reports into BUNDLE/Contents/Resources/moduleinfo.json, the file
// hosts read to list the plug-in without loading it. With the two pictures of the editor (at its
// own size and at twice it), copies them into Contents/Resources/Snapshots as
// <CID>_snapshot.png and <CID>_snapshot_2.0x.png for each audio processor class and lists them.

#include "fenmo-vst3-info/ModuleInfoJson.h"
#include "host/Vst3Module.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>
#include <map>
#include <vector>

namespace
{
int usage()
{
    std::cerr << "usage: fenmo-vst3-info BUNDLE [--snapshot PNG --snapshot-2x PNG]\n";
    return 2;
}

int fail (const juce::String& message)
{
    std::cerr << "fenmo-vst3-info: error: " << message << "\n";
    return 1;
}

bool isPng (const juce::File& file)
{
    juce::MemoryBlock head;
    return file.existsAsFile() && file.loadFileAsData (head) && head.getSize() > 8
           && std::memcmp (head.getData(), "\x89PNG\r\n\x1a\n", 8) == 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::File bundle, snapshot1x, snapshot2x;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--snapshot" && i + 1 < argc)
            snapshot1x = cwd.getChildFile (argv[++i]);
        else if (arg == "--snapshot-2x" && i + 1 < argc)
            snapshot2x = cwd.getChildFile (argv[++i]);
        else if (! arg.startsWith ("-") && bundle == juce::File())
            bundle = cwd.getChildFile (arg);
        else
            return usage();
    }
    if (bundle == juce::File() || (snapshot1x == juce::File()) != (snapshot2x == juce::File()))
        return usage();
    for (const auto& picture : { snapshot1x, snapshot2x })
        if (picture != juce::File() && ! isPng (picture))
            return fail (picture.getFullPathName() + " is not a PNG picture");

    juce::ScopedJuceInitialiser_GUI juce;
    tamp::host::Vst3Module module (bundle);
    if (module.factory() == nullptr)
        return fail (bundle.getFullPathName() + ": " + module.error());

    const auto resources = bundle.getChildFile ("Contents/Resources");
    const auto snapshotFolder = resources.getChildFile ("Snapshots");
    // A rebuild starts from nothing, so that no picture of an earlier class ID stays behind.
    snapshotFolder.deleteRecursively();
    std::map<juce::String, std::vector<tamp::vst3info::Snapshot>> snapshots;
    if (snapshot1x != juce::File())
    {
        if (! snapshotFolder.createDirectory())
            return fail ("cannot create " + snapshotFolder.getFullPathName());
        for (const auto& cid : tamp::vst3info::audioModuleClassIds (*module.factory()))
        {
            const juce::String names[] = { cid + "_snapshot.png", cid + "_snapshot_2.0x.png" };
            if (! snapshot1x.copyFileTo (snapshotFolder.getChildFile (names[0]))
                || ! snapshot2x.copyFileTo (snapshotFolder.getChildFile (names[1])))
                return fail ("cannot copy the snapshots into " + snapshotFolder.getFullPathName());
            snapshots[cid] = { { 1.0, "Snapshots/" + names[0] }, { 2.0, "Snapshots/" + names[1] } };
        }
    }

    const auto json =
        tamp::vst3info::moduleInfoJson (*module.factory(), bundle.getFileNameWithoutExtension(), snapshots);
    const auto target = resources.getChildFile ("moduleinfo.json");
    if (! resources.createDirectory() || ! target.replaceWithText (json, false, false, "\n"))
        return fail ("cannot write " + target.getFullPathName());
    return 0;
}
