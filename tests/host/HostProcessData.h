#pragma once

// What a host hands to IAudioProcessor::process, built by hand: parameter changes and host
// buffers for a stretch of stereo audio with a stereo key.

#include "host/Vst3Instance.h"

#include <juce_core/juce_core.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tamp::testing
{
using Steinberg::int32;
using Steinberg::kNoInterface;
using Steinberg::kResultFalse;
using Steinberg::kResultTrue;
using Steinberg::tresult;
using Steinberg::TUID;
using Steinberg::uint32;
namespace Vst = Steinberg::Vst;

/** One parameter's points of a block, as a host hands them to process. */
class HostQueue : public Vst::IParamValueQueue
{
public:
    HostQueue (Vst::ParamID paramId, std::vector<std::pair<int32, double>> pointsIn)
        : id (paramId), points (std::move (pointsIn))
    {
    }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override
    {
        return claimedCount >= 0 ? claimedCount : static_cast<int32> (points.size());
    }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        ++reads;
        if (index < 0 || static_cast<size_t> (index) >= points.size())
            return kResultFalse;
        offset = points[static_cast<size_t> (index)].first;
        value = points[static_cast<size_t> (index)].second;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID id;
    std::vector<std::pair<int32, double>> points;
    int64_t reads = 0; // getPoint calls so far
    int32 claimedCount = -1; // the count getPointCount claims instead of the real one, when >= 0
};

/** A block's parameter changes: one queue per parameter. */
class HostChanges final : public Vst::IParameterChanges
{
public:
    void add (const char* paramId, std::vector<std::pair<int32, double>> points)
    {
        // Points are kept in the order given, neither sorted nor checked, so pass them by
        // ascending offset as VST3 expects. A second add for the same ID makes a second queue
        // rather than extending the first.
        queues.push_back (std::make_unique<HostQueue> (vstParamId (paramId), std::move (points)));
    }

    /** The points of [begin, begin + length), offsets counted from begin: what a host sending
        that stretch as a block of its own would hand over. */
    HostChanges slice (int32 begin, int32 length) const
    {
        HostChanges part;
        for (const auto& q : queues)
        {
            std::vector<std::pair<int32, double>> inside;
            // The end is exclusive, so adjoining slices hand over each point once. With begin 512
            // and length 512, a point at 700 becomes 188, while one at 1024 is left to the next
            // slice.
            for (const auto& [offset, value] : q->points)
                if (offset >= begin && offset < begin + length)
                    inside.emplace_back (offset - begin, value);
            // A parameter without points in the span gets no queue, so the parameter count can be
            // smaller than in the whole.
            if (! inside.empty())
                part.queues.push_back (std::make_unique<HostQueue> (q->id, inside));
        }
        return part;
    }

    int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (queues.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[static_cast<size_t> (index)].get() : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    /** getPoint calls on all queues so far. */
    int64_t reads() const
    {
        int64_t total = 0;
        for (const auto& q : queues)
            total += q->reads;
        return total;
    }

    std::vector<std::unique_ptr<HostQueue>> queues;
};

/** Stereo main input, stereo key and stereo output of a stretch of audio at 48 kHz, in host
    buffers. */
struct HostAudio
{
    explicit HostAudio (int32 length)
    {
        for (int c = 0; c < 2; ++c)
        {
            in[c].resize (static_cast<size_t> (length));
            key[c].resize (static_cast<size_t> (length));
            out[c].assign (static_cast<size_t> (length), 0.0f);
            for (int32 i = 0; i < length; ++i)
            {
                const double t = i / 48000.0;
                // The left channel is a 220 Hz sine and the right 330 Hz, so swapped channels
                // would show. A 3 Hz swell moves the level between 0 and 0.8, one cycle per 16000
                // samples, which gives a level-dependent processor something to follow.
                in[c][static_cast<size_t> (i)] =
                    static_cast<float> (0.8 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * t)
                                        * (0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * t)));
                key[c][static_cast<size_t> (i)] = 0.5f * in[c][static_cast<size_t> (i)];
            }
        }
    }

    bool outputIsFinite() const
    {
        // Covers the whole buffer, not just the spans processed; samples not yet written are still
        // the zeros from the constructor.
        for (const auto& channel : out)
            for (float x : channel)
                if (! std::isfinite (x))
                    return false;
        return true;
    }

    float outputPeak() const
    {
        float peak = 0.0f;
        // A NaN compares false in std::max and leaves the peak as it was, so only outputIsFinite
        // reveals one.
        for (const auto& channel : out)
            for (float x : channel)
                peak = std::max (peak, std::abs (x));
        return peak;
    }

    std::vector<float> in[2], key[2], out[2];
};

/** Processes samples [begin, begin + length) of audio in one process call, with the first
    keyChannels channels of the key. */
inline tresult processSpan (Vst::IAudioProcessor& processor, HostAudio& audio, int32 begin, int32 length,
                            Vst::IParameterChanges* changes = nullptr, int32 keyChannels = 2)
{
    float* main[2] = { audio.in[0].data() + begin, audio.in[1].data() + begin };
    float* key[2] = { audio.key[0].data() + begin, audio.key[1].data() + begin };
    float* out[2] = { audio.out[0].data() + begin, audio.out[1].data() + begin };
    Vst::AudioBusBuffers inputs[2], outputs[1];
    inputs[0].numChannels = 2;
    inputs[0].channelBuffers32 = main;
    inputs[1].numChannels = keyChannels;
    inputs[1].channelBuffers32 = key;
    outputs[0].numChannels = 2;
    outputs[0].channelBuffers32 = out;
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = length;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = inputs;
    data.outputs = outputs;
    data.inputParameterChanges = changes;
    return processor.process (data);
}

} // namespace tamp::testing
