/*
 * Finds audio files that were cut off by reading their container headers directly. The first
 * twelve bytes choose a chunk walker, which fills in where the audio starts, how many bytes it
 * should have and how many bytes make a second. The promised size is then compared with what the
 * file holds from that start on. A separate test of the opening bytes tells whether a file looks
 * like audio at all, and it also decides the case of a file too short for those twelve bytes.
 */
#include "fenmo-render/HeaderCheck.h"

#include <cmath>

namespace tamp::render
{
namespace
{
/** What a header says about its audio data: where it starts, how many bytes it promises and how
    many bytes make a second. */
struct DataChunk
{
    // A promise of 0 or less means that no size is known, and the file is then not judged.
    juce::int64 start = 0, promisedBytes = 0;
    double bytesPerSecond = 0.0;
};

juce::uint32 le32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }
juce::uint32 be32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }
juce::uint16 be16 (const juce::uint8* p) { return juce::ByteOrder::bigEndianShort (p); }

/** An AIFF sample rate: an 80-bit extended float, big-endian. */
double extendedToDouble (const juce::uint8* p)
{
    const int exponent = ((p[0] & 0x7f) << 8) | p[1];
    const auto mantissa = (static_cast<juce::uint64> (be32 (p + 2)) << 32) | be32 (p + 6);
    // The mantissa is an integer whose leading 1 sits at bit 63, so 63 is taken off besides the
    // bias of 16383. Exponent 16398 gives -48, and a mantissa of 44100 × 2^48 becomes 44100 Hz.
    return std::ldexp (static_cast<double> (mantissa), exponent - 16383 - 63);
}

/** Walks the chunks of a RIFF/RF64 file; false when the header ends before the data chunk. */
bool findWavData (juce::InputStream& in, bool rf64, DataChunk& data)
{
    // Stays -1, an unknown size, when no ds64 chunk comes before the data.
    juce::int64 rf64DataBytes = -1;
    for (;;)
    {
        juce::uint8 head[8];
        if (in.read (head, 8) != 8)
            return false;
        const auto id = juce::String::createStringFromData (head, 4);
        const juce::int64 size = le32 (head + 4);
        // Chunks are padded to an even length that size does not include: a size of 5 moves on by
        // 6. Worked out before the body is read, so the reads below cannot shift it.
        const auto next = in.getPosition() + size + (size & 1);
        if (id == "ds64" && size >= 16)
        {
            juce::uint8 ds64[16];
            if (in.read (ds64, 16) != 16)
                return false;
            // The data size is the second 64-bit field, stored low word first.
            rf64DataBytes =
                static_cast<juce::int64> ((static_cast<juce::uint64> (le32 (ds64 + 12)) << 32) | le32 (ds64 + 8));
        }
        else if (id == "fmt " && size >= 16)
        {
            juce::uint8 fmt[16];
            if (in.read (fmt, 16) != 16)
                return false;
            data.bytesPerSecond = le32 (fmt + 8);
        }
        else if (id == "data")
        {
            data.start = in.getPosition();
            // All ones in the 32-bit field of an RF64 file refers to the ds64 size; other values
            // count as they stand.
            data.promisedBytes = rf64 && size == 0xffffffff ? rf64DataBytes : size;
            return true;
        }
        // Each step moves forward by at least the 8 header bytes, so the walk cannot stay on one
        // chunk.
        if (! in.setPosition (next))
            return false;
    }
}

/** Walks the chunks of a Sony Wave64 file, whose chunks have 16-byte GUIDs (the first four bytes
    spell the name) and 64-bit sizes that count the 24-byte chunk header, aligned to 8 bytes. */
bool findWave64Data (juce::InputStream& in, DataChunk& data)
{
    // Skips the opening GUID (16 bytes), the file size (8) and the "wave" GUID (16).
    if (! in.setPosition (40))
        return false;
    for (;;)
    {
        juce::uint8 head[24];
        if (in.read (head, 24) != 24)
            return false;
        const auto id = juce::String::createStringFromData (head, 4);
        const auto size = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt64 (head + 16));
        // A smaller size cannot cover the chunk's own header, and a size of 0 would lead back to
        // the same chunk for ever.
        if (size < 24)
            return false;
        // Counted from the start of the chunk, hence the -24: a size of 30 is rounded up to 32.
        const auto next = in.getPosition() - 24 + ((size + 7) & ~static_cast<juce::int64> (7));
        if (id == "fmt " && size >= 24 + 16)
        {
            juce::uint8 fmt[16];
            if (in.read (fmt, 16) != 16)
                return false;
            data.bytesPerSecond = le32 (fmt + 8);
        }
        else if (id == "data")
        {
            data.start = in.getPosition();
            data.promisedBytes = size - 24;
            return true;
        }
        if (! in.setPosition (next))
            return false;
    }
}

