#pragma once

namespace tamp
{
/** Turns the key signal into per-sample key values in dB: sidechain high-pass, clipping, and peak,
    decaying-peak or RMS detection. Stereo keys are linked by taking the larger magnitude. */
class KeyDetector
{
public:
    KeyDetector() noexcept { prepare (44100.0); }

    /** Stores the rates (Hz), forces a filter recomputation, clears the state. Prepare thread. */
    void prepare (double sampleRate) noexcept;

    /** Clears the filter states, the held peak, the mean square and the block key peak. Audio thread. */
    void reset();

    /** Sidechain high-pass cut-off in Hz; 20.5 Hz and below turns the filter off. Audio thread. */
    void setCutoff (float scHpfHz);

    /** Mode 0..4 selects the peak decay (3 ms in modes 1, 3, 4); RMS is honoured only in mode 0. */
    void setMode (int mode, bool rmsDetect);

    /** Writes numSamples key values in dB (>= -120) from key[c][start ..]; at most 2 channels are
        read. Audio thread; never allocates. */
    void process (const float* const* key, int numChannels, int start, int numSamples, double* keyDbOut);

    /** Largest clipped, filtered key magnitude (linear) since the last call; then restarts at 0. */
    double takeBlockKeyPeak();

    bool isFilterOn() const { return filterOn; }
    bool isRmsActive() const { return rmsActive; }
    double getDecayMs() const { return decayMs; }
    double getMeanSquare() const { return meanSquare; }

private:
    static constexpr int maxChannels = 2;
    static constexpr int chunkSamples = 32; // magnitudes worked out at once, on the stack

    double filterRate = 44100.0;
    float lastCutoffHz = -1.0f;
    bool filterOn = false;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1[maxChannels] = {};
    float z2[maxChannels] = {};
    double decayRate = 44100.0;
    double rmsCoef = 0.0;
    double meanSquare = 0.0;
    double decayMs = 0.0;
    double decayCoef = 0.0;
    double heldPeak = 0.0;
    double blockKeyPeak = 0.0;
    bool rmsActive = false;

    void clearFilterState();
    void addChannelMagnitude (int c, const float* in, int n, float* magnitude);
    void followLevel (const float* magnitude, int n, double* levelOut);
};
} // namespace tamp
