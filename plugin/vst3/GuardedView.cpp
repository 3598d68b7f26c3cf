/*
 * Stands between the host and the framework's editor view, checking arguments and then forwarding
 * through answerSafely. The isAttached flag ties attached, removed and the destructor together: it
 * is set only by a successful attach and decides whether a removal reaches the framework. Content
 * scaling is optional and is offered only when the framework's view supports it.
 */
#include "plugin/vst3/GuardedView.h"

#include <cmath>

namespace tamp::vst3
{
using namespace Steinberg;

namespace
{
/** True when rect has a non-negative width and height of at most largestSide pixels
        (computed wide, so that extreme coordinates cannot overflow). */
bool isSensibleRect (const ViewRect& rect) noexcept
{
    // Without the widening, a left of -2147483648 and a right of 2147483647 would overflow 32
    // bits; here they give 4294967295, which the limit refuses. An empty rectangle passes.
    const auto width = static_cast<int64> (rect.right) - rect.left;
    const auto height = static_cast<int64> (rect.bottom) - rect.top;
    return width >= 0 && height >= 0 && width <= GuardedView::largestSide && height <= GuardedView::largestSide;
}
} // namespace

// The false makes the smart pointer adopt the reference without adding one. scaling queries the
// same object and stays null if the interface is missing.
GuardedView::GuardedView (IPlugView* framework) : view (framework, false), scaling (framework) {}

GuardedView::~GuardedView()
{
    // A host that releases an attached view leaves the framework's window in its parent.
    if (isAttached)
        removed();
}

tresult GuardedView::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    const auto wanted = FUID::fromTUID (iid);
    if (wanted == FUnknown::iid || wanted == IPlugView::iid)
        return handOut (static_cast<IPlugView*> (this), obj);
    // The two interfaces are separate bases with different addresses, so each id needs its own
    // cast, unlike a single line of inheritance.
    if (wanted == IPlugViewContentScaleSupport::iid && scaling)
        return handOut (static_cast<IPlugViewContentScaleSupport*> (this), obj);
    return kNoInterface;
}

tresult GuardedView::isPlatformTypeSupported (FIDString type)
{
    if (type == nullptr)
        return kInvalidArgument;
    return answerSafely ([&] { return view->isPlatformTypeSupported (type); });
}

tresult GuardedView::attached (void* parent, FIDString type)
{
    if (parent == nullptr || type == nullptr)
        return kInvalidArgument;
    // Anything but a clear yes counts as unsupported, including an error answer from the
    // framework.
    if (isAttached || isPlatformTypeSupported (type) != kResultTrue)
        return kResultFalse;
    const auto result = answerSafely ([&] { return view->attached (parent, type); });
    // A failed attach leaves the flag false, so the host may try again, and neither removed nor
    // the destructor will undo an attach that did not succeed.
    isAttached = result == kResultOk;
    return result;
}

tresult GuardedView::removed()
{
    if (! isAttached)
        return kResultFalse;
    // Cleared before the call, so the view counts as detached even if the framework's removal
    // fails, and the destructor does not ask for it a second time.
    isAttached = false;
    return answerSafely ([&] { return view->removed(); });
}

tresult GuardedView::onWheel (float distance)
{
    if (! std::isfinite (distance))
        return kInvalidArgument;
    return answerSafely ([&] { return view->onWheel (distance); });
}

tresult GuardedView::onKeyDown (char16 key, int16 keyCode, int16 modifiers)
{
    return answerSafely ([&] { return view->onKeyDown (key, keyCode, modifiers); });
}

tresult GuardedView::onKeyUp (char16 key, int16 keyCode, int16 modifiers)
{
    return answerSafely ([&] { return view->onKeyUp (key, keyCode, modifiers); });
}

tresult GuardedView::getSize (ViewRect* size)
{
    if (size == nullptr)
        return kInvalidArgument;
    return answerSafely ([&] { return view->getSize (size); });
}

tresult GuardedView::onSize (ViewRect* newSize)
{
    // The size is checked before the framework sees it, so a refused rectangle leaves the view at
    // its current size.
    if (newSize == nullptr || ! isSensibleRect (*newSize))
        return kInvalidArgument;
    return answerSafely ([&] { return view->onSize (newSize); });
}

tresult GuardedView::onFocus (TBool state)
{
    return answerSafely ([&] { return view->onFocus (state); });
}

tresult GuardedView::setFrame (IPlugFrame* frame)
{
    // A null frame is how a host withdraws its frame before it releases the view.
    return answerSafely ([&] { return view->setFrame (frame); });
}

tresult GuardedView::canResize()
{
    return answerSafely ([&] { return view->canResize(); });
}

tresult GuardedView::checkSizeConstraint (ViewRect* rect)
{
    if (rect == nullptr || ! isSensibleRect (*rect))
        return kInvalidArgument;
    return answerSafely ([&] { return view->checkSizeConstraint (rect); });
}

tresult GuardedView::setContentScaleFactor (ScaleFactor factor)
{
    // Screens scale by 1 to 4; a factor far outside that is no screen's.
    if (! scaling || ! std::isfinite (factor) || factor < 0.25f || factor > 8.0f)
        return kInvalidArgument;
    return answerSafely ([&] { return scaling->setContentScaleFactor (factor); });
}
} // namespace tamp::vst3
