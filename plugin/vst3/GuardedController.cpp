/*
 * Screens a VST3 host's calls to the framework's edit controller: indices, pointers and parameter
 * values are checked or bounded, then the call is forwarded so that a framework exception becomes
 * a result code or a fallback value. Calls that hand over state, values, handlers or views also
 * run inside asHostCall. The shared views object ties editors and handler together: createView
 * gives it to each wrapped editor, and the wrapped handler uses it to turn the framework's view
 * pointers into the host's. It is also what terminate and the destructor use to close editors
 * before the framework's controller goes.
 */
#include "plugin/vst3/GuardedController.h"

#include "plugin/vst3/BoundedAttributes.h"

#include <algorithm>
#include <cmath>

namespace tamp::vst3
{
using namespace Steinberg;

// framework must not be null, as the body queries it directly. Its optional interfaces are looked
// up once, here, and a null pointer afterwards means the framework does not have that one.
GuardedController::GuardedController (Vst::IEditController* framework, const TUID classId)
    : controller (framework), controller2 (framework), midiMapping (framework), channelInfo (framework)
{
    units = FUnknownPtr<Vst::IUnitInfo> (framework);
    connection = FUnknownPtr<Vst::IConnectionPoint> (framework);
    // The framework's controller answers its class ID with its own address, the one its
    // connection message names.
    void* self = nullptr;
    // A successful query adds a reference, which is given back at once: self serves only as an
    // address for enrol, and the controller member keeps the object alive. Without an answer enrol
    // receives null.
    if (framework->queryInterface (classId, &self) == kResultOk && self != nullptr)
        framework->release();
    enrol (Side::controller, self);
}

// The body runs before the members are destroyed, so the editors are closed while the framework's
// controller still exists. After a terminate this is the second closeAll, which must therefore
// cope with nothing left to close.
GuardedController::~GuardedController() { views->closeAll(); }

// The HostCall lives until call has returned, so everything the framework does in between,
// callbacks included, happens within it. The plain auto return type hands the result out by value.
template <typename Call>
auto GuardedController::asHostCall (Call&& call)
{
    const HostCall hostCall;
    return call();
}

tresult GuardedController::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    const auto wanted = FUID::fromTUID (iid);
    // FUnknown is answered with the IEditController base each time, since COM takes equal FUnknown
    // addresses as the sign of one object.
    if (wanted == FUnknown::iid || wanted == IPluginBase::iid || wanted == Vst::IEditController::iid)
        return handOut (static_cast<Vst::IEditController*> (this), obj);
    if (wanted == Vst::IEditController2::iid && controller2)
        return handOut (static_cast<Vst::IEditController2*> (this), obj);
    if (wanted == Vst::IMidiMapping::iid && midiMapping)
        return handOut (static_cast<Vst::IMidiMapping*> (this), obj);
    if (wanted == Vst::ChannelContext::IInfoListener::iid && channelInfo)
        return handOut (static_cast<Vst::ChannelContext::IInfoListener*> (this), obj);
    if (wanted == Vst::IUnitInfo::iid && units)
        return handOut (static_cast<Vst::IUnitInfo*> (this), obj);
    if (wanted == Vst::IConnectionPoint::iid && connection)
        return handOut (static_cast<Vst::IConnectionPoint*> (this), obj);
    // Refused: the framework's private interfaces (its class ID and the processor it shares with
    // its component: the guard connects the two itself), FObject and IDependent (the framework's
    // object model, of no use to a host and leading to the framework's object), and every
    // interface it does not have.
    *obj = nullptr;
    return kNoInterface;
}

tresult GuardedController::initialize (FUnknown* context)
{
    return asHostCall ([&] { return answerSafely ([&] { return controller->initialize (context); }); });
}

tresult GuardedController::terminate()
{
    return asHostCall (
        [&]
        {
            // The framework lets go of what it holds here, which can be the last of an instance;
            // its editors go first.
            const InstanceLifecycle lifecycle;
            views->closeAll();
            return answerSafely ([&] { return controller->terminate(); });
        });
}

