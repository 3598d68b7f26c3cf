#pragma once

#include "fenmo-render/AudioIo.h"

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

/** One --set as the plug-in took it. */
struct AppliedSetting
{
    juce::String id; // the parameter's ID, as the tool spells it
    juce::String given; // the text as typed
    juce::String shown; // the text the plug-in showed right after
};

/** How much of the tail after the input's end is written (--tail). */
enum class TailMode
{
    automatic, // the reported tail is rendered; what ends below -120 dBFS is left out
    full, // all of the tail the plug-in reports
    off, // none: the output is as long as the input
    seconds, // a given length, whatever the plug-in reports
};

/** What a clipped integer output does (--on-clip). */
enum class ClipAction
{
    warn, // write it and warn
    fail, // refuse it: nothing is written
};

/** Everything the command line asks for. Files are resolved against the working directory. */
struct RenderOptions
{
    juce::Array<juce::File> inputs; // none: the built-in demo; more than one: a batch
    std::optional<juce::File> output; // none: next to the input, or demo-out.wav; a folder in a batch
    std::optional<juce::File> plugin; // none: the bundle this build produced
    std::optional<juce::File> sidechain;
    std::optional<juce::File> stateIn;
    std::optional<juce::File> stateOut;
    std::optional<juce::File> plot;
    std::optional<double> gainScaleDb; // --gain-scale: the plot's out-minus-in axis spans ± this
    std::optional<juce::File> inputCopy; // --save-input: the input as it was fed to the plug-in
    std::optional<juce::File> json; // the summary for scripts
    std::optional<juce::File> curve; // --curve: the static transfer curve as PNG
    std::optional<juce::File> curveCsv;
    bool curveAllModes = false; // --curve-modes all
    juce::String presetName; // --preset: a factory preset by name
    std::optional<juce::File> presetDir;
    juce::String format; // --format: the output extension, without the dot
    std::optional<SampleDepth> bits; // --bits; none: the input's depth
    bool outputIsFolder = false; // -o ends in a separator or names a folder
    int jobs = 0; // -j; 0: one per core
    juce::Array<ParameterSetting> settings;
    double bpm = 120.0;
    int beatsPerBar = 4;
    int beatUnit = 4;
    double startBeat = 0.0;
    int blockSize = 512;
    std::optional<juce::int64> randomBlockSeed;
    double demoSampleRate = 48000.0;
    bool compensateLatency = true;
    TailMode tail = TailMode::automatic;
    double tailSeconds = 0.0; // with TailMode::seconds
    ClipAction onClip = ClipAction::warn;
    bool listParameters = false;
    bool measureOnly = false; // --measure-only or -o /dev/null: render and measure, write no audio
    bool quiet = false;
    bool showHelp = false;

    /** True when more than one input is given, or an input and an -o folder. */
    bool isBatch() const;

    /** The output file of the single render: the one given, else the input's as in a batch,
        else demo-out.wav (in the -o folder or the working folder). */
    juce::File outputFile() const;

    /** The output of input: its name with the --format extension (or defaultOutputExtension) in
        the -o folder, or "<name>-out.<ext>" beside it without -o. */
    juce::File batchOutputFile (const juce::File& input) const;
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
