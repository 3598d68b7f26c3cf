#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tamp::vst3
{
/** Keeps a host's configuration calls (activation, setup, bus changes) and its process calls
    apart without ever making the audio thread wait: a process call that finds the gate closed,
    or another process call inside, does not run (the caller outputs silence); a configuration
    call closes the gate and waits, on its own thread, until the process call inside has left. */
class ProcessGate
{
public:
    /** Audio thread: true when this process call may run; leave() must follow then. */
    bool tryEnter() noexcept
    {
        if (state.fetch_add (1, std::memory_order_acq_rel) == 0)
        {
            processThread.store (currentThread(), std::memory_order_relaxed);
            return true;
        }
        state.fetch_sub (1, std::memory_order_release);
        return false;
    }

    /** Audio thread: ends a process call that tryEnter let in. */
    void leave() noexcept
    {
        processThread.store (0, std::memory_order_relaxed);
        state.fetch_sub (1, std::memory_order_release);
    }

    /** Any thread but the audio thread: runs configure with no process call inside, and returns
        its answer; refusal when called from inside a process call (it would wait for itself).
        Nested calls from configure itself run at once. */
    template <typename Answer, typename Configure>
    Answer whileClosed (Answer refusal, Configure&& configure)
    {
        if (processThread.load (std::memory_order_relaxed) == currentThread())
            return refusal;
        const std::lock_guard<std::recursive_mutex> serialised (configuring);
        if (depth++ == 0)
        {
            state.fetch_or (closedBit, std::memory_order_acq_rel);
            while ((state.load (std::memory_order_acquire) & ~closedBit) != 0)
                std::this_thread::yield();
        }
        struct Reopen
        {
            ProcessGate& gate;
            ~Reopen()
            {
                if (--gate.depth == 0)
                    gate.state.fetch_and (~closedBit, std::memory_order_release);
            }
        } reopen { *this };
        return configure();
    }

private:
    static std::size_t currentThread() noexcept
    {
        return std::hash<std::thread::id>() (std::this_thread::get_id()) | 1u;
    }

    static constexpr std::uint32_t closedBit = 1u << 31;
    std::atomic<std::uint32_t> state { 0 }; // closedBit, plus the process calls inside
    std::atomic<std::size_t> processThread { 0 };
    std::recursive_mutex configuring;
    int depth = 0; // nesting of whileClosed on the thread holding configuring
};
} // namespace tamp::vst3
