#pragma once

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

// What the guard answers for each interface the framework's objects answer. A host gets the
// guard's object for every interface it is given, so identity holds: queryInterface (FUnknown)
// on any of them is the guard's object.
//   component   FUnknown, IPluginBase, IComponent, IAudioProcessor, IProcessContextRequirements,
//               IUnitInfo, IConnectionPoint: wrapped (checked, then forwarded)
//               its class ID, the shared processor's ID: refused (the guard pairs component
//               and controller itself, GuardedConnection)
//   controller  FUnknown, IPluginBase, IEditController, IEditController2, IMidiMapping,
//               ChannelContext::IInfoListener, IUnitInfo, IConnectionPoint: wrapped
//               its class ID, the shared processor's ID: refused, as for the component
//               FObject, IDependent: refused (the framework's object model, no host interface)
//   editor view FUnknown, IPlugView, IPlugViewContentScaleSupport: wrapped (GuardedView)
//               FObject, IDependent: refused
// Every other interface ID is refused with kNoInterface. Towards the framework, the guard's
// frame (GuardedFrame) and component handler (GuardedHandler) answer IPlugFrame, the Linux run
// loop, IComponentHandler, IComponentHandler2 and IComponentHandler3 themselves, and pass any
// other question on to the host's object, whose own interfaces the framework then uses.

namespace tamp::vst3
{
/** The unit and program-list queries, which the framework's component and controller both
    answer: checked here (null pointers, list and unit indices) before they are forwarded. The
    class deriving from this one supplies the reference counting. Message thread. */
class GuardedUnitInfo : public Steinberg::Vst::IUnitInfo
{
public:
    Steinberg::int32 PLUGIN_API getUnitCount() override;
    Steinberg::tresult PLUGIN_API getUnitInfo (Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
    Steinberg::int32 PLUGIN_API getProgramListCount() override;
    Steinberg::tresult PLUGIN_API getProgramListInfo (Steinberg::int32 listIndex,
                                                      Steinberg::Vst::ProgramListInfo& info) override;
    Steinberg::tresult PLUGIN_API getProgramName (Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                  Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API getProgramInfo (Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                  Steinberg::Vst::CString attributeId,
                                                  Steinberg::Vst::String128 attributeValue) override;
    Steinberg::tresult PLUGIN_API hasProgramPitchNames (Steinberg::Vst::ProgramListID listId,
                                                        Steinberg::int32 programIndex) override;
    Steinberg::tresult PLUGIN_API getProgramPitchName (Steinberg::Vst::ProgramListID listId,
                                                       Steinberg::int32 programIndex, Steinberg::int16 midiPitch,
                                                       Steinberg::Vst::String128 name) override;
    Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override;
    Steinberg::tresult PLUGIN_API selectUnit (Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult PLUGIN_API getUnitByBus (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                                Steinberg::int32 busIndex, Steinberg::int32 channel,
                                                Steinberg::Vst::UnitID& unitId) override;
    Steinberg::tresult PLUGIN_API setUnitProgramData (Steinberg::int32 listOrUnitId, Steinberg::int32 programIndex,
                                                      Steinberg::IBStream* data) override;

protected:
    /** The framework object's unit interface (may be null: then every call is refused). */
    Steinberg::FUnknownPtr<Steinberg::Vst::IUnitInfo> units;
};

/** The connection between component and controller, checked before it is forwarded. The
    framework's component and controller find each other by private interfaces, which the guard
    hands out to nobody: connected to the guard's own peer, the guard connects the framework's
    objects to each other directly; connected to a host's object (a host that relays messages),
    it forwards that object, and the framework's one message naming its controller by address
    reaches the framework only if the address is that of a live controller behind a guard. A
    component connected to a component, or a controller to a controller, is refused. */
class GuardedConnection : public Steinberg::Vst::IConnectionPoint
{
public:
    Steinberg::tresult PLUGIN_API connect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect (Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify (Steinberg::Vst::IMessage* message) override;

protected:
    enum class Side
    {
        component,
        controller
    };
    ~GuardedConnection();
    /** Makes this guard known to its peers once connection is set; frameworkController is
        the framework's controller's own address (controller side only). */
    void enrol (Side side, const void* frameworkController = nullptr);

    Steinberg::FUnknownPtr<Steinberg::Vst::IConnectionPoint> connection;

private:
    /** What the framework is connected to for the host's other: the framework's own peer
        behind the guard's, or other itself; null for a guard of the same side. */
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> peerFor (Steinberg::Vst::IConnectionPoint* other);

    Side side = Side::component;
};
} // namespace tamp::vst3
