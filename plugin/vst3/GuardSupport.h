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

/** Held while the framework's objects are made or destroyed (the factory, components,
    controllers, views): its client makes and tears down its message manager, its message thread
    and its factory without locks of its own, so a host that makes and destroys instances on
    several threads at once would have one thread's new instance wait for a message thread another
    is stopping. Recursive: destroying one object can destroy others. Any thread. */
std::recursive_mutex& lifecycleLock() noexcept;

/** The reference count of a guard object; the object deletes itself at zero, under the
    lifecycleLock. */
#define TAMP_VST3_GUARD_REFCOUNT                                                \
    Steinberg::uint32 PLUGIN_API addRef() override { return ++referenceCount; } \
    Steinberg::uint32 PLUGIN_API release() override                             \
    {                                                                           \
        const auto left = --referenceCount;                                     \
        if (left == 0)                                                          \
        {                                                                       \
            const std::scoped_lock lifecycle (lifecycleLock());                 \
            delete this;                                                        \
        }                                                                       \
        return left;                                                            \
    }                                                                           \
                                                                                \
private:                                                                        \
    std::atomic<Steinberg::uint32> referenceCount { 1 };                        \
                                                                                \
public:
} // namespace tamp::vst3
