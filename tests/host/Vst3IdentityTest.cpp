// Fenmo.vst3's objects as a host that compares pointers sees them: every interface an object
// hands out leads back to that object, interfaces it does not offer are refused, and a host that
// locks around its calls into the controller never has its lock taken again from inside them.

#include "host/Vst3Instance.h"
#include "support/StateBytes.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <base/source/fobject.h>
#include <pluginterfaces/base/iupdatehandler.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstautomationstate.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstcontextmenu.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstmidilearn.h>
#include <pluginterfaces/vst/ivstnoteexpression.h>
#include <pluginterfaces/vst/ivstparameterfunctionname.h>
#include <pluginterfaces/vst/ivstplugview.h>
#include <pluginterfaces/vst/ivstprefetchablesupport.h>
#include <pluginterfaces/vst/ivstrepresentation.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace Steinberg;
using tamp::testing::streamOf;
using tamp::testing::Vst3Instance;

struct NamedInterface
{
    std::string name;
    FUID iid;
};

/** The 16 bytes of an interface ID written as the SDK declares one: four 32-bit words, each
    stored most significant byte first. */
FUID interfaceId (uint32 l1, uint32 l2, uint32 l3, uint32 l4)
{
    TUID bytes {};
    const uint32 words[] = { l1, l2, l3, l4 };
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            bytes[w * 4 + b] = static_cast<char> ((words[w] >> (24 - 8 * b)) & 0xff);
    return FUID::fromTUID (bytes);
}

constexpr uint32 fourChars (const char* code)
{
    return (uint32 (uint8 (code[0])) << 24) | (uint32 (uint8 (code[1])) << 16) | (uint32 (uint8 (code[2])) << 8)
           | uint32 (uint8 (code[3]));
}

/** Every interface a host or a framework may ask a plug-in's object for, the factory's class
    IDs, the IDs by which the plug-in framework's component and controller find each other
    (built from the plug-in's manufacturer and plug-in codes, "Vorn" and "Tamp") and one ID no
    interface has. */
std::vector<NamedInterface> candidateInterfaces (IPluginFactory& factory)
{
    std::vector<NamedInterface> candidates {
        { "FUnknown", FUnknown::iid },
        { "IPluginBase", IPluginBase::iid },
        { "IComponent", Vst::IComponent::iid },
        { "IAudioProcessor", Vst::IAudioProcessor::iid },
        { "IProcessContextRequirements", Vst::IProcessContextRequirements::iid },
        { "IAudioPresentationLatency", Vst::IAudioPresentationLatency::iid },
        { "IPrefetchableSupport", Vst::IPrefetchableSupport::iid },
        { "IUnitInfo", Vst::IUnitInfo::iid },
        { "IProgramListData", Vst::IProgramListData::iid },
        { "IUnitData", Vst::IUnitData::iid },
        { "IConnectionPoint", Vst::IConnectionPoint::iid },
        { "IEditController", Vst::IEditController::iid },
        { "IEditController2", Vst::IEditController2::iid },
        { "IMidiMapping", Vst::IMidiMapping::iid },
        { "IMidiLearn", Vst::IMidiLearn::iid },
        { "IEditControllerHostEditing", Vst::IEditControllerHostEditing::iid },
        { "INoteExpressionController", Vst::INoteExpressionController::iid },
        { "IKeyswitchController", Vst::IKeyswitchController::iid },
        { "IXmlRepresentationController", Vst::IXmlRepresentationController::iid },
        { "IAutomationState", Vst::IAutomationState::iid },
        { "IParameterFunctionName", Vst::IParameterFunctionName::iid },
        { "IInfoListener", Vst::ChannelContext::IInfoListener::iid },
        { "IParameterFinder", Vst::IParameterFinder::iid },
        { "IComponentHandler", Vst::IComponentHandler::iid },
        { "IPlugView", IPlugView::iid },
        { "IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::iid },
        { "IPlugFrame", IPlugFrame::iid },
        { "FObject", FObject::iid },
        { "IDependent", IDependent::iid },
        { "shared processor", interfaceId (0x0101ABAB, 0xABCDEF01, fourChars ("Vorn"), fourChars ("Tamp")) },
        { "component by name", interfaceId (0xABCDEF01, 0x9182FAEB, fourChars ("Vorn"), fourChars ("Tamp")) },
        { "controller by name", interfaceId (0xABCDEF01, 0x1234ABCD, fourChars ("Vorn"), fourChars ("Tamp")) },
        { "no interface", interfaceId (0x12345678, 0x9ABCDEF0, 0x0FEDCBA9, 0x87654321) },
    };
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info {};
        if (factory.getClassInfo (i, &info) == kResultOk)
            candidates.push_back (
                { std::string ("class ") + info.name + " " + info.category, FUID::fromTUID (info.cid) });
    }
    return candidates;
}

