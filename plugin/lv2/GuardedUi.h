#pragma once

#include <lv2/ui/ui.h>

namespace tamp::lv2
{
/** The plug-in's UI as the host sees it: the framework's UI (framework, whose handles the host
    never sees) behind a layer that hands it the framework's instance in place of the guard's,
    and that keeps the host's control ports true. After each idle call of the framework's UI, on
    the host's UI thread, every parameter that a change on the plug-in's side (the editor, a
    patch:Set, a restored state) set apart from the value its control port holds is written to
    that port through the host's write function, so the host's controls, its automation and a
    host that renders by port values follow the editor. Null when the framework has no UI. */
const LV2UI_Descriptor* guardedUiDescriptor (const LV2UI_Descriptor* framework) noexcept;
} // namespace tamp::lv2
