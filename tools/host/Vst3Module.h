#pragma once

#include <juce_core/juce_core.h>

namespace Steinberg
{
class IPluginFactory;
}

namespace tamp::host
{
/** A VST3 module opened the way a host does below any framework: the binary inside the bundle
    for this platform, the module's entry function, then its class factory. The module is left
    again (exit function, then unloaded) on destruction. Message thread. */
class Vst3Module
{
public:
    using FactoryFunction = Steinberg::IPluginFactory* (*) ();

    /** Opens the module of a bundle; check factory() or error() afterwards. Without takeFactory
        the module is entered but its factory is left to whoever calls entryPoint(). */
    explicit Vst3Module (const juce::File& bundle, bool takeFactory = true);
    ~Vst3Module();

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    /** The module's class factory (not add-referenced), or null when loading failed. */
    Steinberg::IPluginFactory* factory() const noexcept { return pluginFactory; }

    /** The module's GetPluginFactory, or null when loading failed. */
    FactoryFunction entryPoint() const noexcept { return getFactory; }

    /** The loaded binary's handle (dlopen's or LoadLibrary's), or null. */
    void* nativeHandle() const noexcept { return library.getNativeHandle(); }

    /** Why loading failed; empty after success. */
    const juce::String& error() const noexcept { return failure; }

    /** The module binary a host of this platform loads from a bundle. */
    static juce::File binaryInBundle (const juce::File& bundle);

private:
    juce::DynamicLibrary library;
    FactoryFunction getFactory = nullptr;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
    bool entered = false;
    juce::String failure;
};
} // namespace tamp::host
