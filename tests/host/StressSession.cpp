#include "host/StressSession.h"

#include "host/HostLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <vector>

namespace tamp::stress
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// Largest output magnitude a sound session can produce: inputs reach +24 dBFS (15.85);
// make-up is at most +24 dB by hand plus about +30 dB automatic (half the reduction of a
// 0 dBFS key at a -60 dB threshold and ratio 100), so 501 times; the high-shelf tilt of
// the colour stage and the half-band filters' overshoot on a square wave add less than 4
// times. 15.85 * 501 * 4 is about 3.2e4.
constexpr double outputBound = 5.0e4;

// The highest frequency of the "smooth" inputs on which the jump check runs.
constexpr double smoothMaxHz = 100.0;

// Time that must pass after any change before the jump check looks at the output: ramps
// (20 ms time constant at most reach the last few percent), the 20 ms lookahead, and the
// release of a reduction the previous input caused.
constexpr double jumpQuietSeconds = 0.1;

// Audio a bypassed stretch runs before it is compared: the wet share and the duck depth
// glide to exactly 0 with a 20 ms time constant and snap within 1e-6, after 14 constants.
constexpr double bypassSettleSeconds = 0.4;
constexpr double bypassCheckSeconds = 0.15;

const double sampleRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
const int maximumBlocks[] = { 1, 7, 61, 256, 509, 1024, 4096, 8192 };
const int primes[] = { 1, 2, 3, 7, 13, 31, 61, 127, 251, 509, 1021, 2039, 4093, 8191 };

/** splitmix64-seeded xoshiro256**: small, fast, and the same on every platform. */
class Random
{
public:
    explicit Random (uint64_t seed)
    {
        for (auto& s : state)
        {
            seed += 0x9e3779b97f4a7c15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            s = z ^ (z >> 31);
        }
    }

    uint64_t next() noexcept
    {
        const uint64_t result = rotl (state[1] * 5, 7) * 9;
        const uint64_t t = state[1] << 17;
        state[2] ^= state[0];
        state[3] ^= state[1];
        state[1] ^= state[2];
        state[0] ^= state[3];
        state[2] ^= t;
        state[3] = rotl (state[3], 45);
        return result;
    }

    /** Uniform in [0, 1). */
    double uniform() noexcept { return static_cast<double> (next() >> 11) * 0x1.0p-53; }
    double uniform (double lo, double hi) noexcept { return lo + (hi - lo) * uniform(); }
    bool chance (double p) noexcept { return uniform() < p; }

    /** Uniform integer in [lo, hi]. */
    int integer (int lo, int hi) noexcept
    {
        const auto span = static_cast<uint64_t> (static_cast<int64_t> (hi) - lo + 1);
        return lo + static_cast<int> (next() % span);
    }

    template <typename T, size_t N>
    T pick (const T (&values)[N]) noexcept
    {
        return values[static_cast<size_t> (integer (0, static_cast<int> (N) - 1))];
    }

private:
    static uint64_t rotl (uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }
    uint64_t state[4] {};
};

enum class Signal
{
    silence,
    fullScaleNoise,
    hotSquare, // +24 dBFS
    dc,
    denormal,
    nonFiniteBursts,
    smoothSine
};

const char* signalName (Signal s)
{
    switch (s)
    {
        case Signal::silence:
            return "silence";
        case Signal::fullScaleNoise:
            return "full-scale noise";
        case Signal::hotSquare:
            return "+24 dBFS square";
        case Signal::dc:
            return "DC";
        case Signal::denormal:
            return "denormal-range values";
        case Signal::nonFiniteBursts:
            return "noise with NaN/Inf bursts";
        case Signal::smoothSine:
            return "smooth sine";
    }
    return "?";
}

bool isSmooth (Signal s) { return s == Signal::silence || s == Signal::dc || s == Signal::smoothSine; }

/** One stretch of one kind of input for all channels of a bus. */
struct Segment
{
    void start (Random& random, double rate, int64_t now)
    {
        kind = static_cast<Signal> (random.integer (0, 6));
        startSample = now;
        length = static_cast<int64_t> (random.uniform (0.02, 0.3) * rate);
        amplitude = random.uniform (0.01, 1.0);
        dcValue = random.uniform (-1.0, 1.0);
        frequencyHz = random.uniform (20.0, smoothMaxHz);
        periodSamples = random.integer (2, 400);
        phaseStep = twoPi * frequencyHz / rate;
        noiseState = static_cast<uint32_t> (random.next() | 1u);
        burstLeft = 0;
    }

