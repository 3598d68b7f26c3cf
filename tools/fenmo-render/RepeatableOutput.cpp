/*
 * Patches the bytes in finished audio files that would differ between identical renders. An Ogg
 * file is loaded whole, checked page by page while its contents are hashed, then given new serials
 * and checksums in memory and written back once. For a PEAK chunk, four bytes are overwritten in
 * place. The two functions share no state, and each expects a file that is already complete.
 */
#include "fenmo-render/RepeatableOutput.h"

#include <array>
#include <cstring>
#include <map>

namespace tamp::render
{
namespace
{
constexpr size_t pageHeaderBytes = 27;
constexpr size_t serialOffset = 14, checksumOffset = 22;

/** The Ogg page checksum: CRC-32 with polynomial 0x04c11db7, not reflected, starting at 0. */
juce::uint32 oggChecksum (const juce::uint8* data, size_t size)
{
    static const auto table = []
    {
        std::array<juce::uint32, 256> t {};
        for (juce::uint32 i = 0; i < 256; ++i)
        {
            // Entry 1 starts as 0x01000000, reaches the top bit after seven shifts, and the eighth
            // folds in the polynomial, so t[1] is 0x04c11db7.
            juce::uint32 r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    juce::uint32 crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xff];
    return crc;
}

void putLittleEndian (juce::uint8* at, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<juce::uint8> (value >> (8 * i));
}

/** The size of the page at offset, header included; 0 when no whole page starts there. */
size_t pageSize (const juce::uint8* data, size_t size, size_t offset)
{
    if (offset + pageHeaderBytes > size || std::memcmp (data + offset, "OggS", 4) != 0)
        return 0;
    // Byte 26 counts the segments, whose one-byte lengths follow the header, so that table must
    // lie inside the file before it is read. Segments of 255 and 10 bytes make a page of 27 + 2 +
    // 265 = 294.
    const size_t segments = data[offset + 26];
    if (offset + pageHeaderBytes + segments > size)
        return 0;
    size_t body = 0;
    for (size_t s = 0; s < segments; ++s)
        body += data[offset + pageHeaderBytes + s];
    const auto total = pageHeaderBytes + segments + body;
    return offset + total <= size ? total : 0;
}
} // namespace

bool makeOggSerialsRepeatable (const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block) || block.getSize() < pageHeaderBytes)
        return false;
    auto* data = static_cast<juce::uint8*> (block.getData());
    const auto size = block.getSize();

    // First pass: the pages must tile the file; the new serial hashes their bodies (FNV-1a).
    juce::uint32 hash = 2166136261u;
    for (size_t offset = 0; offset < size;)
    {
        const auto page = pageSize (data, size, offset);
        if (page == 0)
            return false;
        // The header stays out of the hash because it holds the old serial and checksum, which
        // would make the result vary.
        const size_t headerEnd = pageHeaderBytes + data[offset + 26];
        for (size_t i = headerEnd; i < page; ++i)
            hash = (hash ^ data[offset + i]) * 16777619u;
        offset += page;
    }

    std::map<juce::uint32, juce::uint32> serials;
    for (size_t offset = 0; offset < size;)
    {
        const auto page = pageSize (data, size, offset);
        auto* header = data + offset;
        const auto old = juce::ByteOrder::littleEndianInt (header + serialOffset);
        // An existing entry is kept, so a stream's later pages get the serial of its first; new
        // streams get hash, hash + 1 and so on, which keeps them distinct.
        const auto found = serials.emplace (old, hash + static_cast<juce::uint32> (serials.size())).first;
        putLittleEndian (header + serialOffset, found->second);
        // The checksum is computed with its own field zeroed and the new serial already in place,
        // so this order matters.
        putLittleEndian (header + checksumOffset, 0);
        putLittleEndian (header + checksumOffset, oggChecksum (header, page));
        offset += page;
    }
    return file.replaceWithData (data, size);
}

bool clearPeakChunkTime (const juce::File& file)
{
    // The chunk: "PEAK", its size, a version and the time stamp, then the peaks.
    constexpr size_t searched = 4096, timeOffset = 12;
    juce::MemoryBlock head;
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return false;
        head.setSize (searched, true);
        head.setSize (static_cast<size_t> (in.read (head.getData(), static_cast<int> (searched))));
    }
    const auto* data = static_cast<const char*> (head.getData());
    for (size_t i = 0; i + timeOffset + 4 <= head.getSize(); ++i)
        if (std::memcmp (data + i, "PEAK", 4) == 0)
        {
            // JUCE opens an existing file at its end without truncating it, hence the seek: a tag
            // at 36 puts the stamp at bytes 48 to 51.
            juce::FileOutputStream out (file);
            if (! out.openedOk() || ! out.setPosition (static_cast<juce::int64> (i + timeOffset)))
                return false;
            const juce::uint8 zero[4] = {};
            if (! out.write (zero, 4))
                return false;
            // Buffered bytes are written out first, so that the status covers a failed write.
            out.flush();
            return out.getStatus().wasOk();
        }
    return true;
}
} // namespace tamp::render
