#include "plugin/lv2/GuardedInstance.h"

#include "plugin/TampProcessor.h"
#include "plugin/lv2/CheckedLv2State.h"

#include <lv2/atom/forge.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tamp::lv2
{
namespace
{
constexpr std::uint32_t liveMagic = 0x46656e4du; // "FenM"

// A port at the parameter's default counts as not moved at the first run: the host's default
// comes from the description's text, which may differ from the parameter's in the last digit.
bool isAtDefault (float value, const juce::RangedAudioParameter& parameter) noexcept
{
    const auto& range = parameter.getNormalisableRange();
    const float defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
    return std::abs (value - defaultValue) <= 1.0e-6f * (range.end - range.start);
}

template <typename Call>
void safely (Call&& call) noexcept
{
    try
    {
        call();
    }
    catch (...)
    {
    }
}
} // namespace

GuardedInstance::GuardedInstance (const LV2_Descriptor& frameworkDescriptor, LV2_Handle frameworkHandle,
                                  TampProcessor& p, const LV2_URID_Map& m, const char* pluginUri, std::uint32_t block)
    : magic (liveMagic),
      descriptor (frameworkDescriptor),
      framework (frameworkHandle),
      processor (p),
      map (m),
      urids (m),
      preparedBlock (block),
      numInputs (static_cast<std::uint32_t> (p.getTotalNumInputChannels())),
      numOutputs (static_cast<std::uint32_t> (p.getTotalNumOutputChannels())),
      numMainInputs (static_cast<std::uint32_t> (p.getBusCount (true) > 0 ? p.getChannelCountOfBus (true, 0) : 0)),
      numAudioPorts (numInputs + numOutputs)
{
    const auto uri = juce::String (pluginUri);
    stateKey = map.map (map.handle, (uri + ":StateString").toRawUTF8());
    portValuesKey = map.map (map.handle, (uri + ":PortValues").toRawUTF8());
    stringType = map.map (map.handle, LV2_ATOM__String);

    hostAudio.assign (numAudioPorts, nullptr);
    silence.assign (preparedBlock, 0.0f);
    scratch.assign (preparedBlock, 0.0f);
    forwardedEvents.assign (forwardedEventBytes / sizeof (std::uint64_t), 0);
    frameworkOutput.assign (frameworkOutputBytes / sizeof (std::uint64_t), 0);
    clearSequence (reinterpret_cast<LV2_Atom_Sequence*> (forwardedEvents.data()), urids);

    for (auto* parameter : processor.getParameters())
    {
        ControlPort port;
        port.parameter = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (port.parameter != nullptr)
            port.property = map.map (map.handle, (uri + ":" + port.parameter->getParameterID()).toRawUTF8());
        controlPorts.push_back (port);
    }

    // The framework's ports that the guard stands in for start on its own buffers.
    descriptor.connect_port (framework, numAudioPorts, forwardedEvents.data());
    descriptor.connect_port (framework, numAudioPorts + 1, frameworkOutput.data());
    connectFrameworkAudio (0);
    processor.restartAtNextBlock();
}

GuardedInstance::~GuardedInstance()
{
    const_cast<std::uint32_t&> (magic) = 0;
    safely ([this] { descriptor.cleanup (framework); });
}

bool GuardedInstance::isGuardedInstance (const void* handle) noexcept
{
    return handle != nullptr && static_cast<const GuardedInstance*> (handle)->magic == liveMagic;
}

void GuardedInstance::connect (std::uint32_t port, void* data) noexcept
{
    if (port < numAudioPorts)
    {
        hostAudio[port] = static_cast<float*> (data);
        return;
    }
    if (port == numAudioPorts)
    {
        hostEventsIn = static_cast<const LV2_Atom_Sequence*> (data);
        return;
    }
    if (port == numAudioPorts + 1)
    {
        hostEventsOut = static_cast<LV2_Atom_Sequence*> (data);
        return;
    }
    if (port < firstControlPort())
    {
        // Latency, free wheeling and enabled: the framework checks them for null itself.
        safely ([&] { descriptor.connect_port (framework, port, data); });
        return;
    }
    const auto index = port - firstControlPort();
    if (index < controlPorts.size())
        controlPorts[index].data = static_cast<const float*> (data);
}

void GuardedInstance::activate() noexcept
{
    safely (
        [this]
        {
            if (descriptor.activate != nullptr)
                descriptor.activate (framework);
        });
    processor.restartAtNextBlock();
    announcePending.store (true);
}

void GuardedInstance::deactivate() noexcept
{
    safely (
        [this]
        {
            if (descriptor.deactivate != nullptr)
                descriptor.deactivate (framework);
        });
}

void GuardedInstance::connectFrameworkAudio (std::uint32_t begin) noexcept
{
    bool anyKey = numInputs <= numMainInputs;
    for (std::uint32_t port = 0; port < numAudioPorts; ++port)
    {
        float* data = hostAudio[port];
        const bool input = port < numInputs;
        if (input && port >= numMainInputs)
            anyKey = anyKey || data != nullptr;
        float* connected = data != nullptr ? data + begin : (input ? silence.data() : scratch.data());
        descriptor.connect_port (framework, port, connected);
    }
    keyConnected = anyKey;
}

void GuardedInstance::run (std::uint32_t sampleCount) noexcept
{
    // The host gives the buffer's capacity as the size of the atom it hands over; counted, as
    // the framework counts it, with the atom's header.
    auto* eventsOut = hostEventsOut;
    const std::uint32_t hostOutCapacity = eventsOut != nullptr ? eventsOut->atom.size : 0;
    if (hostOutCapacity < sizeof (LV2_Atom_Sequence))
        eventsOut = nullptr;
    else
        clearSequence (eventsOut, urids);

    auto* forwarded = reinterpret_cast<LV2_Atom_Sequence*> (forwardedEvents.data());
    const auto summary = copyCheckedEvents (hostEventsIn, forwarded, forwardedEventBytes, urids);
    if (summary.parametersRequested)
        announcePending.store (true);

    applyMovedControlPorts();

    std::uint32_t begin = 0;
    do
    {
        const auto length = std::min (preparedBlock, sampleCount - begin);
        runPiece (begin, length, begin == 0);
        if (eventsOut != nullptr)
            appendEvents (*reinterpret_cast<const LV2_Atom_Sequence*> (frameworkOutput.data()), begin, eventsOut,
                          hostOutCapacity);
        begin += length;
    } while (begin < sampleCount);

    if (eventsOut != nullptr && announcePending.exchange (false))
        writeParameterValues (*eventsOut, hostOutCapacity);
}

void GuardedInstance::runPiece (std::uint32_t begin, std::uint32_t length, bool first) noexcept
{
    if (! first)
        clearSequence (reinterpret_cast<LV2_Atom_Sequence*> (forwardedEvents.data()), urids);
    auto* output = reinterpret_cast<LV2_Atom_Sequence*> (frameworkOutput.data());
    output->atom.type = urids.chunk;
    output->atom.size = frameworkOutputBytes - static_cast<std::uint32_t> (sizeof (LV2_Atom));
    connectFrameworkAudio (begin);
    processor.setKeyPortsConnected (keyConnected);

    try
    {
        descriptor.run (framework, length);
    }
    catch (...)
    {
        clearSequence (output, urids);
        for (std::uint32_t port = numInputs; port < numAudioPorts; ++port)
            if (hostAudio[port] != nullptr)
                std::fill (hostAudio[port] + begin, hostAudio[port] + begin + length, 0.0f);
    }
}

void GuardedInstance::applyMovedControlPorts() noexcept
{
    for (auto& port : controlPorts)
    {
        if (port.data == nullptr || port.parameter == nullptr)
            continue;
        const float value = *port.data;
        const bool moved = port.seen ? value != port.lastSeen : ! isAtDefault (value, *port.parameter);
        port.lastSeen = value;
        port.seen = true;
        if (! moved || ! std::isfinite (value))
            continue;
        const auto& range = port.parameter->getNormalisableRange();
        const float normalised = port.parameter->convertTo0to1 (juce::jlimit (range.start, range.end, value));
        if (normalised != port.parameter->getValue())
            safely ([&] { port.parameter->setValueNotifyingHost (normalised); });
    }
}

juce::String GuardedInstance::portValuesText() const
{
    juce::StringArray values;
    for (const auto& port : controlPorts)
    {
        const float value = port.seen || port.parameter == nullptr
                                ? port.lastSeen
                                : port.parameter->convertFrom0to1 (port.parameter->getDefaultValue());
        values.add (juce::String (value));
    }
    return values.joinIntoString (" ");
}

void GuardedInstance::takeStoredPortValues (const char* text, std::size_t length)
{
    // Only ports this instance has not run with yet: for the others, what moved since the last
    // run is known here.
    const auto* nul = static_cast<const char*> (std::memchr (text, 0, length));
    const auto used = nul != nullptr ? static_cast<std::size_t> (nul - text) : length;
    if (used > 16384)
        return;
    juce::StringArray values;
    values.addTokens (juce::String::fromUTF8 (text, static_cast<int> (used)), " ", "");
    if (values.size() != static_cast<int> (controlPorts.size()))
        return;
    for (size_t i = 0; i < controlPorts.size(); ++i)
    {
        auto& port = controlPorts[i];
        const float value = values[static_cast<int> (i)].getFloatValue();
        if (! port.seen && std::isfinite (value))
        {
            port.lastSeen = value;
            port.seen = true;
        }
    }
}

void GuardedInstance::writeParameterValues (LV2_Atom_Sequence& out, std::uint32_t capacity) noexcept
{
    // Appended to what the framework wrote, in the framework's own form of the message.
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));
    auto* start = reinterpret_cast<std::uint8_t*> (&out);
    for (const auto& port : controlPorts)
    {
        const std::uint32_t used = static_cast<std::uint32_t> (sizeof (LV2_Atom)) + out.atom.size;
        if (port.parameter == nullptr || capacity <= used)
            continue;
        auto* end = start + used;
        lv2_atom_forge_set_buffer (&forge, end, capacity - used);
        LV2_Atom_Forge_Frame frame;
        const float value = port.parameter->convertFrom0to1 (port.parameter->getValue());
        if (lv2_atom_forge_frame_time (&forge, 0) == 0 || lv2_atom_forge_object (&forge, &frame, 0, urids.patchSet) == 0
            || lv2_atom_forge_key (&forge, urids.patchProperty) == 0 || lv2_atom_forge_urid (&forge, port.property) == 0
            || lv2_atom_forge_key (&forge, urids.patchValue) == 0 || lv2_atom_forge_float (&forge, value) == 0)
            return; // full: the host asks again or reads the next change
        lv2_atom_forge_pop (&forge, &frame);
        const auto written = static_cast<std::uint32_t> (lv2_atom_pad_size (forge.offset));
        if (written > capacity - used)
            return;
        std::memset (end + forge.offset, 0, written - forge.offset);
        out.atom.size += written;
    }
}