    /** A smooth stretch (sine, DC or silence) of the given length. */
    void startSmooth (Random& random, double rate, int64_t now, int64_t stretch, bool steady)
    {
        start (random, rate, now);
        const int k = random.integer (steady ? 2 : 0, 5);
        kind = k < 4 ? Signal::smoothSine : (k == 4 ? Signal::dc : Signal::silence);
        if (steady && kind == Signal::smoothSine)
            kind = Signal::dc;
        length = stretch;
    }

    float next (int channel, int64_t now)
    {
        const auto n = now - startSample;
        switch (kind)
        {
            case Signal::silence:
                return 0.0f;
            case Signal::fullScaleNoise:
                return static_cast<float> (noise());
            case Signal::hotSquare:
                return (n + channel) % periodSamples < periodSamples / 2 ? 15.848932f : -15.848932f;
            case Signal::dc:
                return static_cast<float> (dcValue);
            case Signal::denormal:
                // Magnitudes from 1e-45 (the smallest float) to 1e-38 (below FLT_MIN).
                return static_cast<float> (noise() * std::pow (10.0, -38.0 - 7.0 * std::abs (noise())));
            case Signal::nonFiniteBursts:
            {
                if (burstLeft > 0)
                {
                    --burstLeft;
                    return burstValue;
                }
                if (std::abs (noise()) < 0.002)
                {
                    burstLeft = static_cast<int> (std::abs (noise()) * 63.0);
                    const double pickBurst = noise();
                    burstValue = pickBurst < -0.33 ? std::numeric_limits<float>::quiet_NaN()
                                                   : (pickBurst < 0.33 ? std::numeric_limits<float>::infinity()
                                                                       : -std::numeric_limits<float>::infinity());
                    return burstValue;
                }
                return static_cast<float> (0.5 * noise());
            }
            case Signal::smoothSine:
                return static_cast<float> (amplitude * std::sin (phaseStep * static_cast<double> (n) + channel));
        }
        return 0.0f;
    }

    double noise()
    {
        noiseState ^= noiseState << 13;
        noiseState ^= noiseState >> 17;
        noiseState ^= noiseState << 5;
        return static_cast<double> (noiseState) / 2147483647.5 - 1.0;
    }

    Signal kind = Signal::silence;
    int64_t startSample = 0, length = 0;
    double amplitude = 0.0, dcValue = 0.0, frequencyHz = 50.0, phaseStep = 0.0;
    int periodSamples = 100;
    uint32_t noiseState = 1;
    int burstLeft = 0;
    float burstValue = 0.0f;
};

/** The host's play head: playing or stopped, jumping, changing tempo and metre. */
struct StressPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { numerator, denominator });
        info.setPpqPosition (ppq);
        const double barLength = numerator * 4.0 / denominator;
        info.setPpqPositionOfLastBarStart (std::floor (ppq / barLength) * barLength);
        info.setTimeInSamples (static_cast<int64_t> (ppq * 60.0 / bpm * rate));
        return info;
    }

    void advance (int numSamples)
    {
        if (playing)
            ppq += numSamples / rate * bpm / 60.0;
    }

    void randomEvent (Random& random)
    {
        switch (random.integer (0, 4))
        {
            case 0:
                playing = ! playing;
                break;
            case 1:
                ppq = random.uniform (-4.0, 400.0); // a jump, also before the song start
                break;
            case 2:
                bpm = random.uniform (20.0, 300.0);
                break;
            case 3:
                numerator = random.integer (1, 13);
                denominator = random.chance (0.5) ? 4 : 8;
                break;
            default:
                hasPosition = ! hasPosition;
                break;
        }
    }

    double rate = 44100.0;
    bool hasPosition = true, playing = true;
    double ppq = 0.0, bpm = 120.0;
    int numerator = 4, denominator = 4;
};

