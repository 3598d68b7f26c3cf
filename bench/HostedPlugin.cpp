// fenmo-bench-host: Fenmo.vst3 through JUCE's VST3 hosting, behind the C interface of
// HostedPlugin.h. This library has its own copy of JUCE (with VST3 hosting) and its own message
// manager, started with the first instance and kept until the process ends.

#include "bench/HostedPlugin.h"

#include "host/HostLoader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "bench/RunningPlayHead.h"

#include <cstring>
#include <memory>

struct FenmoHostedPlugin
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<tamp::bench::RunningPlayHead> playHead;
    juce::MidiBuffer midi;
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

int fenmoHostLatency (const FenmoHostedPlugin* plugin) { return plugin->instance->getLatencySamples(); }

void fenmoHostUnload (FenmoHostedPlugin* plugin)
{
    if (plugin == nullptr)
        return;
    plugin->instance->releaseResources();
    plugin->instance->setPlayHead (nullptr);
    delete plugin;
}