/** The object's identity: what it answers for FUnknown. */
FUnknown* identityOf (FUnknown& object)
{
    void* identity = nullptr;
    EXPECT_EQ (object.queryInterface (FUnknown::iid, &identity), kResultOk);
    if (identity != nullptr)
        static_cast<FUnknown*> (identity)->release();
    return static_cast<FUnknown*> (identity);
}

/** Walks every candidate interface of object and checks the COM rules: an interface it answers
    leads back to the object's identity, also when asked from any other interface it answers;
    one it refuses is kNoInterface with a null pointer. Returns the names of those answered. */
std::set<std::string> walkInterfaces (FUnknown& object, const std::vector<NamedInterface>& candidates)
{
    auto* identity = identityOf (object);
    std::set<std::string> answered;
    std::vector<FUnknown*> interfaces;
    for (const auto& candidate : candidates)
    {
        SCOPED_TRACE (candidate.name);
        void* obj = &answered; // not null: a refusal must clear it
        const auto result = object.queryInterface (candidate.iid.toTUID(), &obj);
        if (result != kResultOk)
        {
            EXPECT_EQ (result, kNoInterface);
            EXPECT_EQ (obj, nullptr);
            continue;
        }
        EXPECT_NE (obj, nullptr);
        if (obj == nullptr)
            continue;
        auto* answer = static_cast<FUnknown*> (obj);
        EXPECT_EQ (identityOf (*answer), identity) << "leads to another object";
        answered.insert (candidate.name);
        interfaces.push_back (answer);
    }
    // Symmetric and transitive: each answered interface answers all the others, as the object.
    for (auto* from : interfaces)
    {
        for (const auto& candidate : candidates)
        {
            if (answered.count (candidate.name) == 0)
                continue;
            void* obj = nullptr;
            EXPECT_EQ (from->queryInterface (candidate.iid.toTUID(), &obj), kResultOk) << candidate.name;
            if (obj != nullptr)
            {
                EXPECT_EQ (identityOf (*static_cast<FUnknown*> (obj)), identity) << candidate.name;
                static_cast<FUnknown*> (obj)->release();
            }
        }
        from->release();
    }
    return answered;
}

class Vst3Identity : public tamp::testing::Vst3ModuleTest
{
};

TEST_F (Vst3Identity, EveryInterfaceLeadsBackToItsObjectAndTheRestAreRefused)
{
    Vst3Instance instance (factory());
    ASSERT_TRUE (instance.complete());
    const auto candidates = candidateInterfaces (factory());

    const std::set<std::string> component {
        "FUnknown",  "IPluginBase",     "IComponent", "IAudioProcessor", "IProcessContextRequirements",
        "IUnitInfo", "IConnectionPoint"
    };
    EXPECT_EQ (walkInterfaces (*instance.component, candidates), component);

    const std::set<std::string> controller { "FUnknown",     "IPluginBase",   "IEditController", "IEditController2",
                                             "IMidiMapping", "IInfoListener", "IUnitInfo",       "IConnectionPoint" };
    EXPECT_EQ (walkInterfaces (*instance.controller, candidates), controller);

    IPtr<IPlugView> view (instance.controller->createView (Vst::ViewType::kEditor), false);
    ASSERT_NE (view, nullptr);
    const std::set<std::string> editor { "FUnknown", "IPlugView", "IPlugViewContentScaleSupport" };
    EXPECT_EQ (walkInterfaces (*view, candidates), editor);
}

