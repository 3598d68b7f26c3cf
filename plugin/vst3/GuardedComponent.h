#pragma once

#include "plugin/vst3/DirectProcessing.h"
#include "plugin/vst3/GuardSupport.h"
#include "plugin/vst3/PieceParameterChanges.h"
#include "plugin/vst3/ProcessGate.h"
#include "plugin/vst3/SharedInterfaces.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

namespace tamp::vst3
{
/** What the plug-in runs at; setupProcessing refuses anything else. */
struct SupportedSetup
{
    static constexpr double minSampleRateHz = 8000.0;
    static constexpr double maxSampleRateHz = 768000.0;
    static constexpr Steinberg::int32 maxBlockSamples = 1 << 17;
    /** The longest block process takes (in pieces of the prepared size); a longer one is refused. */
    static constexpr Steinberg::int32 maxHostBlockSamples = 1 << 24;
};

/** The host's view of the framework's audio component: every call is checked before it is
    forwarded. Blocks longer than the prepared maximum are processed in pieces of at most that
    size; activation, setup and bus changes never overlap a process call (ProcessGate); non-finite
    parameter values from the host are dropped; no exception reaches the host. The audio of a
    block goes to the processor directly where the buses allow it (DirectProcessing), its
    parameter changes and transport through the framework's client. */
class GuardedComponent final : public Steinberg::Vst::IComponent,
                               public Steinberg::Vst::IAudioProcessor,
                               public Steinberg::Vst::IProcessContextRequirements,
                               public GuardedUnitInfo,
                               public GuardedConnection
{
public:
    /** Wraps the framework's component (add-referenced here). */
    explicit GuardedComponent (Steinberg::Vst::IComponent* framework);
    ~GuardedComponent();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    TAMP_VST3_INSTANCE_REFCOUNT

    // IPluginBase, IComponent (message thread)
    Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;
    Steinberg::tresult PLUGIN_API getControllerClassId (Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode (Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo (Steinberg::Vst::RoutingInfo& inInfo,
                                                  Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                               Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;

    // IAudioProcessor (process on the audio thread, the rest on the message thread)
    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs,
                                                      Steinberg::int32 numIns,
                                                      Steinberg::Vst::SpeakerArrangement* outputs,
                                                      Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                     Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

private:
    static constexpr int maxBuses = 8, maxChannels = 32; // per direction, per bus

    bool isBusIndex (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir, Steinberg::int32 index);
    static bool isWellFormed (const Steinberg::Vst::ProcessData& data) noexcept;
    static void outputSilence (Steinberg::Vst::ProcessData& data) noexcept;
    Steinberg::tresult forward (Steinberg::Vst::ProcessData& data) noexcept;
    Steinberg::tresult processInPieces (Steinberg::Vst::ProcessData& data) noexcept;
    /** The framework's process for piece, or, where the buses allow, the direct path. */
    Steinberg::tresult processPiece (Steinberg::Vst::ProcessData& piece) noexcept;
    /** Message thread, gate closed: the direct path takes the layout after a configuration call. */
    void takeLayout (Steinberg::tresult configurationResult) noexcept;
    static void offsetBuses (const Steinberg::Vst::AudioBusBuffers* from, Steinberg::int32 count,
                             Steinberg::Vst::AudioBusBuffers* to, float* (*pointers)[maxChannels],
                             Steinberg::int32 offset) noexcept;

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::FUnknownPtr<Steinberg::Vst::IProcessContextRequirements> contextRequirements;

    ProcessGate gate;
    // Changed only with the gate closed, read only by a process call let in by it.
    bool active = false;
    Steinberg::int32 preparedBlock = 1024; // the framework's own block size until a setup

    // Bus layout and activations as the framework's client has them; changed with the gate closed.
    DirectProcessing direct;

    // Audio thread only: the views of the host's block that each piece is processed with.
    PieceParameterChanges pieceChanges;
    Steinberg::Vst::ProcessContext pieceContext {};
    Steinberg::Vst::AudioBusBuffers pieceInputs[maxBuses] {}, pieceOutputs[maxBuses] {};
    float* inputPointers[maxBuses][maxChannels] {};
    float* outputPointers[maxBuses][maxChannels] {};
};
} // namespace tamp::vst3
