/*
 * Shows a block's parameter changes through a window, so that a processor given one piece sees
 * only that piece's points. PieceParameterChanges::look stores the window, and getParameterData
 * then aims one of its reusable PieceQueue objects at the host's queue. The host's data is not
 * copied but read again on each getPoint, so both views are usable only while the host's objects
 * live.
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
    length = blockLength;
    pointCount = 0;
    const int32 hostPoints = host->getPointCount();
    // Counting up front lets getPointCount answer without a scan. The window test must match the
    // one in getPoint, or the indices would disagree with the count.
    for (int32 i = 0; i < hostPoints; ++i)
    {
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        if (host->getPoint (i, offset, value) == kResultTrue)
        {
            const auto at = offsetInBlock (offset);
            pointCount += (at >= pieceBegin && at < pieceEnd) ? 1 : 0;
        }
    }
}

int32 PieceQueue::offsetInBlock (int32 offset) const noexcept
{
    // In a block of 1000 an offset of 1200 becomes 999 and -5 becomes 0, so a stray point lands in
    // a piece. The inner max keeps the range valid for an empty block.
    return std::clamp (offset, 0, std::max (length - 1, 0));
}

Vst::ParamID PieceQueue::getParameterId() { return host->getParameterId(); }

tresult PieceQueue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
    if (index < 0 || index >= pointCount)
        return kResultFalse;
    const int32 hostPoints = host->getPointCount();
    for (int32 i = 0, inPiece = 0; i < hostPoints; ++i)
    {
        int32 offset = 0;
        Vst::ParamValue v = 0.0;
        if (host->getPoint (i, offset, v) != kResultTrue)
            continue;
        const auto at = offsetInBlock (offset);
        // inPiece advances only for points inside the window, because the earlier tests
        // short-circuit; it numbers them from 0 in the host's order.
        if (at < pieceBegin || at >= pieceEnd || inPiece++ != index)
            continue;
        // look has counted this point, so it keeps its index and the points after it keep theirs.
        if (! std::isfinite (v))
            return kResultFalse;
        // For a piece starting at 512, a host offset of 600 is reported as 88.
        sampleOffset = at - pieceBegin;
        value = std::clamp (v, 0.0, 1.0);
        return kResultTrue;
    }
    return kResultFalse;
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
}

int32 PieceParameterChanges::getParameterCount()
{
    return host != nullptr ? std::max (host->getParameterCount(), 0) : 0;
}

Vst::IParamValueQueue* PieceParameterChanges::getParameterData (int32 index)
{
    if (host == nullptr || ! isIndexBelow (index, host->getParameterCount()))
        return nullptr;
    auto* queue = host->getParameterData (index);
    if (queue == nullptr)
        return nullptr;
    // The queues are reused in rotation: index 8 re-aims the one handed out for index 0, so a
    // caller must not hold more than numQueues of them.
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