const char* const parameterNames[] = { "Mode",
                                       "Threshold",
                                       "Ratio",
                                       "Attack",
                                       "Release",
                                       "Knee",
                                       "Makeup",
                                       "Mix",
                                       "Colour",
                                       "Sidechain HPF",
                                       "Hold",
                                       "Range",
                                       "Lookahead",
                                       "Auto Makeup",
                                       "Auto Release",
                                       "RMS Detector",
                                       "External Sidechain",
                                       "Quality",
                                       "Bypass",
                                       "Duck",
                                       "Duck Rate",
                                       "Duck Depth",
                                       "Duck Length",
                                       "Duck Shape" };

enum class KeyBus
{
    absent, // never enabled
    toggled, // enabled and disabled again at random re-preparations
    mono,
    stereo
};

class Session
{
public:
    Session (const juce::File& bundleIn, uint64_t seedIn, double secondsIn)
        : bundle (bundleIn), seed (seedIn), seconds (secondsIn), random (seedIn)
    {
    }

    SessionResult run()
    {
        chooseSettings();
        juce::String error;
        plugin = host::loadPlugin (bundle, rate, maximumBlock, error);
        if (plugin == nullptr)
            return fail ("the plug-in did not load: " + error.toStdString());

        for (const auto* name : parameterNames)
        {
            auto* parameter = host::findParameter (*plugin, name);
            if (parameter == nullptr)
                return fail (std::string ("the host sees no parameter \"") + name + "\"");
            parameters.push_back (parameter);
        }
        mode = parameters[0];
        quality = parameters[17];
        lookahead = parameters[12];
        bypass = parameters[18];

        // Start from random values of every parameter.
        for (auto* parameter : parameters)
            parameter->setValue (randomValue (*parameter));

        playHead.rate = rate;
        plugin->setPlayHead (&playHead);
        if (! prepare (rate, maximumBlock,
                       keyBus != KeyBus::absent && keyBus != KeyBus::toggled ? keyBus : KeyBus::absent))
            return result;

        const auto totalSamples = static_cast<int64_t> (seconds * rate);
        while (result.passed && sessionSamples < totalSamples)
            step();

        plugin->releaseResources();
        plugin.reset();
        result.samples = sessionSamples;
        return result;
    }

private:
    void chooseSettings()
    {
        rate = random.pick (sampleRates);
        numChannels = random.chance (0.5) ? 1 : 2;
        keyBus = static_cast<KeyBus> (random.integer (0, 3));
        maximumBlock = random.pick (maximumBlocks);
        blockPattern = random.integer (0, 3);
        fixedBlock = std::min (maximumBlock, random.pick (primes));
        automationRate = random.uniform (0.02, 0.6);

        std::ostringstream s;
        s << "seed " << seed << ": " << rate << " Hz, " << (numChannels == 1 ? "mono" : "stereo") << ", key bus "
          << (keyBus == KeyBus::absent    ? "absent"
              : keyBus == KeyBus::toggled ? "toggled"
              : keyBus == KeyBus::mono    ? "mono"
                                          : "stereo")
          << ", maximum block " << maximumBlock << ", block pattern " << blockPattern << " (fixed " << fixedBlock
          << "), automation " << automationRate << " per block";
        result.description = s.str();
    }

    SessionResult fail (const std::string& what)
    {
        result.passed = false;
        std::ostringstream s;
        s << what << "\n  session " << result.description << "\n  parameters:";
        for (auto* parameter : parameters)
            s << " " << parameter->getName (32) << "=" << parameter->getCurrentValueAsText();
        s << "\n  at session sample " << sessionSamples << ", block " << result.blocks << ", current rate " << rate
          << " Hz, key channels " << keyChannels << ", reported latency "
          << (plugin != nullptr ? plugin->getLatencySamples() : -1);
        result.failure = s.str();
        return result;
    }

