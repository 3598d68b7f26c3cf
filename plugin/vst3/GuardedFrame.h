#pragma once

#include "plugin/vst3/GuardSupport.h"

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>

#include <vector>

namespace tamp::vst3
{
class GuardedView;

/** The frame the framework's editor view is given in place of the host's. The host knows only
    the guard's view, so a resize the framework asks for reaches the host as a resize of the
    guard's view; any other interface the framework asks the frame for is the host frame's own,
    except the Linux run loop, which is answered here and forwards to the host frame's loop:
    the handlers and timers the framework registers are moved along when the host replaces its
    frame, and taken off the old loop when it withdraws it. Lives exactly as long as the guard's
    view that owns it (its reference count does nothing). Message thread. */
class GuardedFrame final : public Steinberg::IPlugFrame
#if SMTG_OS_LINUX
    ,
                           public Steinberg::Linux::IRunLoop
#endif
{
public:
    /** A frame for the framework's view inner, shown to the host as owner. */
    GuardedFrame (GuardedView& owner, Steinberg::IPlugView& inner);
    ~GuardedFrame();

    /** Puts hostFrame (may be null) behind this frame; run-loop registrations move with it. */
    void setHostFrame (Steinberg::IPlugFrame* hostFrame);
    bool hasHostFrame() const noexcept { return host != nullptr; }
    /** True while the host is inside a resize this frame asked it for. */
    bool isResizing() const noexcept { return resizing; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

#if SMTG_OS_LINUX
    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;
#endif

private:
#if SMTG_OS_LINUX
    struct EventRegistration
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };
    struct TimerRegistration
    {
        Steinberg::Linux::ITimerHandler* handler;
        Steinberg::Linux::TimerInterval milliseconds;
    };
    /** Puts every registration on the host's loop (adding) or takes it off (not adding). */
    void moveRegistrations (bool adding);

    Steinberg::FUnknownPtr<Steinberg::Linux::IRunLoop> hostLoop;
    std::vector<EventRegistration> events;
    std::vector<TimerRegistration> timers;
    bool loopHandedOut = false;
#endif

    GuardedView& guarded;
    Steinberg::IPlugView& framework;
    Steinberg::IPtr<Steinberg::IPlugFrame> host;
    bool resizing = false;
};
} // namespace tamp::vst3
