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

/** The rate of every case but the 192 kHz ones, and the block sizes the levels are measured at. */
constexpr double benchRate = 48000.0;
constexpr int benchBlockSizes[] = { 512, 64 };

/** The mode names as the "mode" parameter shows them, by mode index. */
inline const char* const modeNames[] = { "CLEAN", "BUS", "FET", "OPTO", "VARI-MU" };

/** The quality texts of the "oversampling" parameter for factors 1, 2 and 4. */
inline const char* qualityText (int factor)
{
    return factor == 1 ? "Performance" : (factor == 2 ? "High Quality" : "High Quality 4x");
}

/** The choice index of the "oversampling" parameter for factors 1, 2 and 4. */
inline int qualityIndex (int factor) { return factor == 1 ? 0 : (factor == 2 ? 1 : 2); }

/** "1x", "2x", "4x": the quality part of a case name. */
inline std::string qualityName (int factor) { return std::to_string (factor) + "x"; }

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

/** A host's buffer for one callback: the main channels (0, 1) then the sidechain's (2, 3), filled
    from consecutive blocks of the programme and the key, starting at an offset so that several
    instances do not all see the same audio. */
class HostBlockFeeder
{
public:
    static constexpr int numChannels = 4;

    HostBlockFeeder (const StereoSignal& mainSignal, const StereoSignal& keySignal, int startFrame = 0)
        : music (mainSignal), key (keySignal), position (startFrame % mainSignal.frames())
    {
    }

    /** Fills the next numSamples frames (at most maxBlockSize) and returns the four channels. */
    float* const* next (int numSamples)
    {
        if (position + numSamples > music.frames())
            position = 0;
        for (size_t c = 0; c < numChannels; ++c)
        {
            const auto& source = c < 2 ? music : key;
            std::memcpy (work[c].data(), source.channel (static_cast<int> (c % 2)) + position,
                         sizeof (float) * static_cast<size_t> (numSamples));
        }
        position += numSamples;
        return pointers.data();
    }

private:
    const StereoSignal& music;
    const StereoSignal& key;
    int position;
    std::array<std::array<float, maxBlockSize>, numChannels> work {};
    std::array<float*, numChannels> pointers { work[0].data(), work[1].data(), work[2].data(), work[3].data() };
};

/** Adds "ns/frame" (CPU time per stereo frame) and "xRT" (audio seconds per CPU second) for a case
    that processes framesPerIteration frames per iteration at sampleRate. */
inline void setFrameCounters (benchmark::State& state, int framesPerIteration, double sampleRate)
{
    const double frames = static_cast<double> (framesPerIteration);
    state.counters["ns/frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsIterationInvariantRate
                                                                          | benchmark::Counter::kInvert);
    state.counters["xRT"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["frames"] = frames; // per iteration, for tools that count instructions per frame
}

/** The fastest of a case's repetitions: on a loaded machine other work only ever adds time, so the
    least time is the steadiest figure of the case's own cost. */
inline double fastestRepetition (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element (values.begin(), values.end());
}

/** 0, or the fixed number of iterations every case runs (--iterations=N), so that two runs that
    differ only in N give a case's own instruction count by difference. */
int& fixedIterations();

/** Registers a case, with "min" (the fastest repetition) among its statistics for the summary. */
template <typename Function, typename... Args>
benchmark::internal::Benchmark* addCase (const std::string& name, Function&& function, Args&&... args)
{
    auto* bench = benchmark::RegisterBenchmark (name.c_str(), std::forward<Function> (function),
                                                std::forward<Args> (args)...)
                      ->ComputeStatistics ("min", fastestRepetition);
    if (fixedIterations() > 0)
        bench->Iterations (fixedIterations());
    return bench;
}

void registerFloorCases();
void registerEngineCases();
void registerProcessorCases();
void registerVst3Cases();
void registerEditorCases();
void registerOpenEditorCases();

/** The Fenmo.vst3 bundle the .vst3 cases load, instead of the one this build made. */
void setVst3Bundle (const std::string& path);

/** Unloads what the .vst3 cases keep loaded across repetitions; before JUCE shuts down. */
void releaseVst3Cases();
} // namespace tamp::bench
