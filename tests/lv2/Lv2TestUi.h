#pragma once

// The plug-in's own UI as a plain LV2 host opens it: the descriptor from the bundle's UI binary
// (its lv2ui_descriptor entry point), a window of the host's own on the X display as the UI's
// parent, the instance it controls (instance-access) and the host's URID map. The host's UI
// thread is the test's: it calls the UI's idle interface and tells it what the ports hold
// (port_event); what the UI writes to the ports is recorded. No JUCE.

#include "lv2/Lv2TestHost.h"

#include <lv2/ui/ui.h>

#include <cstdint>
#include <vector>

namespace fenmo::lv2test
{
class Lv2TestUi
{
public:
    /** Opens the UI of host's instance; valid() tells whether it opened. */
    explicit Lv2TestUi (Lv2TestHost& host);
    ~Lv2TestUi();

    bool valid() const { return handle != nullptr; }
    /** One call of the UI's idle interface; its answer (non-zero: the UI closed). */
    int idle();
    /** Tells the UI that the port of this symbol holds value (port protocol 0). */
    void portEvent (const std::string& symbol, float value);

    /** One call the UI made to the host's write function. */
    struct Write
    {
        std::uint32_t port, size, protocol;
        float value; // when size is a float's
    };
    std::vector<Write> writes;

private:
    static void write (LV2UI_Controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                       const void* buffer);

    Lv2TestHost& host;
    void* display = nullptr;
    unsigned long window = 0;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
};
} // namespace fenmo::lv2test
