#include "plugin/lv2/GuardedUi.h"

#include "plugin/lv2/GuardedInstance.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tamp::lv2
{
namespace
{
// The framework's UI descriptor, from the host's first look-up of ours (a host may look up on
// any thread; it is the same every time).
std::atomic<const LV2UI_Descriptor*> frameworkUi { nullptr };

constexpr float unknown = std::numeric_limits<float>::quiet_NaN();

template <typename Extension>
const Extension* frameworkExtension (const char* uri) noexcept
{
    try
    {
        const auto* framework = frameworkUi.load();
        return framework != nullptr && framework->extension_data != nullptr
                   ? static_cast<const Extension*> (framework->extension_data (uri))
                   : nullptr;
    }
    catch (...)
    {
        return nullptr;
    }
}

/** One open UI: the framework's, the instance it shows, and what the host's control ports are
    known to hold. Every call comes from the host's UI thread. */
class GuardedUi
{
public:
    GuardedUi (LV2UI_Handle frameworkHandle, GuardedInstance* shown, LV2UI_Write_Function writeFunction,
               LV2UI_Controller hostController)
        : framework (frameworkHandle), instance (shown), write (writeFunction), controller (hostController)
    {
        if (instance != nullptr)
            for (std::size_t i = 0; i < instance->numControlPorts(); ++i)
                ports.push_back ({ instance->parameterInPortUnits (i), unknown });
    }

    LV2UI_Handle getFrameworkHandle() const noexcept { return framework; }

    /** The host tells the UI what one of its ports holds. */
    void portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) noexcept
    {
        const auto first = instance != nullptr ? instance->firstControlPort() : 0;
        if (instance != nullptr && port >= first && port - first < ports.size() && format == 0 && size == sizeof (float)
            && buffer != nullptr)
        {
            float value;
            std::memcpy (&value, buffer, sizeof (value));
            if (std::isfinite (value))
                ports[port - first].host = value;
        }
        try
        {
            const auto* descriptor = frameworkUi.load();
            if (descriptor->port_event != nullptr)
                descriptor->port_event (framework, port, size, format, buffer);
        }
        catch (...)
        {
        }
    }

    /** The framework's idle (it runs the editor's events), then the ports the editor, a
        patch:Set or a state set apart from their parameters. Non-zero when the UI was closed. */
    int idle() noexcept
    {
        int closed = 0;
        try
        {
            const auto* idle = frameworkExtension<LV2UI_Idle_Interface> (LV2_UI__idleInterface);
            if (idle != nullptr && idle->idle != nullptr)
                closed = idle->idle (framework);
        }
        catch (...)
        {
        }
        if (closed == 0)
            writeMovedParameters();
        return closed;
    }

private:
    struct PortView
    {
        float parameter; // the parameter, in the port's units, as the last idle saw it
        float host; // what the host's port holds: its last port_event, or what the UI wrote
    };

    void writeMovedParameters() noexcept
    {
        if (instance == nullptr || write == nullptr)
            return;
        for (std::size_t i = 0; i < ports.size(); ++i)
        {
            const float value = instance->parameterInPortUnits (i);
            if (! std::isfinite (value))
                continue;
            auto& view = ports[i];
            const bool changed = ! instance->isSamePortValue (i, value, view.parameter);
            view.parameter = value;
            const float seen = instance->portValueSeenByRun (i);
            const float host = std::isfinite (view.host) ? view.host : seen;
            if (instance->isSamePortValue (i, value, host))
                continue;
            // A port the host moved that no run has applied yet is newer than the parameter:
            // writing the parameter back would undo the host's change. Once a run has read the
            // port, the parameter differs from it for a reason of the plug-in's own.
            const bool applied = instance->isSamePortValue (i, host, seen);
            if (! changed && ! applied)
                continue;
            instance->portWrittenByUi (i, value);
            view.host = value;
            const auto port = instance->firstControlPort() + static_cast<std::uint32_t> (i);
            try
            {
                write (controller, port, sizeof (float), 0, &value);
            }
            catch (...)
            {
            }
        }
    }

    LV2UI_Handle framework;
    GuardedInstance* instance;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    std::vector<PortView> ports;
};

GuardedUi* guardedUi (LV2UI_Handle handle) noexcept { return static_cast<GuardedUi*> (handle); }

const void* instanceAccessData (const LV2_Feature* const* features) noexcept
{
    for (auto* f = features; f != nullptr && *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0)
            return (*f)->data;
    return nullptr;
}

/** The plug-in's UI reaches the plug-in through the instance the host hands it, which is the
    guard's: the framework's UI is given the framework's instance behind it instead. */
LV2UI_Handle instantiate (const LV2UI_Descriptor* descriptor, const char* pluginUri, const char* bundlePath,
                          LV2UI_Write_Function writeFunction, LV2UI_Controller controller, LV2UI_Widget* widget,
                          const LV2_Feature* const* features) noexcept
{
    const auto* framework = frameworkUi.load();
    LV2UI_Handle handle = nullptr;
    try
    {
        if (framework == nullptr || features == nullptr)
            return nullptr;
        auto* access = const_cast<void*> (instanceAccessData (features));
        auto* shown = GuardedInstance::isGuardedInstance (access) ? static_cast<GuardedInstance*> (access) : nullptr;
        std::vector<LV2_Feature> copies;
        for (auto* f = features; *f != nullptr; ++f)
            copies.push_back (**f);
        for (auto& f : copies)
            if (f.URI != nullptr && std::strcmp (f.URI, LV2_INSTANCE_ACCESS_URI) == 0)
                f.data = shown != nullptr ? shown->getFrameworkHandle() : nullptr;
        std::vector<const LV2_Feature*> pointers;
        for (auto& f : copies)
            pointers.push_back (&f);
        pointers.push_back (nullptr);
        handle = framework->instantiate (descriptor, pluginUri, bundlePath, writeFunction, controller, widget,
                                         pointers.data());
        return handle != nullptr ? new GuardedUi (handle, shown, writeFunction, controller) : nullptr;
    }
    catch (...)
    {
        if (handle != nullptr)
            framework->cleanup (handle);
        return nullptr;
    }
}

void cleanup (LV2UI_Handle ui) noexcept
{
    if (ui == nullptr)
        return;
    try
    {
        frameworkUi.load()->cleanup (guardedUi (ui)->getFrameworkHandle());
    }
    catch (...)
    {
    }
    delete guardedUi (ui);
}

void portEvent (LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer) noexcept
{
    if (ui != nullptr)
        guardedUi (ui)->portEvent (port, size, format, buffer);
}

int idle (LV2UI_Handle ui) noexcept { return ui != nullptr ? guardedUi (ui)->idle() : 1; }

int resize (LV2UI_Feature_Handle ui, int width, int height) noexcept
{
    const auto* framework = frameworkExtension<LV2UI_Resize> (LV2_UI__resize);
    if (ui == nullptr || framework == nullptr || framework->ui_resize == nullptr)
        return 1;
    try
    {
        return framework->ui_resize (guardedUi (ui)->getFrameworkHandle(), width, height);
    }
    catch (...)
    {
        return 1;
    }
}

uint32_t getOptions (LV2_Handle ui, LV2_Options_Option* options) noexcept
{
    const auto* framework = frameworkExtension<LV2_Options_Interface> (LV2_OPTIONS__interface);
    if (ui == nullptr || options == nullptr || framework == nullptr || framework->get == nullptr)
        return LV2_OPTIONS_ERR_UNKNOWN;
    try
    {
        return framework->get (guardedUi (ui)->getFrameworkHandle(), options);
    }
    catch (...)
    {
        return LV2_OPTIONS_ERR_UNKNOWN;
    }
}

uint32_t setOptions (LV2_Handle ui, const LV2_Options_Option* options) noexcept
{
    const auto* framework = frameworkExtension<LV2_Options_Interface> (LV2_OPTIONS__interface);
    if (ui == nullptr || options == nullptr || framework == nullptr || framework->set == nullptr)
        return LV2_OPTIONS_ERR_UNKNOWN;
    try
    {
        return framework->set (guardedUi (ui)->getFrameworkHandle(), options);
    }
    catch (...)
    {
        return LV2_OPTIONS_ERR_UNKNOWN;
    }
}

/** The framework's interfaces that take the UI's handle, each taking the host's handle and
    passing on the framework's; an interface the framework lacks is not offered. */
const void* extensionData (const char* uri) noexcept
{
    static const LV2UI_Idle_Interface idleInterface { idle };
    static const LV2UI_Resize resizeInterface { nullptr, resize };
    static const LV2_Options_Interface optionsInterface { getOptions, setOptions };
    if (uri == nullptr)
        return nullptr;
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return frameworkExtension<LV2UI_Resize> (uri) != nullptr ? &resizeInterface : nullptr;
    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return frameworkExtension<LV2_Options_Interface> (uri) != nullptr ? &optionsInterface : nullptr;
    if (std::strcmp (uri, LV2_UI__noUserResize) == 0)
        return frameworkExtension<void> (uri);
    return nullptr;
}
} // namespace

const LV2UI_Descriptor* guardedUiDescriptor (const LV2UI_Descriptor* framework) noexcept
{
    if (framework == nullptr)
        return nullptr;
    frameworkUi.store (framework);
    static const LV2UI_Descriptor descriptor { framework->URI, instantiate, cleanup, portEvent, extensionData };
    return &descriptor;
}
} // namespace tamp::lv2
