#pragma once

#include <pluginterfaces/base/ibstream.h>

#include <vector>

namespace tamp::vst3
{
/** Reads a stored state from the host's stream (from its start) into bytes, and checks what the
    framework's reader would trust: the total size, and the size the framework's private-data
    trailer gives against the data it ends. False, with bytes undefined, when the stream cannot
    be read or fails a check. Message thread. */
bool readCheckedState (Steinberg::IBStream& stream, std::vector<char>& bytes);

/** True when bytes end in no private-data trailer, or in one whose size fits inside them. */
bool hasConsistentTrailer (const std::vector<char>& bytes) noexcept;
} // namespace tamp::vst3
