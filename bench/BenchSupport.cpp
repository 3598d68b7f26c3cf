/*
 * Holds what the cases share: the iteration override, and the signals, built on first call and
 * returned by reference.
 */
#include "bench/BenchSupport.h"

namespace tamp::bench
{
namespace
{
// At 48 kHz that is 192000 frames, 375 blocks of 512, so feeders wrap without skipping a tail.
constexpr double signalSeconds = 4.0; // a whole number of 64- and 512-frame blocks at both rates
} // namespace

int& fixedIterations()
{
    // Must be set before cases are registered, because addCase reads it then.
    static int iterations = 0;
    return iterations;
}

const StereoSignal& musicSignal (double sampleRate)
{
    static const StereoSignal at48k = makeMusicSignal (48000.0, signalSeconds);
    static const StereoSignal at192k = makeMusicSignal (192000.0, signalSeconds);
    return sampleRate > 100000.0 ? at192k : at48k;
}

const StereoSignal& keySignal (double sampleRate)
{
    static const StereoSignal at48k = makeKeySignal (48000.0, signalSeconds);
    static const StereoSignal at192k = makeKeySignal (192000.0, signalSeconds);
    return sampleRate > 100000.0 ? at192k : at48k;
}
} // namespace tamp::bench
