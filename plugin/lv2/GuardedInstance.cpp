/*
 * Stands between an LV2 host and the framework's instance. The host's audio, event and parameter
 * pointers are only kept when it connects them; each run then copies the checked events into the
 * guard's buffer, applies the control ports that moved, and runs the framework in pieces of at
 * most preparedBlock samples, reconnecting its audio ports for each. The framework's output events
 * are gathered piece by piece into the host's sequence, followed by the parameters' values when
 * announcePending asks for them. Two atomics per control port pass values between the run and the
 * UI.
 */
#include "plugin/lv2/GuardedInstance.h"

#include "plugin/TampProcessor.h"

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
    // The tolerance scales with the range: for a parameter from 0 to 100, a port within 0.0001 of
    // the default counts as being there.
    return std::abs (value - defaultValue) <= 1.0e-6f * (range.end - range.start);
}

// The callers are noexcept, so an exception leaving call would terminate the host's process; it is
// dropped here instead.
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
    // The sizes are in bytes and the elements are 8 bytes wide, so 32768 bytes become 4096
    // elements.
    forwardedEvents.assign (forwardedEventBytes / sizeof (std::uint64_t), 0);
    frameworkOutput.assign (frameworkOutputBytes / sizeof (std::uint64_t), 0);
    clearSequence (reinterpret_cast<LV2_Atom_Sequence*> (forwardedEvents.data()), urids);

    const auto& parameters = processor.getParameters();
    // Built at its full size because ControlPort holds atomics and can be neither copied nor
    // moved, which rules out push_back and resize.
    controlPorts = std::vector<ControlPort> (static_cast<std::size_t> (parameters.size()));
    for (std::size_t i = 0; i < controlPorts.size(); ++i)
    {
        auto& port = controlPorts[i];
        port.parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[static_cast<int> (i)]);
        // A parameter of another type keeps its place with a null pointer, so that port index and
        // parameter index stay equal.
        if (port.parameter != nullptr)
            port.property = map.map (map.handle, (uri + ":" + port.parameter->getParameterID()).toRawUTF8());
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
    // The framework's ports still point into the guard's buffers. The members are destroyed only
    // after this body, so those buffers outlive the framework's instance.
    safely ([this] { descriptor.cleanup (framework); });
}

bool GuardedInstance::isGuardedInstance (const void* handle) noexcept
{
    return handle != nullptr && static_cast<const GuardedInstance*> (handle)->magic == liveMagic;
}

// With 4 inputs and 2 outputs, ports 0 to 5 are audio, 6 and 7 the events in and out, 8 to 10 the
// framework's own controls, and the parameters start at 11. Audio and event pointers are only
// stored, since run and runPiece decide what the framework gets in their place.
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
    // Cannot wrap below zero, as every port under firstControlPort() has returned by now. A port
    // past the last parameter is ignored.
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
    // The next run with a usable output sequence sends every parameter's value.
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
    // Without inputs beyond the main bus there is no key to miss, so this starts true. Otherwise
    // one connected key channel is enough: with 4 inputs of which 2 are main, ports 2 and 3
    // decide.
    bool anyKey = numInputs <= numMainInputs;
    for (std::uint32_t port = 0; port < numAudioPorts; ++port)
    {
        float* data = hostAudio[port];
        const bool input = port < numInputs;
        if (input && port >= numMainInputs)
            anyKey = anyKey || data != nullptr;
        // Only the host's buffers move on by begin. The guard's own hold just preparedBlock
        // samples, which is as long as a piece gets, so each piece uses them from the start.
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
    // Read before clearSequence, which makes the size that of an empty sequence; the appending
    // steps below still need the full capacity.
    const std::uint32_t hostOutCapacity = eventsOut != nullptr ? eventsOut->atom.size : 0;
    // Too small even for a sequence's header, so the block runs without event output.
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
    // Runs once even for a sampleCount of 0, so that the events still reach the framework. With a
    // preparedBlock of 512, 1200 samples go through as 512, 512 and 176.
    do
    {
        const auto length = std::min (preparedBlock, sampleCount - begin);
        runPiece (begin, length, begin == 0);
        // The framework counts event times from the start of its piece: frame 10 of the piece that
        // begins at 512 becomes frame 522 of the block.
        if (eventsOut != nullptr)
            appendEvents (*reinterpret_cast<const LV2_Atom_Sequence*> (frameworkOutput.data()), begin, eventsOut,
                          hostOutCapacity);
        begin += length;
    } while (begin < sampleCount);

    // The order of the two tests matters: without an output sequence the flag is not touched, and
    // the announcement waits for a block that has one.
    if (eventsOut != nullptr && announcePending.exchange (false))
        writeParameterValues (*eventsOut, hostOutCapacity);
}

