#include "fenmo-render/StateFile.h"

#include "plugin/StateBounds.h"

namespace tamp::render
{
namespace
{
// .vstpreset layout: "VST3", version (int32), class ID (32 ASCII characters), offset of the
// chunk list (int64); the list is "List", a count (int32) and entries of an ID (4 bytes),
// an offset and a size (int64 each). All little-endian.
constexpr size_t headerSize = 4 + 4 + 32 + 8;
constexpr size_t entrySize = 4 + 8 + 8;

bool hasTag (const void* data, const char* tag) { return std::memcmp (data, tag, 4) == 0; }

juce::int64 readInt64 (const char* p) { return static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (p)); }

/** The component chunk of a .vstpreset; false when the chunk list is damaged. */
bool componentChunk (const juce::MemoryBlock& file, juce::MemoryBlock& chunk)
{
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto size = static_cast<juce::int64> (file.getSize());
    if (static_cast<size_t> (size) < headerSize)
        return false;

    const auto listOffset = readInt64 (bytes + 40);
    if (listOffset < static_cast<juce::int64> (headerSize) || listOffset + 8 > size
        || ! hasTag (bytes + listOffset, "List"))
        return false;
    const auto count = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + listOffset + 4));
    if (count < 0 || listOffset + 8 + count * static_cast<juce::int64> (entrySize) > size)
        return false;

    for (juce::int32 i = 0; i < count; ++i)
    {
        const char* entry = bytes + listOffset + 8 + i * static_cast<juce::int64> (entrySize);
        const auto offset = readInt64 (entry + 4);
        const auto length = readInt64 (entry + 12);
        if (! hasTag (entry, "Comp"))
            continue;
        if (offset < 0 || length < 0 || offset + length > size)
            return false;
        chunk = juce::MemoryBlock (bytes + offset, static_cast<size_t> (length));
        return true;
    }
    return false;
}

/** True when data starts as JUCE's binary XML wrapper does. */
bool isWrappedXml (const juce::MemoryBlock& data)
{
    return data.getSize() >= 8 && juce::ByteOrder::littleEndianInt (data.getData()) == 0x21324356u;
}

/** The plug-in stores a tree "STATE" in JUCE's binary XML wrapper. */
bool isFenmoState (const juce::MemoryBlock& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    return xml != nullptr && xml->hasTagName ("STATE");
}
} // namespace

juce::String presetClassId (const juce::MemoryBlock& data)
{
    if (data.getSize() < headerSize || ! hasTag (data.getData(), "VST3"))
        return {};
    return juce::String (static_cast<const char*> (data.getData()) + 8, 32);
}

juce::Result readStateFile (const juce::File& file, StoredState& result)
{
    const auto path = file.getFullPathName();
    if (! file.existsAsFile())
        return juce::Result::fail ("state file not found: " + path);

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return juce::Result::fail ("cannot read the state file " + path);

    StoredState state;
    state.presetClassId = presetClassId (data);
    if (state.presetClassId.isNotEmpty())
    {
        if (! componentChunk (data, state.componentState))
            return juce::Result::fail ("state file " + path + " is a damaged .vstpreset (no readable component state)");
    }
    else if (isWrappedXml (data))
    {
        state.componentState = data;
    }
    else
    {
        // The same limits as the plug-in's, before the XML reader sees the text.
        const auto problem = tamp::stateTextProblem (static_cast<const char*> (data.getData()), data.getSize());
        if (problem.isNotEmpty())
            return juce::Result::fail ("state file " + path + " cannot be read: " + problem);
        if (auto xml = juce::parseXML (data.toString()); xml != nullptr && xml->hasTagName ("STATE"))
            juce::AudioProcessor::copyXmlToBinary (*xml, state.componentState);
        else
            state.componentState = data;
    }

    // The plug-in would ignore a state beyond its limits and keep its defaults. Data that is no
    // wrapper is left to the check below.
    if (isWrappedXml (state.componentState))
        if (const auto problem = tamp::wrappedStateProblem (state.componentState.getData(),
                                                            static_cast<int> (state.componentState.getSize()));
            problem.isNotEmpty())
            return juce::Result::fail ("state file " + path + " cannot be read: " + problem);
    if (! isFenmoState (state.componentState))
        return juce::Result::fail ("state file " + path + " holds no Fenmo state");

    result = std::move (state);
    return juce::Result::ok();
}
} // namespace tamp::render
