#pragma once

#include "plugin/vst3/GuardSupport.h"
#include "plugin/vst3/GuardedFrame.h"

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <memory>
#include <vector>

namespace tamp::vst3
{
class GuardedView;

/** The editor views one controller has handed out and that are still alive, so that the
    controller can close them before the framework's controller goes, and find the host's view
    for one of the framework's. Message thread. */
class GuardedViews
{
public:
    /** Closes every view (see GuardedView::close). */
    void closeAll();
    /** The guard's view in front of the framework's view inner, or null. */
    Steinberg::IPlugView* hostViewOf (const Steinberg::IPlugView* inner) const;

private:
    friend class GuardedView;
    std::vector<GuardedView*> views;
};

/** The host's view of the framework's editor view: null pointers, unknown platform types,
    nonsense sizes and scale factors are refused, attached() and removed() must alternate
    (attached twice or removed without attached answer kResultFalse and reach nothing), and no
    exception reaches the host. The framework's view sees a GuardedFrame, never the host's
    frame. A view whose controller has gone is closed: it answers kResultFalse. Message thread. */
class GuardedView final : public Steinberg::IPlugView, public Steinberg::IPlugViewContentScaleSupport
{
public:
    /** Wraps the framework's view (takes over the reference the framework handed out) for the
        controller whose live views are owners. */
    GuardedView (Steinberg::IPlugView* framework, std::shared_ptr<GuardedViews> owners);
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

    /** Takes the framework's view out of the window and lets it go; the host's reference
        stays valid and is answered kResultFalse from then on. */
    void close();
    /** Hands the framework a size the host asked for while inside a resize (GuardedFrame). */
    void applyHeldSize();

    /** The largest width or height in pixels a host may ask the view to check. */
    static constexpr Steinberg::int32 largestSide = 16384;

private:
    friend class GuardedViews;
    /** True when rect fits the editor's largest size at the current scale. */
    bool fitsEditor (const Steinberg::ViewRect& rect) const noexcept;

    std::shared_ptr<GuardedViews> owners;
    // The framework's view holds the frame's address: it goes first, the frame after it.
    std::unique_ptr<GuardedFrame> frame;
    Steinberg::IPtr<Steinberg::IPlugView> view;
    Steinberg::FUnknownPtr<Steinberg::IPlugViewContentScaleSupport> scaling;
    bool hasScaling = false;
    bool isAttached = false;
    bool frameGiven = false; // the framework's view holds the guard's frame
    Steinberg::ViewRect heldSize {};
    bool sizeHeld = false;
    float scale = 1.0f;
};
} // namespace tamp::vst3
