// fenmo-snapshot --out DIR [--scale S] [--state NAME]
//
// Renders the plug-in's editor off-screen in a series of named states (default, knob pressed,
// setup view, bypassed, drawer pages, missing external key, small and large window) and writes
// DIR/<state>.png for each, S device pixels per component pixel (default 1); with --state only
// DIR/NAME.png (the build's VST3 bundle takes the default state).

#include "SnapshotSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: fenmo-snapshot --out DIR [--scale S] [--state NAME]\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::String outPath;
    float scale = 1.0f;
    juce::String onlyState;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--out" && i + 1 < argc)
            outPath = argv[++i];
        else if (arg == "--scale" && i + 1 < argc)
            scale = juce::String (argv[++i]).getFloatValue();
        else if (arg == "--state" && i + 1 < argc)
            onlyState = argv[++i];
        else
            return usage();
    }

    if (outPath.isEmpty() || ! (scale > 0.0f && scale <= 8.0f))
        return usage();

    const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile (outPath);
    if (! outDir.createDirectory())
    {
        std::cerr << "fenmo-snapshot: cannot create " << outDir.getFullPathName() << "\n";
        return 1;
    }

    // Run as an application so that JUCE installs its X error handlers.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI gui;

    int failures = 0;
    {
        SnapshotSession session (outDir, scale);
        failures = session.run (onlyState);
    }

    juce::DeletedAtShutdown::deleteAll();
    return failures == 0 ? 0 : 1;
}
