// The audio path of GuardedComponent: checks, the gate, and long blocks in pieces.

#include "plugin/vst3/GuardedComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tamp::vst3
{
using namespace Steinberg;

namespace
{
// A count of zero may come with a null array, a positive one may not. The upper bounds also keep
// offsetBuses inside its fixed-size pointer rows.
bool areBusesWellFormed (const Vst::AudioBusBuffers* buses, int32 count, int32 maxBuses, int32 maxChannels) noexcept
{
    if (count < 0 || count > maxBuses || (count > 0 && buses == nullptr))
        return false;
    for (int32 b = 0; b < count; ++b)
        if (buses[b].numChannels < 0 || buses[b].numChannels > maxChannels)
            return false;
    return true;
}

Vst::ProcessContext advanced (const Vst::ProcessContext& context, int32 offset) noexcept;
} // namespace

bool GuardedComponent::isWellFormed (const Vst::ProcessData& data) noexcept
{
    return data.numSamples >= 0 && data.numSamples <= SupportedSetup::maxHostBlockSamples
           && data.symbolicSampleSize == Vst::kSample32
           && areBusesWellFormed (data.inputs, data.numInputs, maxBuses, maxChannels)
           && areBusesWellFormed (data.outputs, data.numOutputs, maxBuses, maxChannels);
}

void GuardedComponent::outputSilence (Vst::ProcessData& data) noexcept
{
    for (int32 b = 0; b < data.numOutputs; ++b)
    {
        auto& bus = data.outputs[b];
        if (bus.channelBuffers32 == nullptr)
            continue;
        for (int32 c = 0; c < bus.numChannels; ++c)
            if (bus.channelBuffers32[c] != nullptr)
                std::memset (bus.channelBuffers32[c], 0, sizeof (float) * static_cast<size_t> (data.numSamples));
        // One bit per channel: 2 channels give (1 << 2) - 1 = 3. Shifting a 64-bit value by 64 is
        // undefined, so that case sets the bits directly.
        bus.silenceFlags = bus.numChannels >= 64 ? ~uint64 (0) : (uint64 (1) << bus.numChannels) - 1;
    }
}

tresult GuardedComponent::process (Vst::ProcessData& data)
{
    // This comes before the gate because outputSilence walks the host's bus arrays and relies on
    // their counts; malformed data is refused with its buffers untouched.
    if (! processor || ! isWellFormed (data))
        return kInvalidArgument;
    if (! gate.tryEnter())
    {
        // A configuration call, or another process call, is running on another thread.
        outputSilence (data);
        return kResultOk;
    }
    tresult result = kNotInitialized;
    // No path may return between here and leave, or the gate would keep counting this call: later
    // process calls would get silence and a configuration call would wait forever.
    if (active)
        result = data.numSamples <= preparedBlock ? forward (data) : processInPieces (data);
    else
        outputSilence (data);
    gate.leave();
    return result;
}

tresult GuardedComponent::forward (Vst::ProcessData& data) noexcept
{
    auto* hostChanges = data.inputParameterChanges;
    pieceChanges.look (hostChanges, 0, data.numSamples, data.numSamples);
    if (hostChanges != nullptr)
        data.inputParameterChanges = &pieceChanges;
    const auto result = processPiece (data);
    data.inputParameterChanges = hostChanges;
    if (result == kInternalError)
        outputSilence (data);
    return result;
}

void GuardedComponent::offsetBuses (const Vst::AudioBusBuffers* from, int32 count, Vst::AudioBusBuffers* to,
                                    float* (*pointers)[maxChannels], int32 offset) noexcept
{
    for (int32 b = 0; b < count; ++b)
    {
        // The copy keeps the channel count and flags, and only the pointer array is replaced, so
        // the host's own arrays stay unaltered. Null arrays and null channels stay null.
        to[b] = from[b];
        if (from[b].channelBuffers32 == nullptr)
            continue;
        for (int32 c = 0; c < from[b].numChannels; ++c)
        {
            auto* channel = from[b].channelBuffers32[c];
            pointers[b][c] = channel != nullptr ? channel + offset : nullptr;
        }
        to[b].channelBuffers32 = pointers[b];
    }
}

tresult GuardedComponent::processInPieces (Vst::ProcessData& data) noexcept
{
    // A host sending the same audio in blocks of the prepared size would give each block its
    // own share of the parameter changes and transport; the plug-in takes no events.
    tresult result = kResultOk;
    // Counted in 64 bits: the last piece may end near the largest int32.
    for (int64 start = 0; start < data.numSamples; start += preparedBlock)
    {
        const auto begin = static_cast<int32> (start);
        const int32 length = std::min (preparedBlock, data.numSamples - begin);
        const bool last = begin + length == data.numSamples;
        Vst::ProcessData piece = data;
        piece.numSamples = length;
        offsetBuses (data.inputs, data.numInputs, pieceInputs, inputPointers, begin);
        offsetBuses (data.outputs, data.numOutputs, pieceOutputs, outputPointers, begin);
        piece.inputs = data.numInputs > 0 ? pieceInputs : nullptr;
        piece.outputs = data.numOutputs > 0 ? pieceOutputs : nullptr;
        pieceChanges.look (data.inputParameterChanges, begin, begin + length, data.numSamples);
        piece.inputParameterChanges = data.inputParameterChanges != nullptr ? &pieceChanges : nullptr;
        piece.outputParameterChanges = last ? data.outputParameterChanges : nullptr;
        piece.inputEvents = nullptr;
        piece.outputEvents = nullptr;
        if (data.processContext != nullptr)
        {
            pieceContext = advanced (*data.processContext, begin);
            piece.processContext = &pieceContext;
        }
        const auto pieceResult = processPiece (piece);
        if (pieceResult != kResultOk)
            result = pieceResult;
        for (int32 b = 0; b < data.numOutputs; ++b)
            data.outputs[b].silenceFlags =
                begin == 0 ? pieceOutputs[b].silenceFlags : data.outputs[b].silenceFlags & pieceOutputs[b].silenceFlags;
    }
    if (result == kInternalError)
        outputSilence (data);
    return result;
}

tresult GuardedComponent::processPiece (Vst::ProcessData& piece) noexcept
{
    if (! direct.takes (piece))
        return answerSafely ([&] { return processor->process (piece); });
    // The framework's client applies the parameter changes and takes the transport (and hands
    // back the changes for the host) in a call without audio, exactly as in a full call; the
    // audio then goes to the processor directly. The processor sets no parameter while it
    // processes, so the changes handed back are those the full call would hand back.
    Vst::ProcessData parametersOnly = piece;
    parametersOnly.numSamples = 0;
    parametersOnly.numInputs = 0;
    parametersOnly.numOutputs = 0;
    parametersOnly.inputs = nullptr;
    parametersOnly.outputs = nullptr;
    parametersOnly.inputEvents = nullptr;
    parametersOnly.outputEvents = nullptr;
    // A client that refuses such a call (it does for some hosts) processes the whole piece
    // itself; the changes it applied already apply again as no change.
    if (answerSafely ([&] { return processor->process (parametersOnly); }) != kResultOk)
        return answerSafely ([&] { return processor->process (piece); });
    return answerSafely (
        [&]
        {
            direct.process (piece);
            return kResultOk;
        });
}

namespace
{
/** The host's transport as a host sending the block in pieces would give it for the piece
        that starts offset samples into the block. */
Vst::ProcessContext advanced (const Vst::ProcessContext& context, int32 offset) noexcept
{
    auto moved = context;
    moved.projectTimeSamples += offset;
    moved.continousTimeSamples += offset;
    const bool musicValid = (context.state & Vst::ProcessContext::kProjectTimeMusicValid) != 0
                            && (context.state & Vst::ProcessContext::kTempoValid) != 0 && context.sampleRate > 0.0;
    if (! musicValid)
        return moved;
    // Seconds times quarter notes per second: 24000 samples at 48000 Hz and tempo 120 add 0.5 * 2
    // = 1 quarter note.
    moved.projectTimeMusic += offset / context.sampleRate * context.tempo / 60.0;
    if ((context.state & Vst::ProcessContext::kBarPositionValid) != 0
        && (context.state & Vst::ProcessContext::kTimeSigValid) != 0 && context.timeSigNumerator > 0
        && context.timeSigDenominator > 0)
    {
        const double barQuarters = context.timeSigNumerator * 4.0 / context.timeSigDenominator;
        // A 6/8 bar lasts 6 * 4 / 8 = 3 quarter notes. With the bar start at 12 and the piece at
        // 18.5, floor (6.5 / 3) = 2 bars have passed, so the start moves to 18.
        const double bars = std::floor ((moved.projectTimeMusic - context.barPositionMusic) / barQuarters);
        if (std::isfinite (bars) && bars > 0.0)
            moved.barPositionMusic = context.barPositionMusic + bars * barQuarters;
    }
    return moved;
}
} // namespace
} // namespace tamp::vst3
