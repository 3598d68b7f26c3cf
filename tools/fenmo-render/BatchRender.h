#pragma once

#include "fenmo-render/RenderJob.h"

namespace tamp::render
{
/** Renders every input of setup's options with the same settings into the -o folder (or beside
    each input), -j at a time, each through its own plug-in instance: one progress bar on stderr,
    one summary line per file on stdout, one error line per failed file on stderr. A failed file
    does not stop the others; the exit code is exitFailed when any failed. inputs are every file
    the run reads, which no output may replace. Message thread. */
int runBatchRender (const JobSetup& setup, const juce::Array<juce::File>& inputs);
} // namespace tamp::render