tresult GuardedController::setComponentState (IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    return asHostCall ([&] { return answerSafely ([&] { return controller->setComponentState (state); }); });
}

tresult GuardedController::setState (IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    return asHostCall ([&] { return answerSafely ([&] { return controller->setState (state); }); });
}

tresult GuardedController::getState (IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    return asHostCall ([&] { return answerSafely ([&] { return controller->getState (state); }); });
}

int32 GuardedController::getParameterCount()
{
    return valueSafely<int32> (0, [&] { return controller->getParameterCount(); });
}

tresult GuardedController::getParameterInfo (int32 paramIndex, Vst::ParameterInfo& info)
{
    // If the framework throws while counting, the count is 0 and every index is refused. With five
    // parameters, 0 to 4 pass and 5 does not.
    if (! isIndexBelow (paramIndex, getParameterCount()))
        return kInvalidArgument;
    return answerSafely ([&] { return controller->getParameterInfo (paramIndex, info); });
}

tresult GuardedController::getParamStringByValue (Vst::ParamID id, Vst::ParamValue valueNormalized,
                                                  Vst::String128 string)
{
    // NaN has to be refused here because the clamp below would let it through: its comparisons
    // with both bounds are false. A finite value outside the range is merely bounded, so 1.2 is
    // shown as 1.0.
    if (string == nullptr || ! std::isfinite (valueNormalized))
        return kInvalidArgument;
    return answerSafely (
        [&] { return controller->getParamStringByValue (id, std::clamp (valueNormalized, 0.0, 1.0), string); });
}

tresult GuardedController::getParamValueByString (Vst::ParamID id, Vst::TChar* string, Vst::ParamValue& valueNormalized)
{
    if (string == nullptr)
        return kInvalidArgument;
    // The framework reads the text up to its terminator; a host's text is at most a String128.
    Vst::String128 bounded {};
    // Copying stops after 127 characters at the latest, so the last of the 128 elements keeps its
    // initial zero and the text stays terminated. Longer text is cut.
    for (int i = 0; i < 127 && string[i] != 0; ++i)
        bounded[i] = string[i];
    return answerSafely (
        [&]() -> tresult
        {
            // The framework writes to a local first, so the host's variable stays untouched when
            // the call throws or reports success with a value that is not finite.
            Vst::ParamValue value = 0.0;
            const auto result = controller->getParamValueByString (id, bounded, value);
            if (result == kResultOk && ! std::isfinite (value))
                return kResultFalse;
            valueNormalized = value;
            return result;
        });
}

// There is no result code to refuse with, so a value that is not finite is converted as 0.0, and
// others are first bounded to 0..1.
Vst::ParamValue GuardedController::normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue valueNormalized)
{
    const auto normalised = std::isfinite (valueNormalized) ? std::clamp (valueNormalized, 0.0, 1.0) : 0.0;
    return valueSafely (0.0, [&] { return controller->normalizedParamToPlain (id, normalised); });
}

// Here the result is bounded and not the argument, since the plain range differs by parameter. A
// framework answer of 1.5 becomes 1.0, and NaN or an exception gives 0.0.
Vst::ParamValue GuardedController::plainParamToNormalized (Vst::ParamID id, Vst::ParamValue plainValue)
{
    const auto normalised = valueSafely (0.0, [&] { return controller->plainParamToNormalized (id, plainValue); });
    return std::isfinite (normalised) ? std::clamp (normalised, 0.0, 1.0) : 0.0;
}

Vst::ParamValue GuardedController::getParamNormalized (Vst::ParamID id)
{
    return valueSafely (0.0, [&] { return controller->getParamNormalized (id); });
}

tresult GuardedController::setParamNormalized (Vst::ParamID id, Vst::ParamValue value)
{
    // Refused instead of replaced by a default, so the parameter keeps its current value. Finite
    // values are bounded below: -0.2 sets 0.0.
    if (! std::isfinite (value))
        return kInvalidArgument;
    return asHostCall (
        [&]
        { return answerSafely ([&] { return controller->setParamNormalized (id, std::clamp (value, 0.0, 1.0)); }); });
}

