#pragma once

#include <juce_core/juce_core.h>

namespace tamp::render
{
/** Registers a temporary file to be deleted if the tool is stopped by SIGINT (Ctrl-C), SIGTERM,
    SIGHUP or SIGQUIT (the last two where the system has them),
    and installs the handlers the first time. Returns the slot to give keepOnSignal, or -1 when all
    slots are taken (the file is then left to the normal clean-up only). Message thread. */
int removeOnSignal (const juce::File& file);

/** Forgets the file of slot (from removeOnSignal; -1 is ignored), e.g. once it is moved into place. */
void keepOnSignal (int slot);
} // namespace tamp::render
