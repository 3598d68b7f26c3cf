// Fenmo.vst3's editor view in a window of the host's, with a frame of the host's that accepts a
// resize only from the view createView returned (as hosts that compare pointers do) and answers
// it with an onSize from inside, and (on Linux) a run loop that records what the plug-in registers.
// The frame is replaced and withdrawn while the view is attached, and the view outlives its objects.

#include "host/Vst3Instance.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <set>
#include <vector>

namespace
{
using namespace Steinberg;
using tamp::testing::Vst3Instance;

/** A host frame that knows one view: a resize asked for by any other is refused and counted.
    On Linux it is the host's run loop too (VST3 editors find their host's loop through the frame
    only there). */
#if SMTG_OS_LINUX
class StrictFrame : public IPlugFrame, public Linux::IRunLoop
#else
class StrictFrame : public IPlugFrame
#endif
{
public:
    tresult PLUGIN_API queryInterface (const TUID queried, void** obj) override
    {
        const auto wanted = FUID::fromTUID (queried);
        if (wanted == FUnknown::iid || wanted == IPlugFrame::iid)
            *obj = static_cast<IPlugFrame*> (this);
#if SMTG_OS_LINUX
        else if (wanted == Linux::IRunLoop::iid)
            *obj = static_cast<Linux::IRunLoop*> (this);
#endif
        else
            *obj = nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 2; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || view != known || newSize == nullptr)
        {
            ++strangers;
            return kInvalidArgument;
        }
        resizes.push_back (*newSize);
        // Many hosts confirm the size from inside the call.
        auto confirmed = *newSize;
        confirmations.push_back (known->onSize (&confirmed));
        return kResultTrue;
    }

#if SMTG_OS_LINUX
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor) override
    {
        handlers.insert (handler);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (handler);
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval) override
    {
        timers.insert (handler);
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (handler);
        return kResultOk;
    }

    std::set<Linux::IEventHandler*> handlers;
    std::set<Linux::ITimerHandler*> timers;
#endif

    IPlugView* known = nullptr;
    int strangers = 0;
    std::vector<ViewRect> resizes;
    std::vector<tresult> confirmations;
};

#if SMTG_OS_LINUX
const auto platformType = kPlatformTypeX11EmbedWindowID;
#else
const auto platformType = kPlatformTypeHWND;
#endif

/** A top-level window of the host's on the display. */
struct HostWindow
{
    HostWindow()
    {
        window.setSize (2400, 1000);
        window.addToDesktop (0);
        window.setVisible (true);
    }
    void* handle() { return window.getWindowHandle(); }
    juce::Component window;
};

class Vst3EditorFrame : public tamp::testing::Vst3ModuleTest
{
};

TEST_F (Vst3EditorFrame, TheEditorResizesTheHostsViewThroughTheHostsFrame)
{
    HostWindow host;
    Vst3Instance instance (factory());
    ASSERT_TRUE (instance.complete());
    IPtr<IPlugView> view (instance.controller->createView (Vst::ViewType::kEditor), false);
    ASSERT_NE (view, nullptr);

    StrictFrame frame;
    frame.known = view;
    ASSERT_EQ (view->setFrame (&frame), kResultOk);
    ASSERT_EQ (view->attached (host.handle(), platformType), kResultOk);
    EXPECT_EQ (frame.strangers, 0) << "a resize asked for by a view the host never saw";
    ASSERT_FALSE (frame.resizes.empty());
    EXPECT_EQ (frame.resizes.back().getWidth(), 1072);
    EXPECT_EQ (frame.resizes.back().getHeight(), 272);
    for (const auto confirmed : frame.confirmations)
        EXPECT_EQ (confirmed, kResultTrue);
    ViewRect size {};
    EXPECT_EQ (view->getSize (&size), kResultTrue);
    EXPECT_EQ (size.getWidth(), 1072);
    EXPECT_EQ (size.getHeight(), 272);
#if SMTG_OS_LINUX
    EXPECT_FALSE (frame.handlers.empty()) << "the editor registered nothing on the host's run loop";
#endif

    // The host's scale: the editor grows by it and asks for the window to follow.
    FUnknownPtr<IPlugViewContentScaleSupport> scaling (view);
    ASSERT_TRUE (scaling);
    frame.resizes.clear();
    EXPECT_EQ (scaling->setContentScaleFactor (1.5f), kResultOk);
    EXPECT_EQ (frame.strangers, 0);
    ASSERT_FALSE (frame.resizes.empty());
    EXPECT_EQ (frame.resizes.back().getWidth(), 1608);
    EXPECT_EQ (frame.resizes.back().getHeight(), 408);

    // A new frame while attached: the registrations move over, the resizes go to it.
    StrictFrame replacement;
    replacement.known = view;
#if SMTG_OS_LINUX
    const auto registered = frame.handlers;
#endif
    ASSERT_EQ (view->setFrame (&replacement), kResultOk);
#if SMTG_OS_LINUX
    EXPECT_TRUE (frame.handlers.empty() && frame.timers.empty()) << "left on the old frame's loop";
    EXPECT_EQ (replacement.handlers, registered);
#endif
    EXPECT_EQ (scaling->setContentScaleFactor (1.0f), kResultOk);
    EXPECT_EQ (replacement.strangers, 0);
    ASSERT_FALSE (replacement.resizes.empty());
    EXPECT_EQ (replacement.resizes.back().getWidth(), 1072);

    // The frame withdrawn while attached, then the view removed.
    EXPECT_EQ (view->setFrame (nullptr), kResultOk);
#if SMTG_OS_LINUX
    EXPECT_TRUE (replacement.handlers.empty() && replacement.timers.empty());
#endif
    EXPECT_EQ (view->removed(), kResultOk);
    view = nullptr;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST_F (Vst3EditorFrame, AnAttachedViewOutlivingItsObjectsLeavesTheWindow)
{
    HostWindow host;
    IPtr<IPlugView> view;
    StrictFrame frame;
    {
        Vst3Instance instance (factory());
        ASSERT_TRUE (instance.complete());
        view = owned (instance.controller->createView (Vst::ViewType::kEditor));
        ASSERT_NE (view, nullptr);
        frame.known = view;
        ASSERT_EQ (view->setFrame (&frame), kResultOk);
        ASSERT_EQ (view->attached (host.handle(), platformType), kResultOk);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
#if SMTG_OS_LINUX
    EXPECT_TRUE (frame.handlers.empty()) << "handlers of a closed editor left on the host's loop";
#endif
    ViewRect size {};
    EXPECT_EQ (view->getSize (&size), kResultFalse);
    EXPECT_EQ (view->removed(), kResultOk) << "the host's own removed() after its attached()";
    EXPECT_EQ (view->setFrame (nullptr), kResultOk);
    view = nullptr;
}
} // namespace
