#include "plugin/vst3/GuardedFrame.h"

#include "plugin/vst3/GuardedView.h"

#include <algorithm>

namespace tamp::vst3
{
using namespace Steinberg;

GuardedFrame::GuardedFrame (GuardedView& owner, IPlugView& inner) : guarded (owner), framework (inner) {}

GuardedFrame::~GuardedFrame() { setHostFrame (nullptr); }

void GuardedFrame::setHostFrame (IPlugFrame* hostFrame)
{
    if (hostFrame == host.get())
        return;
#if SMTG_OS_LINUX
    moveRegistrations (false);
    hostLoop = FUnknownPtr<Linux::IRunLoop> (hostFrame);
#endif
    host = hostFrame;
#if SMTG_OS_LINUX
    moveRegistrations (true);
#endif
}

tresult GuardedFrame::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    const auto wanted = FUID::fromTUID (iid);
    if (wanted == FUnknown::iid || wanted == IPlugFrame::iid)
        return handOut (static_cast<IPlugFrame*> (this), obj);
#if SMTG_OS_LINUX
    // Once handed out, the loop stays answered, so that the framework finds the same loop again
    // to take its handlers off, also after the host withdrew its frame.
    if (wanted == Linux::IRunLoop::iid && (hostLoop || loopHandedOut))
    {
        loopHandedOut = true;
        return handOut (static_cast<Linux::IRunLoop*> (this), obj);
    }
#endif
    // Anything else the host's frame offers is the host's own object, for the framework to use.
    return host ? host->queryInterface (iid, obj) : kNoInterface;
}

tresult GuardedFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view != &framework || newSize == nullptr)
        return kInvalidArgument;
    if (! host)
        return kResultFalse;
    // The host answers inside this call, often with an onSize of the same view; the view holds
    // such a size back until the framework's own resize has returned.
    resizing = true;
    auto wanted = *newSize;
    const auto result = host->resizeView (&guarded, &wanted);
    resizing = false;
    guarded.applyHeldSize();
    return result;
}

#if SMTG_OS_LINUX
void GuardedFrame::moveRegistrations (bool adding)
{
    if (! hostLoop)
        return;
    for (const auto& event : events)
        adding ? hostLoop->registerEventHandler (event.handler, event.fd)
               : hostLoop->unregisterEventHandler (event.handler);
    for (const auto& timer : timers)
        adding ? hostLoop->registerTimer (timer.handler, timer.milliseconds)
               : hostLoop->unregisterTimer (timer.handler);
}

tresult GuardedFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;
    events.push_back ({ handler, fd });
    return hostLoop ? hostLoop->registerEventHandler (handler, fd) : kResultOk;
}

tresult GuardedFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
    if (handler == nullptr)
        return kInvalidArgument;
    events.erase (std::remove_if (events.begin(), events.end(),
                                  [&] (const EventRegistration& event) { return event.handler == handler; }),
                  events.end());
    return hostLoop ? hostLoop->unregisterEventHandler (handler) : kResultOk;
}

tresult GuardedFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr)
        return kInvalidArgument;
    timers.push_back ({ handler, milliseconds });
    return hostLoop ? hostLoop->registerTimer (handler, milliseconds) : kResultOk;
}

tresult GuardedFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
    if (handler == nullptr)
        return kInvalidArgument;
    timers.erase (std::remove_if (timers.begin(), timers.end(),
                                  [&] (const TimerRegistration& timer) { return timer.handler == handler; }),
                  timers.end());
    return hostLoop ? hostLoop->unregisterTimer (handler) : kResultOk;
}
#endif
} // namespace tamp::vst3
