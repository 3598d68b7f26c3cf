// The processor's audio callback at default parameters, as a host calls it: bus views, settings,
// play head, engine and display feed, at 48 kHz and at 192 kHz.

#include "bench/BenchSupport.h"
#include "plugin/TampProcessor.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace tamp::bench
{
namespace
{
/** A play head that is always playing at 120 BPM in 4/4 and advances by each block. */
class RunningPlayHead : public juce::AudioPlayHead
{
public:
    explicit RunningPlayHead (double rate) : sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double ppq = static_cast<double> (samplePosition) / sampleRate * 2.0;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setTimeInSamples (samplePosition);
        info.setPpqPosition (ppq);
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        return info;
    }

    void advance (int numSamples) { samplePosition += numSamples; }

private:
    double sampleRate;
    int64_t samplePosition = 0;
};

void runProcessBlock (benchmark::State& state, double sampleRate, int blockSize)
{
    TampProcessor processor;
    RunningPlayHead playHead (sampleRate);
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Main input and output share channels 0 and 1; the sidechain bus brings channels 2 and 3.
    juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;
    const auto& music = musicSignal (sampleRate);
    const auto& key = keySignal (sampleRate);
    int position = 0;

    const auto block = [&]
    {
        if (position + blockSize > music.frames())
            position = 0;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto& source = c < 2 ? music : key;
            buffer.copyFrom (c, 0, source.channel (c % 2) + position, blockSize);
        }
        position += blockSize;

        processor.processBlock (buffer, midi);
        playHead.advance (blockSize);
        processor.displayFeed.keyHistory.discardPending(); // the editor's share of the ring
    };

    for (int i = 0; i < static_cast<int> (sampleRate * 0.5) / blockSize; ++i)
        block();

    for (auto _ : state)
    {
        block();
        benchmark::ClobberMemory();
    }

    setFrameCounters (state, blockSize, sampleRate);
    processor.setPlayHead (nullptr);
}
} // namespace

void registerProcessorCases()
{
    for (int blockSize : { 512, 64 })
        addCase ("processBlock/defaults/48k/" + std::to_string (blockSize), runProcessBlock, 48000.0, blockSize)
            ->Unit (benchmark::kMicrosecond);

    addCase ("processBlock/defaults/192k/512", runProcessBlock, 192000.0, 512)->Unit (benchmark::kMicrosecond);
}
} // namespace tamp::bench
