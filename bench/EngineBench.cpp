// Engine cases: every mode at every quality, and one case with every optional stage on, at
// 48 kHz stereo in host blocks of 64 and 512 frames; and the floor kernels they are measured
// against in the same run.

#include "bench/BenchSupport.h"
#include "bench/FloorKernels.h"
#include "dsp/DynamicsEngine.h"

#include <cmath>
#include <string>

namespace tamp::bench
{
namespace
{
constexpr double engineRate = benchRate;

/** One engine case: its settings, and whether it gets an external key and a playing transport. */
struct EngineCase
{
    std::string name;
    EngineSettings settings;
    int blockSize = 512;
    bool externalKey = false;
    bool transportPlaying = false;
};

void runEngine (benchmark::State& state, const EngineCase& c)
{
    DynamicsEngine engine;
    KeyHistoryRing history;
    engine.keyHistory = &history;
    engine.setSettings (c.settings);
    engine.prepare (engineRate, c.blockSize, 2);

    BlockFeeder feeder (musicSignal (engineRate));
    const auto& key = keySignal (engineRate);
    const double beatsPerFrame = 120.0 / 60.0 / engineRate;
    int64_t framesPlayed = 0;
    double reductionSum = 0.0;
    int64_t blocks = 0;

    const auto block = [&]
    {
        auto* const* channels = feeder.next (c.blockSize);
        const int start = feeder.lastBlockStart();
        const float* keys[2] = { key.channel (0) + start, key.channel (1) + start };

        engine.setSettings (c.settings);
        if (c.transportPlaying)
        {
            HostTransport t;
            t.isPlaying = true;
            t.hasPpqPosition = true;
            t.ppqPosition = static_cast<double> (framesPlayed) * beatsPerFrame;
            t.hasBarStart = true;
            t.ppqOfLastBarStart = std::floor (t.ppqPosition / 4.0) * 4.0;
            engine.transport = t;
            engine.transportFresh = true;
        }
        framesPlayed += c.blockSize;

        const auto meters =
            engine.process (channels, 2, c.blockSize, c.externalKey ? keys : nullptr, c.externalKey ? 2 : 0);
        history.discardPending(); // the editor's share of the ring, so it never runs full
        return meters;
    };

    // Half a second first, so the detector, the model and the ramps are in their steady state.
    for (int i = 0; i < static_cast<int> (engineRate * 0.5) / c.blockSize; ++i)
        block();

    for (auto _ : state)
    {
        const auto meters = block();
        benchmark::DoNotOptimize (meters);
        reductionSum += meters.gainReductionDb;
        ++blocks;
    }

    setFrameCounters (state, c.blockSize, engineRate);
    // The mean of each block's largest gain reduction: shows that the programme really compresses.
    state.counters["GR dB"] = blocks > 0 ? reductionSum / static_cast<double> (blocks) : 0.0;
}

void runFloor (benchmark::State& state, int factor, int blockSize, double sampleRate, Extras extras)
{
    FloorKernel kernel (factor, sampleRate, extras);
    BlockFeeder feeder (musicSignal (sampleRate));

    for (auto _ : state)
        benchmark::DoNotOptimize (kernel.process (feeder.next (blockSize), blockSize));

    setFrameCounters (state, blockSize, sampleRate);
}
} // namespace

void registerFloorCases()
{
    for (int blockSize : benchBlockSizes)
        for (int factor : { 1, 2, 4 })
            addCase ("Floor/" + qualityName (factor) + "/" + std::to_string (blockSize), runFloor, factor, blockSize,
                     engineRate, Extras::none)
                ->Unit (benchmark::kMicrosecond);

    // The reference of the 192 kHz processor case: stage 1 uses the shorter coefficient set there.
    addCase ("Floor/2x/512/192k", runFloor, 2, 512, 192000.0, Extras::none)->Unit (benchmark::kMicrosecond);

    // The floor plus what the modes require beyond it. "BUS" and "VARI-MU" add only the host-rate
    // tanh (at 2x and 4x the floor has it already), "CLEAN" adds nothing.
    addCase ("Required/colour/1x/512", runFloor, 1, 512, engineRate, Extras::colour)->Unit (benchmark::kMicrosecond);
    // "OPTO" at 1x is bound by its cells' recursion: the floor with that recursion in its glide's place.
    addCase ("Required/OPTO-cells/1x/512", runFloor, 1, 512, engineRate, Extras::optoCells)
        ->Unit (benchmark::kMicrosecond);
    for (int factor : { 1, 2, 4 })
    {
        addCase ("Required/FET/" + qualityName (factor) + "/512", runFloor, factor, 512, engineRate, Extras::fet)
            ->Unit (benchmark::kMicrosecond);
        addCase ("Required/OPTO/" + qualityName (factor) + "/512", runFloor, factor, 512, engineRate, Extras::opto)
            ->Unit (benchmark::kMicrosecond);
    }
}

void registerEngineCases()
{
    for (int blockSize : benchBlockSizes)
    {
        for (int mode = 0; mode < 5; ++mode)
        {
            for (int factor : { 1, 2, 4 })
            {
                EngineCase c;
                c.name = std::string ("Engine/") + modeNames[mode] + "/" + qualityName (factor) + "/"
                         + std::to_string (blockSize);
                c.settings.mode = mode;
                c.settings.oversamplingFactor = factor;
                c.blockSize = blockSize;
                addCase (c.name, runEngine, c)->Unit (benchmark::kMicrosecond);
            }
        }

        // Every optional stage at once; RMS detection acts in "CLEAN" only.
        EngineCase c;
        c.name = "Engine/everything-on/2x/" + std::to_string (blockSize);
        c.settings.mode = 0;
        c.settings.oversamplingFactor = 2;
        c.settings.externalKey = true;
        c.settings.scHpfHz = 120.0f;
        c.settings.holdMs = 50.0f;
        c.settings.lookaheadMs = 5.0f;
        c.settings.rangeDb = 12.0f;
        c.settings.rmsDetect = true;
        c.settings.duckEnabled = true;
        c.settings.duckRate = 0; // 1/8
        c.blockSize = blockSize;
        c.externalKey = true;
        c.transportPlaying = true;
        addCase (c.name, runEngine, c)->Unit (benchmark::kMicrosecond);
    }
}
} // namespace tamp::bench
