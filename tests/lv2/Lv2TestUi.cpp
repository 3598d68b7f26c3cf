/*
 * Opens the first UI the bundle lists and drives it from the test's own thread. The constructor
 * loads the binary, takes descriptor 0 and instantiates it with an X window as parent and the
 * host's running instance, so the Lv2TestHost must be valid first and outlive this object. Values
 * go to the UI through portEvent(); what it writes is only recorded, and the test decides whether
 * the host's ports take it.
 */
#include "lv2/Lv2TestUi.h"

#include <lv2/instance-access/instance-access.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstring>

namespace fenmo::lv2test
{
namespace
{
// Empty when the plug-in lists no UI or its URI is not a file; the constructor then stops before
// it loads anything.
std::string uiBinaryPath()
{
    auto& shared = Lv2World::get();
    auto* uis = lilv_plugin_get_uis (shared.plugin);
    std::string path;
    if (uis != nullptr && lilv_uis_size (uis) > 0)
    {
        const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        if (char* parsed = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr))
        {
            path = parsed;
            lilv_free (parsed);
        }
    }
    lilv_uis_free (uis);
    return path;
}
// As a desktop host's toolkit does, the host keeps X errors from ending the process: without a
// window manager on the display, a window property the UI sets may name an atom that does not
// exist there.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

Lv2TestUi::Lv2TestUi (Lv2TestHost& h) : host (h)
{
    XSetErrorHandler (ignoreXError);
    auto* x = XOpenDisplay (nullptr);
    // Stored before the checks so that the destructor closes the connection after an early return
    // too.
    display = x;
    const auto path = uiBinaryPath();
    if (x == nullptr || path.empty() || ! host.valid())
        return;
    window = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, 1100, 500, 0, 0, 0);
    XMapWindow (x, window);
    // Xlib buffers requests. The server must have the window before the UI gets its id, as a UI
    // with its own connection could otherwise name a window unknown there.
    XFlush (x);

    library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* entry =
        library != nullptr
            ? reinterpret_cast<const LV2UI_Descriptor* (*) (std::uint32_t)> (dlsym (library, "lv2ui_descriptor"))
            : nullptr;
    descriptor = entry != nullptr ? entry (0) : nullptr;
    if (descriptor == nullptr)
        return;

    const LV2_Feature map { LV2_URID__map, &host.urids.mapFeature };
    // The window id itself travels as the pointer's value, not the address of a variable.
    const LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> (window) };
    const LV2_Feature access { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (host.instance) };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* features[] = { &map, &parent, &access, &idleFeature, nullptr };
    // The object passes itself as controller and gets it back in write(). A null handle means the
    // UI did not open.
    handle = descriptor->instantiate (descriptor, lilv_node_as_uri (lilv_plugin_get_uri (Lv2World::get().plugin)),
                                      FENMO_LV2_BUNDLE_DIR "/", write, this, &widget, features);
}

// The order matters: cleanup runs code from the library and may still use the parent window, so
// the library is unloaded after it, then the window goes, and the connection last.
Lv2TestUi::~Lv2TestUi()
{
    if (handle != nullptr)
        descriptor->cleanup (handle);
    if (library != nullptr)
        dlclose (library);
    auto* x = static_cast<Display*> (display);
    if (x != nullptr && window != 0)
        XDestroyWindow (x, window);
    if (x != nullptr)
        XCloseDisplay (x);
}

// A UI that did not open or has no idle interface answers 1, the same as one that closed.
int Lv2TestUi::idle()
{
    const auto* interface =
        descriptor != nullptr && descriptor->extension_data != nullptr
            ? static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface))
            : nullptr;
    return interface != nullptr && handle != nullptr ? interface->idle (handle) : 1;
}

void Lv2TestUi::portEvent (const std::string& symbol, float value)
{
    if (handle != nullptr && descriptor->port_event != nullptr)
        descriptor->port_event (handle, host.port (symbol), sizeof (value), 0, &value);
}

// A write that is not four bytes long is recorded with value 0, so size has to be checked before
// value is trusted. Entries pile up until the test clears them.
void Lv2TestUi::write (LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                       const void* buffer)
{
    auto& ui = *static_cast<Lv2TestUi*> (controller);
    float value = 0.0f;
    if (size == sizeof (value) && buffer != nullptr)
        std::memcpy (&value, buffer, sizeof (value));
    ui.writes.push_back ({ port, size, protocol, value });
}
} // namespace fenmo::lv2test
