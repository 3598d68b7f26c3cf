#pragma once

#include "plugin/vst3/GuardSupport.h"

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstcontextmenu.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace tamp::vst3
{
/** The restarts the framework's controller asks for while a host call into the guard's
    controller is in progress on the same thread. Some hosts lock around their calls into the
    controller and take the same lock in restartComponent, so the restart waits until the host's
    call has returned: it is delivered from the framework's message loop (the host's UI thread
    once the framework runs on the host's loop, else the framework's own message thread). Any
    thread; one host thread at a time is tracked. */
class HeldRestarts
{
public:
    /** Marks a host call into the controller for as long as it lives. */
    class Call
    {
    public:
        explicit Call (HeldRestarts& restarts) noexcept;
        ~Call();
        Call (const Call&) = delete;
        Call& operator= (const Call&) = delete;

        /** True for the outermost call on the tracked thread: its end delivers the restarts. */
        bool isOutermost() const noexcept { return outermost; }

    private:
        HeldRestarts& held;
        bool tracked = false, outermost = false;
    };

    /** True when the calling thread is inside a host call into the controller. */
    bool isHolding() const noexcept { return thread.load() == std::this_thread::get_id(); }
    /** Keeps flags for delivery after the host's call. */
    void hold (Steinberg::int32 flags) noexcept { held.fetch_or (flags); }
    bool anyHeld() const noexcept { return held.load() != 0; }
    /** The flags held so far, cleared. */
    Steinberg::int32 take() noexcept { return held.exchange (0); }

private:
    std::atomic<std::thread::id> thread {};
    int depth = 0; // touched by the tracked thread only
    std::atomic<Steinberg::int32> held { 0 };
};

/** The component handler the framework's controller is given in place of the host's: every
    call goes to the host's handler, with the framework's view pointer (createContextMenu)
    replaced by the view the host knows, and restarts asked for inside a host call held back
    (HeldRestarts). Other interfaces the framework asks for are the host handler's own. */
class GuardedHandler final : public Steinberg::Vst::IComponentHandler,
                             public Steinberg::Vst::IComponentHandler2,
                             public Steinberg::Vst::IComponentHandler3
{
public:
    /** The guard's view the host knows for one of the framework's views, or null. */
    using HostViewOf = std::function<Steinberg::IPlugView*(const Steinberg::IPlugView*)>;

    GuardedHandler (Steinberg::Vst::IComponentHandler* host, std::shared_ptr<HeldRestarts> restarts,
                    HostViewOf hostViewOf);

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    TAMP_VST3_GUARD_REFCOUNT

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id,
                                               Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API setDirty (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

    Steinberg::Vst::IContextMenu* PLUGIN_API createContextMenu (Steinberg::IPlugView* plugView,
                                                                const Steinberg::Vst::ParamID* paramID) override;

    /** True when this stands for the host's handler hostHandler. */
    bool isFor (const Steinberg::Vst::IComponentHandler* hostHandler) const noexcept
    {
        return host.get() == hostHandler;
    }
    /** Hands the host the restarts held back, if any, unless a host call holds them. */
    void deliverHeldRestarts();
    /** Has deliverHeldRestarts called from the framework's message loop, after the current
        host call has returned to the host. */
    void deliverHeldRestartsLater();

private:
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler> host;
    Steinberg::FUnknownPtr<Steinberg::Vst::IComponentHandler2> host2;
    Steinberg::FUnknownPtr<Steinberg::Vst::IComponentHandler3> host3;
    std::shared_ptr<HeldRestarts> restarts;
    HostViewOf hostViewOf;
};
} // namespace tamp::vst3
