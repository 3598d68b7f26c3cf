// The .vst3 level: the built Fenmo.vst3 through JUCE's VST3 hosting (HostedPlugin.h), as a DAW
// built on JUCE runs it, for every mode and quality at 48 kHz in blocks of 512 and 64 frames, and
// 32 instances one after another. Instances stay loaded across a case's repetitions, since
// loading one takes far longer than measuring it.
//
// Vst3Raw/ measures the same bundle with each callback going straight to the plug-in's
// IAudioProcessor::process, as a DAW's own audio engine calls it: what is left above the engine
// there is the plug-in's own per-call cost, without JUCE's hosting (its locks, bus mapping,
// parameter cache and play-head conversion) on the host side.
//
// --vst3=PATH (BenchMain) measures another build of the bundle, for instance an older one.

#include "bench/BenchSupport.h"
#include "bench/HostedPlugin.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tamp::bench
{
namespace
{
std::string& bundlePath()
{
    static std::string path;
    return path;
}

struct Unload
{
    void operator() (FenmoHostedPlugin* plugin) const { fenmoHostUnload (plugin); }
};
using HostedPointer = std::unique_ptr<FenmoHostedPlugin, Unload>;

/** A loaded instance with its host buffer. */
struct HostedInstance
{
    HostedPointer plugin;
    HostBlockFeeder feeder;
};

/** The instances of each case, loaded on the case's first run. */
std::map<std::string, std::vector<std::unique_ptr<HostedInstance>>>& loadedCases()
{
    static std::map<std::string, std::vector<std::unique_ptr<HostedInstance>>> cases;
    return cases;
}

std::unique_ptr<HostedInstance> load (int mode, int factor, int blockSize, int startFrame, std::string& error)
{
    const char* names[] = { "Mode", "Quality" };
    const char* texts[] = { modeNames[mode], qualityText (factor) };
    char reason[512] = "";
    HostedPointer plugin (fenmoHostLoad (bundlePath().c_str(), benchRate, blockSize, names, texts, 2, reason,
                                         static_cast<int> (sizeof (reason))));
    if (plugin == nullptr || fenmoHostNumChannels (plugin.get()) != HostBlockFeeder::numChannels)
    {
        error = plugin == nullptr ? std::string (reason) : std::string ("unexpected channel count");
        return {};
    }
    return std::unique_ptr<HostedInstance> (new HostedInstance {
        std::move (plugin), HostBlockFeeder (musicSignal (benchRate), keySignal (benchRate), startFrame) });
}

void runHosted (benchmark::State& state, const std::string& name, int mode, int factor, int blockSize, int count,
                bool direct)
{
    auto& instances = loadedCases()[name];
    if (instances.empty())
    {
        for (int i = 0; i < count; ++i)
        {
            std::string error;
            auto instance = load (mode, factor, blockSize, i * static_cast<int> (benchRate) / 8, error);
            if (instance == nullptr)
            {
                instances.clear();
                state.SkipWithError (("cannot load " + bundlePath() + ": " + error).c_str());
                return;
            }
            instances.push_back (std::move (instance));
        }
    }

    const auto process = direct ? fenmoHostProcessDirect : fenmoHostProcess;
    const auto block = [&]
    {
        for (auto& instance : instances)
            process (instance->plugin.get(), instance->feeder.next (blockSize), blockSize);
    };

    // The first callback goes through JUCE's hosting at both levels, so that the values the host
    // set reach the plug-in the same way.
    for (auto& instance : instances)
        fenmoHostProcess (instance->plugin.get(), instance->feeder.next (blockSize), blockSize);
    for (int i = 1; i < static_cast<int> (benchRate * 0.5) / blockSize; ++i)
        block();

    for (auto _ : state)
    {
        block();
        benchmark::ClobberMemory();
    }

    setFrameCounters (state, blockSize * count, benchRate);
    state.counters["instances"] = count;
}
} // namespace

void setVst3Bundle (const std::string& path) { bundlePath() = path; }

void registerVst3Cases()
{
    if (bundlePath().empty())
        bundlePath() = fenmoHostBuiltBundle();

    for (const bool direct : { false, true })
        for (int blockSize : benchBlockSizes)
            for (int mode = 0; mode < 5; ++mode)
                for (int factor : { 1, 2, 4 })
                {
                    const auto name = std::string (direct ? "Vst3Raw/" : "Vst3/") + modeNames[mode] + "/"
                                      + qualityName (factor) + "/" + std::to_string (blockSize);
                    addCase (name, runHosted, name, mode, factor, blockSize, 1, direct)->Unit (benchmark::kMicrosecond);
                }

    // The defaults ("BUS" at "High Quality"), 32 instances in turn.
    const std::string instancesName = "Instances/vst3/32/64";
    addCase (instancesName, runHosted, instancesName, 1, 2, 64, 32, false)->Unit (benchmark::kMicrosecond);
}

void releaseVst3Cases() { loadedCases().clear(); }
} // namespace tamp::bench
