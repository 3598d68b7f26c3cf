#include "plugin/vst3/GuardedView.h"

#include "editor/EditorSizeLimits.h"

#include <algorithm>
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

void GuardedViews::closeAll()
{
    for (auto* view : views)
        view->close();
}

IPlugView* GuardedViews::hostViewOf (const IPlugView* inner) const
{
    for (auto* view : views)
        if (view->view != nullptr && view->view.get() == inner)
            return view;
    return nullptr;
}

GuardedView::GuardedView (IPlugView* framework, std::shared_ptr<GuardedViews> liveViews)
    : owners (std::move (liveViews)),
      frame (std::make_unique<GuardedFrame> (*this, *framework)),
      view (framework, false),
      scaling (framework)
{
    hasScaling = scaling != nullptr;
    owners->views.push_back (this);
}

GuardedView::~GuardedView()
{
    close();
    auto& views = owners->views;
    views.erase (std::remove (views.begin(), views.end(), this), views.end());
}

void GuardedView::close()
{
    if (! view)
        return;
    // A host that releases an attached view leaves the framework's window in its parent.
    if (isAttached)
        answerSafely ([&] { return view->removed(); });
    if (frameGiven)
        answerSafely ([&] { return view->setFrame (nullptr); });
    frameGiven = false;
    frame->setHostFrame (nullptr);
    scaling = FUnknownPtr<IPlugViewContentScaleSupport>();
    view = nullptr;
}

tresult GuardedView::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    const auto wanted = FUID::fromTUID (iid);
    if (wanted == FUnknown::iid || wanted == IPlugView::iid)
        return handOut (static_cast<IPlugView*> (this), obj);
    // Answered for the whole life of the view, also once closed, as COM asks.
    if (wanted == IPlugViewContentScaleSupport::iid && hasScaling)
        return handOut (static_cast<IPlugViewContentScaleSupport*> (this), obj);
    return kNoInterface;
}

tresult GuardedView::isPlatformTypeSupported (FIDString type)
{
    if (type == nullptr)
        return kInvalidArgument;
    if (! view)
        return kResultFalse;
    return answerSafely ([&] { return view->isPlatformTypeSupported (type); });
}

tresult GuardedView::attached (void* parent, FIDString type)
{
    if (parent == nullptr || type == nullptr)
        return kInvalidArgument;
    if (! view || isAttached || isPlatformTypeSupported (type) != kResultTrue)
        return kResultFalse;
    const auto result = answerSafely ([&] { return view->attached (parent, type); });
    isAttached = result == kResultOk;
    return result;
}

tresult GuardedView::removed()
{
    if (! isAttached)
        return kResultFalse;
    isAttached = false;
    if (! view)
        return kResultOk;
    const auto result = answerSafely ([&] { return view->removed(); });
    // The framework kept the guard's frame while attached without a host frame (see setFrame).
    if (frameGiven && ! frame->hasHostFrame())
    {
        answerSafely ([&] { return view->setFrame (nullptr); });
        frameGiven = false;
    }
    return result;
}

tresult GuardedView::onWheel (float distance)
{
    if (! std::isfinite (distance))
        return kInvalidArgument;
    if (! view)
        return kResultFalse;
    return answerSafely ([&] { return view->onWheel (distance); });
}

tresult GuardedView::onKeyDown (char16 key, int16 keyCode, int16 modifiers)
{
    if (! view)
        return kResultFalse;
    return answerSafely ([&] { return view->onKeyDown (key, keyCode, modifiers); });
}

tresult GuardedView::onKeyUp (char16 key, int16 keyCode, int16 modifiers)
{
    if (! view)
        return kResultFalse;
    return answerSafely ([&] { return view->onKeyUp (key, keyCode, modifiers); });
}

tresult GuardedView::getSize (ViewRect* size)
{
    if (size == nullptr)
        return kInvalidArgument;
    if (! view)
        return kResultFalse;
    return answerSafely ([&] { return view->getSize (size); });
}

bool GuardedView::fitsEditor (const ViewRect& rect) const noexcept
{
    // The panel's scale ends at its resize limits; a larger size costs the framework time and
    // memory for a window nobody sees. One pixel more for rounding at a content scale.
    const auto factor = std::max (1.0f, scale);
    const auto widest = static_cast<int64> (std::ceil (tamp::editorsize::maximumWidth * factor)) + 1;
    const auto tallest = static_cast<int64> (std::ceil (tamp::editorsize::maximumHeight * factor)) + 1;
    return static_cast<int64> (rect.right) - rect.left <= widest
           && static_cast<int64> (rect.bottom) - rect.top <= tallest;
}

tresult GuardedView::onSize (ViewRect* newSize)
{
    if (newSize == nullptr || ! isSensibleRect (*newSize))
        return kInvalidArgument;
    if (! view || ! fitsEditor (*newSize))
        return kResultFalse;
    // A host answering the framework's resize from inside it: the framework is still in the
    // middle of that resize, so the size waits until it has returned.
    if (frame->isResizing())
    {
        heldSize = *newSize;
        sizeHeld = true;
        return kResultTrue;
    }
    return answerSafely ([&] { return view->onSize (newSize); });
}

void GuardedView::applyHeldSize()
{
    if (! sizeHeld || ! view)
        return;
    sizeHeld = false;
    auto size = heldSize;
    answerSafely ([&] { return view->onSize (&size); });
}

tresult GuardedView::onFocus (TBool state)
{
    if (! view)
        return kResultFalse;
    return answerSafely ([&] { return view->onFocus (state); });
}

tresult GuardedView::setFrame (IPlugFrame* hostFrame)
{
    if (! view)
        return kResultOk;
    frame->setHostFrame (hostFrame);
    if (hostFrame != nullptr && ! frameGiven)
    {
        frameGiven = true;
        return answerSafely ([&] { return view->setFrame (frame.get()); });
    }
    // A null frame is how a host withdraws its frame before it releases the view. While
    // attached, the framework keeps the guard's frame (now without a host behind it) until
    // removed(), so that it takes its run-loop handlers off the loop it put them on.
    if (hostFrame == nullptr && frameGiven && ! isAttached)
    {
        frameGiven = false;
        return answerSafely ([&] { return view->setFrame (nullptr); });
    }
    return kResultOk;
}

tresult GuardedView::canResize()
{
    if (! view)
        return kResultFalse;
    return answerSafely ([&] { return view->canResize(); });
}

tresult GuardedView::checkSizeConstraint (ViewRect* rect)
{
    if (rect == nullptr || ! isSensibleRect (*rect))
        return kInvalidArgument;
    if (! view)
        return kResultFalse;
    return answerSafely ([&] { return view->checkSizeConstraint (rect); });
}

tresult GuardedView::setContentScaleFactor (ScaleFactor factor)
{
    // Screens scale by 1 to 4; a factor far outside that is no screen's.
    if (! hasScaling || ! std::isfinite (factor) || factor < 0.25f || factor > 8.0f)
        return kInvalidArgument;
    if (! scaling)
        return kResultFalse;
    const auto result = answerSafely ([&] { return scaling->setContentScaleFactor (factor); });
    if (result == kResultOk)
        scale = factor;
    return result;
}
} // namespace tamp::vst3
