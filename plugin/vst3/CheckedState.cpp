#include "plugin/vst3/CheckedState.h"

#include "plugin/StateBounds.h"

#include <cstdint>
#include <cstring>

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
} // namespace

bool hasConsistentTrailer (const std::vector<char>& bytes) noexcept
{
    const auto size = bytes.size();
    if (size < markerLength + sizeWord
        || std::memcmp (bytes.data() + size - markerLength, trailerMarker, markerLength) != 0)
        return true;
    const auto privateSize = littleEndianWord (bytes.data() + size - markerLength - sizeWord);
    // Both size words and the marker must fit too; compared without overflow.
    const auto framing = markerLength + 2 * sizeWord;
    return size >= framing && privateSize <= size - framing;
}

bool readCheckedState (Steinberg::IBStream& stream, std::vector<char>& bytes)
{
    bytes.clear();
    stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    char chunk[16384];
    for (;;)
    {
        Steinberg::int32 read = 0;
        const auto result = stream.read (chunk, static_cast<Steinberg::int32> (sizeof (chunk)), &read);
        if (read <= 0 || read > static_cast<Steinberg::int32> (sizeof (chunk)))
            break;
        bytes.insert (bytes.end(), chunk, chunk + read);
        if (bytes.size() > maxStreamBytes)
            return false;
        if (result != Steinberg::kResultOk)
            break;
    }
    return ! bytes.empty() && hasConsistentTrailer (bytes);
}
} // namespace tamp::vst3
