#pragma once

#include "dsp/CleanModel.h"
#include "dsp/ColourStage.h"
#include "dsp/ControlRate.h"
#include "dsp/DuckClock.h"
#include "dsp/EngineSettings.h"
#include "dsp/FetModel.h"
#include "dsp/KeyDetector.h"
#include "dsp/KeyHistoryRing.h"
#include "dsp/LoopModel.h"
#include "dsp/OptoModel.h"
#include "dsp/Oversampler.h"
#include "dsp/SlidingMaxWindow.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tamp
{
/** The whole signal path: key detector, character model, hold/lookahead window and range,
    colour with optional oversampling, make-up, mix, reconfiguration fade and ducking.
    Works in 32-sample control periods; settings take effect at the next control tick.
    All operations run on the audio thread (prepare on the host's prepare thread), never
    concurrently; only prepare allocates. */
class DynamicsEngine
{
public:
    static constexpr int controlPeriod = controlPeriodSamples;

    DynamicsEngine();
    DynamicsEngine (const DynamicsEngine&) = delete;
    DynamicsEngine& operator= (const DynamicsEngine&) = delete;

    /** Hands in this block's settings; they apply at the next control tick. */
    void setSettings (const EngineSettings& settings) noexcept;

    /** Sizes every buffer from the sample rate (Hz) and clears all state. The block size and
        channel count are accepted for the caller's convenience; nothing depends on them. */
    void prepare (double sampleRate, int maximumBlockSize = 0, int numChannels = 2);

    /** Oversampler latency plus lookahead, in samples at the host rate. */
    int getLatencySamples() const noexcept;

    /** Processes the first min(numChannels, 2) channels in place; key channels may be null. */
    BlockMeters process (float* const* channels, int numChannels, int numSamples, const float* const* keyChannels,
                         int numKeyChannels) noexcept;

    /** Clears all signal state without reallocating. */
    void reset() noexcept;

    /** Clears all signal state and takes the settings handed over last as the starting ones, as
        prepare does: nothing glides or fades into them. Audio thread; never allocates. */
    void restartWithPendingSettings() noexcept;

    /** The processor's key-history ring (may be null), set before prepare. */
    KeyHistoryRing* keyHistory = nullptr;

    /** The host play head, written by the processor before a block with transportFresh = true. */
    HostTransport transport;
    bool transportFresh = false;

    // Read-only views for tests and tools.
    const EngineSettings& getAppliedSettings() const noexcept { return appliedSettings; }
    int getActiveMode() const noexcept { return activeMode; }
    int getActiveOversampling() const noexcept { return activeOversampling; }
    int getLookaheadSamples() const noexcept { return lookaheadSamples; }
    int getControlCountdown() const noexcept { return controlCountdown; }
    double getSmoothedThresholdDb() const noexcept { return smoothedThresholdDb; }
    double getThresholdDrive() const noexcept { return thresholdDrive; }
    double getRangeLimitDb() const noexcept { return rangeLimitDb; }
    double getFadeGain() const noexcept { return fadeGain; }
    double getMixGain() const noexcept { return mixGain; }
    double getMakeupTarget() const noexcept { return makeupTarget; }
    const DuckClock& getDuckClock() const noexcept { return duck; }

private:
    EnvelopeModel& activeModel() noexcept { return *models[static_cast<size_t> (activeMode)]; }

    void applySettings (bool initial) noexcept;
    void updateModel() noexcept;
    void controlTick() noexcept;
    void reconfigure (int factor, int lookahead) noexcept;
    void clearAlignmentState (bool withLookahead) noexcept;
    void resetSignalState (bool keepControlPhase) noexcept;
    void recover (float* const* channels, int numChannels, int start, int numSamples) noexcept;

    /** Peaks and the deepest gain of one host block so far. */
    struct BlockPeaks
    {
        double inputAll = 0.0, outputAll = 0.0, key = 0.0, minGainDb = 0.0;
        double input[2] = { 0.0, 0.0 }, output[2] = { 0.0, 0.0 };
    };

    /** The arrays one control sub-block passes from stage to stage: per host sample (up to 32) and
        per processed sub-sample (up to 4 per host sample, channel after channel). */
    struct SubBlock
    {
        static constexpr int maxSubSamples = controlPeriod * 4;
        double keyDb[controlPeriod], gainDb[controlPeriod], linearGain[controlPeriod];
        double makeup[controlPeriod], mix[controlPeriod], pathWeight[controlPeriod], fade[controlPeriod];
        double duck[controlPeriod], dryGain[controlPeriod], bias[controlPeriod], atanhBias[controlPeriod];
        double restTanh[controlPeriod], driveValue[controlPeriod];
        // Written before it is read, in every sub-block: left unset, not zeroed in every block.
        union DriveSlots
        {
            DriveSlots() noexcept {}
            ColourStage::Drive at[controlPeriod];
        } drive;
        double phaseGain[maxSubSamples];
        double input[2][controlPeriod], output[2][controlPeriod];
        double upsampled[2][maxSubSamples], wet[2][maxSubSamples], tanhValues[2 * maxSubSamples];
        int ringStart = 0;
        bool anyDrive = false; // whether any host sample's drive reaches the saturator
    };

    void processSubBlock (float* const* channels, int nCh, const float* const* keyChannels, int nKey, int pos, int n,
                          BlockPeaks& peaks) noexcept;
    void detectAndModel (const float* const* channels, int nCh, const float* const* keyChannels, int nKey, int pos,
                         int n, BlockPeaks& peaks) noexcept;
    void pushKeyHistory (double blockKeyPeak, int n) noexcept;
    void linearGains (int n, BlockPeaks& peaks) noexcept;
    void rampControls (int n) noexcept;
    void glideColour (int n) noexcept;
    void driveSettings (int n, bool biasMoved) noexcept;
    bool colourSettled() const noexcept;
    void alignGains (int n) noexcept;
    void readInput (const float* const* channels, int nCh, int pos, int n, BlockPeaks& peaks) noexcept;
    void delayThroughRing (double* ring, int ringSize, double* values, int n) const noexcept;
    void saturateAll (int nCh, int count, int subSampleShift) noexcept;
    void colourAtHostRate (int nCh, int n) noexcept;
    void colourOversampled (int nCh, int n) noexcept;
    template <int Factor>
    void colourOversampledBy (int nCh, int n) noexcept;
    template <int Factor>
    void upsampleChannels (int nCh, int n) noexcept;
    template <int Factor>
    void downsampleChannels (int nCh, int n) noexcept;
    bool writeOutput (float* const* channels, int nCh, int pos, int n, BlockPeaks& peaks) noexcept;
    BlockMeters meters (const BlockPeaks& peaks, int nCh) const noexcept;

    EngineSettings pendingSettings;
    EngineSettings appliedSettings;
    bool settingsDirty = false;
    double sampleRate = 44100.0;
    int32_t activeMode = 0;
    double smoothedThresholdDb = -18.0;
    double thresholdDrive = 1.0;
    int32_t controlCountdown = controlPeriod;

    KeyDetector detector;
    double historyPeak = 0.0;
    int32_t historySampleCount = 0;
    int32_t samplesPerHistoryPoint = 480;

    CleanModel cleanModel;
    LoopModel busModel { 1 };
    FetModel fetModel;
    OptoModel optoModel;
    LoopModel variMuModel { 4 };
    std::array<EnvelopeModel*, 5> models;

    std::array<Oversampler, 2> oversamplers;
    std::array<ColourStage, 2> colourStages;

    int32_t activeOversampling = 0;
    int32_t pendingOversampling = 0;
    int32_t dryDelaySamples = 0;
    int32_t gainDelaySamples = 0;
    double gainDelayFraction = 0.0;
    double lastLinearGain = 1.0;

    std::array<std::array<double, 8>, 2> dryRing {};
    std::array<double, 8> gainRing {};
    double previousAlignedGain = 1.0;
    int32_t ringIndex = 0;

    std::array<std::vector<double>, 2> lookaheadRing;
    int32_t lookaheadSamples = 0;
    int32_t pendingLookaheadSamples = 0;
    int32_t lookaheadWriteIndex = 0;

    int32_t holdSamples = 0;
    double rangeLimitDb = 24.0;
    SlidingMaxWindow window;

    double coef20ms = 0.0, coef10ms = 0.0, coef1p5ms = 0.0, coef1ms = 0.0, thresholdCoef = 0.0;

    double fadeGain = 1.0, fadeTarget = 1.0;
    double makeupGain = 1.0, makeupTarget = 1.0;
    double mixGain = 1.0, mixTarget = 1.0;
    double osPathWeight = 1.0, osPathTarget = 1.0;
    double colourDrive = 0.0, colourBias = 0.0;
    ColourStage::TargetSettings colourTargetSettings;
    double atanhBiasArgument = 0.0, atanhBiasValue = 0.0; // the last atanh (colourBias) worked out
    double restTanhValue = 0.0; // and tanh of that

    // The sub-block arrays live on the stack of process: shared by every engine on the thread
    // instead of 13 KiB more per instance for the caches to hold.
    SubBlock* work = nullptr;

    DuckClock duck;
    bool duckActive = false;
};
} // namespace tamp
