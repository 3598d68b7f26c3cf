/*
 * Builds and drives a plug-in through the bare VST3 interfaces for the host tests. The constructor
 * finds the audio effect class in the factory, creates the component, asks it for its controller's
 * class, then connects the two. After a failed step it returns early and the later pointers stay
 * null, so complete() has to be checked before activate() or state() is called. States travel as
 * memory streams in both directions. The fixture at the end keeps one loaded module per test
 * suite, which must outlive the instances made from its factory.
 */
#include "host/Vst3Instance.h"

#include "host/HostLoader.h"

#include <gtest/gtest.h>

#include <public.sdk/source/common/memorystream.h>

#include <cstring>

namespace tamp::testing
{
using namespace Steinberg;

// Stops after 128 characters even when no terminating zero is found.
juce::String text128 (const Vst::TChar* text)
{
    juce::String result;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        result += juce::String::charToString (static_cast<juce::juce_wchar> (text[i]));
    return result;
}

// The unsigned arithmetic wraps modulo 2^32 by design. For "mix": 109, then 31 * 109 + 105 = 3484,
// then 31 * 3484 + 120 = 108124.
Vst::ParamID vstParamId (const char* id)
{
    uint32_t hash = 0;
    for (const char* c = id; *c != 0; ++c)
        hash = 31u * hash + static_cast<unsigned char> (*c);
    return hash & 0x7fffffffu;
}

// info is overwritten for each class looked at, so it describes a match only when the result is
// not -1.
int32 findClass (IPluginFactory& factory, const char* category, PClassInfo& info)
{
    for (int32 i = 0; i < factory.countClasses(); ++i)
        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
            return i;
    return -1;
}

IPtr<IBStream> streamOf (const juce::MemoryBlock& bytes)
{
    auto stream = owned (new MemoryStream());
    int32 written = 0;
    stream->write (const_cast<void*> (bytes.getData()), static_cast<int32> (bytes.getSize()), &written);
    // Writing leaves the position at the end; without the rewind a reader would find no bytes.
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    return stream;
}

namespace
{
/** A new object of a factory class, asked for by one of its interfaces; null on failure. */
template <typename Interface>
IPtr<Interface> create (IPluginFactory& factory, const TUID classId)
{
    void* created = nullptr;
    if (factory.createInstance (classId, Interface::iid.toTUID(), &created) != kResultOk || created == nullptr)
        return {};
    return owned (static_cast<Interface*> (created));
}
} // namespace

Vst3Instance::Vst3Instance (IPluginFactory& factory)
{
    PClassInfo info {};
    if (findClass (factory, kVstAudioEffectClass, info) < 0)
        return;
    component = create<Vst::IComponent> (factory, info.cid);
    if (! component || component->initialize (nullptr) != kResultOk)
        return;

    TUID controllerId {};
    if (component->getControllerClassId (controllerId) != kResultOk)
        return;
    controller = create<Vst::IEditController> (factory, controllerId);
    if (! controller || controller->initialize (nullptr) != kResultOk)
        return;

    componentPoint = FUnknownPtr<Vst::IConnectionPoint> (component);
    controllerPoint = FUnknownPtr<Vst::IConnectionPoint> (controller);
    if (componentPoint && controllerPoint)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }
    processor = FUnknownPtr<Vst::IAudioProcessor> (component);
}

// Disconnects before terminating, so neither side is still linked to a partner that has shut down.
// The references are released afterwards, when the members are destroyed.
Vst3Instance::~Vst3Instance()
{
    if (componentPoint && controllerPoint)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    if (controller)
        controller->terminate();
    if (component)
        component->terminate();
}

juce::MemoryBlock Vst3Instance::state()
{
    auto stream = owned (new MemoryStream());
    EXPECT_EQ (component->getState (stream), kResultOk);
    // Copies the bytes, since the stream is gone once this returns.
    return { stream->getData(), static_cast<size_t> (stream->getSize()) };
}

void Vst3Instance::activate (double sampleRate, int32 maximumBlock)
{
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maximumBlock, sampleRate };
    EXPECT_EQ (processor->setupProcessing (setup), kResultOk);
    for (auto direction : { Vst::kInput, Vst::kOutput })
        for (int32 bus = 0; bus < component->getBusCount (Vst::kAudio, direction); ++bus)
            EXPECT_EQ (component->activateBus (Vst::kAudio, direction, bus, true), kResultOk);
    EXPECT_EQ (component->setActive (true), kResultOk);
}
host::Vst3Module* Vst3ModuleTest::module = nullptr;

void Vst3ModuleTest::SetUpTestSuite() { module = new host::Vst3Module (host::builtPluginBundle()); }

void Vst3ModuleTest::TearDownTestSuite()
{
    delete module;
    module = nullptr;
}

// A fatal failure here makes GoogleTest skip the test body, so factory() never dereferences null
// there.
void Vst3ModuleTest::SetUp() { ASSERT_NE (module->factory(), nullptr) << module->error(); }
} // namespace tamp::testing