    /** (Re)prepares with the given key bus; the histories restart, since preparing clears
        every delay line. */
    bool prepare (double newRate, int newMaximumBlock, KeyBus key)
    {
        plugin->releaseResources();
        auto layout = plugin->getBusesLayout();
        const auto main = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        layout.inputBuses.getReference (0) = main;
        layout.outputBuses.getReference (0) = main;
        if (layout.inputBuses.size() > 1)
            layout.inputBuses.getReference (1) = key == KeyBus::mono     ? juce::AudioChannelSet::mono()
                                                 : key == KeyBus::stereo ? juce::AudioChannelSet::stereo()
                                                                         : juce::AudioChannelSet::disabled();
        if (! plugin->setBusesLayout (layout))
        {
            fail ("the host refused a layout the plug-in accepts");
            return false;
        }

        rate = newRate;
        maximumBlock = newMaximumBlock;
        playHead.rate = rate;
        plugin->setRateAndBufferSizeDetails (rate, maximumBlock);
        plugin->prepareToPlay (rate, maximumBlock);
        keyChannels = plugin->getChannelCountOfBus (true, 1);

        buffer.setSize (std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                        maximumBlock, false, true, false);
        input.assign (static_cast<size_t> (numChannels), {});
        preparedSamples = 0;
        lastChange = 0;
        calmUntil = 0;
        mainSegment.start (random, rate, 0);
        keySegment.start (random, rate, 0);
        envelope.assign (static_cast<size_t> (numChannels), 0.0);
        previous.assign (static_cast<size_t> (numChannels), 0.0f);
        bypassPhase = BypassPhase::idle;
        latencyUnsettled = true; // the host learns the prepared latency through its message loop
        return true;
    }

    float randomValue (const juce::AudioProcessorParameter& parameter)
    {
        const int steps = parameter.getNumSteps();
        if (steps >= 2 && steps <= 16)
            return static_cast<float> (random.integer (0, steps - 1)) / static_cast<float> (steps - 1);
        if (random.chance (0.2))
            return random.chance (0.5) ? 0.0f : 1.0f;
        return static_cast<float> (random.uniform());
    }

    void automate (juce::AudioProcessorParameter& parameter, float value)
    {
        if (parameter.getValue() != value)
        {
            parameter.setValue (value);
            lastChange = preparedSamples;
            if (&parameter == quality || &parameter == lookahead)
                latencyUnsettled = true;
        }
    }

    bool latencyParametersFrozen() const { return bypassPhase != BypassPhase::idle; }

    void randomEvents()
    {
        // Calm stretches: no events at all and a smooth input, so that the jump check runs.
        if (preparedSamples < calmUntil)
            return;
        if (bypassPhase == BypassPhase::idle && random.chance (calmChance()))
        {
            const auto length = static_cast<int64_t> (random.uniform (0.25, 0.5) * rate);
            if (latencyUnsettled)
                settleLatency();
            lastChange = preparedSamples;
            calmUntil = preparedSamples + length;
            mainSegment.startSmooth (random, rate, preparedSamples, length, false);
            keySegment.startSmooth (random, rate, preparedSamples, length, true);
            return;
        }

        if (random.chance (automationRate))
        {
            auto* parameter = parameters[static_cast<size_t> (random.integer (0, 23))];
            const bool latencyParameter = parameter == quality || parameter == lookahead;
            if (! (latencyParameter && latencyParametersFrozen())
                && ! (parameter == bypass && latencyParametersFrozen()))
                automate (*parameter, randomValue (*parameter));
        }
        // The switches that reconfigure the engine get flipped more often than the rest.
        if (random.chance (0.03))
            automate (*mode, randomValue (*mode));
        if (! latencyParametersFrozen())
        {
            if (random.chance (0.02))
                automate (*quality, randomValue (*quality));
            if (random.chance (0.02))
                automate (*lookahead, random.chance (0.3) ? 0.0f : static_cast<float> (random.uniform()));
            if (random.chance (0.03))
                automate (*bypass, bypass->getValue() > 0.5f ? 0.0f : 1.0f);
        }
        if (random.chance (0.02))
        {
            playHead.randomEvent (random);
            lastChange = preparedSamples;
        }

        if (! latencyParametersFrozen())
        {
            if (random.chance (0.004))
            {
                plugin->reset();
                restartHistory();
            }
            else if (random.chance (0.004))
            {
                // Prepared again: sometimes at another rate or block size, and a toggled key
                // bus changes between enabled and disabled.
                auto key = keyBus;
                if (keyBus == KeyBus::toggled)
                    key = keyChannels > 0 ? KeyBus::absent : (random.chance (0.5) ? KeyBus::mono : KeyBus::stereo);
                else if (keyBus == KeyBus::absent)
                    key = KeyBus::absent;
                const double newRate = random.chance (0.3) ? random.pick (sampleRates) : rate;
                const int newBlock = random.chance (0.3) ? random.pick (maximumBlocks) : maximumBlock;
                prepare (newRate, newBlock, key);
                fixedBlock = std::min (fixedBlock, maximumBlock);
            }
            else if (bypassPhase == BypassPhase::idle && preparedSamples > static_cast<int64_t> (0.05 * rate)
                     && random.chance (bypassCheckChance()))
            {
                startBypassCheck();
            }
        }
    }