void GuardedInstance::runPiece (std::uint32_t begin, std::uint32_t length, bool first) noexcept
{
    // The first piece was given all of the block's events; left in place, they would be applied
    // again with each later piece.
    if (! first)
        clearSequence (reinterpret_cast<LV2_Atom_Sequence*> (forwardedEvents.data()), urids);
    auto* output = reinterpret_cast<LV2_Atom_Sequence*> (frameworkOutput.data());
    // An LV2 output port for atoms tells the plug-in its capacity through the atom's size. The
    // framework's last run wrote its own events over it, so it is set anew for each piece.
    output->atom.type = urids.chunk;
    output->atom.size = frameworkOutputBytes - static_cast<std::uint32_t> (sizeof (LV2_Atom));
    connectFrameworkAudio (begin);
    // connectFrameworkAudio has just worked out keyConnected, so it has to come first.
    processor.setKeyPortsConnected (keyConnected);

    try
    {
        descriptor.run (framework, length);
    }
    catch (...)
    {
        // Makes the failed piece an empty one: no events for run to append, and silence in the
        // host's outputs for these samples only, leaving earlier pieces as they are.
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
        // A port seen before is compared exactly with its last value; one not yet seen is measured
        // against the default, with a tolerance.
        const bool moved = port.seen ? value != port.lastSeen : ! isAtDefault (value, *port.parameter);
        // Recorded even when the value is not applied. After a NaN, a return to the earlier number
        // therefore counts as moved again, because nothing equals NaN.
        port.lastSeen = value;
        port.seen = true;
        port.seenByRun.store (value, std::memory_order_relaxed);
        if (! moved || ! std::isfinite (value))
            continue;
        // The parameter's own value coming back from the UI is older than the parameter, which
        // may have moved on since (an editor drag): applying it would pull the parameter back.
        const float written = port.writtenByUi.exchange (std::numeric_limits<float>::quiet_NaN());
        const auto index = static_cast<std::size_t> (&port - controlPorts.data());
        // The exchange has already cleared the mark, so one write by the UI excuses one move at
        // most. With no write pending, written is NaN and matches nothing.
        if (isSamePortValue (index, value, written))
            continue;
        const auto& range = port.parameter->getNormalisableRange();
        // A port beyond the range sets the nearest end: 12 in a range of 0 to 10 becomes 10, and
        // does nothing if the parameter is already there.
        const float clamped = juce::jlimit (range.start, range.end, value);
        if (isSamePortValue (index, clamped, parameterInPortUnits (index)))
            continue;
        const float normalised = port.parameter->convertTo0to1 (clamped);
        // Spares the host a notification when the conversion lands on the value already held.
        if (normalised != port.parameter->getValue())
            safely ([&] { port.parameter->setValueNotifyingHost (normalised); });
    }
}

float GuardedInstance::parameterInPortUnits (std::size_t index) const noexcept
{
    const auto* parameter = index < controlPorts.size() ? controlPorts[index].parameter : nullptr;
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue())
                                : std::numeric_limits<float>::quiet_NaN();
}

float GuardedInstance::portValueSeenByRun (std::size_t index) const noexcept
{
    return index < controlPorts.size() ? controlPorts[index].seenByRun.load (std::memory_order_relaxed)
                                       : std::numeric_limits<float>::quiet_NaN();
}

bool GuardedInstance::isSamePortValue (std::size_t index, float a, float b) const noexcept
{
    const auto* parameter = index < controlPorts.size() ? controlPorts[index].parameter : nullptr;
    // NaN stands for a value not known, so it is never the same as anything, not even another NaN.
    if (parameter == nullptr || ! std::isfinite (a) || ! std::isfinite (b))
        return false;
    const auto& range = parameter->getNormalisableRange();
    return std::abs (a - b) <= 1.0e-6f * (range.end - range.start);
}

// To be called before the host is given the value: a run that saw the port move before the mark
// was set would apply it.
void GuardedInstance::portWrittenByUi (std::size_t index, float value) noexcept
{
    if (index < controlPorts.size())
        controlPorts[index].writtenByUi.store (value);
}

void GuardedInstance::writeParameterValues (LV2_Atom_Sequence& out, std::uint32_t capacity) noexcept
{
    // Appended to what the framework wrote, in the framework's own form of the message.
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));
    auto* start = reinterpret_cast<std::uint8_t*> (&out);
    for (const auto& port : controlPorts)
    {
        // An atom's size leaves out its own header, so the header is added to find the first free
        // byte. The test below also keeps capacity - used from wrapping.
        const std::uint32_t used = static_cast<std::uint32_t> (sizeof (LV2_Atom)) + out.atom.size;
        if (port.parameter == nullptr || capacity <= used)
            continue;
        auto* end = start + used;
        // Starting afresh at the free space makes forge.offset count this message alone.
        lv2_atom_forge_set_buffer (&forge, end, capacity - used);
        LV2_Atom_Forge_Frame frame;
        const float value = port.parameter->convertFrom0to1 (port.parameter->getValue());
        // Each call gives 0 when its part does not fit. The sequence's size has not grown yet, so
        // a message cut short stays outside it.
        if (lv2_atom_forge_frame_time (&forge, 0) == 0 || lv2_atom_forge_object (&forge, &frame, 0, urids.patchSet) == 0
            || lv2_atom_forge_key (&forge, urids.patchProperty) == 0 || lv2_atom_forge_urid (&forge, port.property) == 0
            || lv2_atom_forge_key (&forge, urids.patchValue) == 0 || lv2_atom_forge_float (&forge, value) == 0)
            return; // full: the host asks again or reads the next change
        lv2_atom_forge_pop (&forge, &frame);
        // Events in a sequence start at multiples of 8 bytes. A message takes 72: 8 for the time,
        // 16 for the object's head and 24 for each of the two properties.
        const auto written = static_cast<std::uint32_t> (lv2_atom_pad_size (forge.offset));
        if (written > capacity - used)
            return;
        std::memset (end + forge.offset, 0, written - forge.offset);
        // Growing the size last is what makes the finished message part of the sequence.
        out.atom.size += written;
    }
}

} // namespace tamp::lv2
