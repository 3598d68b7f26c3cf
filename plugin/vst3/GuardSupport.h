#pragma once

#include <pluginterfaces/base/funknown.h>

#include <atomic>
#include <mutex>

/** Shared pieces of the guard that stands between a VST3 host and the framework's objects:
    no exception may cross the interface, and reference counts follow the COM rules. */
namespace tamp::vst3
{
/** Runs call and returns its result; an exception from the framework below becomes
    kInternalError instead of crossing into the host. Any thread. */
template <typename Call>
Steinberg::tresult answerSafely (Call&& call) noexcept
{
    try
    {
        return call();
    }
    catch (...)
    {
        return Steinberg::kInternalError;
    }
}

/** As answerSafely, for calls whose answer is a value: fallback when the framework throws. */
template <typename Value, typename Call>
Value valueSafely (Value fallback, Call&& call) noexcept
{
    try
    {
        return call();
    }
    catch (...)
    {
        return fallback;
    }
}

/** True when index lies in 0 .. count - 1. */
inline bool isIndexBelow (Steinberg::int32 index, Steinberg::int32 count) noexcept
{
    return index >= 0 && index < count;
}

/** Hands out interface as the answer of a queryInterface, add-referenced. */
template <typename Interface>
Steinberg::tresult handOut (Interface* interface, void** obj) noexcept
{
    interface->addRef();
    *obj = interface;
    return Steinberg::kResultOk;
}

/** Held while the module's factory is made, handed out or released, and (InstanceLifecycle)
    while the framework's instances are made or destroyed. Recursive: destroying one object can
    destroy others. Any thread. */
std::recursive_mutex& lifecycleLock() noexcept;

/** Holds the lifecycleLock for its scope while the framework's instances are made or destroyed.
    The framework's client starts and stops its library with its first and last instance without
    a lock: on Linux its message manager and message thread (a host making and destroying
    instances on several threads at once would have one thread's new instance wait forever for a
    message thread another is stopping), on Windows its message manager and timer thread (one
    thread would use what another is deleting). The Windows client waits for no message thread on
    these paths, so a host thread waiting here cannot hold up one that holds the lock. */
struct InstanceLifecycle
{
    const std::scoped_lock<std::recursive_mutex> held { lifecycleLock() };
};

/** The reference count of a guard object, which runs lastRelease (deleting it) at zero. */
#define TAMP_VST3_REFCOUNT_WITH(lastRelease)                                    \
    Steinberg::uint32 PLUGIN_API addRef() override { return ++referenceCount; } \
    Steinberg::uint32 PLUGIN_API release() override                             \
    {                                                                           \
        const auto left = --referenceCount;                                     \
        if (left == 0)                                                          \
            lastRelease;                                                        \
        return left;                                                            \
    }                                                                           \
                                                                                \
private:                                                                        \
    std::atomic<Steinberg::uint32> referenceCount { 1 };                        \
                                                                                \
public:

/** The reference count of a guard object; the object deletes itself at zero. */
#define TAMP_VST3_GUARD_REFCOUNT TAMP_VST3_REFCOUNT_WITH (delete this)

/** As TAMP_VST3_GUARD_REFCOUNT, for a guard object that holds a framework instance: it is
    deleted in an InstanceLifecycle. */
#define TAMP_VST3_INSTANCE_REFCOUNT            \
    TAMP_VST3_REFCOUNT_WITH ((                 \
        [this]                                 \
        {                                      \
            const InstanceLifecycle lifecycle; \
            delete this;                       \
        }()))

} // namespace tamp::vst3
