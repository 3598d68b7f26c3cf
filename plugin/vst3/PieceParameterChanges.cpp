/*
 * Presents a window of a host block's parameter changes through the same interfaces the host uses,
 * so the reader needs no knowledge of pieces. The outer look() stores the window, and
 * getParameterData() then aims a PieceQueue at the host's queue with it. Points are not copied:
 * getPoint() reads the host again, so the host's objects must stay valid until the next look().
 */
#include "plugin/vst3/PieceParameterChanges.h"

#include "plugin/vst3/GuardSupport.h"

#include <algorithm>
#include <cmath>

namespace tamp::vst3
{
using namespace Steinberg;

void PieceQueue::look (Vst::IParamValueQueue* queue, int32 begin, int32 end, int32 blockLength) noexcept
{
    host = queue;
    pieceBegin = begin;
    pieceEnd = end;
    // Must be set before the searches below, which read host and length. With points at 0, 100 and
    // 600 in a block of 1024, the piece [512, 1024) gets firstPoint 2 and pointCount 3 - 2 = 1.
    length = blockLength;
    const int32 claimed = std::max (host->getPointCount(), 0);
    firstPoint = firstPointFrom (pieceBegin, claimed);
    pointCount = firstPointFrom (pieceEnd, claimed) - firstPoint;
}

int32 PieceQueue::firstPointFrom (int32 at, int32 count) const noexcept
{
    int32 low = 0, high = count;
    while (low < high)
    {
        // Written this way because low + high could overflow when a host claims a huge count.
        const int32 middle = low + (high - low) / 2;
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        if (host->getPoint (middle, offset, value) != kResultTrue || offsetInBlock (offset) >= at)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

int32 PieceQueue::offsetInBlock (int32 offset) const noexcept
{
    // An offset of 512 in a block of 512 becomes 511, so the last piece still delivers it. The
    // inner max keeps the bounds in order when length is 0.
    return std::clamp (offset, 0, std::max (length - 1, 0));
}

Vst::ParamID PieceQueue::getParameterId() { return host->getParameterId(); }

tresult PieceQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= pointCount)
        return kResultFalse;
    int32 offset = 0;
    Vst::ParamValue v = 0.0;
    if (host->getPoint (firstPoint + index, offset, v) != kResultTrue)
        return kResultFalse;
    // Clamped as in the search, so both agree on the piece a point belongs to.
    const auto at = offsetInBlock (offset);
    // A host whose points are out of order may put this one outside the piece.
    if (at < pieceBegin || at >= pieceEnd || ! std::isfinite (v))
        return kResultFalse;
    sampleOffset = at - pieceBegin;
    value = std::clamp (v, 0.0, 1.0);
    return kResultTrue;
}

tresult PieceQueue::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual (iid, Vst::IParamValueQueue::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        return handOut (static_cast<Vst::IParamValueQueue*> (this), obj);
    *obj = nullptr;
    return kNoInterface;
}

void PieceParameterChanges::look (Vst::IParameterChanges* changes, int32 begin, int32 end, int32 blockLength) noexcept
{
    host = changes;
    pieceBegin = begin;
    pieceEnd = std::max (end, begin + 1); // a block of no samples still delivers its changes
    length = blockLength;
    queueCount = host != nullptr ? std::clamp (host->getParameterCount(), 0, maxQueues) : 0;
}

int32 PieceParameterChanges::getParameterCount() { return queueCount; }

Vst::IParamValueQueue* PieceParameterChanges::getParameterData (int32 index)
{
    if (host == nullptr || ! isIndexBelow (index, queueCount))
        return nullptr;
    auto* queue = host->getParameterData (index);
    if (queue == nullptr)
        return nullptr;
    // Slots are reused: index 8 re-aims the queue returned for index 0.
    auto& piece = queues[index % numQueues];
    piece.look (queue, pieceBegin, pieceEnd, length);
    return &piece;
}

tresult PieceParameterChanges::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual (iid, Vst::IParameterChanges::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        return handOut (static_cast<Vst::IParameterChanges*> (this), obj);
    *obj = nullptr;
    return kNoInterface;
}
} // namespace tamp::vst3
