#pragma once

// Drives a DynamicsEngine the way the processor does: settings before every block, stereo
// float buffers processed in place, host-sized blocks.

#include "dsp/DynamicsEngine.h"

#include <algorithm>
#include <vector>

namespace tamp::testing
{
/** Settings that keep the signal path linear: CLEAN, no colour, no oversampling. */
inline EngineSettings linearSettings()
{
    EngineSettings s;
    s.mode = 0;
    s.colour = 0.0f;
    s.oversamplingFactor = 1;
    s.thresholdDb = 0.0f;
    s.ratio = 1.0f;
    return s;
}

struct EngineHarness
{
    explicit EngineHarness (const EngineSettings& s, double rate = 48000.0) : settings (s), sampleRate (rate)
    {
        engine.setSettings (settings);
        engine.prepare (sampleRate, 512, 2);
    }

    /** Processes the signal (same on both channels unless right is given) in blocks; returns the
        left output. */
    std::vector<float> run (const std::vector<float>& left, int blockSize = 64, const std::vector<float>* right = nullptr,
                            const std::vector<float>* key = nullptr)
    {
        std::vector<float> l = left, r = right != nullptr ? *right : left;
        lastRight.clear();
        for (size_t pos = 0; pos < l.size(); pos += static_cast<size_t> (blockSize))
        {
            const int n = static_cast<int> (std::min<size_t> (static_cast<size_t> (blockSize), l.size() - pos));
            float* channels[2] = { l.data() + pos, r.data() + pos };
            const float* keys[2] = { key != nullptr ? key->data() + pos : nullptr, key != nullptr ? key->data() + pos : nullptr };
            engine.setSettings (settings);
            meters = engine.process (channels, 2, n, key != nullptr ? keys : nullptr, key != nullptr ? 2 : 0);
            maxGainReductionDb = std::max (maxGainReductionDb, static_cast<double> (meters.gainReductionDb));
        }
        lastRight = r;
        return l;
    }

    EngineSettings settings;
    double sampleRate;
    DynamicsEngine engine;
    BlockMeters meters;
    double maxGainReductionDb = 0.0;
    std::vector<float> lastRight;
};
} // namespace tamp::testing
