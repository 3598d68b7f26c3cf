#pragma once

#include "plugin/lv2/CheckedEvents.h"

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

class TampProcessor;

namespace tamp::lv2
{
/** What the host's instance is: the framework's LV2 instance behind a layer of checks. The
    host connects its ports here; the framework's instance is connected to them, or, where the
    host left a port unconnected, to a buffer of the guard's own (silence for an input, scratch
    for an output, an empty sequence for events; no key for the sidechain). Runs longer than the
    prepared block go through the framework in pieces; every event is checked before the
    framework reads it. The guard also owns the parameters' control ports: a port moved since the
    last run sets its parameter at the start of the block, before the block's patch:Set events
    (so an event in the same block wins); a port that did not move leaves the parameter alone,
    whatever the editor, a patch:Set or a restored state did to it. A new instance counts a port
    as moved when it differs from the parameter's default, or, after a state is restored, from
    the value the port had when that state was saved (which the state carries beside the
    plug-in's own). A port the plug-in's UI wrote (the parameter's own value, echoed to the host
    so that the host's control shows it) applies nothing when it arrives, nor does a port that
    moved to the value the parameter already holds. */
class GuardedInstance
{
public:
    /** Wraps the framework's instance (frameworkHandle, of frameworkDescriptor) and its processor,
        prepared for blocks of preparedBlock samples. Instantiation thread; allocates. */
    GuardedInstance (const LV2_Descriptor& frameworkDescriptor, LV2_Handle frameworkHandle, TampProcessor& processor,
                     const LV2_URID_Map& map, const char* pluginUri, std::uint32_t preparedBlock);
    ~GuardedInstance();

    /** Audio-class threading, as the host calls connect_port. */
    void connect (std::uint32_t port, void* data) noexcept;
    /** Instantiation thread: the framework's activate, and a fresh start at the next run. */
    void activate() noexcept;
    void deactivate() noexcept;
    /** Audio thread. */
    void run (std::uint32_t sampleCount) noexcept;

    /** The framework's state interface calls, with the restored text checked first. */
    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t flags,
                           const LV2_Feature* const* features) noexcept;
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t flags,
                              const LV2_Feature* const* features) noexcept;

    /** The framework's instance, for the plug-in's UI (which reaches the plug-in through it). */
    LV2_Handle getFrameworkHandle() const noexcept { return framework; }

    /** True when handle is a live instance of this guard. Any thread. */
    static bool isGuardedInstance (const void* handle) noexcept;

    /** The index of the first parameter control port: after the framework's own ports. */
    std::uint32_t firstControlPort() const noexcept { return numAudioPorts + numFrameworkControlPorts; }
    /** How many parameter control ports follow firstControlPort(). */
    std::size_t numControlPorts() const noexcept { return controlPorts.size(); }

    /** The parameter of control port index (counted from firstControlPort()) in the port's
        units, as a port sets it; NaN when the port has none. Any thread. */
    float parameterInPortUnits (std::size_t index) const noexcept;
    /** The value the last run read from control port index; NaN before the first. Any thread. */
    float portValueSeenByRun (std::size_t index) const noexcept;
    /** True when a and b (port units) are the same setting of control port index: within a
        millionth of its range, which float rounding of the conversions stays inside. */
    bool isSamePortValue (std::size_t index, float a, float b) const noexcept;
    /** The UI is writing value (the parameter's own) to the host's control port index: when the
        port arrives there, it is not applied again. The host's UI thread. */
    void portWrittenByUi (std::size_t index, float value) noexcept;

private:
    struct ControlPort
    {
        juce::RangedAudioParameter* parameter = nullptr;
        const float* data = nullptr;
        float lastSeen = 0.0f;
        bool seen = false; // lastSeen is the port's own, not yet the parameter's default
        LV2_URID property = 0;
        std::atomic<float> seenByRun { std::numeric_limits<float>::quiet_NaN() }; // for the UI
        std::atomic<float> writtenByUi { std::numeric_limits<float>::quiet_NaN() };
    };

    void runPiece (std::uint32_t begin, std::uint32_t length, bool first) noexcept;
    void connectFrameworkAudio (std::uint32_t begin) noexcept;
    void applyMovedControlPorts() noexcept;
    juce::String portValuesText() const;
    void takeStoredPortValues (const char* text, std::size_t length);
    void writeParameterValues (LV2_Atom_Sequence& out, std::uint32_t capacity) noexcept;

    static constexpr std::uint32_t numFrameworkControlPorts = 5; // events in and out, latency, free wheeling, enabled
    static constexpr std::uint32_t forwardedEventBytes = 1u << 15;
    static constexpr std::uint32_t frameworkOutputBytes = 1u << 16;

    const std::uint32_t magic;
    const LV2_Descriptor& descriptor;
    LV2_Handle framework;
    TampProcessor& processor;
    const LV2_URID_Map map;
    const EventUrids urids;
    const std::uint32_t preparedBlock;
    const std::uint32_t numInputs, numOutputs, numMainInputs, numAudioPorts;
    LV2_URID stateKey = 0, portValuesKey = 0, stringType = 0;

    std::vector<float*> hostAudio; // inputs, then outputs, as the host connected them
    std::vector<float> silence, scratch;
    const LV2_Atom_Sequence* hostEventsIn = nullptr;
    LV2_Atom_Sequence* hostEventsOut = nullptr;
    std::vector<std::uint64_t> forwardedEvents, frameworkOutput; // 8-byte aligned, as atoms need
    std::vector<ControlPort> controlPorts;
    bool keyConnected = true;
    std::atomic<bool> announcePending { true }; // the host's property controls need every value
};
} // namespace tamp::lv2
