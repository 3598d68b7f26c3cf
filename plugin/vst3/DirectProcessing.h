#pragma once

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace tamp::vst3
{
/** The guard's own audio path: runs the processor's processBlock on the host's buffers, without
    the framework client's per-call work (the client copies the buses into a buffer of its own,
    allocating on the way, and locks around the call). It builds the buffer the client would
    build, over the host's channel pointers: the main output channels, holding a copy of the main
    input, then the key channels as the host delivers them. Where the client would give the
    processor silence for an enabled key bus the host never activated, or clear an output the
    host passes narrower than its layout, so does this path, in a buffer of its own made when the
    host sets the buses up. It takes the blocks whose main input is delivered whole (the client
    processes silence otherwise) and whose output shares no memory with another channel; the
    guard leaves anything else to the client. Parameter changes and transport reach the
    framework before (the guard hands them to the client in a call without audio), so they come
    out exactly as the client makes them. */
class DirectProcessing
{
public:
    /** Message thread: the processor the framework's component runs (null: no direct path). */
    void attach (juce::AudioProcessor* processor) noexcept;

    /** Message thread, no process call running: the host (de)activated audio bus index in
        direction dir, and the client took it. */
    void setHostActive (Steinberg::Vst::BusDirection dir, Steinberg::int32 index, bool state) noexcept;

    /** Message thread, no process call running: takes the processor's buses after a
        configuration call, for blocks of up to maxBlock samples; unknown (no direct path) after a
        call that failed half way. */
    void takeLayout (bool known, int maxBlock) noexcept;

    /** Audio thread: true when data's buses are ones this path processes as the client would. */
    bool takes (const Steinberg::Vst::ProcessData& data) const noexcept;

    /** Audio thread: processes data's audio (which takes() accepted); may throw what the
        processor throws. */
    void process (Steinberg::Vst::ProcessData& data);

private:
    static constexpr int maxBusChannels = 2; // mono and stereo: the client keeps their channel order

    struct Bus
    {
        bool enabled = false, hostActive = false;
        int channels = 0;
    };

    /** The mapped channels a block reads and writes, and its length: what sharesNoMemory judges. */
    struct Channels
    {
        const float* pointers[3][maxBusChannels] {}; // the output, the main input, the key
        Steinberg::int32 counts[3] {};
        Steinberg::int32 numSamples = -1;

        bool operator== (const Channels& other) const noexcept;
    };

    bool isMapped (const Steinberg::Vst::AudioBusBuffers& bus, const Bus& layout) const noexcept;
    bool sharesNoMemory (const Steinberg::Vst::ProcessData& data) const noexcept;
    static bool sharesNoMemory (const Channels& channels) noexcept;
    /** Clears what the host passed as outputs, as the client does with outputs it cannot map. */
    static void clearOutputs (const Steinberg::Vst::ProcessData& data) noexcept;

    juce::AudioProcessor* processor = nullptr;
    bool usable = false; // a layout this path knows, and a processor with a bypass parameter
    Bus inputs[2], output;
    Steinberg::int32 inputBuses = 0;
    bool hostActive[2][2] {}; // [direction][bus]: what the host last activated
    juce::MidiBuffer noMidi;
    // The main channels when the host's output cannot take them, then the silent key channels.
    juce::AudioBuffer<float> spare;
    // Hosts hand over the same buffers block after block: the last ones judged, and the answer.
    mutable Channels lastJudged;
    mutable bool lastAnswer = false;
};
} // namespace tamp::vst3
