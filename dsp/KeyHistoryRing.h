#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tamp
{
/** Single-producer, single-consumer ring of key levels in dB: the audio thread pushes one
    value per 10 ms of audio, the editor drains them. Indices count up without wrapping (their
    unsigned difference is the fill level) and an entry lives in slot index & 255. */
struct KeyHistoryRing
{
    static constexpr int size = 256;

    float keyHistory[size] {};
    std::atomic<int32_t> keyHistoryWrite { 0 };
    std::atomic<int32_t> keyHistoryRead { 0 };

    /** Appends one value (dB); drops it and returns false when the ring is full, so the audio
        thread never waits. Audio thread only. */
    bool push (float valueDb) noexcept
    {
        const auto w = keyHistoryWrite.load (std::memory_order_relaxed);
        const auto r = keyHistoryRead.load (std::memory_order_acquire);

        if (distance (r, w) >= static_cast<uint32_t> (size))
            return false;

        keyHistory[slot (w)] = valueDb;
        // Release: the slot must be visible before the editor can see the new index.
        keyHistoryWrite.store (next (w), std::memory_order_release);
        return true;
    }

    /** Takes the oldest pending entry (dB) into valueDb and frees its slot; false when none is
        pending. Message thread only. */
    bool pop (float& valueDb) noexcept
    {
        const auto r = keyHistoryRead.load (std::memory_order_relaxed);
        // Acquire: the slot is written before the audio thread publishes the index past it.
        const auto w = keyHistoryWrite.load (std::memory_order_acquire);

        if (r == w)
            return false;

        valueDb = keyHistory[slot (r)];
        // Release: the slot has been read before the producer may overwrite it.
        keyHistoryRead.store (next (r), std::memory_order_release);
        return true;
    }

    /** Calls consume (float valueDb) for every pending entry, oldest first, freeing each slot
        right after it was read; returns the number consumed. Message thread only. */
    template <typename Fn>
    int drain (Fn&& consume) noexcept
    {
        // Only what is pending now: entries the producer adds meanwhile wait for the next call.
        const int pendingNow = pending();
        int count = 0;
        float valueDb = 0.0f;

        while (count < pendingNow && pop (valueDb))
        {
            consume (valueDb);
            ++count;
        }

        return count;
    }

    /** Forgets everything pending, e.g. when the editor opens. Message thread only. */
    void discardPending() noexcept
    {
        keyHistoryRead.store (keyHistoryWrite.load (std::memory_order_acquire), std::memory_order_release);
    }

    /** Entries written and not yet consumed; exact only on a quiet ring. Any thread. */
    int pending() const noexcept
    {
        return static_cast<int> (distance (keyHistoryRead.load (std::memory_order_acquire),
                                           keyHistoryWrite.load (std::memory_order_acquire)));
    }

private:
    static uint32_t distance (int32_t from, int32_t to) noexcept
    {
        return static_cast<uint32_t> (to) - static_cast<uint32_t> (from);
    }

    // Counts on past INT32_MAX by going through unsigned arithmetic, which wraps without overflow.
    static int32_t next (int32_t index) noexcept { return static_cast<int32_t> (static_cast<uint32_t> (index) + 1u); }

    static size_t slot (int32_t index) noexcept
    {
        return static_cast<size_t> (static_cast<uint32_t> (index) & static_cast<uint32_t> (size - 1));
    }
};
} // namespace tamp
