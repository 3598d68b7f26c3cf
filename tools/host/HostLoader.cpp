#include "host/HostLoader.h"

namespace tamp::host
{
juce::File builtPluginBundle()
{
#ifdef FENMO_BUILT_VST3
    return juce::File (FENMO_BUILT_VST3);
#else
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Fenmo.vst3");
#endif
}

juce::File moduleFile (const juce::File& bundle)
{
#if JUCE_WINDOWS
    // JUCE 7's Windows VST3 host opens the module DLL itself, not the bundle folder around it.
    const auto dll = bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
    if (bundle.isDirectory() && dll.existsAsFile())
        return dll;
#endif
    return bundle;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error, juce::PluginDescription* description)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, moduleFile (bundle).getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return {};
    }
    if (description != nullptr)
        *description = *types[0];
    return format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (256) == name)
            return parameter;
    return nullptr;
}

bool setParameterText (juce::AudioProcessor& plugin, const juce::String& name, const juce::String& text)
{
    auto* parameter = findParameter (plugin, name);
    if (parameter == nullptr)
        return false;
    parameter->setValueNotifyingHost (parameter->getValueForText (text));
    return true;
}

void pumpMessages (int milliseconds)
{
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        mm->runDispatchLoopUntil (milliseconds);
}

int settleLatency (juce::AudioProcessor& plugin, int quietMilliseconds, int maxMilliseconds)
{
    constexpr int sliceMs = 10;
    int latency = plugin.getLatencySamples();
    int quiet = 0;
    for (int elapsed = 0; quiet < quietMilliseconds && elapsed < maxMilliseconds; elapsed += sliceMs)
    {
        pumpMessages (sliceMs);
        const int now = plugin.getLatencySamples();
        quiet = now == latency ? quiet + sliceMs : 0;
        latency = now;
    }
    return latency;
}

void flushParameterChanges (juce::AudioPluginInstance& plugin)
{
    // JUCE's VST3 host hands pending parameter values to the controller before it reads the state.
    juce::MemoryBlock unused;
    plugin.getStateInformation (unused);
}

void restoreComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& componentState)
{
    // The state format of JUCE's VST3 host: the component's stream in base64; the controller is
    // given the same stream, and the host re-reads the parameter values from it.
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (state, wrapped);
    plugin.setStateInformation (wrapped.getData(), static_cast<int> (wrapped.getSize()));
}

juce::MemoryBlock savePresetData (juce::AudioPluginInstance& plugin)
{
    struct PresetReader : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { preset = client.getPreset(); }
        juce::MemoryBlock preset;
    };
    PresetReader reader;
    plugin.getExtensions (reader);
    return reader.preset;
}
} // namespace tamp::host
