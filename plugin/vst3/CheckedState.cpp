#include "plugin/vst3/CheckedState.h"

#include "plugin/StateBounds.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace tamp::vst3
{
namespace
{
// The framework ends a saved state with a size word, its private data, another size word
// (the private data's length) and this marker.
constexpr const char trailerMarker[] = "JUCEPrivateData";
constexpr std::size_t markerLength = sizeof (trailerMarker) - 1;
constexpr std::size_t sizeWord = sizeof (std::uint64_t);

// The plug-in's own data plus the framework's trailer around it.
constexpr std::size_t maxStreamBytes = StateLimits::maxBytes + 4096;

std::uint64_t littleEndianWord (const char* bytes) noexcept
{
    std::uint64_t value = 0;
    for (std::size_t i = sizeWord; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char> (bytes[i]);
    return value;
}

/** The length of the private-data trailer bytes end in (0 when none), or none when its size runs
    past them. */
std::optional<std::size_t> trailerLength (const std::vector<char>& bytes) noexcept
{
    const auto size = bytes.size();
    if (size < markerLength + sizeWord
        || std::memcmp (bytes.data() + size - markerLength, trailerMarker, markerLength) != 0)
        return std::size_t { 0 };
    const auto privateSize = littleEndianWord (bytes.data() + size - markerLength - sizeWord);
    // Both size words and the marker must fit too; compared without overflow.
    const auto framing = markerLength + 2 * sizeWord;
    if (size < framing || privateSize > size - framing)
        return std::nullopt;
    return framing + static_cast<std::size_t> (privateSize);
}

/** Appends what the stream holds from its position on; false when that is more than a state. */
bool readRest (Steinberg::IBStream& stream, std::vector<char>& bytes)
{
    char chunk[16384];
    for (;;)
    {
        Steinberg::int32 read = 0;
        const auto result = stream.read (chunk, static_cast<Steinberg::int32> (sizeof (chunk)), &read);
        if (read <= 0 || read > static_cast<Steinberg::int32> (sizeof (chunk)))
            return true;
        bytes.insert (bytes.end(), chunk, chunk + read);
        if (bytes.size() > maxStreamBytes)
            return false;
        if (result != Steinberg::kResultOk)
            return true;
    }
}
} // namespace

bool hasConsistentTrailer (const std::vector<char>& bytes) noexcept { return trailerLength (bytes).has_value(); }

bool readCheckedState (Steinberg::IBStream& stream, std::vector<char>& bytes)
{
    bytes.clear();
    // The state starts where the host's stream stands (it may have written a header of its own).
    if (! readRest (stream, bytes))
        return false;
    // A host that hands over a stream it has just written, left at its end: the framework reads
    // every stream from its start, and such hosts work with it.
    Steinberg::int64 position = 0;
    if (bytes.empty() && stream.tell (&position) == Steinberg::kResultOk && position > 0
        && stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr) == Steinberg::kResultOk
        && ! readRest (stream, bytes))
        return false;
    return ! bytes.empty() && hasConsistentTrailer (bytes);
}

bool isWholeState (const std::vector<char>& bytes)
{
    const auto size = static_cast<int> (bytes.size());
    if (bytes.size() > maxStreamBytes || storedStateProblem (bytes.data(), size).isNotEmpty())
        return false;
    const auto trailer = trailerLength (bytes);
    if (! trailer)
        return false;
    // The wrapper's text fits inside the bytes (checked above); only its terminator may stand
    // between it and the trailer. A state cut inside the trailer's zero words before its private
    // data still ends in zeros only: nothing of it is lost.
    const auto textEnd = 8 + static_cast<std::size_t> (juce::ByteOrder::littleEndianInt (bytes.data() + 4));
    const auto dataEnd = bytes.size() - *trailer;
    return textEnd <= dataEnd
           && std::all_of (bytes.begin() + static_cast<std::ptrdiff_t> (textEnd),
                           bytes.begin() + static_cast<std::ptrdiff_t> (dataEnd), [] (char c) { return c == 0; });
}
} // namespace tamp::vst3
