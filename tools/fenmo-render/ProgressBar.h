#pragma once

#include <juce_core/juce_core.h>

namespace tamp::render
{
/** A one-line progress bar on stderr for renders that take a while. It shows only when stderr is a
    terminal and the render has run for more than a second and a half, and removes itself at the end. */
class ProgressBar
{
public:
    explicit ProgressBar (bool allowed);
    ~ProgressBar();

    /** fraction 0..1 of the render done. Redraws at most ten times a second. */
    void update (double fraction);

    /** Clears the line if it was drawn. */
    void finish();

private:
    bool enabled;
    bool shown = false;
    double startMs, lastDrawMs = 0.0;
};
} // namespace tamp::render