/** The COM methods of a host object of the test's own with one interface: it lives on the
    test's stack, so its reference count does nothing. */
#define TAMP_TEST_HOST_OBJECT(Interface)                                                                       \
    tresult PLUGIN_API queryInterface (const TUID asked, void** obj) override                                  \
    {                                                                                                          \
        const auto wanted = FUID::fromTUID (asked);                                                            \
        *obj = wanted == FUnknown::iid || wanted == Interface::iid ? static_cast<Interface*> (this) : nullptr; \
        return *obj != nullptr ? kResultOk : kNoInterface;                                                     \
    }                                                                                                          \
    uint32 PLUGIN_API addRef() override { return 2; }                                                          \
    uint32 PLUGIN_API release() override { return 1; }

/** A host's connection point that relays every message to the point it stands for, as hosts
    that keep component and controller apart do. */
class RelayPoint : public Vst::IConnectionPoint
{
public:
    explicit RelayPoint (Vst::IConnectionPoint& target) : to (target) {}

    TAMP_TEST_HOST_OBJECT (Vst::IConnectionPoint)
    tresult PLUGIN_API connect (Vst::IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect (Vst::IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify (Vst::IMessage* message) override
    {
        ++relayed;
        return to.notify (message);
    }

    int relayed = 0;

private:
    Vst::IConnectionPoint& to;
};

/** The host application object a host hands the plug-in: it makes the messages the plug-in
    sends. Lives on the test's stack (the framework keeps one reference to its host's context
    after sending a message, which a counted object would report as a leak). */
class MessageMaker : public Vst::IHostApplication
{
public:
    TAMP_TEST_HOST_OBJECT (Vst::IHostApplication)
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "Relay host";
        for (int i = 0; i < 11; ++i)
            name[i] = static_cast<Vst::TChar> (text[i]);
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID cid, TUID asked, void** obj) override
    {
        if (FUID::fromTUID (cid) != Vst::IMessage::iid || FUID::fromTUID (asked) != Vst::IMessage::iid)
        {
            *obj = nullptr;
            return kResultFalse;
        }
        *obj = static_cast<Vst::IMessage*> (new Vst::HostMessage());
        return kResultTrue;
    }
};

TEST_F (Vst3Identity, AHostRelayingMessagesStillPairsComponentAndController)
{
    // The framework's controller, not connected to its component directly, names itself in a
    // message; the guard lets that one through, as it names a live controller of the plug-in.
    PClassInfo info {};
    ASSERT_GE (tamp::testing::findClass (factory(), kVstAudioEffectClass, info), 0);
    MessageMaker hostApplication;
    auto* host = static_cast<Vst::IHostApplication*> (&hostApplication);
    void* created = nullptr;
    ASSERT_EQ (factory().createInstance (info.cid, Vst::IComponent::iid, &created), kResultOk);
    auto component = owned (static_cast<Vst::IComponent*> (created));
    ASSERT_EQ (component->initialize (host), kResultOk);
    TUID controllerId {};
    ASSERT_EQ (component->getControllerClassId (controllerId), kResultOk);
    ASSERT_EQ (factory().createInstance (controllerId, Vst::IEditController::iid, &created), kResultOk);
    auto controller = owned (static_cast<Vst::IEditController*> (created));
    ASSERT_EQ (controller->initialize (host), kResultOk);

    FUnknownPtr<Vst::IConnectionPoint> componentPoint (component), controllerPoint (controller);
    ASSERT_TRUE (componentPoint && controllerPoint);
    RelayPoint toComponent (*componentPoint), toController (*controllerPoint);
    EXPECT_EQ (componentPoint->connect (&toController), kResultOk);
    EXPECT_EQ (controllerPoint->connect (&toComponent), kResultOk);
    EXPECT_GE (toComponent.relayed, 1) << "the controller sent no message";

    // Paired: the controller shows the values of the component's state.
    const auto state =
        tamp::testing::wrappedXmlText ("<STATE stateVersion=\"3\"><PARAM id=\"threshold\" value=\"-30\"/></STATE>");
    EXPECT_EQ (component->setState (streamOf (state)), kResultOk);
    auto stored = owned (new MemoryStream());
    ASSERT_EQ (component->getState (stored), kResultOk);
    stored->seek (0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState (stored);
    EXPECT_NEAR (controller->getParamNormalized (tamp::testing::vstParamId ("threshold")), 0.5, 1.0e-5);

    componentPoint->disconnect (&toController);
    controllerPoint->disconnect (&toComponent);
    controller->terminate();
    component->terminate();
}

/** A component handler with a lock of the host's own that is not recursive, taken around the
    host's state calls into the controller and inside restartComponent: a restart asked for from
    inside such a call, on the thread that holds the lock, would wait for itself (counted here
    instead); on any other thread it waits until the lock is free, as a host's would. */
class LockingHandler : public Vst::IComponentHandler
{
public:
    TAMP_TEST_HOST_OBJECT (Vst::IComponentHandler)

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (owner.load() == std::this_thread::get_id())
        {
            ++wouldDeadlock;
            return kResultFalse;
        }
        const std::scoped_lock lock (hostLock);
        restarts.push_back (flags);
        return kResultOk;
    }

    /** Runs call with the host's lock held. */
    template <typename Call>
    void locking (Call&& call)
    {
        const std::scoped_lock lock (hostLock);
        owner = std::this_thread::get_id();
        call();
        owner = std::thread::id();
    }

    /** How many restarts with flag have arrived, waiting up to a few seconds for count of them
        (other restarts may come between, from the framework's own message thread). */
    size_t received (int32 flag, size_t count)
    {
        const auto counted = [&]
        {
            const std::scoped_lock lock (hostLock);
            return static_cast<size_t> (
                std::count_if (restarts.begin(), restarts.end(), [&] (int32 flags) { return (flags & flag) != 0; }));
        };
        for (int wait = 0; wait < 1000 && counted() < count; ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return counted();
    }

    std::atomic<int> wouldDeadlock { 0 };

private:
    std::mutex hostLock;
    std::atomic<std::thread::id> owner {};
    std::vector<int32> restarts;
};

TEST_F (Vst3Identity, RestartsAskedForInsideAHostsLockedCallArriveAfterItReturns)
{
    LockingHandler handler; // outlives the instance, which holds it
    Vst3Instance instance (factory());
    ASSERT_TRUE (instance.complete());
    ASSERT_EQ (instance.controller->setComponentHandler (&handler), kResultOk);

    // The host loading a preset three times: the component's state, then the controller's,
    // each under its lock.
    const auto state = instance.state();
    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE (round);
        handler.locking ([&] { instance.component->setState (streamOf (state)); });
        handler.locking ([&] { instance.controller->setComponentState (streamOf (state)); });
        EXPECT_EQ (handler.wouldDeadlock.load(), 0) << "restartComponent from inside the host's call";
        // The controller took new parameter values from each state: the host hears of it.
        EXPECT_GE (handler.received (Vst::kParamValuesChanged, static_cast<size_t> (round)),
                   static_cast<size_t> (round));
    }
    EXPECT_EQ (instance.controller->setComponentHandler (nullptr), kResultOk);
}
} // namespace
