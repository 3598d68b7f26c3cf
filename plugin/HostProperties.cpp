/*
 * Answers two questions of the host from the arguments alone: whether a bus arrangement can be
 * processed, and how many seconds the output may go on after the input ends.
 */
#include "plugin/HostProperties.h"

namespace tamp
{
bool isLayoutAccepted (const juce::AudioProcessor::BusesLayout& layout)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    const auto mainOut = layout.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.outputBuses[0];
    if (mainOut != mono && mainOut != stereo)
        return false;

    const auto mainIn = layout.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.inputBuses[0];
    if (mainIn != mainOut)
        return false;

    if (layout.inputBuses.size() >= 2)
    {
        const auto key = layout.inputBuses[1];
        if (! key.isDisabled() && key != mono && key != stereo)
            return false;
    }
    return true;
}

double tailLengthSeconds (float releaseMs, float mode, float autoRelease)
{
    const int modeIndex = juce::roundToInt (mode);
    const double k = (autoRelease > 0.5f || modeIndex == 3 || modeIndex == 4) ? 40.0 : 5.0;
    // A release of 100 ms gives 1 + 5 * 0.1 = 1.5 s, or 5 s with the factor 40.
    const double tail = 1.0 + k * static_cast<double> (releaseMs) * 0.001;
    // NaN would pass through the clamp, so a non-finite tail becomes 1 s first.
    return juce::jlimit (1.0, 30.0, std::isfinite (tail) ? tail : 1.0);
}
} // namespace tamp
