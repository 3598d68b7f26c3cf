#pragma once

// Counts what the current thread does that a real-time thread must not: heap allocations and
// frees, and mutex locks and waits. The counting functions live in AllocationCounter.cpp and
// replace the global operator new/delete (and, on glibc, malloc, free and the pthread lock
// functions) in any test binary that links it; a plug-in loaded into that binary reaches them
// too. Nothing is counted unless a scope is open on the calling thread.

#include <cstddef>
#include <cstdint>

namespace tamp::testing
{
/** Number of allocations on this thread since the scope opened. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    size_t count() const;

    /** Frees (operator delete, free) on this thread since the scope opened. */
    size_t frees() const;

    /** Mutex locks, lock attempts and condition or semaphore waits since the scope opened. */
    size_t locks() const;

private:
    size_t start;
    size_t freesStart;
    size_t locksStart;
    bool wasCounting;
};

/** True when malloc/free and the pthread locks are counted as well as operator new/delete.
    False under the sanitizers, whose runtimes own those functions, and off glibc. */
bool countsSystemCalls() noexcept;

/** Counts the calls of a module loaded at run time (its native handle) as well: on glibc they
    are counted already (true when countsSystemCalls is); on Windows, where a plug-in DLL brings
    its own statically linked runtime, the C allocator and the system's lock and wait functions
    it imports are routed through the counters (true when its allocator was found among them).
    Call once per module, before counting, on any thread. */
bool countCallsOfModule (void* nativeHandle) noexcept;

/** One thing the thread did while a trace was open. */
struct ThreadEvent
{
    enum class Kind : uint8_t
    {
        allocation,
        release,
        lock,
        unlock,
        wait
    };

    Kind kind;
    const void* object; // the mutex, condition or semaphore; null for heap events
    const void* caller; // an address in the code that called (or inlined the call to) the function
};

/** Records this thread's events, in order, into storage the caller provides (the hooks never
    allocate); events past the capacity are counted but dropped. Counting is on while it is open. */
class ScopedEventTrace
{
public:
    ScopedEventTrace (ThreadEvent* storage, size_t capacity);
    ~ScopedEventTrace();
    ScopedEventTrace (const ScopedEventTrace&) = delete;
    ScopedEventTrace& operator= (const ScopedEventTrace&) = delete;

    /** Events recorded (at most the capacity). */
    size_t size() const;

    /** Events seen, recorded or not. */
    size_t seen() const;

private:
    ThreadEvent* previousStorage;
    size_t previousCapacity, previousSeen;
    bool previousCounting;
};
} // namespace tamp::testing
