/*
 * Screens a VST3 host's calls before they reach the framework's audio component: arguments are
 * checked first, then the call is forwarded inside answerSafely or valueSafely, so an exception
 * turns into a result code or a fallback value. Calls that change activation, setup or buses run
 * their work through gate.whileClosed, and the members active and preparedBlock are written only
 * there. activateBus, setActive, setBusArrangements and setupProcessing end that work with
 * takeLayout, so the direct path follows the framework's layout after each attempt, accepted or
 * not. Interfaces the framework lacks stay null pointers, which queryInterface and the forwarding
 * methods test.
 */
#include "plugin/vst3/GuardedComponent.h"

#include "plugin/ProcessorAccess.h"
#include "plugin/vst3/CheckedState.h"
#include "plugin/vst3/GuardedHandler.h"

#include <public.sdk/source/common/memorystream.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tamp::vst3
{
using namespace Steinberg;

namespace
{
constexpr tresult refused = kResultFalse; // the answer to a configuration call from inside process

// Type and direction arrive from the host as plain integers. Both are limited to their two known
// values here because dir later selects one of the two rows DirectProcessing keeps per direction;
// a dir of 2 has to stop before that.
bool isKnownMedia (Vst::MediaType type, Vst::BusDirection dir)
{
    return (type == Vst::kAudio || type == Vst::kEvent) && (dir == Vst::kInput || dir == Vst::kOutput);
}

// Both ends of each range are included: a maximum block of 1 or 131072 (1 << 17) samples passes, 0
// or 131073 does not. The sample size is not judged here; setupProcessing asks the framework about
// it.
bool isSupported (const Vst::ProcessSetup& setup)
{
    return (setup.processMode == Vst::kRealtime || setup.processMode == Vst::kPrefetch
            || setup.processMode == Vst::kOffline)
           && setup.maxSamplesPerBlock >= 1 && setup.maxSamplesPerBlock <= SupportedSetup::maxBlockSamples
           && std::isfinite (setup.sampleRate) && setup.sampleRate >= SupportedSetup::minSampleRateHz
           && setup.sampleRate <= SupportedSetup::maxSampleRateHz;
}
} // namespace

// The initialisers query the framework for its optional interfaces, and a pointer stays null where
// the framework has none. A null framework therefore leaves them all null.
GuardedComponent::GuardedComponent (Vst::IComponent* framework)
    : component (framework), processor (framework), contextRequirements (framework)
{
    // These two pointers belong to the base classes, so they are assigned in the body and not in
    // the initialiser list.
    units = FUnknownPtr<Vst::IUnitInfo> (framework);
    connection = FUnknownPtr<Vst::IConnectionPoint> (framework);
    enrol (Side::component);
    // The answer comes back as void*, and the cast from it adjusts no address, so the framework
    // must give exactly the juce::AudioProcessor pointer. Without an answer attach is not called,
    // and blocks keep going through the framework's client.
    void* processorBehind = nullptr;
    if (framework != nullptr && framework->queryInterface (processorAccessIid, &processorBehind) == kResultOk)
        direct.attach (static_cast<juce::AudioProcessor*> (processorBehind));
}

GuardedComponent::~GuardedComponent() = default;

tresult GuardedComponent::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (isProcessorAccessIid (iid))
    {
        *obj = nullptr;
        return kNoInterface; // the guard's own way to the processor, never a host's
    }
    const auto wanted = FUID::fromTUID (iid);
    // Several bases derive from FUnknown, so the cast has to name one. It is the IComponent base
    // each time, because COM compares the FUnknown address to tell whether two interfaces belong
    // to one object.
    if (wanted == FUnknown::iid || wanted == IPluginBase::iid || wanted == Vst::IComponent::iid)
        return handOut (static_cast<Vst::IComponent*> (this), obj);
    if (wanted == Vst::IAudioProcessor::iid && processor)
        return handOut (static_cast<Vst::IAudioProcessor*> (this), obj);
    if (wanted == Vst::IProcessContextRequirements::iid && contextRequirements)
        return handOut (static_cast<Vst::IProcessContextRequirements*> (this), obj);
    if (wanted == Vst::IUnitInfo::iid && units)
        return handOut (static_cast<Vst::IUnitInfo*> (this), obj);
    if (wanted == Vst::IConnectionPoint::iid && connection)
        return handOut (static_cast<Vst::IConnectionPoint*> (this), obj);
    // Refused: the framework's private interfaces (its class ID and the processor it shares with
    // its controller: the guard connects the two itself) and every interface it does not have.
    *obj = nullptr;
    return kNoInterface;
}

