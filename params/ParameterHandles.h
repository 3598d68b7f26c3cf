#pragma once

#include "dsp/EngineSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace tamp::params
{
/** Oversampling factor of a raw "oversampling" value: 0 or less gives 1, 1 gives 2, more gives 4. */
int factorForQuality (float rawQuality) noexcept;

/** Pointers to the raw values (real units) of all 24 parameters; filled once, never changed.
    Readers take each value with an atomic load at use, so any thread may read. */
struct ParameterHandles
{
    explicit ParameterHandles (juce::AudioProcessorValueTreeState& state);

    /** The engine settings of the current values, with the processor's published factor and
        lookahead (ms). Audio thread. */
    EngineSettings makeSettings (int oversamplingFactor, float lookaheadMs) const noexcept;

    static constexpr int count = 24;

    /** Every raw value, in the order of the members below, into values[0..count). Any thread. */
    void loadAll (float* values) const noexcept;

    std::atomic<float>* const mode;
    std::atomic<float>* const threshold;
    std::atomic<float>* const ratio;
    std::atomic<float>* const attack;
    std::atomic<float>* const release;
    std::atomic<float>* const knee;
    std::atomic<float>* const makeup;
    std::atomic<float>* const mix;
    std::atomic<float>* const colour;
    std::atomic<float>* const schpf;
    std::atomic<float>* const lookahead;
    std::atomic<float>* const hold;
    std::atomic<float>* const range;
    std::atomic<float>* const autoMakeup;
    std::atomic<float>* const autorelease;
    std::atomic<float>* const rms;
    std::atomic<float>* const extkey;
    std::atomic<float>* const oversampling;
    std::atomic<float>* const bypass;
    std::atomic<float>* const duck;
    std::atomic<float>* const duckrate;
    std::atomic<float>* const duckdepth;
    std::atomic<float>* const ducklength;
    std::atomic<float>* const duckshape;

private:
    const std::array<const std::atomic<float>*, count> all;
};
} // namespace tamp::params