/** Walks the chunks of an AIFF/AIFC file; false when the header ends before the sound data. */
bool findAiffData (juce::InputStream& in, DataChunk& data)
{
    juce::int64 frames = -1, frameBytes = 0;
    for (;;)
    {
        juce::uint8 head[8];
        if (in.read (head, 8) != 8)
            return false;
        const auto id = juce::String::createStringFromData (head, 4);
        const juce::int64 size = be32 (head + 4);
        const auto next = in.getPosition() + size + (size & 1);
        if (id == "COMM" && size >= 18)
        {
            juce::uint8 comm[18];
            if (in.read (comm, 18) != 18)
                return false;
            frames = be32 (comm + 2);
            // Sample sizes are rounded up to whole bytes: 2 channels of 20 bits take 2 × 3 = 6
            // bytes a frame.
            frameBytes = static_cast<juce::int64> (be16 (comm)) * ((be16 (comm + 6) + 7) / 8);
            data.bytesPerSecond = static_cast<double> (frameBytes) * extendedToDouble (comm + 8);
        }
        else if (id == "SSND" && size >= 8)
        {
            juce::uint8 ssnd[8];
            if (in.read (ssnd, 8) != 8)
                return false;
            // The sound data may begin some bytes into the chunk, by the offset in its first
            // field.
            data.start = in.getPosition() + be32 (ssnd);
            // The promise comes from the frame count in COMM; if that chunk has not been seen, it
            // is unknown.
            data.promisedBytes = frames >= 0 ? frames * frameBytes : -1;
            return true;
        }
        if (! in.setPosition (next))
            return false;
    }
}

// The rate must be above zero, which the caller checks first. 88200 bytes at 176400 a second read
// "0.50 s".
juce::String seconds (juce::int64 bytes, double bytesPerSecond)
{
    return juce::String (static_cast<double> (bytes) / bytesPerSecond, 2) + " s";
}
} // namespace

juce::String findHeaderDamage (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::uint8 magic[12] = {};
    if (! in.openedOk() || in.read (magic, 12) != 12)
        return looksLikeAudioFile (file) ? "its header is cut short" : juce::String();
    const auto riff = juce::String::createStringFromData (magic, 4);
    const auto kind = juce::String::createStringFromData (magic + 8, 4);
    DataChunk data;
    bool found = false;
    // The stream now stands just past the twelve bytes, at the first chunk, where both of these
    // walkers need it.
    if ((riff == "RIFF" || riff == "RF64" || riff == "BW64") && kind == "WAVE")
        found = findWavData (in, riff != "RIFF", data);
    else if (riff == "FORM" && (kind == "AIFF" || kind == "AIFC"))
        found = findAiffData (in, data);
    else if (riff == "riff" && file.getSize() >= 40)
    {
        juce::uint8 wave[4] = {};
        if (! in.setPosition (24) || in.read (wave, 4) != 4 || juce::String::createStringFromData (wave, 4) != "wave")
            return {};
        found = findWave64Data (in, data);
    }
    else
        return {};

    if (! found)
        return "its header is cut short";
    // Streaming writers leave the size open (0 or all ones) until they finish; nothing is promised.
    if (data.promisedBytes <= 0 || data.promisedBytes == 0xffffffff || data.bytesPerSecond <= 0.0)
        return {};
    // The start can lie beyond the end of a short file, which counts as no audio present.
    const auto presentBytes = std::max<juce::int64> (0, file.getSize() - data.start);
    // Chunks after the audio count as present too, so a file is reported only when even these do
    // not make up the promise.
    if (presentBytes >= data.promisedBytes)
        return {};
    return "its header promises " + seconds (data.promisedBytes, data.bytesPerSecond) + " of audio but the file holds "
           + seconds (presentBytes, data.bytesPerSecond);
}

bool looksLikeAudioFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    juce::uint8 magic[4] = {};
    if (! in.openedOk() || in.read (magic, 4) != 4)
        return false;
    const auto text = juce::String::createStringFromData (magic, 4);
    for (const auto* known : { "RIFF", "RF64", "BW64", "FORM", "fLaC", "OggS", "riff" })
        if (text == known)
            return true;
    // An MPEG frame starts with eleven set bits: 0xff and the top three of the next byte, so 0xff
    // 0xfb matches.
    return text.startsWith ("ID3") || (magic[0] == 0xff && (magic[1] & 0xe0) == 0xe0);
}
} // namespace tamp::render