tresult GuardedComponent::initialize (FUnknown* context)
{
    const HostCall hostCall;
    return answerSafely ([&] { return component->initialize (context); });
}

tresult GuardedComponent::terminate()
{
    const HostCall hostCall;
    // The framework lets go of what it holds here, which can be the last of an instance.
    const InstanceLifecycle lifecycle;
    // The lifecycle lock is taken before the gate is closed and outlives the whole gated call, so
    // the framework's objects are let go under both.
    return gate.whileClosed (refused,
                             [&]() -> tresult
                             {
                                 // Cleared before the framework is called, so the component counts
                                 // as inactive even when terminate fails or throws.
                                 active = false;
                                 return answerSafely ([&] { return component->terminate(); });
                             });
}

tresult GuardedComponent::getControllerClassId (TUID classId)
{
    if (classId == nullptr)
        return kInvalidArgument;
    return answerSafely ([&] { return component->getControllerClassId (classId); });
}

tresult GuardedComponent::setIoMode (Vst::IoMode mode)
{
    return answerSafely ([&] { return component->setIoMode (mode); });
}

// Unknown media and an exception both give 0, which makes isBusIndex refuse every index.
int32 GuardedComponent::getBusCount (Vst::MediaType type, Vst::BusDirection dir)
{
    if (! isKnownMedia (type, dir))
        return 0;
    return valueSafely<int32> (0, [&] { return component->getBusCount (type, dir); });
}

// The count is asked anew for each check, so the answer follows the current layout. With two audio
// inputs, indices 0 and 1 pass while -1 and 2 fail.
bool GuardedComponent::isBusIndex (Vst::MediaType type, Vst::BusDirection dir, int32 index)
{
    return isKnownMedia (type, dir) && isIndexBelow (index, getBusCount (type, dir));
}

tresult GuardedComponent::getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus)
{
    if (! isBusIndex (type, dir, index))
        return kInvalidArgument;
    return answerSafely ([&] { return component->getBusInfo (type, dir, index, bus); });
}

tresult GuardedComponent::getRoutingInfo (Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo)
{
    return answerSafely ([&] { return component->getRoutingInfo (inInfo, outInfo); });
}

tresult GuardedComponent::activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state)
{
    const HostCall hostCall;
    if (! isBusIndex (type, dir, index))
        return kInvalidArgument;
    return gate.whileClosed (refused,
                             [&]
                             {
                                 const auto result =
                                     answerSafely ([&] { return component->activateBus (type, dir, index, state); });
                                 // Only activations the framework accepted are noted, and only
                                 // audio ones, as the direct path tracks no event buses. This
                                 // comes before takeLayout so that the layout is taken with the
                                 // new activation already in place.
                                 if (result == kResultOk && type == Vst::kAudio)
                                     direct.setHostActive (dir, index, state != 0);
                                 takeLayout (result);
                                 return result;
                             });
}

tresult GuardedComponent::setActive (TBool state)
{
    const HostCall hostCall;
    return gate.whileClosed (refused,
                             [&]() -> tresult
                             {
                                 const auto result = answerSafely ([&] { return component->setActive (state); });
                                 // True only after a successful activation. A failed call leaves
                                 // it false whichever way the host wanted to switch, so a failed
                                 // setActive (1) on an active component also ends up inactive.
                                 active = result == kResultOk && state != 0;
                                 takeLayout (result);
                                 return result;
                             });
}

tresult GuardedComponent::setState (IBStream* state)
{
    const HostCall hostCall;
    if (state == nullptr)
        return kInvalidArgument;
    return answerSafely (
        [&]() -> tresult
        {
            std::vector<char> bytes;
            // The plug-in's own reader ignores what it cannot load; refusing here tells the host,
            // and a state cut short is refused whole instead of loading what parses of it.
            if (! readCheckedState (*state, bytes) || ! isWholeState (bytes))
                return kResultFalse;
            // The checks have used up the host's stream, so the framework reads from this second
            // one. MemoryStream works on the given memory without owning or copying it: bytes must
            // outlive the call and stay unchanged during it.
            auto checked = owned (new MemoryStream (bytes.data(), static_cast<TSize> (bytes.size())));
            return component->setState (checked);
        });
}

