/*
 * Runs the processor directly on the host's buffers when the bus layout and the block at hand
 * allow it. takeLayout records the layout and whether it is usable at all, takes judges one block
 * against that record, and process relies on a yes from takes for the same data without testing it
 * again. Because hosts tend to reuse their buffers, the answer on shared memory is kept with the
 * pointers it was given for. A change of bus activation counts only from the next takeLayout.
 */
#include "plugin/vst3/DirectProcessing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tamp::vst3
{
using namespace Steinberg;

namespace
{
bool isOneToOne (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

/** True when the samples [a, a + n) and [b, b + n) share memory. */
bool overlap (const float* a, const float* b, int32 n) noexcept
{
    // Compared as integers, since ordering pointers into unrelated arrays has no defined result.
    const auto x = reinterpret_cast<std::uintptr_t> (a), y = reinterpret_cast<std::uintptr_t> (b);
    // A length of 0 counts as one sample, so equal pointers still overlap.
    const auto bytes = static_cast<std::uintptr_t> (n > 0 ? n : 1) * sizeof (float);
    // With n = 4, a at 1000 covers 1000 to 1015: b at 1012 overlaps it, b at 1016 does not.
    return x < y + bytes && y < x + bytes;
}
} // namespace

void DirectProcessing::attach (juce::AudioProcessor* p) noexcept
{
    processor = p;
    // Gives spare room for 1024 samples until a later takeLayout names another length; takes
    // refuses blocks longer than spare.
    takeLayout (true, 1024);
}

void DirectProcessing::setHostActive (Vst::BusDirection dir, int32 index, bool state) noexcept
{
    // Row 0 holds inputs and row 1 outputs; other directions and indexes are ignored.
    if ((dir == Vst::kInput || dir == Vst::kOutput) && index >= 0 && index < 2)
        hostActive[dir == Vst::kInput ? 0 : 1][index] = state;
}

void DirectProcessing::takeLayout (bool known, int maxBlock) noexcept
{
    // Cleared first, so that every early return below leaves direct processing off.
    usable = false;
    lastJudged = {};
    try
    {
        // Allocated here so that process need not allocate. The first maxBusChannels channels
        // stand in for an output that cannot be mapped, the second half holds silence for an
        // inactive key bus.
        spare.setSize (2 * maxBusChannels, std::max (maxBlock, 1), false, false, true);
    }
    catch (...)
    {
        return;
    }
    // Once an unknown layout has set processor to null, later calls also end here until attach
    // supplies a processor again.
    if (! known || processor == nullptr || processor->getBypassParameter() == nullptr
        || processor->isUsingDoublePrecision() || processor->getBusCount (true) < 1 || processor->getBusCount (true) > 2
        || processor->getBusCount (false) != 1)
    {
        processor = known ? processor : nullptr; // a half-done configuration: the client's path from now on
        return;
    }
    const auto take = [] (const juce::AudioProcessor::Bus& bus, bool activated, Bus& into)
    {
        const auto set = bus.getLastEnabledLayout();
        into = { bus.isEnabled(), activated, set.size() };
        return isOneToOne (set);
    };
    bool oneToOne = take (*processor->getBus (false, 0), hostActive[1][0], output);
    // Reset so that, with a single input bus, takes and process find the second one disabled and
    // inactive.
    inputs[1] = {};
    inputBuses = processor->getBusCount (true);
    // take stands left of the && so that a bus is recorded even after an earlier one failed.
    for (int b = 0; b < inputBuses; ++b)
        oneToOne = take (*processor->getBus (true, b), hostActive[0][b], inputs[b]) && oneToOne;
    // The main bus in and out, enabled, activated, the same width.
    usable = oneToOne && inputs[0].enabled && inputs[0].hostActive && output.enabled && output.hostActive
             && inputs[0].channels == output.channels;
}

bool DirectProcessing::isMapped (const Vst::AudioBusBuffers& bus, const Bus& layout) const noexcept
{
    if (bus.numChannels != layout.channels || bus.channelBuffers32 == nullptr)
        return false;
    for (int32 c = 0; c < bus.numChannels; ++c)
        if (bus.channelBuffers32[c] == nullptr)
            return false;
    return true;
}

bool DirectProcessing::takes (const Vst::ProcessData& data) const noexcept
{
    // The null tests come before isMapped reads inputs[0]. The output need not be mapped, as
    // process has a fallback for it.
    if (! usable || data.symbolicSampleSize != Vst::kSample32 || data.numSamples > spare.getNumSamples()
        || data.numOutputs != 1 || data.outputs == nullptr || data.numInputs < 1 || data.numInputs > inputBuses
        || data.inputs == nullptr || ! isMapped (data.inputs[0], inputs[0]))
        return false;
    // The client takes a key bus the host activated as the host delivers it, all channels or
    // none (then it processes silence); one the host left inactive it ignores.
    if (inputs[1].hostActive && (data.numInputs < 2 || ! isMapped (data.inputs[1], inputs[1])))
        return false;
    return sharesNoMemory (data);
}

bool DirectProcessing::Channels::operator== (const Channels& other) const noexcept
{
    if (numSamples != other.numSamples)
        return false;
    for (int b = 0; b < 3; ++b)
    {
        if (counts[b] != other.counts[b])
            return false;
        for (int c = 0; c < counts[b]; ++c)
            if (pointers[b][c] != other.pointers[b][c])
                return false;
    }
    return true;
}

bool DirectProcessing::sharesNoMemory (const Vst::ProcessData& data) const noexcept
{
    // An output the client cannot map is only cleared, after processing, as the client clears it.
    if (! isMapped (data.outputs[0], output))
        return true;
    // Every bus here is mapped (takes checked the inputs), so none has more than maxBusChannels.
    Channels now;
    now.numSamples = data.numSamples;
    // A key bus that is disabled or inactive is not read by process, so its memory does not
    // matter.
    const int32 readBuses = inputs[1].enabled && inputs[1].hostActive ? 2 : 1;
    const Vst::AudioBusBuffers* buses[3] = { &data.outputs[0], &data.inputs[0],
                                             readBuses > 1 ? &data.inputs[1] : nullptr };
    for (int b = 0; b < 3; ++b)
    {
        if (buses[b] == nullptr)
            continue;
        now.counts[b] = std::min (buses[b]->numChannels, static_cast<int32> (maxBusChannels));
        for (int c = 0; c < now.counts[b]; ++c)
            now.pointers[b][c] = buses[b]->channelBuffers32[c];
    }
    // The pairwise comparison runs again only when the length, a channel count or a pointer
    // differs from the block judged last.
    if (! (now == lastJudged))
    {
        lastAnswer = sharesNoMemory (now);
        lastJudged = now;
    }
    return lastAnswer;
}

bool DirectProcessing::sharesNoMemory (const Channels& channels) noexcept
{
    // The main input is copied to the output channel by channel before anything is processed:
    // an output may be its own input, but no other channel's memory.
    const auto n = channels.numSamples;
    for (int c = 0; c < channels.counts[0]; ++c)
    {
        const float* o = channels.pointers[0][c];
        for (int d = 0; d < channels.counts[0]; ++d)
            if (d != c && overlap (o, channels.pointers[0][d], n))
                return false;
        for (int b = 1; b < 3; ++b)
            for (int d = 0; d < channels.counts[b]; ++d)
            {
                const float* in = channels.pointers[b][d];
                // In stereo, output 0 on input 0 passes. Output 0 on input 1 fails, because
                // copying the left channel would overwrite the right before it is read. A shifted
                // overlap with its own input fails too, and so does any overlap with the key bus.
                if (overlap (o, in, n) && ! (b == 1 && d == c && in == o))
                    return false;
            }
    }
    return true;
}

void DirectProcessing::clearOutputs (const Vst::ProcessData& data) noexcept
{
    const auto& bus = data.outputs[0];
    if (bus.channelBuffers32 == nullptr)
        return;
    // Goes by the host's channel count, not the layout's, as this bus may not match the layout.
    for (int32 c = 0; c < bus.numChannels; ++c)
        if (bus.channelBuffers32[c] != nullptr)
            std::memset (bus.channelBuffers32[c], 0, sizeof (float) * static_cast<size_t> (data.numSamples));
}

void DirectProcessing::process (Vst::ProcessData& data)
{
    const auto n = data.numSamples;
    const auto bytes = sizeof (float) * static_cast<size_t> (n);
    // If the output does not match, the processor still runs on the block, writing into spare.
    const bool outputTaken = isMapped (data.outputs[0], output);
    float* channels[2 * maxBusChannels] {};
    int numChannels = 0;
    for (int c = 0; c < inputs[0].channels; ++c)
    {
        float* into = outputTaken ? data.outputs[0].channelBuffers32[c] : spare.getWritePointer (c);
        const float* from = data.inputs[0].channelBuffers32[c];
        // In place, the samples are already where they belong. Otherwise takes has ruled out the
        // overlap that memcpy does not allow.
        if (into != from)
            std::memcpy (into, from, bytes);
        channels[numChannels++] = into;
    }
    // The key's channels follow the main ones. An enabled bus adds its channels even when the host
    // left it inactive, so the processor's channel count holds.
    if (inputs[1].enabled)
        for (int c = 0; c < inputs[1].channels; ++c)
        {
            if (inputs[1].hostActive)
            {
                channels[numChannels++] = data.inputs[1].channelBuffers32[c]; // read only: the key
                continue;
            }
            float* silent = spare.getWritePointer (maxBusChannels + c);
            std::memset (silent, 0, bytes);
            channels[numChannels++] = silent;
        }

    // Refers to the collected pointers without copying: stereo with a stereo key makes four
    // channels.
    juce::AudioBuffer<float> buffer (channels, numChannels, n);
    processor->setNonRealtime (data.processMode == Vst::kOffline);
    // While suspended, the main channels are silenced and the key's memory is left alone.
    if (processor->isSuspended())
        for (int c = 0; c < inputs[0].channels; ++c)
            std::memset (channels[c], 0, bytes);
    else
        processor->processBlock (buffer, noMidi);
    // Must come last: an unmapped output was not checked for shared memory, so clearing it earlier
    // could wipe input not yet read.
    if (! outputTaken)
        clearOutputs (data);
}
} // namespace tamp::vst3
