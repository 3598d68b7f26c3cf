#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tamp::params
{
/** An integer parameter that tells the host it moves in steps; otherwise a plain AudioParameterInt. */
class SteppedInt : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;

    bool isDiscrete() const override { return true; }
};

/** The logarithmic time range of attack and release (ms): its middle is the geometric mean. */
juce::NormalisableRange<float> logTimeRange (float startMs, float endMs);

/** The 24 parameters in host index order. Message thread. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace tamp::params