    double calmChance() const
    {
        // About three calm stretches per session.
        const double blocksPerSecond = rate / std::max (1.0, averageBlock());
        return std::min (1.0, 3.0 / (std::max (0.5, seconds) * blocksPerSecond));
    }

    double bypassCheckChance() const
    {
        // About three checks per session, whatever the block size.
        const double blocksPerSecond = rate / std::max (1.0, averageBlock());
        return std::min (1.0, 3.0 / (std::max (0.5, seconds) * blocksPerSecond));
    }

    double averageBlock() const
    {
        switch (blockPattern)
        {
            case 0:
                return maximumBlock;
            case 1:
                return fixedBlock;
            case 2:
                return maximumBlock / 2.0;
            default:
                return (1 + maximumBlock) / 3.0;
        }
    }

    int nextBlockSize()
    {
        switch (blockPattern)
        {
            case 0:
                return maximumBlock;
            case 1:
                return fixedBlock;
            case 2:
                return random.integer (0, maximumBlock); // changes every block, 0 included
            default:
            {
                const int choice = static_cast<int> (result.blocks % 3);
                return choice == 0 ? 0 : (choice == 1 ? 1 : maximumBlock);
            }
        }
    }

    void restartHistory()
    {
        for (auto& channel : input)
            channel.clear();
        preparedSamples = 0;
        lastChange = 0;
        calmUntil = 0;
        mainSegment.start (random, rate, 0);
        keySegment.start (random, rate, 0);
        bypassPhase = BypassPhase::idle;
    }

    /** Sets "Bypass" and waits, running the message loop, until the plug-in's latency timer
            has applied the current quality and lookahead and the host has seen the latency. */
    void startBypassCheck()
    {
        automate (*bypass, 1.0f);
        settleLatency();
        bypassPhase = BypassPhase::settling;
        bypassPhaseStart = preparedSamples;
        checkedLatency = plugin->getLatencySamples();
        ++result.bypassChecks;
    }

    /** Waits, running the message loop, until the plug-in's latency timer has applied the
            current quality and lookahead and the host has seen the latency. The plug-in applies
            them on its own clock, so without this the engine's reconfiguration (a fade out and
            in) would land at an unknown point of the audio. */
    void settleLatency()
    {
        // The host hands parameter changes over with the next process call: an empty one
        // delivers them, so that the plug-in's timer can apply them while we wait.
        juce::AudioBuffer<float> empty (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0);
        plugin->processBlock (empty, midi);
        int stableRuns = 0, last = plugin->getLatencySamples();
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 3000.0;
        // The debounce needs 6 timer runs of 20 ms; 10 quiet pumps of 20 ms leave margin.
        while (stableRuns < 10 && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            host::pumpMessages (20);
            const int now = plugin->getLatencySamples();
            stableRuns = now == last ? stableRuns + 1 : 0;
            last = now;
        }
        latencyUnsettled = false;
    }

