// fenmo-bench-host: Fenmo.vst3 through JUCE's VST3 hosting, behind the C interface of
// HostedPlugin.h. This library has its own copy of JUCE (with VST3 hosting) and its own message
// manager, started with the first instance and kept until the process ends.

#include "bench/HostedPlugin.h"

#include "host/HostLoader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "bench/RunningPlayHead.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
namespace Vst = Steinberg::Vst;

/** The change lists of a callback in which no parameter moves, as a host hands them over. */
class NoParameterChanges final : public Vst::IParameterChanges
{
public:
    Steinberg::int32 PLUGIN_API getParameterCount() override { return 0; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32) override { return nullptr; }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

/** The plug-in's IComponent, from JUCE's hosting; null when the instance is no VST3. */
Steinberg::FUnknown* componentOf (juce::AudioPluginInstance& instance)
{
    struct Reader : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::FUnknown* component = nullptr;
    };
    Reader reader;
    instance.getExtensions (reader);
    return reader.component;
}

/** What a DAW's audio engine keeps for one plug-in between callbacks: its IAudioProcessor, the bus
    buffers in the plug-in's layout and the transport. */
struct DirectCall
{
    DirectCall (juce::AudioPluginInstance& instance, double rate)
        : processor (componentOf (instance)), sampleRate (rate)
    {
        // The host buffer holds the buses' channels one after another, the outputs in place.
        for (bool isInput : { true, false })
        {
            auto& buses = isInput ? inputs : outputs;
            int first = 0;
            for (int bus = 0; bus < instance.getBusCount (isInput); ++bus)
            {
                Vst::AudioBusBuffers buffers;
                buffers.numChannels = instance.getChannelCountOfBus (isInput, bus);
                buses.push_back (buffers);
                (isInput ? inputFirstChannel : outputFirstChannel).push_back (first);
                first += buffers.numChannels;
            }
        }
        channelPointers.resize (static_cast<size_t> (
            juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels())));
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numInputs = static_cast<Steinberg::int32> (inputs.size());
        data.numOutputs = static_cast<Steinberg::int32> (outputs.size());
        data.inputs = inputs.data();
        data.outputs = outputs.data();
        data.inputParameterChanges = &noChanges;
        data.outputParameterChanges = &noChanges;
        data.processContext = &context;
        context.sampleRate = sampleRate;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid
                        | Vst::ProcessContext::kTimeSigValid | Vst::ProcessContext::kProjectTimeMusicValid
                        | Vst::ProcessContext::kBarPositionValid;
    }

    /** One callback over numSamples frames of channels; the transport then moves on. */
    void process (float* const* channels, int numSamples)
    {
        for (size_t c = 0; c < channelPointers.size(); ++c)
            channelPointers[c] = channels[c];
        for (size_t bus = 0; bus < inputs.size(); ++bus)
            inputs[bus].channelBuffers32 = channelPointers.data() + inputFirstChannel[bus];
        for (size_t bus = 0; bus < outputs.size(); ++bus)
            outputs[bus].channelBuffers32 = channelPointers.data() + outputFirstChannel[bus];

        // The running play head's transport: 120 BPM in 4/4 from sample 0.
        const double ppq = static_cast<double> (context.projectTimeSamples) / sampleRate * 2.0;
        context.projectTimeMusic = ppq;
        context.barPositionMusic = std::floor (ppq / 4.0) * 4.0;
        data.numSamples = numSamples;
        processor->process (data);
        context.projectTimeSamples += numSamples;
    }

    Steinberg::FUnknownPtr<Vst::IAudioProcessor> processor;
    double sampleRate;
    std::vector<Vst::AudioBusBuffers> inputs, outputs;
    std::vector<int> inputFirstChannel, outputFirstChannel;
    std::vector<float*> channelPointers;
    NoParameterChanges noChanges;
    Vst::ProcessContext context {};
    Vst::ProcessData data;
};
} // namespace

struct FenmoHostedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<tamp::bench::RunningPlayHead> playHead;
    juce::MidiBuffer midi;
    std::unique_ptr<DirectCall> direct; // released before the instance
};

namespace
{
void startJuce()
{
    // As a console host: JUCE then installs its own X error handlers (see the hosting notes).
    static const bool started = []
    {
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        juce::initialiseJuce_GUI();
        return true;
    }();
    (void) started;
}

void copyError (const juce::String& text, char* error, int capacity)
{
    if (error != nullptr && capacity > 0)
        juce::String (text).copyToUTF8 (error, static_cast<size_t> (capacity));
}
} // namespace

const char* fenmoHostBuiltBundle()
{
    static const juce::String path = tamp::host::builtPluginBundle().getFullPathName();
    return path.toRawUTF8();
}

FenmoHostedPlugin* fenmoHostLoad (const char* bundle, double sampleRate, int blockSize, const char* const* names,
                                  const char* const* texts, int numSettings, char* error, int errorCapacity)
{
    startJuce();
    juce::String reason;
    auto instance = tamp::host::loadPlugin (juce::File (juce::String (bundle)), sampleRate, blockSize, reason);
    if (instance == nullptr)
    {
        copyError (reason, error, errorCapacity);
        return nullptr;
    }
    for (int i = 0; i < numSettings; ++i)
    {
        if (! tamp::host::setParameterText (*instance, names[i], texts[i]))
        {
            copyError (juce::String ("no parameter ") + names[i], error, errorCapacity);
            return nullptr;
        }
    }
    tamp::host::flushParameterChanges (*instance);

    auto hosted = std::make_unique<FenmoHostedPlugin>();
    hosted->playHead = std::make_unique<tamp::bench::RunningPlayHead> (sampleRate);
    instance->setPlayHead (hosted->playHead.get());
    instance->setNonRealtime (false);
    instance->prepareToPlay (sampleRate, blockSize);
    tamp::host::pumpMessages (20); // the restart request for the new latency
    hosted->direct = std::make_unique<DirectCall> (*instance, sampleRate);
    if (hosted->direct->processor == nullptr)
    {
        copyError ("the plug-in has no IAudioProcessor", error, errorCapacity);
        return nullptr;
    }
    hosted->instance = std::move (instance);
    return hosted.release();
}

int fenmoHostNumChannels (const FenmoHostedPlugin* plugin)
{
    return juce::jmax (plugin->instance->getTotalNumInputChannels(), plugin->instance->getTotalNumOutputChannels());
}

void fenmoHostProcess (FenmoHostedPlugin* plugin, float* const* channels, int numSamples)
{
    juce::AudioBuffer<float> buffer (channels, fenmoHostNumChannels (plugin), numSamples);
    plugin->instance->processBlock (buffer, plugin->midi);
    plugin->playHead->advance (numSamples);
}

void fenmoHostProcessDirect (FenmoHostedPlugin* plugin, float* const* channels, int numSamples)
{
    plugin->direct->process (channels, numSamples);
    plugin->playHead->advance (numSamples);
}

int fenmoHostLatency (const FenmoHostedPlugin* plugin) { return plugin->instance->getLatencySamples(); }

void fenmoHostUnload (FenmoHostedPlugin* plugin)
{
    if (plugin == nullptr)
        return;
    plugin->direct.reset();
    plugin->instance->releaseResources();
    plugin->instance->setPlayHead (nullptr);
    delete plugin;
}
