#pragma once

#include "bench/MusicSignal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tamp::bench
{
/** The largest host block any case uses. */
constexpr int maxBlockSize = 512;

/** Four seconds of the music-like programme and its external key at a rate (Hz), built once. Only
    48 kHz and 192 kHz are used. */
const StereoSignal& musicSignal (double sampleRate);
const StereoSignal& keySignal (double sampleRate);

/** Hands out consecutive host blocks of a looping source, copied into a work buffer the way a host
    fills its buffer before each callback, so in-place processing never feeds on its own output. */
class BlockFeeder
{
public:
    explicit BlockFeeder (const StereoSignal& sourceSignal) : source (sourceSignal) {}

    /** Copies the next numSamples frames (at most maxBlockSize) and returns the work channels. */
    float* const* next (int numSamples)
    {
        if (position + numSamples > source.frames())
            position = 0;
        for (size_t c = 0; c < 2; ++c)
            std::memcpy (work[c].data(), source.channel (static_cast<int> (c)) + position,
                         sizeof (float) * static_cast<size_t> (numSamples));
        current = position;
        position += numSamples;
        return pointers.data();
    }

    /** The source frame the last block started at. */
    int lastBlockStart() const { return current; }

private:
    const StereoSignal& source;
    int position = 0;
    int current = 0;
    std::array<std::array<float, maxBlockSize>, 2> work {};
    std::array<float*, 2> pointers { work[0].data(), work[1].data() };
};

/** Adds "ns/frame" (CPU time per stereo frame) and "xRT" (audio seconds per CPU second) for a case
    that processes framesPerIteration frames per iteration at sampleRate. */
inline void setFrameCounters (benchmark::State& state, int framesPerIteration, double sampleRate)
{
    const double frames = static_cast<double> (framesPerIteration);
    state.counters["ns/frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsIterationInvariantRate
                                                                          | benchmark::Counter::kInvert);
    state.counters["xRT"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

/** The fastest of a case's repetitions: on a loaded machine other work only ever adds time, so the
    least time is the steadiest figure of the case's own cost. */
inline double fastestRepetition (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element (values.begin(), values.end());
}

/** Registers a case, with "min" (the fastest repetition) among its statistics for the summary. */
template <typename Function, typename... Args>
benchmark::internal::Benchmark* addCase (const std::string& name, Function&& function, Args&&... args)
{
    return benchmark::RegisterBenchmark (name.c_str(), std::forward<Function> (function), std::forward<Args> (args)...)
        ->ComputeStatistics ("min", fastestRepetition);
}

void registerFloorCases();
void registerEngineCases();
void registerProcessorCases();
void registerEditorCases();
} // namespace tamp::bench
