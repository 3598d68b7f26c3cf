#pragma once

#include <cstdint>

namespace tamp
{
/** Per-block engine settings, built from the raw parameter values (units as the parameters,
    except the 0..1 shares). */
struct EngineSettings
{
    int32_t mode = 1;
    float thresholdDb = -18.0f;
    float ratio = 4.0f;
    float kneeDb = 6.0f;
    float attackMs = 10.0f;
    float releaseMs = 120.0f;
    float makeupDb = 0.0f;
    float mix = 1.0f;
    float colour = 0.5f;
    float scHpfHz = 20.0f;
    float lookaheadMs = 0.0f;
    float holdMs = 0.0f;
    float rangeDb = 60.0f;
    int32_t oversamplingFactor = 2;
    bool rmsDetect = false;
    bool autoRelease = false;
    bool autoMakeup = false;
    bool externalKey = false;
    bool bypass = false;
    bool duckEnabled = false;
    int32_t duckRate = 1;
    float duckDepth = 1.0f;
    float duckLength = 0.5f;
    int32_t duckShape = 0;

    /** Field-by-field equality; a NaN field never compares equal. */
    bool sameAs (const EngineSettings& other) const noexcept;
};

/** The host play head as read once per block. */
struct HostTransport
{
    bool isPlaying = false;
    bool hasPpqPosition = false;
    double ppqPosition = 0.0;
    bool hasBarStart = false;
    double ppqOfLastBarStart = 0.0;
    double bpm = 120.0;
    double quarterNotesPerBar = 4.0;
};

/** Per-block meter values returned by the engine; dB values floor at -100 dB. */
struct BlockMeters
{
    float inputPeakDb = -100.0f;
    float outputPeakDb = -100.0f;
    float gainReductionDb = 0.0f;
    float inputPeakLeftDb = -100.0f;
    float inputPeakRightDb = -100.0f;
    float outputPeakLeftDb = -100.0f;
    float outputPeakRightDb = -100.0f;
    float keyPeakDb = -100.0f;
    float duckPhase = 0.0f;
    bool duckSynced = false;
    bool duckActive = false;
};
} // namespace tamp