tresult GuardedComponent::getState (IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    return answerSafely ([&] { return component->getState (state); });
}

tresult GuardedComponent::setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                              Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    // A null array is fine as long as its count is 0, so a host may pass no inputs at all.
    if (! processor || numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr)
        || (numOuts > 0 && outputs == nullptr))
        return kInvalidArgument;
    // The framework takes arrangements for fewer buses than it has (the rest keep theirs), but
    // answers an arrangement for more buses than it has with success and applies nothing.
    if (numIns > getBusCount (Vst::kAudio, Vst::kInput) || numOuts > getBusCount (Vst::kAudio, Vst::kOutput))
        return kResultFalse;
    return gate.whileClosed (refused,
                             [&]() -> tresult
                             {
                                 const auto result = answerSafely (
                                     [&] { return processor->setBusArrangements (inputs, numIns, outputs, numOuts); });
                                 takeLayout (result);
                                 return result;
                             });
}

tresult GuardedComponent::getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr)
{
    if (! processor || ! isBusIndex (Vst::kAudio, dir, index))
        return kInvalidArgument;
    return answerSafely ([&] { return processor->getBusArrangement (dir, index, arr); });
}

// setupProcessing builds on this answer and goes on only at kResultTrue, so a missing audio
// processor and an exception both make it refuse the setup.
tresult GuardedComponent::canProcessSampleSize (int32 symbolicSampleSize)
{
    if (! processor)
        return kResultFalse;
    return answerSafely ([&] { return processor->canProcessSampleSize (symbolicSampleSize); });
}

uint32 GuardedComponent::getLatencySamples()
{
    return processor ? valueSafely<uint32> (0, [&] { return processor->getLatencySamples(); }) : 0;
}

uint32 GuardedComponent::getTailSamples()
{
    return processor ? valueSafely<uint32> (Vst::kNoTail, [&] { return processor->getTailSamples(); }) : Vst::kNoTail;
}

uint32 GuardedComponent::getProcessContextRequirements()
{
    return contextRequirements
               ? valueSafely<uint32> (0, [&] { return contextRequirements->getProcessContextRequirements(); })
               : 0;
}

tresult GuardedComponent::setupProcessing (Vst::ProcessSetup& setup)
{
    const HostCall hostCall;
    // Everything is judged before the gate is touched, so an unsupported setup leaves the
    // framework, preparedBlock and the direct path as they were.
    if (! processor || ! isSupported (setup) || canProcessSampleSize (setup.symbolicSampleSize) != kResultTrue)
        return kInvalidArgument;
    return gate.whileClosed (refused,
                             [&]() -> tresult
                             {
                                 // The framework takes the setup by non-const reference. It gets a
                                 // copy, so the host's struct and the block size stored below keep
                                 // the values the host gave.
                                 auto accepted = setup;
                                 const auto result =
                                     answerSafely ([&] { return processor->setupProcessing (accepted); });
                                 // A refused setup keeps the earlier size. The new one is stored
                                 // before takeLayout, which passes it on: after a setup for 512
                                 // samples the direct path is told 512, not the initial 1024.
                                 if (result == kResultOk)
                                     preparedBlock = setup.maxSamplesPerBlock;
                                 takeLayout (result);
                                 return result;
                             });
}

// A plain refusal such as kResultFalse still counts as a known layout; only kInternalError, the
// code answerSafely gives for an exception, turns the direct path off until a later configuration
// call succeeds in taking the layout.
void GuardedComponent::takeLayout (tresult configurationResult) noexcept
{
    // An exception from the framework may have left its bus records half changed.
    direct.takeLayout (configurationResult != kInternalError, preparedBlock);
}

// Gated like the configuration calls, but its result changes neither active nor the layout, so
// takeLayout is not needed.
tresult GuardedComponent::setProcessing (TBool state)
{
    const HostCall hostCall;
    if (! processor)
        return kResultFalse;
    return gate.whileClosed (refused, [&] { return answerSafely ([&] { return processor->setProcessing (state); }); });
}
} // namespace tamp::vst3
