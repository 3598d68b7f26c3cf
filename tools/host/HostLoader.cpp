#include "host/HostLoader.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cstdlib>
#include <string>

namespace tamp::host
{
juce::File builtPluginBundle()
{
    // The install tests point the host-level tests at an installed copy.
    if (const char* underTest = std::getenv ("FENMO_TEST_VST3_BUNDLE"); underTest != nullptr && *underTest != 0)
        return juce::File (juce::String::fromUTF8 (underTest));
#ifdef FENMO_BUILT_VST3
    return juce::File (FENMO_BUILT_VST3);
#else
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Fenmo.vst3");
#endif
}

juce::Array<juce::File> installedPluginBundles()
{
#if JUCE_WINDOWS
    // A 64-bit program's "Program Files" is the 64-bit one, whose Common Files hold the VST3 folder.
    return { juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory)
                 .getChildFile ("Common Files")
                 .getChildFile ("VST3")
                 .getChildFile ("Fenmo.vst3") };
#else
    return { juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Fenmo.vst3"),
             juce::File ("/usr/lib/vst3/Fenmo.vst3"), juce::File ("/usr/local/lib/vst3/Fenmo.vst3") };
#endif
}

juce::File defaultPluginBundle()
{
    if (const char* underTest = std::getenv ("FENMO_TEST_VST3_BUNDLE"); underTest != nullptr && *underTest != 0)
        return juce::File (juce::String::fromUTF8 (underTest));
#ifdef FENMO_BUILD_DIR
    // A tool run from its build folder renders through the plug-in that build made; an installed
    // copy of it through the installed plug-in.
    const juce::String buildDir (FENMO_BUILD_DIR);
    if (juce::File::isAbsolutePath (buildDir)
        && juce::File::getSpecialLocation (juce::File::hostApplicationPath).isAChildOf (juce::File (buildDir)))
        return builtPluginBundle();
#endif
    const auto installed = installedPluginBundles();
    for (const auto& bundle : installed)
        if (bundle.exists())
            return bundle;
    return installed.getFirst();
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

#if JUCE_PLUGINHOST_LV2
juce::File builtLv2Bundle() { return juce::File (FENMO_BUILT_LV2); }

juce::String builtLv2Uri() { return FENMO_LV2_URI; }

std::unique_ptr<juce::AudioPluginInstance> loadLv2Plugin (const juce::File& folder, const juce::String& uri,
                                                          double sampleRate, int blockSize, juce::String& error)
{
    // JUCE's LV2 format first loads every bundle of the user's and the system's LV2 folders, and
    // lilv keeps the first bundle it finds for a URI, so an installed copy would shadow the one
    // asked for. With HOME pointing nowhere while the format starts, the user's folder is empty.
    const char* homeSet = std::getenv ("HOME");
    const std::string home (homeSet != nullptr ? homeSet : "");
    setenv ("HOME", folder.getChildFile ("no-home").getFullPathName().toRawUTF8(), 1);
    juce::LV2PluginFormat format;
    if (homeSet != nullptr)
        setenv ("HOME", home.c_str(), 1);
    else
        unsetenv ("HOME");

    format.searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false, false);
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, uri);
    if (types.isEmpty())
    {
        error = "no LV2 plug-in " + uri + " in " + folder.getFullPathName();
        return {};
    }
    return format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
}
#endif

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

int askLatencySamples (juce::AudioPluginInstance& plugin)
{
    struct LatencyReader : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor (client.getIComponentPtr());
            if (processor != nullptr)
                latency = static_cast<int> (std::max<Steinberg::uint32> (0, processor->getLatencySamples()));
        }
        int latency = -1;
    };
    LatencyReader reader;
    plugin.getExtensions (reader);
    return reader.latency;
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

bool loadPresetData (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& preset)
{
    struct PresetWriter : juce::ExtensionsVisitor
    {
        explicit PresetWriter (const juce::MemoryBlock& p) : preset (p) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (preset); }
        const juce::MemoryBlock& preset;
        bool loaded = false;
    };
    // The plug-in reports new values with a restart, which may reach the host only once the
    // call that loaded them has returned to it; a busy machine delivers it late, so the wait is
    // long and ends as soon as the restart is seen.
    struct ChangeWatcher : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { changed = true; }
        bool changed = false;
    };
    ChangeWatcher watcher;
    plugin.addListener (&watcher);
    PresetWriter writer (preset);
    plugin.getExtensions (writer);
    for (int waited = 0; writer.loaded && ! watcher.changed && waited < 30000; waited += 10)
        pumpMessages (10);
    plugin.removeListener (&watcher);
    return writer.loaded;
}
} // namespace tamp::host
