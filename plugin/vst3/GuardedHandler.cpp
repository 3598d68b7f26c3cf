#include "plugin/vst3/GuardedHandler.h"

#include <juce_events/juce_events.h>

namespace tamp::vst3
{
using namespace Steinberg;

HeldRestarts::Call::Call (HeldRestarts& restarts) noexcept : held (restarts)
{
    const auto self = std::this_thread::get_id();
    auto none = std::thread::id();
    if (held.thread.load() == self)
        tracked = true;
    else if (held.thread.compare_exchange_strong (none, self))
        tracked = outermost = true;
    if (tracked)
        ++held.depth;
}

HeldRestarts::Call::~Call()
{
    if (tracked && --held.depth == 0)
        held.thread.store (std::thread::id());
}

GuardedHandler::GuardedHandler (Vst::IComponentHandler* hostHandler, std::shared_ptr<HeldRestarts> held,
                                HostViewOf viewOf)
    : host (hostHandler),
      host2 (hostHandler),
      host3 (hostHandler),
      restarts (std::move (held)),
      hostViewOf (std::move (viewOf))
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
    if (restarts->isHolding())
    {
        restarts->hold (flags);
        return kResultOk;
    }
    return host->restartComponent (flags);
}

void GuardedHandler::deliverHeldRestarts()
{
    if (restarts->isHolding())
        return;
    if (const auto flags = restarts->take(); flags != 0)
        host->restartComponent (flags);
}

void GuardedHandler::deliverHeldRestartsLater()
{
    // The host's call has not returned to the host yet when the guard's code after it ends, so
    // the restarts go through the framework's message queue; the reference keeps this handler.
    IPtr<GuardedHandler> self (this);
    juce::MessageManager::callAsync ([self] { self->deliverHeldRestarts(); });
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
