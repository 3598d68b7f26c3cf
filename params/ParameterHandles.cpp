/*
 * Looks up the raw value of each parameter once, then reads those values without locks or string
 * searches. The constructor needs a state whose layout already holds every ID. After that,
 * makeSettings converts the current values to engine units for one snapshot, and loadAll copies
 * them unconverted.
 */
#include "params/ParameterHandles.h"

#include "dsp/Numeric.h"
#include "dsp/OversamplingFactor.h"
#include "params/ParameterIds.h"

namespace tamp::params
{
namespace
{
    std::atomic<float>* raw (juce::AudioProcessorValueTreeState& state, const char* paramId)
    {
        // JUCE returns null for an ID the state does not know, so an ID has to be in the layout
        // before a handle to it is made.
        auto* value = state.getRawParameterValue (paramId);
        jassert (value != nullptr);
        return value;
    }

    // Relaxed order is enough because each value stands alone. Values read one after another may
    // still straddle a change, so a snapshot can mix old and new settings.
    float load (const std::atomic<float>* value) noexcept { return value->load (std::memory_order_relaxed); }

    bool isOn (const std::atomic<float>* value) noexcept { return load (value) > 0.5f; }
} // namespace

int factorForQuality (float rawQuality) noexcept
{
    return oversamplingFactorForQuality (juce::roundToInt (rawQuality));
}

// Members are initialised in the order they are declared, so the array must stay declared after
// the pointers it copies. Its order is not that of allIds: index 10 is lookahead here but hold
// there.
ParameterHandles::ParameterHandles (juce::AudioProcessorValueTreeState& s)
    : mode (raw (s, id::mode)), threshold (raw (s, id::threshold)), ratio (raw (s, id::ratio)),
      attack (raw (s, id::attack)), release (raw (s, id::release)), knee (raw (s, id::knee)),
      makeup (raw (s, id::makeup)), mix (raw (s, id::mix)), colour (raw (s, id::colour)), schpf (raw (s, id::schpf)),
      lookahead (raw (s, id::lookahead)), hold (raw (s, id::hold)), range (raw (s, id::range)),
      autoMakeup (raw (s, id::autoMakeup)), autorelease (raw (s, id::autorelease)), rms (raw (s, id::rms)),
      extkey (raw (s, id::extkey)), oversampling (raw (s, id::oversampling)), bypass (raw (s, id::bypass)),
      duck (raw (s, id::duck)), duckrate (raw (s, id::duckrate)), duckdepth (raw (s, id::duckdepth)),
      ducklength (raw (s, id::ducklength)), duckshape (raw (s, id::duckshape)),
      all { mode,   threshold,    ratio,     attack, release,  knee,       makeup,      mix,
            colour, schpf,        lookahead, hold,   range,    autoMakeup, autorelease, rms,
            extkey, oversampling, bypass,    duck,   duckrate, duckdepth,  ducklength,  duckshape }
{
}

void ParameterHandles::loadAll (float* values) const noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = load (all[static_cast<size_t> (i)]);
}

EngineSettings ParameterHandles::makeSettings (int oversamplingFactor, float lookaheadMs) const noexcept
{
    EngineSettings s;
    const int modeIndex = nearest (static_cast<double> (load (mode)));
    // The parameter runs from 0 to 7 while the engine gets 0 to 4; a mode of 5, 6 or 7 becomes 0.
    s.mode = modeIndex >= 0 && modeIndex <= 4 ? modeIndex : 0;
    s.thresholdDb = load (threshold);
    s.ratio = load (ratio);
    s.kneeDb = load (knee);
    s.attackMs = load (attack);
    s.releaseMs = load (release);
    s.makeupDb = load (makeup);
    // Percent to fraction: 50 becomes 0.5. Colour, duck depth and duck length are scaled the same
    // way.
    s.mix = load (mix) * 0.01f;
    s.colour = load (colour) * 0.01f;
    s.scHpfHz = load (schpf);
    // Taken from the argument, as is the oversampling factor, so the engine runs with what the
    // processor has published even if the parameter has just moved.
    s.lookaheadMs = lookaheadMs;
    s.holdMs = load (hold);
    s.rangeDb = load (range);
    s.oversamplingFactor = oversamplingFactor;
    s.rmsDetect = isOn (rms);
    s.autoRelease = isOn (autorelease);
    s.autoMakeup = isOn (autoMakeup);
    s.externalKey = isOn (extkey);
    s.bypass = isOn (bypass);
    s.duckEnabled = isOn (duck);
    s.duckRate = nearest (static_cast<double> (load (duckrate)));
    s.duckDepth = load (duckdepth) * 0.01f;
    s.duckLength = load (ducklength) * 0.01f;
    s.duckShape = nearest (static_cast<double> (load (duckshape)));
    return s;
}
} // namespace tamp::params
