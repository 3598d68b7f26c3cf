#pragma once

#include <cstring>

namespace tamp
{
/** The interface ID under which the framework's VST3 component hands out the processor it runs,
    as a plain juce::AudioProcessor pointer (no COM object: it is not reference counted). Only
    the plug-in's own VST3 guard asks for it, to process audio without the framework client's
    per-call work; the guard never passes it on to a host. */
inline constexpr char processorAccessIid[16] = { 'F', 'e', 'n', 'm', 'o', '-', 'p', 'r',
                                                 'o', 'c', 'e', 's', 's', 'o', 'r', '!' };

/** True when iid (16 bytes) is processorAccessIid. Any thread. */
inline bool isProcessorAccessIid (const char* iid) noexcept
{
    return iid != nullptr && std::memcmp (iid, processorAccessIid, sizeof (processorAccessIid)) == 0;
}
} // namespace tamp
