// The LV2 module's entry points: the plug-in's guard in front of the framework's LV2 client,
// whose own entry points the build renames (see the top-level CMakeLists.txt). The host sees
// the guard's descriptor and instances; the framework sees only what the guard has checked.

#undef lv2_descriptor
#undef lv2ui_descriptor

#include "plugin/TampProcessor.h"
#include "plugin/lv2/GuardedInstance.h"
#include "plugin/lv2/GuardedUi.h"
#include "plugin/lv2/Lv2Setup.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/ui/ui.h>

#include <cstring>

// Puts a checking layer between an LV2 host and the framework's plug-in. On instantiation it tests
// the host's rate, URID map and block option, builds the framework's instance from a short feature
// list of its own, and pairs that with the processor created during the call in a GuardedInstance,
// whose address becomes the host's handle. The later callbacks cast that handle back and forward
// to it, with a null handle ending as a no-op or an error status. Exceptions from creating the
// instance or fetching a descriptor end here as null, because they must not cross the C interface.
extern "C" const LV2_Descriptor* fenmoFrameworkLv2Descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* fenmoFrameworkLv2UiDescriptor (uint32_t index);

namespace tamp::lv2
{
namespace
{
// A throw and a missing descriptor both come out as null, so callers have one case to test.
const LV2_Descriptor* frameworkDescriptor() noexcept
{
    try
    {
        return fenmoFrameworkLv2Descriptor (0);
    }
    catch (...)
    {
        return nullptr;
    }
}

// Valid only for handles that instantiate returned; null passes through, so callers test before
// dereferencing.
GuardedInstance* guarded (LV2_Handle handle) noexcept { return static_cast<GuardedInstance*> (handle); }

/** The framework's instance, made with the features it requires: the host's URID map, the
    block length as the one form it reads (an atom:Int of four bytes) and a bounded block length,
    which the guard provides whatever the host's blocks (longer ones run in pieces). */
LV2_Handle instantiateFramework (const LV2_Descriptor& framework, double rate, const char* bundlePath,
                                 const LV2_URID_Map& map, std::int32_t block)
{
    // LV2_Feature holds its data as a non-const pointer, so the const map is copied to get a
    // writable one. The copy, like options and block, lasts until this function returns.
    LV2_URID_Map mapCopy = map;
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, map.map (map.handle, LV2_BUF_SIZE__maxBlockLength), sizeof (block),
          map.map (map.handle, LV2_ATOM__Int), &block },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &mapCopy };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The host's other features stop here: the framework gets these three and the null that ends
    // the list.
    const LV2_Feature* features[] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };
    return framework.instantiate (&framework, rate, bundlePath, features);
}

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundlePath,
                        const LV2_Feature* const* features) noexcept
{
    const auto* framework = frameworkDescriptor();
    const auto* map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
    // The map has to be known good before preparedBlockLength, which calls it to turn option URIs
    // into numbers.
    if (framework == nullptr || map == nullptr || map->map == nullptr || ! isSupportedSampleRate (rate))
        return nullptr;
    const auto* options = static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options));
    const auto block = preparedBlockLength (options, *map);
    if (block <= 0)
        return nullptr;

    // Declared outside the try so that the catch can still release an instance that was already
    // made.
    LV2_Handle handle = nullptr;
    try
    {
        (void) TampProcessor::takeCreatedOnThisThread();
        // The take before this call drops its result, so that a processor left from an earlier
        // creation is not paired with this instance. The take after it must run on the same
        // thread.
        handle = instantiateFramework (*framework, rate, bundlePath, *map, static_cast<std::int32_t> (block));
        auto* processor = TampProcessor::takeCreatedOnThisThread();
        if (handle == nullptr || processor == nullptr)
        {
            // With no processor there will be no guard to own the framework's instance, so it is
            // released here.
            if (handle != nullptr)
                framework->cleanup (handle);
            return nullptr;
        }
        return new GuardedInstance (*framework, handle, *processor, *map, framework->URI,
                                    static_cast<std::uint32_t> (block));
    }
    catch (...)
    {
        // Reached with a handle when making the guard threw; when the framework itself threw,
        // handle is still null and there is nothing to release.
        if (handle != nullptr)
            framework->cleanup (handle);
        return nullptr;
    }
}

void connectPort (LV2_Handle instance, uint32_t port, void* data) noexcept
{
    if (instance != nullptr)
        guarded (instance)->connect (port, data);
}

void activate (LV2_Handle instance) noexcept
{
    if (instance != nullptr)
        guarded (instance)->activate();
}

void run (LV2_Handle instance, uint32_t sampleCount) noexcept
{
    if (instance != nullptr)
        guarded (instance)->run (sampleCount);
}

void deactivate (LV2_Handle instance) noexcept
{
    if (instance != nullptr)
        guarded (instance)->deactivate();
}

// Deleting null does nothing, so this callback needs no test of its own.
void cleanup (LV2_Handle instance) noexcept { delete guarded (instance); }

LV2_State_Status save (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags,
                       const LV2_Feature* const* features) noexcept
{
    return instance != nullptr ? guarded (instance)->save (store, handle, flags, features) : LV2_STATE_ERR_UNKNOWN;
}

LV2_State_Status restore (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                          uint32_t flags, const LV2_Feature* const* features) noexcept
{
    return instance != nullptr ? guarded (instance)->restore (retrieve, handle, flags, features)
                               : LV2_STATE_ERR_UNKNOWN;
}

const void* extensionData (const char* uri) noexcept
{
    // Static because the host uses the pointer after this call returns. It must be the guard's own
    // interface: the host passes a GuardedInstance as the handle, which the framework's save and
    // restore could not read as theirs.
    static const LV2_State_Interface stateInterface { save, restore };
    if (uri == nullptr)
        return nullptr;
    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &stateInterface;
    // Anything else the framework offers takes no instance (its build-time description writer).
    const auto* framework = frameworkDescriptor();
    return framework != nullptr && framework->extension_data != nullptr ? framework->extension_data (uri) : nullptr;
}

} // namespace
} // namespace tamp::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    using namespace tamp::lv2;
    const auto* framework = frameworkDescriptor();
    // Hosts count the index up until they get null, so index 1 ends the list after one plug-in.
    if (index != 0 || framework == nullptr)
        return nullptr;
    // Built on the first call that gets this far, after the null test, since it reads the
    // framework's URI. Later calls return the same address.
    static const LV2_Descriptor descriptor { framework->URI, instantiate, connectPort,  activate, run,
                                             deactivate,     cleanup,     extensionData };
    return &descriptor;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    using namespace tamp::lv2;
    const LV2UI_Descriptor* framework = nullptr;
    try
    {
        framework = fenmoFrameworkLv2UiDescriptor (index);
    }
    catch (...)
    {
        return nullptr;
    }
    // The framework is asked with the host's index, but only its UI at index 0 is wrapped and
    // shown.
    return index == 0 ? guardedUiDescriptor (framework) : nullptr;
}
