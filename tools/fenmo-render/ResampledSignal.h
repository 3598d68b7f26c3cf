#pragma once

#include "fenmo-render/AudioFiles.h"

namespace tamp::render
{
/** The whole of source at targetRate, for a sidechain file whose rate is not the input's: read
    into memory and resampled with JUCE's windowed-sinc interpolator, its delay removed so that
    the key stays aligned with the input. Fails when the source cannot be read or is too long to
    hold. Message thread or any one thread. */
juce::Result resampleSignal (InputSignal& source, double targetRate, std::unique_ptr<InputSignal>& result);
} // namespace tamp::render
