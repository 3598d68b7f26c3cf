#pragma once

#include "plugin/vst3/GuardSupport.h"

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

namespace tamp::vst3
{
/** The host's view of the framework's editor view: null pointers, unknown platform types,
    nonsense sizes and scale factors are refused, attached() and removed() must alternate
    (attached twice or removed without attached answer kResultFalse and reach nothing), and no
    exception reaches the host. Message thread. */
class GuardedView final : public Steinberg::IPlugView, public Steinberg::IPlugViewContentScaleSupport
{
public:
    /** Wraps the framework's view (takes over the reference the framework handed out). */
    explicit GuardedView (Steinberg::IPlugView* framework);
    ~GuardedView();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    TAMP_VST3_INSTANCE_REFCOUNT

    Steinberg::tresult PLUGIN_API isPlatformTypeSupported (Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached (void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel (float distance) override;
    Steinberg::tresult PLUGIN_API onKeyDown (Steinberg::char16 key, Steinberg::int16 keyCode,
                                             Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp (Steinberg::char16 key, Steinberg::int16 keyCode,
                                           Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API getSize (Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize (Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API onFocus (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setFrame (Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint (Steinberg::ViewRect* rect) override;

    Steinberg::tresult PLUGIN_API setContentScaleFactor (ScaleFactor factor) override;

    /** The largest width or height in pixels a host may ask the view to take. */
    static constexpr Steinberg::int32 largestSide = 16384;

private:
    Steinberg::IPtr<Steinberg::IPlugView> view;
    Steinberg::FUnknownPtr<Steinberg::IPlugViewContentScaleSupport> scaling;
    bool isAttached = false;
};
} // namespace tamp::vst3
