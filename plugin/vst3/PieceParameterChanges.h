#pragma once

#include <pluginterfaces/vst/ivstparameterchanges.h>

namespace tamp::vst3
{
/** One host parameter queue as seen by one piece of a block: only its points whose sample
    offset lies in the piece, offsets counted from the piece's start, and no non-finite value
    (such a point reads as absent, so it changes nothing); values are clamped to 0 .. 1. A host
    keeps a queue's points in time order, so the piece's points are found by bisection: a few
    dozen of the host's points are read whatever the queue claims to hold, and a point the host
    fails to deliver ends the queue. */
class PieceQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    /** Audio thread: looks at queue through the window [begin, end) of a block of blockLength. */
    void look (Steinberg::Vst::IParamValueQueue* queue, Steinberg::int32 begin, Steinberg::int32 end,
               Steinberg::int32 blockLength) noexcept;

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override;
    Steinberg::int32 PLUGIN_API getPointCount() override { return pointCount; }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    /** The host point's offset moved into the block (hosts have sent offsets outside it). */
    Steinberg::int32 offsetInBlock (Steinberg::int32 offset) const noexcept;
    /** The first of the host's points [0, count) that lies at or after sample at of the block,
        or that the host does not deliver; count when there is none. */
    Steinberg::int32 firstPointFrom (Steinberg::int32 at, Steinberg::int32 count) const noexcept;

    Steinberg::Vst::IParamValueQueue* host = nullptr;
    Steinberg::int32 pieceBegin = 0, pieceEnd = 0, length = 0, pointCount = 0;
    Steinberg::int32 firstPoint = 0; // the host's index of the piece's first point
};

/** The host's parameter changes of a block as seen by one piece of it (see PieceQueue). Lives
    in the guard and is re-aimed for each piece: nothing is allocated on the audio thread. */
class PieceParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    /** Audio thread: looks at changes (may be null) through the window [begin, end). */
    void look (Steinberg::Vst::IParameterChanges* changes, Steinberg::int32 begin, Steinberg::int32 end,
               Steinberg::int32 blockLength) noexcept;

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&,
                                                                   Steinberg::int32& index) override
    {
        index = -1;
        return nullptr;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    /** The most queues a block is read with: far more than the plug-in has parameters (a host
        sends one queue per changed parameter). */
    static constexpr Steinberg::int32 maxQueues = 128;

private:
    static constexpr int numQueues = 8; // queues handed out at once; the framework reads one at a time
    Steinberg::Vst::IParameterChanges* host = nullptr;
    Steinberg::int32 pieceBegin = 0, pieceEnd = 0, length = 0, queueCount = 0;
    PieceQueue queues[numQueues];
};
} // namespace tamp::vst3
