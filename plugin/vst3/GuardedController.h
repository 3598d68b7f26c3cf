#pragma once

#include "plugin/vst3/GuardSupport.h"
#include "plugin/vst3/GuardedHandler.h"
#include "plugin/vst3/GuardedView.h"
#include "plugin/vst3/SharedInterfaces.h"

#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <memory>
#include <vector>

namespace tamp::vst3
{
/** The host's view of the framework's edit controller: null pointers and parameter indices out
    of range are refused with kInvalidArgument, non-finite normalised values are ignored, and no
    exception reaches the host; the editor's view is handed out behind a GuardedView, the host's
    component handler reaches the framework behind a GuardedHandler, and restarts the framework
    asks for during a host's call reach the host after that call. Views still open when the
    controller is terminated or released are closed first: the framework's editor needs its
    processor. Message thread. */
class GuardedController final : public Steinberg::Vst::IEditController,
                                public Steinberg::Vst::IEditController2,
                                public Steinberg::Vst::IMidiMapping,
                                public Steinberg::Vst::ChannelContext::IInfoListener,
                                public GuardedUnitInfo,
                                public GuardedConnection
{
public:
    /** Wraps the framework's controller of class classId (add-referenced here). */
    GuardedController (Steinberg::Vst::IEditController* framework, const Steinberg::TUID classId);
    ~GuardedController();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    TAMP_VST3_INSTANCE_REFCOUNT

    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // Receives the state of the audio component, so that the controller can match it; setState and
    // getState deal with the controller's own data.
    Steinberg::tresult PLUGIN_API setComponentState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;
    // Also the upper bound for getParameterInfo; 0 if the framework throws.
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo (Steinberg::int32 paramIndex,
                                                    Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue (Steinberg::Vst::ParamID id,
                                                         Steinberg::Vst::ParamValue valueNormalized,
                                                         Steinberg::Vst::String128 string) override;
    // Reads no more than 127 characters of string, so longer text is cut before the framework
    // parses it.
    Steinberg::tresult PLUGIN_API getParamValueByString (Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                         Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain (Steinberg::Vst::ParamID id,
                                                                  Steinberg::Vst::ParamValue valueNormalized) override;
    // The result lies in 0 to 1 whatever the framework computes, with 0.0 for a non-finite one.
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized (Steinberg::Vst::ParamID id,
                                                                  Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized (Steinberg::Vst::ParamID id) override;
    // Finite values outside 0 to 1 are clamped, so -0.5 sets 0.0; NaN and infinities are refused.
    Steinberg::tresult PLUGIN_API setParamNormalized (Steinberg::Vst::ParamID id,
                                                      Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API setComponentHandler (Steinberg::Vst::IComponentHandler* handler) override;
    // Null when name is null, when the framework has no such view, or when creating it throws.
    Steinberg::IPlugView* PLUGIN_API createView (Steinberg::FIDString name) override;

    // This and the next two answer kNotImplemented when controller2 is null.
    Steinberg::tresult PLUGIN_API setKnobMode (Steinberg::Vst::KnobMode mode) override;
    Steinberg::tresult PLUGIN_API openHelp (Steinberg::TBool onlyCheck) override;
    Steinberg::tresult PLUGIN_API openAboutBox (Steinberg::TBool onlyCheck) override;

    // Answers kInvalidArgument for a channel outside 0 to 15, as well as when midiMapping is null.
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment (Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                               Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                               Steinberg::Vst::ParamID& id) override;

    Steinberg::tresult PLUGIN_API setChannelContextInfos (Steinberg::Vst::IAttributeList* list) override;

private:
    /** Runs call as a host's call into the guard (HostCall). */
    template <typename Call>
    auto asHostCall (Call&& call);

    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::FUnknownPtr<Steinberg::Vst::IEditController2> controller2;
    Steinberg::FUnknownPtr<Steinberg::Vst::IMidiMapping> midiMapping;
    Steinberg::FUnknownPtr<Steinberg::Vst::ChannelContext::IInfoListener> channelInfo;
    std::shared_ptr<GuardedViews> views = std::make_shared<GuardedViews>();
    Steinberg::IPtr<GuardedHandler> handler;
    std::vector<Steinberg::IPtr<GuardedHandler>> retiredHandlers;
};
} // namespace tamp::vst3