LV2_State_Status GuardedInstance::save (LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t flags,
                                        const LV2_Feature* const* features) noexcept
{
    const auto* state = static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));
    if (store == nullptr || state == nullptr || state->save == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    try
    {
        const auto status = state->save (framework, store, handle, flags, features);
        if (status == LV2_STATE_SUCCESS)
        {
            const auto text = portValuesText();
            store (handle, portValuesKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, stringType,
                   LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
        }
        return status;
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

namespace
{
/** Hands the framework the checked text, and nothing else it might ask for. */
struct CheckedRetrieval
{
    LV2_URID key, type;
    const juce::MemoryBlock& text;

    static const void* retrieve (LV2_State_Handle handle, std::uint32_t key, size_t* size, std::uint32_t* type,
                                 std::uint32_t* flags)
    {
        const auto& self = *static_cast<const CheckedRetrieval*> (handle);
        if (key != self.key)
            return nullptr;
        if (size != nullptr)
            *size = self.text.getSize();
        if (type != nullptr)
            *type = self.type;
        if (flags != nullptr)
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self.text.getData();
    }
};
} // namespace

LV2_State_Status GuardedInstance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                           std::uint32_t flags, const LV2_Feature* const* features) noexcept
{
    const auto* state = static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));
    if (retrieve == nullptr || state == nullptr || state->restore == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    try
    {
        size_t size = 0;
        std::uint32_t type = 0, valueFlags = 0;
        const auto* data = retrieve (handle, stateKey, &size, &type, &valueFlags);
        if (data == nullptr)
            return LV2_STATE_ERR_NO_PROPERTY;
        if (type != stringType)
            return LV2_STATE_ERR_BAD_TYPE;
        juce::MemoryBlock decoded;
        if (lv2StateProblem (static_cast<const char*> (data), size, decoded).isNotEmpty())
            return LV2_STATE_ERR_UNKNOWN;

        // The text as checked, ending in its null, whatever the host's buffer holds later.
        const auto* nul = static_cast<const char*> (std::memchr (data, 0, size));
        const auto used = nul != nullptr ? static_cast<size_t> (nul - static_cast<const char*> (data)) : size;
        juce::MemoryBlock text (data, used);
        text.append ("", 1);
        CheckedRetrieval checked { stateKey, stringType, text };
        const auto status = state->restore (framework, &CheckedRetrieval::retrieve, &checked, flags, features);
        size_t portsSize = 0;
        std::uint32_t portsType = 0;
        if (const auto* ports = retrieve (handle, portValuesKey, &portsSize, &portsType, &valueFlags);
            ports != nullptr && portsType == stringType)
            takeStoredPortValues (static_cast<const char*> (ports), portsSize);
        announcePending.store (true);
        return status;
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}
} // namespace tamp::lv2
