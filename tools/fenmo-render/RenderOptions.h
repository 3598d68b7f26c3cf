#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tamp::render
{
/** One --set ID=TEXT, as typed. */
struct ParameterSetting
{
    juce::String id;
    juce::String text;
};

/** Everything the command line asks for. Files are resolved against the working directory. */
struct RenderOptions
{
    std::optional<juce::File> input; // none: the built-in demo
    std::optional<juce::File> output; // none: next to the input, or demo-out.wav
    std::optional<juce::File> plugin; // none: the bundle this build produced
    std::optional<juce::File> sidechain;
    std::optional<juce::File> stateIn;
    std::optional<juce::File> stateOut;
    std::optional<juce::File> plot;
    std::optional<juce::File> inputCopy; // --save-input: the input as it was fed to the plug-in
    juce::Array<ParameterSetting> settings;
    double bpm = 120.0;
    int beatsPerBar = 4;
    int beatUnit = 4;
    double startBeat = 0.0;
    int blockSize = 512;
    std::optional<juce::int64> randomBlockSeed;
    double demoSampleRate = 48000.0;
    bool floatOutput = false;
    bool compensateLatency = true;
    bool listParameters = false;
    bool quiet = false;
    bool showHelp = false;

    /** The output file: the one given, else "<input name>-out.wav" next to the input, else demo-out.wav. */
    juce::File outputFile() const;
};

/** The parsed command line, or the reason it cannot be parsed. */
struct ParsedCommandLine
{
    RenderOptions options;
    juce::String error; // empty when parsing succeeded
};

/** Parses the arguments after the program name. */
ParsedCommandLine parseCommandLine (const juce::StringArray& arguments);

/** The --help text. */
juce::String helpText();
} // namespace tamp::render
