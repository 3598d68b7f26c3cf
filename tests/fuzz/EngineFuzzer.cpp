// libFuzzer target: the engine driven by arbitrary settings records, sample rates, block
// sizes and samples. A crash, a sanitizer report or a non-finite output sample is a failure.

#include "dsp/DynamicsEngine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
/** A float from four bytes as they come: NaN, infinities and denormals included. */
float rawFloat (FuzzedDataProvider& data)
{
    // With no bytes left the provider returns 0, so the result is 0.0f.
    const auto bits = data.ConsumeIntegral<uint32_t>();
    float f;
    // Copying the bytes keeps the bit pattern without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

/** Mostly values inside a parameter's range, sometimes any bit pattern at all. */
float settingValue (FuzzedDataProvider& data, float lo, float hi)
{
    // One bool picks the branch. Once the input is used up it reads false and the range gives lo,
    // so the remaining settings fall to their lower ends.
    return data.ConsumeBool() ? rawFloat (data) : data.ConsumeFloatingPointInRange (lo, hi);
}

// The order of these reads is the input format: adding or moving one changes what every saved
// corpus input decodes to.
tamp::EngineSettings settingsFrom (FuzzedDataProvider& data)
{
    tamp::EngineSettings s;
    s.mode = data.ConsumeIntegralInRange<int32_t> (-2, 7);
    s.thresholdDb = settingValue (data, -60.0f, 0.0f);
    s.ratio = settingValue (data, 1.0f, 100.0f);
    s.kneeDb = settingValue (data, 0.0f, 24.0f);
    s.attackMs = settingValue (data, 0.02f, 250.0f);
    s.releaseMs = settingValue (data, 5.0f, 2500.0f);
    s.makeupDb = settingValue (data, -12.0f, 24.0f);
    s.mix = settingValue (data, 0.0f, 1.0f);
    s.colour = settingValue (data, 0.0f, 1.0f);
    s.scHpfHz = settingValue (data, 20.0f, 500.0f);
    s.lookaheadMs = settingValue (data, 0.0f, 20.0f);
    s.holdMs = settingValue (data, 0.0f, 500.0f);
    s.rangeDb = settingValue (data, 0.0f, 60.0f);
    // Covers zero, a negative value and factors that are no power of two, such as 3.
    s.oversamplingFactor = data.ConsumeIntegralInRange<int32_t> (-1, 8);
    s.rmsDetect = data.ConsumeBool();
    s.autoRelease = data.ConsumeBool();
    s.autoMakeup = data.ConsumeBool();
    s.externalKey = data.ConsumeBool();
    s.bypass = data.ConsumeBool();
    s.duckEnabled = data.ConsumeBool();
    s.duckRate = data.ConsumeIntegralInRange<int32_t> (-2, 9);
    s.duckDepth = settingValue (data, 0.0f, 1.0f);
    s.duckLength = settingValue (data, 0.2f, 1.0f);
    s.duckShape = data.ConsumeIntegralInRange<int32_t> (-2, 9);
    return s;
}

// The flags are drawn independently of the values, so a position can be flagged absent yet hold a
// number, or be flagged present and hold NaN.
tamp::HostTransport transportFrom (FuzzedDataProvider& data)
{
    tamp::HostTransport t;
    t.isPlaying = data.ConsumeBool();
    t.hasPpqPosition = data.ConsumeBool();
    t.ppqPosition =
        data.ConsumeBool() ? static_cast<double> (rawFloat (data)) : data.ConsumeFloatingPointInRange (-8.0, 1.0e5);
    t.hasBarStart = data.ConsumeBool();
    // Needs ppqPosition to be set already. Rounding down keeps the bar start at or before the
    // position for negative values too: -2.5 gives -3.
    t.ppqOfLastBarStart = data.ConsumeBool() ? static_cast<double> (rawFloat (data)) : std::floor (t.ppqPosition);
    t.bpm = data.ConsumeBool() ? static_cast<double> (rawFloat (data)) : data.ConsumeFloatingPointInRange (0.0, 999.0);
    t.quarterNotesPerBar =
        data.ConsumeBool() ? static_cast<double> (rawFloat (data)) : data.ConsumeFloatingPointInRange (0.0, 16.0);
    return t;
}

double sampleRateFrom (FuzzedDataProvider& data)
{
    static const double common[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    switch (data.ConsumeIntegralInRange (0, 3))
    {
        case 0:
            // The upper index must follow the length of the table. An empty input ends up here
            // with index 0, a rate of 22050.
            return common[data.ConsumeIntegralInRange<size_t> (0, 6)];
        case 1:
            return data.ConsumeFloatingPointInRange (1.0, 400000.0);
        case 2:
            return static_cast<double> (rawFloat (data)); // NaN, 0, negative: the engine falls back
        default:
            return 48000.0;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data (bytes, size);
    // The engine outlives each input, so anything prepare leaves behind reaches the next one, and
    // a failure that depends on it does not reproduce from its input alone. It is never deleted,
    // so no destructor runs at exit.
    static tamp::DynamicsEngine* engine = new tamp::DynamicsEngine(); // reused, as a host reuses it
    static tamp::KeyHistoryRing history;

    // The limit below applies to finite rates only: NaN, infinities, zero and negative rates reach
    // prepare as they are.
    double rate = sampleRateFrom (data);
    // The engine sizes its buffers from the rate: keep to what a machine holds.
    if (std::isfinite (rate) && rate > 400000.0)
        rate = 400000.0;
    // The ring is static because the engine keeps this pointer after the call returns.
    engine->keyHistory = data.ConsumeBool() ? &history : nullptr;
    // Settings go in before prepare, so the latency checked below belongs to this input's
    // settings.
    engine->setSettings (settingsFrom (data));
    engine->prepare (rate, 0, 2);
    if (engine->getLatencySamples() < 0)
        std::abort();

    std::vector<float> main[2], key[2];
    const int blocks = data.ConsumeIntegralInRange (1, 12);
    // Stops early when the bytes run out, so a very short input may only prepare the engine and
    // render nothing.
    for (int b = 0; b < blocks && data.remaining_bytes() > 0; ++b)
    {
        // Two of the eight values reset the engine or hand it a new transport; the other six
        // change the settings between blocks.
        switch (data.ConsumeIntegralInRange (0, 7))
        {
            case 0:
                engine->reset();
                break;
            case 1:
                engine->transport = transportFrom (data);
                engine->transportFresh = true;
                break;
            default:
                engine->setSettings (settingsFrom (data));
                break;
        }

        const int numChannels = data.ConsumeIntegralInRange (0, 3);
        const int numKey = data.ConsumeIntegralInRange (0, 3);
        // Zero is included: the engine is then called with empty buffers.
        const int n = data.ConsumeIntegralInRange (0, 2048);
        float* mainPointers[3] = {};
        const float* keyPointers[3] = {};
        // Stands in as the third channel of both main and key, since only two of each have their
        // own storage.
        std::vector<float> extra (static_cast<size_t> (n));
        for (int c = 0; c < 2; ++c)
        {
            // Clears the previous block's output, so samples the input has no bytes for are
            // silence.
            main[c].assign (static_cast<size_t> (n), 0.0f);
            key[c].assign (static_cast<size_t> (n), 0.0f);
            // Samples: raw bit patterns, a level, or a repeat of the last value.
            for (int i = 0; i < n && data.remaining_bytes() >= 4; ++i)
                main[c][static_cast<size_t> (i)] = rawFloat (data);
            // Each key sample is preceded by a bool, and the first false ends the channel, leaving
            // the rest silent.
            for (int i = 0; i < n && data.remaining_bytes() >= 4 && data.ConsumeBool(); ++i)
                key[c][static_cast<size_t> (i)] = rawFloat (data);
        }
        for (int c = 0; c < 3; ++c)
        {
            mainPointers[c] = c < 2 ? main[c].data() : extra.data();
            keyPointers[c] = c < 2 ? key[c].data() : extra.data();
        }

        // The main buffers are both input and output. Without key channels the key pointer is
        // null.
        engine->process (mainPointers, numChannels, n, numKey > 0 ? keyPointers : nullptr, numKey);

        // Only channels passed to the engine are checked. One that was not passed still holds its
        // raw input, which may be NaN without any fault of the engine.
        for (int c = 0; c < std::min (numChannels, 2); ++c)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (main[c][static_cast<size_t> (i)]))
                    std::abort(); // a non-finite output sample
    }
    return 0;
}
