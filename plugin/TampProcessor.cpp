/*
 * Carries the host's calls to the dynamics engine: it builds the parameters, turns them into
 * engine settings and runs each block through the engine in place. After prepareToPlay, process
 * collects the key channels, has updateSettings refresh the engine, passes on the host's transport
 * and sends the meters to displayFeed. Oversampling factor and lookahead reach the audio thread as
 * published atomics, which prepareToPlay sets and a timer keeps up to date along with the latency.
 * At the end, createPluginFilter leaves each new processor where a caller on the same thread can
 * pick it up.
 */
#include "plugin/TampProcessor.h"

#include "dsp/SampleRate.h"
#include "editor/TampEditor.h"
#include "params/ParameterIds.h"
#include "params/ParameterLayout.h"
#include "plugin/HostProperties.h"
#include "plugin/ProcessorAccess.h"

#include <cstring>
#include <utility>

namespace
{
constexpr int latencyTimerIntervalMs = 20;

// paramId must be part of the layout: the tree returns null for an id it does not know, and the
// load would go through it.
float rawValue (juce::AudioProcessorValueTreeState& state, const char* paramId)
{
    return state.getRawParameterValue (paramId)->load();
}
} // namespace

TampProcessor::TampProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "STATE", tamp::params::createLayout()),
      parameterHandles (valueTreeState)
{
    // JUCE 7's LV2 client writes the host's lv2:enabled port into the bypass parameter at every
    // block, which would silence the plug-in's own Bypass (and the panel's button); without a
    // bypass parameter it calls processBlockBypassed for the host's bypass instead, so there
    // both work. Every other format keeps one switch for host and plug-in.
    if (wrapperType != wrapperType_LV2)
        bypassParameter = valueTreeState.getParameter (tamp::params::id::bypass);
    oversamplingFactor = tamp::params::factorForQuality (rawValue (valueTreeState, tamp::params::id::oversampling));
    lastLookaheadMs = rawValue (valueTreeState, tamp::params::id::lookahead);
    appliedLookaheadMs = lastLookaheadMs;
    // Starts as already settled, since nothing has changed yet. After a change, six quiet runs of
    // the 20 ms timer make about 120 ms before a new lookahead is applied.
    lookaheadStableTicks = lookaheadSettledTicks;
    startTimer (latencyTimerIntervalMs);
}

// The callback works on this object's members, so the timer has to stop before they are destroyed.
TampProcessor::~TampProcessor() { stopTimer(); }

const juce::String TampProcessor::getName() const { return "Fenmo"; }

void TampProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The latency timer sizes its figures from the rate the engine really runs at.
    const double rate = tamp::usableSampleRate (sampleRate);
    preparedSampleRate.exchange (rate);
    oversamplingFactor.exchange (tamp::params::factorForQuality (parameterHandles.oversampling->load()));
    appliedLookaheadMs.exchange (parameterHandles.lookahead->load());

    auto settings = parameterHandles.makeSettings (oversamplingFactor.load(), appliedLookaheadMs.load());
    // The same bus rule as in process: without an enabled second input bus, the engine would start
    // out expecting a key that no block can deliver.
    if (getBusCount (true) < 2 || ! getBus (true, 1)->isEnabled())
        settings.externalKey = false;

    // The settings go in before prepare and the latency is read after it, so the figure reported
    // belongs to these settings. The stale flag makes the next block build its settings again,
    // even if its inputs equal the stored ones.
    engine.setSettings (settings);
    settingsInputsStale.store (true);
    engine.keyHistory = &displayFeed.keyHistory;
    engine.prepare (rate, maximumExpectedSamplesPerBlock, getTotalNumOutputChannels());
    // Skipped only while the timer is reporting: its next run reports the figure of these settings.
    reportLatency (engine.getLatencySamples());
}

void TampProcessor::releaseResources() {}

void TampProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { process (buffer, false); }

void TampProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void TampProcessor::process (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    auto main = getBusBuffer (buffer, false, 0);
    const int numIn = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
    const int channels = juce::jmin (numIn, main.getNumChannels());
    // Outputs without an input channel behind them are silenced, because the engine is handed just
    // the first "channels" ones. One input and two outputs give channels = 1, so channel 1 is
    // cleared.
    for (int c = channels; c < main.getNumChannels(); ++c)
        main.clear (c, 0, numSamples);

    const float* keyChannels[2] = { nullptr, nullptr };
    int numKeyChannels = 0;
    if (getBusCount (true) >= 2 && getBus (true, 1)->isEnabled() && keyPortsConnected.load())
    {
        auto key = getBusBuffer (buffer, true, 1);
        numKeyChannels = juce::jmin (key.getNumChannels(), 2);
        for (int c = 0; c < numKeyChannels; ++c)
            keyChannels[c] = key.getReadPointer (c);
    }
    sidechainConnected.store (numKeyChannels > 0, std::memory_order_relaxed);

    // Must come before the restart, which takes the settings handed over here as its starting
    // ones. The exchange clears the request, so the following blocks do not restart again.
    updateSettings (numKeyChannels, hostBypassed);
    if (restartPending.exchange (false))
        engine.restartWithPendingSettings();

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            tamp::HostTransport t;
            t.isPlaying = position->getIsPlaying();
            const auto ppq = position->getPpqPosition();
            t.hasPpqPosition = ppq.hasValue();
            t.ppqPosition = ppq.orFallback (0.0);
            const auto barStart = position->getPpqPositionOfLastBarStart();
            t.hasBarStart = barStart.hasValue();
            t.ppqOfLastBarStart = barStart.orFallback (0.0);
            t.bpm = position->getBpm().orFallback (0.0);
            // Stays 0.0 when there is no usable time signature. Otherwise it is the bar length in
            // quarter notes: 6/8 gives 6 * 4.0 / 8 = 3.
            t.quarterNotesPerBar = 0.0;
            if (const auto signature = position->getTimeSignature())
                if (signature->numerator > 0 && signature->denominator > 0)
                    t.quarterNotesPerBar = signature->numerator * 4.0 / signature->denominator;
            // Reached when the host gave a position. Without one, the engine's transport is left
            // as it was and transportFresh is not set here.
            engine.transport = t;
            engine.transportFresh = true;
        }
    }

    const auto meters = engine.process (main.getArrayOfWritePointers(), channels, numSamples,
                                        numKeyChannels > 0 ? keyChannels : nullptr, numKeyChannels);
    displayFeed.accumulate (meters);
}

