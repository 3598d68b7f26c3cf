/*
 * Passes meter values from the audio thread to the editor through separate atomics, without locks.
 * accumulate raises the level meters to each block's maximum and take swaps them back to rest, so
 * a peak between two editor ticks survives until it is read. Each field is atomic only by itself,
 * so a snapshot can mix values of neighbouring blocks.
 */
#include "dsp/DisplayFeed.h"

namespace tamp
{
namespace
{
    // A load, a maximum and a store rather than a compare-exchange loop: a value the editor
    // takes in between may show once more, which a meter tolerates.
    void raise (std::atomic<float>& field, float value) noexcept
    {
        const float current = field.load (std::memory_order_relaxed);
        // A NaN compares false here and leaves the held value alone.
        if (value > current)
            field.store (value, std::memory_order_relaxed);
    }
} // namespace

void DisplayFeed::accumulate (const BlockMeters& m) noexcept
{
    raise (inputPeakDb, m.inputPeakDb);
    raise (outputPeakDb, m.outputPeakDb);
    raise (gainReductionDb, m.gainReductionDb);
    raise (inputPeakLeftDb, m.inputPeakLeftDb);
    raise (inputPeakRightDb, m.inputPeakRightDb);
    raise (outputPeakLeftDb, m.outputPeakLeftDb);
    raise (outputPeakRightDb, m.outputPeakRightDb);
    raise (keyPeakDb, m.keyPeakDb);
    duckPhase.store (m.duckPhase, std::memory_order_relaxed);
    duckSynced.store (m.duckSynced, std::memory_order_relaxed);
    duckActive.store (m.duckActive, std::memory_order_relaxed);
    blockCounter.fetch_add (1, std::memory_order_relaxed);
}

DisplayFeed::Snapshot DisplayFeed::take() noexcept
{
    Snapshot s;
    s.inputPeakDb = inputPeakDb.exchange (-100.0f);
    s.outputPeakDb = outputPeakDb.exchange (-100.0f);
    // Reduction rests at 0 dB, while the levels rest at -100 dB.
    s.gainReductionDb = gainReductionDb.exchange (0.0f);
    s.inputPeakLeftDb = inputPeakLeftDb.exchange (-100.0f);
    s.inputPeakRightDb = inputPeakRightDb.exchange (-100.0f);
    s.outputPeakLeftDb = outputPeakLeftDb.exchange (-100.0f);
    s.outputPeakRightDb = outputPeakRightDb.exchange (-100.0f);
    s.keyPeakDb = keyPeakDb.exchange (-100.0f);
    s.duckPhase = duckPhase.load (std::memory_order_relaxed);
    s.duckSynced = duckSynced.load (std::memory_order_relaxed);
    s.duckActive = duckActive.load (std::memory_order_relaxed);
    // Read but not cleared: comparing it with the previous snapshot's count shows whether blocks
    // arrived in between.
    s.blockCounter = blockCounter.load (std::memory_order_relaxed);
    return s;
}
} // namespace tamp
