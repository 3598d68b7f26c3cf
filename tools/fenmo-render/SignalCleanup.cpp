#include "fenmo-render/SignalCleanup.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#if JUCE_WINDOWS
    #include <io.h>
#else
    #include <unistd.h>
#endif

namespace tamp::render
{
namespace
{
// The handler may only do what is async-signal-safe: it reads paths prepared beforehand in fixed
// buffers, guarded by lock-free flags, and calls unlink (on POSIX async-signal-safe, unlike
// std::remove, which the C++ standard does not promise; on Windows the handler runs on a
// thread of its own and _unlink is the plain C call).
constexpr int slotCount = 64;
constexpr size_t pathBytes = 4096;

struct Slot
{
    std::atomic<bool> inUse { false };
    char path[pathBytes] = {};
};

Slot slots[slotCount];
static_assert (std::atomic<bool>::is_always_lock_free);

void removeAndReraise (int signalNumber)
{
    for (auto& slot : slots)
        if (slot.inUse.load (std::memory_order_acquire))
#if JUCE_WINDOWS
            _unlink (slot.path);
#else
            unlink (slot.path);
#endif
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

void installHandlers()
{
    static const bool installed = []
    {
        std::signal (SIGINT, removeAndReraise);
        std::signal (SIGTERM, removeAndReraise);
#if ! JUCE_WINDOWS
        // A closed terminal and Ctrl-\ end the tool as well.
        std::signal (SIGHUP, removeAndReraise);
        std::signal (SIGQUIT, removeAndReraise);
#endif
        return true;
    }();
    juce::ignoreUnused (installed);
}
} // namespace

int removeOnSignal (const juce::File& file)
{
    installHandlers();
    const auto path = file.getFullPathName().toStdString();
    if (path.size() >= pathBytes)
        return -1;
    for (int i = 0; i < slotCount; ++i)
    {
        auto& slot = slots[i];
        if (slot.inUse.load (std::memory_order_relaxed))
            continue;
        std::memcpy (slot.path, path.c_str(), path.size() + 1);
        slot.inUse.store (true, std::memory_order_release);
        return i;
    }
    return -1;
}

void keepOnSignal (int slot)
{
    if (slot >= 0 && slot < slotCount)
        slots[slot].inUse.store (false, std::memory_order_release);
}
} // namespace tamp::render
