#pragma once

#include <juce_core/juce_core.h>

namespace tamp::render
{
/** Exit codes of fenmo-render. */
enum ExitCode
{
    exitOk = 0,
    exitFailed = 1, // the render could not be done; nothing was written
    exitBadUsage = 2, // the command line cannot be understood
};

/** Every file a run writes, so that no two of them, nor the inputs, are the same file. */
struct Outputs
{
    juce::Array<juce::File> files;
    juce::String problem; // the first problem found, empty while there is none

    /** Adds file in its role ("output", "plot"), checking it against the inputs, the files added
        before and its folder. */
    void add (const juce::File& file, const juce::Array<juce::File>& inputs, const juce::String& role);

    /** add for a picture, which must be a .png. */
    void addPicture (const juce::File& file, const juce::Array<juce::File>& inputs, const juce::String& role);
};

/** Prints "fenmo-render: error: message" to stderr and returns exitFailed. */
int reportFailure (const juce::String& message);

/** Prints "fenmo-render: warning: message" to stderr: the run goes on, differently from what was asked. */
void reportWarning (const juce::String& message);

/** Runs fenmo-render with the arguments after the program name: prints the summary to stdout and
    any error as one line to stderr, and returns the exit code. Message thread, JUCE initialised. */
int runRenderCommand (const juce::StringArray& arguments);
} // namespace tamp::render
