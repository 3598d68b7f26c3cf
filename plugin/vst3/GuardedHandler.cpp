#include "plugin/vst3/GuardedHandler.h"

#include <juce_events/juce_events.h>

namespace tamp::vst3
{
using namespace Steinberg;

int& HostCall::depth() noexcept
{
    thread_local int callsInProgress = 0;
    return callsInProgress;
}

GuardedHandler::GuardedHandler (Vst::IComponentHandler* hostHandler, HostViewOf viewOf)
    : host (hostHandler), host2 (hostHandler), host3 (hostHandler), hostViewOf (std::move (viewOf))
{
}

tresult GuardedHandler::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    const auto wanted = FUID::fromTUID (iid);
    if (wanted == FUnknown::iid || wanted == Vst::IComponentHandler::iid)
        return handOut (static_cast<Vst::IComponentHandler*> (this), obj);
    if (wanted == Vst::IComponentHandler2::iid)
        return host2 ? handOut (static_cast<Vst::IComponentHandler2*> (this), obj) : kNoInterface;
    if (wanted == Vst::IComponentHandler3::iid)
        return host3 ? handOut (static_cast<Vst::IComponentHandler3*> (this), obj) : kNoInterface;
    // The host's other handler interfaces carry no pointer of the plug-in's: the host's own.
    return host->queryInterface (iid, obj);
}

tresult GuardedHandler::beginEdit (Vst::ParamID id) { return host->beginEdit (id); }

tresult GuardedHandler::performEdit (Vst::ParamID id, Vst::ParamValue valueNormalized)
{
    return host->performEdit (id, valueNormalized);
}

tresult GuardedHandler::endEdit (Vst::ParamID id) { return host->endEdit (id); }

tresult GuardedHandler::restartComponent (int32 flags)
{
    if (! HostCall::isInProgress())
        return host->restartComponent (flags);
    if (heldRestarts.fetch_or (flags) == 0 && ! deliverHeldRestartsLater())
    {
        // The framework's message queue is gone (its thread ended): now, as the framework would.
        if (const auto held = heldRestarts.exchange (0); held != 0)
            return host->restartComponent (held);
    }
    return kResultOk;
}

void GuardedHandler::deliverHeldRestarts()
{
    // A host that runs the message loop inside its own call gets the restarts after it.
    if (HostCall::isInProgress() && deliverHeldRestartsLater())
        return;
    if (const auto flags = heldRestarts.exchange (0); flags != 0)
        host->restartComponent (flags);
}

bool GuardedHandler::deliverHeldRestartsLater()
{
    // The reference keeps this handler until the message has run.
    IPtr<GuardedHandler> self (this);
    return juce::MessageManager::callAsync ([self] { self->deliverHeldRestarts(); });
}

tresult GuardedHandler::setDirty (TBool state) { return host2 ? host2->setDirty (state) : kNotImplemented; }

tresult GuardedHandler::requestOpenEditor (FIDString name)
{
    return host2 ? host2->requestOpenEditor (name) : kNotImplemented;
}

tresult GuardedHandler::startGroupEdit() { return host2 ? host2->startGroupEdit() : kNotImplemented; }

tresult GuardedHandler::finishGroupEdit() { return host2 ? host2->finishGroupEdit() : kNotImplemented; }

Vst::IContextMenu* GuardedHandler::createContextMenu (IPlugView* plugView, const Vst::ParamID* paramID)
{
    // The host knows the guard's view only; a view it does not know gets no menu.
    auto* hostView = plugView != nullptr ? hostViewOf (plugView) : nullptr;
    return host3 && hostView != nullptr ? host3->createContextMenu (hostView, paramID) : nullptr;
}
} // namespace tamp::vst3