tresult GuardedController::setComponentHandler (Vst::IComponentHandler* hostHandler)
{
    return asHostCall (
        [&]() -> tresult
        {
            // Setting the same handler again succeeds without a new wrapper, so repeated calls do
            // not make retiredHandlers grow.
            if (handler && handler->isFor (hostHandler))
                return kResultTrue;
            // An editor keeps the handler it was made with, unreferenced: a replaced one stays
            // alive as long as this controller.
            if (handler)
                retiredHandlers.push_back (handler);
            // The framework's view pointers in the handler's calls become the host's views.
            auto liveViews = views;
            // The lambda captures its own copy of views and not this, so translating a view
            // pointer does not depend on the controller. A null host handler gives an empty
            // pointer, which is passed on so that the framework lets go of its handler too.
            handler = hostHandler == nullptr
                          ? IPtr<GuardedHandler>()
                          : owned (new GuardedHandler (hostHandler, [liveViews] (const IPlugView* inner)
                                                       { return liveViews->hostViewOf (inner); }));
            return answerSafely ([&] { return controller->setComponentHandler (handler); });
        });
}

IPlugView* GuardedController::createView (FIDString name)
{
    if (name == nullptr)
        return nullptr;
    return asHostCall (
        [&]
        {
            return valueSafely<IPlugView*> (nullptr,
                                            [&]() -> IPlugView*
                                            {
                                                // The framework's editor holds its message thread.
                                                const InstanceLifecycle lifecycle;
                                                auto* framework = controller->createView (name);
                                                // A null from the framework, as for a view name it
                                                // does not know, goes to the host as null. Making
                                                // the wrapper inside valueSafely turns a failed
                                                // allocation into null as well.
                                                return framework != nullptr ? new GuardedView (framework, views)
                                                                            : nullptr;
                                            });
        });
}

// Like openHelp and openAboutBox, this answers kNotImplemented when the framework has no
// IEditController2, the case in which queryInterface does not hand that interface out either.
tresult GuardedController::setKnobMode (Vst::KnobMode mode)
{
    return controller2 ? answerSafely ([&] { return controller2->setKnobMode (mode); }) : kNotImplemented;
}

tresult GuardedController::openHelp (TBool onlyCheck)
{
    return controller2 ? answerSafely ([&] { return controller2->openHelp (onlyCheck); }) : kNotImplemented;
}

tresult GuardedController::openAboutBox (TBool onlyCheck)
{
    return controller2 ? answerSafely ([&] { return controller2->openAboutBox (onlyCheck); }) : kNotImplemented;
}

tresult GuardedController::getMidiControllerAssignment (int32 busIndex, int16 channel,
                                                        Vst::CtrlNumber midiControllerNumber, Vst::ParamID& id)
{
    // Channels run from 0 to 15. Controller numbers go past 127 because VST3 places aftertouch and
    // pitch bend after the MIDI controllers, hence the limit kCountCtrlNumber. A refused call
    // leaves id as it was.
    if (! midiMapping || busIndex < 0 || channel < 0 || channel >= 16 || midiControllerNumber < 0
        || midiControllerNumber >= Vst::kCountCtrlNumber)
        return kInvalidArgument;
    return answerSafely (
        [&] { return midiMapping->getMidiControllerAssignment (busIndex, channel, midiControllerNumber, id); });
}

tresult GuardedController::setChannelContextInfos (Vst::IAttributeList* list)
{
    if (! channelInfo || list == nullptr)
        return kInvalidArgument;
    // The framework reads the channel's name to its terminator, which a host may leave out.
    const auto bounded = owned (new BoundedAttributes (list));
    // bounded holds the reference made with the wrapper and drops it on return, so the wrapper
    // lasts for the whole framework call.
    return asHostCall ([&] { return answerSafely ([&] { return channelInfo->setChannelContextInfos (bounded); }); });
}
} // namespace tamp::vst3
