/*
 * Opens a VST3 bundle's binary in fixed steps: load the library, look up its exports, run the
 * entry function, then fetch the class factory. The first step that fails puts its reason in
 * failure, and later members keep their null or false defaults. The destructor reads those members
 * to undo only what succeeded.
 */
#include "host/Vst3Module.h"

#include <pluginterfaces/base/ipluginbase.h>

namespace tamp::host
{
namespace
{
#if JUCE_WINDOWS
constexpr const char* moduleFolder = "x86_64-win";
constexpr const char* moduleExtension = ".vst3";
constexpr const char* entryName = "InitDll";
constexpr const char* exitName = "ExitDll";
using EntryFunction = bool (*)();
#else
constexpr const char* moduleFolder = "x86_64-linux";
constexpr const char* moduleExtension = ".so";
constexpr const char* entryName = "ModuleEntry";
constexpr const char* exitName = "ModuleExit";
using EntryFunction = bool (*) (void*);
#endif
using ExitFunction = bool (*)();
} // namespace

// Fenmo.vst3 gives Contents/x86_64-linux/Fenmo.so on Linux and Contents/x86_64-win/Fenmo.vst3 on
// Windows.
juce::File Vst3Module::binaryInBundle (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents")
        .getChildFile (moduleFolder)
        .getChildFile (bundle.getFileNameWithoutExtension() + moduleExtension);
}

Vst3Module::Vst3Module (const juce::File& bundle, bool takeFactory)
{
    const auto binary = binaryInBundle (bundle);
    if (! library.open (binary.getFullPathName()))
    {
        failure = "cannot open " + binary.getFullPathName();
        return;
    }

    auto entry = reinterpret_cast<EntryFunction> (library.getFunction (entryName));
    auto factoryFunction = reinterpret_cast<FactoryFunction> (library.getFunction ("GetPluginFactory"));
    if (entry == nullptr || factoryFunction == nullptr)
    {
        failure = juce::String ("the module does not export ") + entryName + " and GetPluginFactory";
        return;
    }
#if JUCE_WINDOWS
    entered = entry();
#else
    entered = entry (library.getNativeHandle());
#endif
    if (! entered)
    {
        failure = juce::String (entryName) + " failed";
        return;
    }
    // Stored only once the entry function has succeeded, so a non-null entryPoint() means the
    // module is entered.
    getFactory = factoryFunction;
    if (! takeFactory)
        return;
    pluginFactory = getFactory();
    if (pluginFactory == nullptr)
        failure = "GetPluginFactory returned null";
}

Vst3Module::~Vst3Module()
{
    // The factory's code lives in the module, so it is released before the exit function runs; the
    // library member unloads the binary after this body.
    if (pluginFactory != nullptr)
        pluginFactory->release();
    if (entered)
        if (auto leave = reinterpret_cast<ExitFunction> (library.getFunction (exitName)))
            leave();
}
} // namespace tamp::host
