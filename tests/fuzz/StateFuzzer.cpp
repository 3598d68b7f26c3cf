// libFuzzer target: arbitrary bytes handed to setStateInformation, as a damaged or hostile
// project would hand them, then a block rendered and the state saved again. A crash, a
// sanitizer report or a non-finite output sample is a failure. Seeded with real states of
// every stored version (tools/run-fuzzers.sh writes them with fenmo_fuzz_state_seeds).

#include "plugin/StateBounds.h"
#include "plugin/TampProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
void renderAndCheck (TampProcessor& processor, int numSamples)
{
    juce::AudioBuffer<float> buffer (4, numSamples);
    uint32_t state = 0x2545F491u;
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            buffer.setSample (c, i, static_cast<float> (state) / 2147483648.0f - 1.0f);
        }
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                std::abort(); // a non-finite output sample
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The fuzzing thread is the message thread, as a host's state calls usually are. Never
    // shut down: the framework's singletons must outlive every static destructor.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return 0;

    TampProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    renderAndCheck (processor, 64);

    processor.setStateInformation (data, static_cast<int> (size));
    renderAndCheck (processor, 512);

    // The host prepares again with the restored settings, renders and saves the project.
    processor.prepareToPlay (96000.0, 512);
    renderAndCheck (processor, 333);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    if (saved.getSize() == 0)
        std::abort(); // a restored processor must still save a state
    if (tamp::storedStateProblem (saved.getData(), static_cast<int> (saved.getSize())).isNotEmpty())
        std::abort(); // and one that passes every check a reader of it makes

    TampProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    reloaded.prepareToPlay (48000.0, 512);
    renderAndCheck (reloaded, 128);
    return 0;
}
