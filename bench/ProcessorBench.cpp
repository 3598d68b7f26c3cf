// The processor level: TampProcessor::processBlock called in process, as JUCE's VST3 client calls
// it, for every mode and quality at 48 kHz in blocks of 512 and 64 frames, the defaults at 192 kHz,
// and 32 instances one after another. Parameters at their defaults otherwise; a playing transport.

#include "bench/BenchSupport.h"
#include "plugin/TampProcessor.h"

#include "bench/RunningPlayHead.h"
#include "params/ParameterIds.h"

#include <memory>
#include <string>
#include <vector>

namespace tamp::bench
{
namespace
{
void setParameter (TampProcessor& processor, const char* paramId, float value)
{
    auto* parameter = processor.valueTreeState.getParameter (paramId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** One prepared processor with its play head, host buffer and feed. */
struct ProcessorInstance
{
    ProcessorInstance (int mode, int factor, double sampleRate, int blockSize, int startFrame)
        : playHead (sampleRate),
          feeder (musicSignal (sampleRate), keySignal (sampleRate), startFrame),
          numSamples (blockSize)
    {
        setParameter (processor, params::id::mode, static_cast<float> (mode));
        setParameter (processor, params::id::oversampling, static_cast<float> (qualityIndex (factor)));
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    ~ProcessorInstance() { processor.setPlayHead (nullptr); }

    /** One host callback. */
    void block()
    {
        juce::AudioBuffer<float> buffer (feeder.next (numSamples), HostBlockFeeder::numChannels, numSamples);
        processor.processBlock (buffer, midi);
        playHead.advance (numSamples);
        processor.displayFeed.keyHistory.discardPending(); // the editor's share of the ring
    }

    TampProcessor processor;
    RunningPlayHead playHead;
    HostBlockFeeder feeder;
    juce::MidiBuffer midi;
    int numSamples;
};

/** count instances of one mode and quality, each run for one block per iteration in turn. */
void runProcessors (benchmark::State& state, int mode, int factor, double sampleRate, int blockSize, int count)
{
    std::vector<std::unique_ptr<ProcessorInstance>> instances;
    for (int i = 0; i < count; ++i)
        instances.push_back (std::make_unique<ProcessorInstance> (mode, factor, sampleRate, blockSize,
                                                                  i * static_cast<int> (sampleRate) / 8));

    for (int i = 0; i < static_cast<int> (sampleRate * 0.5) / blockSize; ++i)
        for (auto& instance : instances)
            instance->block();

    for (auto _ : state)
    {
        for (auto& instance : instances)
            instance->block();
        benchmark::ClobberMemory();
    }

    // Per instance and frame, so that one instance and many compare directly.
    setFrameCounters (state, blockSize * count, sampleRate);
    state.counters["instances"] = count;
    state.counters["engine KiB"] = static_cast<double> (sizeof (DynamicsEngine)) / 1024.0;
}
} // namespace

void registerProcessorCases()
{
    for (int blockSize : benchBlockSizes)
        for (int mode = 0; mode < 5; ++mode)
            for (int factor : { 1, 2, 4 })
                addCase (std::string ("Processor/") + modeNames[mode] + "/" + qualityName (factor) + "/"
                             + std::to_string (blockSize),
                         runProcessors, mode, factor, benchRate, blockSize, 1)
                    ->Unit (benchmark::kMicrosecond);

    // The defaults ("BUS" at "High Quality") at 192 kHz, and 32 instances of them in turn.
    addCase ("Processor/BUS/2x/512/192k", runProcessors, 1, 2, 192000.0, 512, 1)->Unit (benchmark::kMicrosecond);
    addCase ("Instances/processor/32/64", runProcessors, 1, 2, benchRate, 64, 32)->Unit (benchmark::kMicrosecond);
}
} // namespace tamp::bench
