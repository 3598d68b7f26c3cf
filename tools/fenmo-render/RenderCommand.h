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

/** Runs fenmo-render with the arguments after the program name: prints the summary to stdout and
    any error as one line to stderr, and returns the exit code. Message thread, JUCE initialised. */
int runRenderCommand (const juce::StringArray& arguments);
} // namespace tamp::render