    void step()
    {
        randomEvents();
        if (! result.passed)
            return;

        // Keep the message loop going so that latency changes reach the host.
        const auto nowMs = juce::Time::getMillisecondCounterHiRes();
        if (nowMs - lastPumpMs > 10.0)
        {
            host::pumpMessages (0);
            lastPumpMs = nowMs;
        }

        const int n = nextBlockSize();
        const int totalChannels = buffer.getNumChannels();
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), totalChannels, n);

        // Fill main and key channels; the rest of the host buffer is scratch memory.
        for (int i = 0; i < n; ++i)
        {
            const auto t = preparedSamples + i;
            if (t - mainSegment.startSample >= mainSegment.length)
                mainSegment.start (random, rate, t);
            if (t - keySegment.startSample >= keySegment.length)
                keySegment.start (random, rate, t);
            for (int c = 0; c < numChannels; ++c)
            {
                const float x = mainSegment.next (c, t);
                block.setSample (c, i, x);
                input[static_cast<size_t> (c)].push_back (x);
            }
            for (int c = 0; c < keyChannels; ++c)
                block.setSample (numChannels + c, i, keySegment.next (c, t));
        }
        for (int c = numChannels + keyChannels; c < totalChannels; ++c)
            block.clear (c, 0, n);

        plugin->processBlock (block, midi);
        playHead.advance (n);

        checkBlock (block, n);
        preparedSamples += n;
        sessionSamples += n;
        ++result.blocks;

        if (bypassPhase == BypassPhase::settling
            && preparedSamples - bypassPhaseStart >= static_cast<int64_t> (bypassSettleSeconds * rate))
        {
            bypassPhase = BypassPhase::checking;
            bypassPhaseStart = preparedSamples;
        }
        else if (bypassPhase == BypassPhase::checking
                 && preparedSamples - bypassPhaseStart >= static_cast<int64_t> (bypassCheckSeconds * rate))
        {
            bypassPhase = BypassPhase::idle;
            if (random.chance (0.5))
                automate (*bypass, 0.0f);
        }
    }

    /** The input the bypassed output must repeat: the engine reads non-finite samples as 0
            and, with denormals treated as zero, values below the normal range as 0 too. */
    static bool matchesDelayedInput (float y, float x)
    {
        if (! std::isfinite (x))
            return y == 0.0f;
        if (std::abs (x) < std::numeric_limits<float>::min())
            return y == 0.0f || y == x;
        return std::abs (y - x) <= 1.0e-6f * std::max (1.0f, std::abs (x));
    }

    void checkBlock (const juce::AudioBuffer<float>& block, int n)
    {
        // Jump check: a smooth main input and a steady key (DC or silence), so that the gain
        // cannot move fast. A moving key legitimately moves the gain by several dB per
        // sample at the shortest attack, which is the compressor working, not a click.
        const bool externalKey = keyChannels > 0 && parameters[16]->getValue() > 0.5f;
        const auto keyKind = externalKey ? keySegment.kind : mainSegment.kind;
        const auto keyStart = externalKey ? keySegment.startSample : mainSegment.startSample;
        const bool smoothNow = isSmooth (mainSegment.kind) && (keyKind == Signal::dc || keyKind == Signal::silence);
        // A sine of at most 100 Hz moves by at most 2 pi 100 / rate of its peak per sample; the
        // saturator at its highest drive steepens that by less than 8, and make-up scales the
        // output and its envelope alike. Twice that margin, and at most half the recent peak,
        // still catches an unfaded switch or a glitch, which moves the output by a large part
        // of its level within one sample.
        const double jumpFraction = std::min (0.5, 16.0 * twoPi * smoothMaxHz / rate);
        const double envelopeDecay = std::exp (-1.0 / (0.1 * rate));
        const int latency = plugin->getLatencySamples();
        const auto quiet = static_cast<int64_t> (jumpQuietSeconds * rate) + latency;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto& x = input[static_cast<size_t> (c)];
            auto& env = envelope[static_cast<size_t> (c)];
            auto& prev = previous[static_cast<size_t> (c)];
            for (int i = 0; i < n; ++i)
            {
                const float y = block.getSample (c, i);
                const auto t = preparedSamples + i;
                if (! std::isfinite (y))
                {
                    fail ("output sample is not finite: channel " + std::to_string (c) + ", block offset "
                          + std::to_string (i) + ", input " + signalName (mainSegment.kind));
                    return;
                }
                if (std::abs (y) > outputBound)
                {
                    fail ("output sample " + std::to_string (y) + " exceeds the bound " + std::to_string (outputBound)
                          + ": channel " + std::to_string (c) + ", block offset " + std::to_string (i));
                    return;
                }

                // Long enough after the segments started and after the last change.
                if (smoothNow && t - mainSegment.startSample >= quiet && t - keyStart >= quiet
                    && t - lastChange >= quiet && t >= quiet)
                {
                    const double jump = std::abs (static_cast<double> (y) - prev);
                    if (jump > jumpFraction * env + 1.0e-6)
                    {
                        std::ostringstream around;
                        for (int k = std::max (0, i - 3); k < std::min (n, i + 4); ++k)
                            around << " " << block.getSample (c, k);
                        fail ("output jumps by " + std::to_string (jump) + " in one sample (bound "
                              + std::to_string (jumpFraction * env + 1.0e-6) + ") with nothing switched: channel "
                              + std::to_string (c) + ", block offset " + std::to_string (i) + ", input "
                              + signalName (mainSegment.kind) + ", key " + signalName (keySegment.kind)
                              + ", previous output " + std::to_string (prev) + ", outputs from offset "
                              + std::to_string (std::max (0, i - 3)) + ":" + around.str());
                        return;
                    }
                    if (c == 0)
                        ++result.jumpCheckedSamples;
                }
                env = std::max (static_cast<double> (std::abs (y)), env * envelopeDecay);
                prev = y;

                if (bypassPhase == BypassPhase::checking)
                {
                    if (latency != checkedLatency)
                    {
                        fail ("the reported latency changed from " + std::to_string (checkedLatency) + " to "
                              + std::to_string (latency) + " during a bypassed stretch");
                        return;
                    }
                    const auto source = t - latency;
                    const float expected = source >= 0 ? x[static_cast<size_t> (source)] : 0.0f;
                    if (! matchesDelayedInput (y, expected))
                    {
                        fail ("bypassed output " + std::to_string (y) + " is not the input delayed by the reported "
                              + std::to_string (latency) + " samples (" + std::to_string (expected)
                              + "); the output matches a delay of " + bestDelay (block, c, i) + ": channel "
                              + std::to_string (c) + ", block offset " + std::to_string (i));
                        return;
                    }
                }
            }
        }
    }

    /** The delay, if any up to 8192 samples, at which the last 64 outputs repeat the input. */
    std::string bestDelay (const juce::AudioBuffer<float>& block, int channel, int offset) const
    {
        const auto& x = input[static_cast<size_t> (channel)];
        const auto t = preparedSamples + offset;
        for (int d = 0; d <= 8192; ++d)
        {
            bool all = true;
            for (int k = 0; k < 64 && all; ++k)
            {
                const int i = offset - k;
                if (i < 0)
                    break;
                const auto source = t - k - d;
                all =
                    source >= 0 && matchesDelayedInput (block.getSample (channel, i), x[static_cast<size_t> (source)]);
            }
            if (all)
                return std::to_string (d) + " samples";
        }
        return "none";
    }

    enum class BypassPhase
    {
        idle,
        settling,
        checking
    };

    const juce::File bundle;
    const uint64_t seed;
    const double seconds;
    Random random;
    SessionResult result;

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<juce::AudioProcessorParameter*> parameters;
    juce::AudioProcessorParameter *mode = nullptr, *quality = nullptr, *lookahead = nullptr, *bypass = nullptr;
    StressPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    double rate = 44100.0;
    int numChannels = 2, keyChannels = 0, maximumBlock = 512, blockPattern = 0, fixedBlock = 64;
    KeyBus keyBus = KeyBus::stereo;
    double automationRate = 0.1;

    int64_t sessionSamples = 0, preparedSamples = 0, lastChange = 0, calmUntil = 0;
    bool latencyUnsettled = true;
    std::vector<std::vector<float>> input;
    std::vector<double> envelope;
    std::vector<float> previous;
    Segment mainSegment, keySegment;
    double lastPumpMs = 0.0;

    BypassPhase bypassPhase = BypassPhase::idle;
    int64_t bypassPhaseStart = 0;
    int checkedLatency = 0;
};
} // namespace

StressPlan planFromEnvironment (uint64_t defaultSeed, int defaultSessions, double defaultSeconds)
{
    StressPlan plan { defaultSeed, defaultSessions, defaultSeconds };
    if (const char* s = std::getenv ("FENMO_STRESS_SEED"))
        plan.firstSeed = std::strtoull (s, nullptr, 0);
    if (const char* s = std::getenv ("FENMO_STRESS_SESSIONS"))
        plan.sessions = std::max (1, std::atoi (s));
    if (const char* s = std::getenv ("FENMO_STRESS_SECONDS"))
        plan.secondsPerSession = std::max (0.05, std::atof (s));
    return plan;
}

SessionResult runStressSession (const juce::File& bundle, uint64_t seed, double seconds)
{
    Session session (bundle, seed, seconds);
    return session.run();
}
} // namespace tamp::stress
