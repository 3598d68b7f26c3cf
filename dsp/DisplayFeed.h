#pragma once

#include "dsp/EngineSettings.h"
#include "dsp/KeyHistoryRing.h"

#include <atomic>
#include <cstdint>

namespace tamp
{
/** What the audio thread publishes for the editor: meters held at their maximum until taken,
    the latest duck state, a block count and the key-history ring. No locks on either side. */
struct DisplayFeed
{
    /** One editor tick's worth of values, as taken from the feed. */
    struct Snapshot
    {
        float inputPeakDb = -100.0f, outputPeakDb = -100.0f, gainReductionDb = 0.0f;
        float inputPeakLeftDb = -100.0f, inputPeakRightDb = -100.0f;
        float outputPeakLeftDb = -100.0f, outputPeakRightDb = -100.0f;
        float keyPeakDb = -100.0f;
        float duckPhase = 0.0f;
        bool duckSynced = false, duckActive = false;
        int32_t blockCounter = 0;
    };

    /** Folds one block's meters in: peaks rise and hold, duck state is overwritten. Audio thread. */
    void accumulate (const BlockMeters& meters) noexcept;

    /** Exchanges every meter with its resting value, so each peak is shown once. Message thread. */
    Snapshot take() noexcept;

    std::atomic<float> inputPeakDb { -100.0f };
    std::atomic<float> outputPeakDb { -100.0f };
    std::atomic<float> gainReductionDb { 0.0f };
    std::atomic<float> inputPeakLeftDb { -100.0f };
    std::atomic<float> inputPeakRightDb { -100.0f };
    std::atomic<float> outputPeakLeftDb { -100.0f };
    std::atomic<float> outputPeakRightDb { -100.0f };
    std::atomic<float> keyPeakDb { -100.0f };
    std::atomic<float> duckPhase { 0.0f };
    std::atomic<bool> duckSynced { false };
    std::atomic<bool> duckActive { false };
    std::atomic<int32_t> blockCounter { 0 };
    KeyHistoryRing keyHistory;
};
} // namespace tamp
