#pragma once

#include <pluginterfaces/base/ibstream.h>

#include <vector>

namespace tamp::vst3
{
/** Reads a stored state from the host's stream (from its current position, or from its start
    when it stands at its end) into bytes, and checks what the framework's reader would trust:
    the total size, and the size the framework's private-data trailer gives against the data it
    ends. False, with bytes undefined, when the stream cannot be read or fails a check. Message
    thread. */
bool readCheckedState (Steinberg::IBStream& stream, std::vector<char>& bytes);

/** True when bytes end in no private-data trailer, or in one whose size fits inside them. */
bool hasConsistentTrailer (const std::vector<char>& bytes) noexcept;

/** True when bytes are one whole state the plug-in loads (storedStateProblem has none), followed
    by nothing but zero bytes and optionally the framework's private-data trailer: a state cut
    short anywhere else fails, even where the framework would read part of it. Any thread. */
bool isWholeState (const std::vector<char>& bytes);
} // namespace tamp::vst3
