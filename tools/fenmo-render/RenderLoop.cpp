/*
 * Runs one offline render through a plug-in, block by block, on the calling thread. Each pass
 * reads the input, offers it to the input sink, adds the key, moves the play head, processes in
 * place and hands what lies past the latency to the output sink. One buffer carries both input and
 * output, so these steps depend on their order. A failed read or sink ends the render with a
 * message.
 */
#include "fenmo-render/RenderLoop.h"

namespace tamp::render
{
namespace
{
/** A view of the first channels of buffer, without copying. */
juce::AudioBuffer<float> firstChannels (juce::AudioBuffer<float>& buffer, int channels, int numSamples)
{
    return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), channels, numSamples);
}
} // namespace

juce::Result renderOffline (juce::AudioProcessor& plugin, OfflinePlayHead& playHead, const RenderPlan& plan,
                            RenderStreams& streams)
{
    auto& input = *streams.input;
    const int mainChannels = input.getNumChannels();
    const auto inputLength = input.getLengthInSamples();
    const auto outputLength = plan.outputLength (inputLength);
    const juce::int64 skip = plan.compensateLatency ? plan.latencySamples : 0;
    // With 1000 input samples, a tail of 200 and a latency of 64, the host runs 1264 samples and
    // writes 1200.
    const auto hostLength = outputLength + skip;

    const int bufferChannels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (std::max (bufferChannels, mainChannels), plan.maxBlockSize);
    juce::AudioBuffer<float> key (2, plan.maxBlockSize);
    juce::MidiBuffer midi;
    juce::Random blockSizes (plan.randomBlockSeed.value_or (0));

    const int keyChannels = streams.sidechain != nullptr ? plugin.getChannelCountOfBus (true, 1) : 0;

    plugin.setPlayHead (&playHead);
    for (juce::int64 position = 0; position < hostLength;)
    {
        int n = plan.randomBlockSeed ? 1 + blockSizes.nextInt (plan.maxBlockSize) : plan.maxBlockSize;
        n = static_cast<int> (std::min<juce::int64> (n, hostLength - position));

        // The buffer still holds the last block's output, and channels that get no input or key
        // must be silent.
        buffer.clear();
        if (! input.read (buffer, 0, n, position))
            return juce::Result::fail (input.readProblem());
        if (streams.onInput && position < inputLength)
        {
            // The sink gets the input without the tail: with 1000 samples and blocks of 512, the
            // second call passes 488.
            const int count = static_cast<int> (std::min<juce::int64> (n, inputLength - position));
            if (! streams.onInput (firstChannels (buffer, mainChannels, n), 0, count))
                return juce::Result::fail ("cannot write the input copy");
        }
        if (keyChannels > 0)
        {
            if (! streams.sidechain->read (key, 0, n, position))
                return juce::Result::fail (streams.sidechain->readProblem());
            for (int c = 0; c < keyChannels; ++c)
            {
                // A mono key file feeds both channels of a stereo key bus.
                const int from = std::min (c, streams.sidechain->getNumChannels() - 1);
                buffer.copyFrom (plugin.getChannelIndexInProcessBlockBuffer (true, 1, c), 0, key, from, 0, n);
            }
        }

        playHead.setSamplePosition (position);
        auto block = firstChannels (buffer, buffer.getNumChannels(), n);
        plugin.processBlock (block, midi);
        midi.clear();

        // Host samples [position, position + n) are output samples [position - skip, ...).
        const auto first = std::max<juce::int64> (position, skip);
        // With a skip of 700 and blocks of 512, the first block is dropped whole and the second
        // gives 324 samples from index 188.
        const auto last = position + n;
        if (last > first && streams.onOutput)
            if (! streams.onOutput (firstChannels (buffer, mainChannels, n), static_cast<int> (first - position),
                                    static_cast<int> (last - first)))
                return juce::Result::fail ("cannot write the output");

        position += n;
        // Ending early still counts as success.
        if (streams.canStop && streams.canStop())
            break;
        if (streams.onProgress)
            streams.onProgress (static_cast<double> (position) / static_cast<double> (hostLength));
    }
    plugin.setPlayHead (nullptr);
    return juce::Result::ok();
}
} // namespace tamp::render
