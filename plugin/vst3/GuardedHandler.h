#pragma once

#include "plugin/vst3/GuardSupport.h"

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstcontextmenu.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <functional>

namespace tamp::vst3
{
/** Marks a host's call into one of the guard's objects on the calling thread for as long as it
    lives (nested calls included). Some hosts lock around their calls into the plug-in and take
    the same lock in restartComponent, so a restart the framework asks for during such a call is
    held back (GuardedHandler). Any thread but the audio thread. */
class HostCall
{
public:
    HostCall() noexcept { ++depth(); }
    ~HostCall() { --depth(); }
    HostCall (const HostCall&) = delete;
    HostCall& operator= (const HostCall&) = delete;

    /** True while the calling thread is inside a host's call into the guard. */
    static bool isInProgress() noexcept { return depth() > 0; }

private:
    static int& depth() noexcept;
};

/** The component handler the framework's controller is given in place of the host's: every
    call goes to the host's handler, with the framework's view pointer (createContextMenu)
    replaced by the view the host knows. A restart asked for inside a host's call (HostCall) is
    held back and delivered from the framework's message loop, once the call has returned (the
    host's UI thread where the framework's messages run there, else the framework's own message
    thread). Other interfaces the framework asks for are the host handler's own. */
class GuardedHandler final : public Steinberg::Vst::IComponentHandler,
                             public Steinberg::Vst::IComponentHandler2,
                             public Steinberg::Vst::IComponentHandler3
{
public:
    /** The guard's view the host knows for one of the framework's views, or null. */
    using HostViewOf = std::function<Steinberg::IPlugView*(const Steinberg::IPlugView*)>;

    GuardedHandler (Steinberg::Vst::IComponentHandler* host, HostViewOf hostViewOf);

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

private:
    /** Hands the host the restarts held back, if any, unless a host's call is in progress. */
    void deliverHeldRestarts();
    /** Has deliverHeldRestarts called from the framework's message loop; false when the
        framework's message queue takes no more messages. */
    bool deliverHeldRestartsLater();

    Steinberg::IPtr<Steinberg::Vst::IComponentHandler> host;
    Steinberg::FUnknownPtr<Steinberg::Vst::IComponentHandler2> host2;
    Steinberg::FUnknownPtr<Steinberg::Vst::IComponentHandler3> host3;
    HostViewOf hostViewOf;
    std::atomic<Steinberg::int32> heldRestarts { 0 };
};
} // namespace tamp::vst3