void TampProcessor::updateSettings (int numKeyChannels, bool hostBypassed) noexcept
{
    constexpr auto rawCount = static_cast<size_t> (tamp::params::ParameterHandles::count);
    std::array<float, rawCount + 3> inputs;
    parameterHandles.loadAll (inputs.data());
    const int factor = oversamplingFactor.load();
    const float lookaheadMs = appliedLookaheadMs.load();
    inputs[rawCount] = lookaheadMs;
    inputs[rawCount + 1] = static_cast<float> (factor);
    // Key and host bypass share one slot as distinct numbers: 0 for neither, 1 for a key, 2 for
    // bypass, 3 for both. A change in either one therefore leads to new settings.
    inputs[rawCount + 2] = static_cast<float> ((numKeyChannels > 0 ? 1 : 0) + (hostBypassed ? 2 : 0));

    // Bit for bit, so that NaN equals itself: equal inputs make equal settings.
    const bool stale = settingsInputsStale.load (std::memory_order_relaxed);
    if (! stale && std::memcmp (inputs.data(), settingsInputs.data(), sizeof (inputs)) == 0)
        return;
    settingsInputs = inputs;
    if (stale)
        settingsInputsStale.store (false, std::memory_order_relaxed);

    // Uses the published factor and lookahead, not the raw parameters, which can be ahead of what
    // has been applied while a lookahead change is still settling.
    auto settings = parameterHandles.makeSettings (factor, lookaheadMs);
    settings.externalKey = settings.externalKey && numKeyChannels > 0;
    settings.bypass = settings.bypass || hostBypassed;
    engine.setSettings (settings);
}

void TampProcessor::reset() { engine.reset(); }

bool TampProcessor::isBusesLayoutSupported (const BusesLayout& layout) const { return tamp::isLayoutAccepted (layout); }

double TampProcessor::getTailLengthSeconds() const
{
    return tamp::tailLengthSeconds (parameterHandles.release->load(), parameterHandles.mode->load(),
                                    parameterHandles.autorelease->load());
}

juce::AudioProcessorParameter* TampProcessor::getBypassParameter() const { return bypassParameter; }

// A refused interface sets *obj to null. The cast matters because the class has several bases: a
// receiver that turns the void pointer back into an AudioProcessor needs the address of exactly
// that part.
int32_t TampProcessor::queryIAudioProcessor (const Steinberg::TUID iid, void** obj)
{
    constexpr int32_t resultOk = 0, noInterface = -1; // the VST3 answers kResultOk and kNoInterface
    if (obj == nullptr)
        return noInterface;
    *obj = tamp::isProcessorAccessIid (iid) ? static_cast<juce::AudioProcessor*> (this) : nullptr;
    return *obj != nullptr ? resultOk : noInterface;
}

bool TampProcessor::acceptsMidi() const { return false; }
bool TampProcessor::producesMidi() const { return false; }
bool TampProcessor::supportsMPE() const { return false; }
bool TampProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* TampProcessor::createEditor() { return new TampEditor (*this); }

bool TampProcessor::hasEditor() const { return true; }

int TampProcessor::getNumPrograms() { return 1; }
int TampProcessor::getCurrentProgram() { return 0; }
void TampProcessor::setCurrentProgram (int) {}
const juce::String TampProcessor::getProgramName (int index)
{
    // The VST3 client publishes the one program as a program list, and a VST3 host expects
    // every listed program to carry a name.
    return index == 0 ? juce::String ("Default") : juce::String();
}
void TampProcessor::changeProgramName (int, const juce::String&) {}

void TampProcessor::timerCallback() { updateLatency (false); }

namespace
{
// One slot per thread, so that instances made at the same time on different threads are not mixed
// up. The slot does not own the processor.
thread_local TampProcessor* createdOnThisThread = nullptr;
}

TampProcessor* TampProcessor::takeCreatedOnThisThread() noexcept
{
    // Taking the pointer empties the slot: a second call without a new creation in between returns
    // null.
    return std::exchange (createdOnThisThread, nullptr);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    createdOnThisThread = new TampProcessor();
    return createdOnThisThread;
}
