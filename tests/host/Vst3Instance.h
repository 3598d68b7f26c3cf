#pragma once

// A plug-in instance built the way a host that talks to the VST3 interfaces directly builds
// one, shared by the host-level tests that need to go below any framework.

#include "host/Vst3Module.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

namespace tamp::testing
{
/** Text of a VST3 String128. */
juce::String text128 (const Steinberg::Vst::TChar* text);

/** The parameter ID JUCE's VST3 client gives a parameter: the 32-bit string hash of its ID
    (h = 31 h + c over the characters) with the top bit cleared. */
Steinberg::Vst::ParamID vstParamId (const char* id);

/** The index of the first factory class of a category, or -1. */
Steinberg::int32 findClass (Steinberg::IPluginFactory& factory, const char* category, Steinberg::PClassInfo& info);

/** A host's memory stream holding bytes, positioned at its start. */
Steinberg::IPtr<Steinberg::IBStream> streamOf (const juce::MemoryBlock& bytes);

/** One plug-in instance as a host builds it: the component, its controller, both initialised
    and connected to each other, torn down in reverse. */
struct Vst3Instance
{
    explicit Vst3Instance (Steinberg::IPluginFactory& factory);
    ~Vst3Instance();

    bool complete() const { return component && controller && processor && componentPoint && controllerPoint; }

    /** The component's stored state (getState). */
    juce::MemoryBlock state();

    /** Sets up 32-bit processing at this rate and block size, activates every audio bus and then
        the processor. */
    void activate (double sampleRate = 48000.0, Steinberg::int32 maximumBlock = 512);

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::FUnknownPtr<Steinberg::Vst::IConnectionPoint> componentPoint, controllerPoint;
};
/** A test suite with one load of the built module for all its tests, as a host scanning it
    does. */
class Vst3ModuleTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static Steinberg::IPluginFactory& factory() { return *module->factory(); }
    static host::Vst3Module& loadedModule() { return *module; }

private:
    static host::Vst3Module* module;
};
} // namespace tamp::testing
