// Audio files through libsndfile: every format it was built with that fenmo-render offers.

#include "fenmo-render/AudioIo.h"

#include <sndfile.h>

#include <vector>

namespace tamp::render
{
namespace
{
/** One output format: its extensions, its libsndfile major format and, for lossy formats, the
    one subtype it takes (0: the subtype follows the sample depth). */
struct FormatEntry
{
    const char* name;
    const char* extensions;
    int major;
    // Non-zero doubles as the mark of a lossy format: such an entry has no sample depth, gets a
    // compression level and is written from float samples.
    int fixedSubtype;
    bool takesFloat; // and 32-bit integers
};

// availableFormats keeps pointers into this table, so it needs static storage. Vorbis and Opus
// share the Ogg major format, so the major value alone does not identify an entry.
const FormatEntry formatTable[] = {
    { "WAV", "wav;wave", SF_FORMAT_WAV, 0, true },
    { "RF64", "rf64", SF_FORMAT_RF64, 0, true },
    { "W64", "w64", SF_FORMAT_W64, 0, true },
    { "AIFF", "aif;aiff", SF_FORMAT_AIFF, 0, true },
    { "FLAC", "flac", SF_FORMAT_FLAC, 0, false },
    { "Ogg Vorbis", "ogg;oga", SF_FORMAT_OGG, SF_FORMAT_VORBIS, false },
    { "Opus", "opus", SF_FORMAT_OGG, SF_FORMAT_OPUS, false },
    { "MP3", "mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, false },
};

// The Vorbis encoder has no set-up above this rate.
constexpr int vorbisHighestRate = 200000;

bool listed (int countCommand, int entryCommand, int format)
{
    int count = 0;
    sf_command (nullptr, countCommand, &count, sizeof (count));
    for (int i = 0; i < count; ++i)
    {
        SF_FORMAT_INFO info {};
        // The format field carries the list index in; on success the library overwrites it with
        // the format code that is compared here.
        info.format = i;
        if (sf_command (nullptr, entryCommand, &info, sizeof (info)) == 0 && info.format == format)
            return true;
    }
    return false;
}

int subtypeFor (const FormatEntry& entry, SampleDepth depth)
{
    if (entry.fixedSubtype != 0)
        return entry.fixedSubtype;
    switch (depth)
    {
        case SampleDepth::int16:
            return SF_FORMAT_PCM_16;
        case SampleDepth::int32:
            return SF_FORMAT_PCM_32;
        case SampleDepth::float32:
            return SF_FORMAT_FLOAT;
        case SampleDepth::int24:
            break;
    }
    return SF_FORMAT_PCM_24;
}

/** Asks the library itself, at run time, whether it can write this format. */
bool libraryWrites (const FormatEntry& entry)
{
    if (! listed (SFC_GET_FORMAT_MAJOR_COUNT, SFC_GET_FORMAT_MAJOR, entry.major))
        return false;
    // Ogg being listed does not tell which codecs are built in, so a lossy entry's subtype is
    // looked up as well.
    if (entry.fixedSubtype != 0 && ! listed (SFC_GET_FORMAT_SUBTYPE_COUNT, SFC_GET_FORMAT_SUBTYPE, entry.fixedSubtype))
        return false;
    SF_INFO info {};
    // The probe must not fail for reasons of rate or depth: 48 kHz is one of the rates Opus takes,
    // and 24 bits suit the entries without a fixed subtype, FLAC included.
    info.samplerate = 48000;
    info.channels = 2;
    info.format = entry.major | subtypeFor (entry, SampleDepth::int24);
    return sf_format_check (&info) != 0;
}

// The library is asked once, on the first call; later calls reuse the list. It keeps the order of
// formatTable, which is also the order shown in messages.
const std::vector<const FormatEntry*>& availableFormats()
{
    static const auto formats = []
    {
        std::vector<const FormatEntry*> result;
        for (const auto& entry : formatTable)
            if (libraryWrites (entry))
                result.push_back (&entry);
        return result;
    }();
    return formats;
}

// Expects the extension without its dot and ignores case, so "WAV" matches and ".wav" does not. A
// format in the table that the library cannot write gives null, just as an unknown extension does.
const FormatEntry* findFormat (const juce::String& extension)
{
    for (const auto* entry : availableFormats())
        if (juce::StringArray::fromTokens (entry->extensions, ";", "").contains (extension, true))
            return entry;
    return nullptr;
}

/** The sample depth of a file's subtype; false for lossy subtypes, which have none. */
bool depthOfSubtype (int subtype, SampleDepth& depth)
{
    switch (subtype)
    {
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III:
            return false;
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_ALAC_20:
        case SF_FORMAT_ALAC_24:
        case SF_FORMAT_DWVW_24:
            depth = SampleDepth::int24;
            return true;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_ALAC_32:
            depth = SampleDepth::int32;
            return true;
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
            depth = SampleDepth::float32;
            return true;
        // 16-bit PCM ends here together with 8-bit, A-law and other subtypes not listed, which are
        // reported as int16; encodingOfSubtype then supplies the more exact text.
        default:
            depth = SampleDepth::int16;
            return true;
    }
}

/** How a subtype stores samples when no SampleDepth names it exactly; empty otherwise. */
juce::String encodingOfSubtype (int subtype)
{
    switch (subtype)
    {
        case SF_FORMAT_DOUBLE:
            return "64-bit float";
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return "8-bit";
        case SF_FORMAT_ULAW:
            return juce::String (juce::CharPointer_UTF8 ("\xc2\xb5-law"));
        case SF_FORMAT_ALAW:
            return "A-law";
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return {};
        default:
            break;
    }
    SF_FORMAT_INFO info {};
    // Here the field takes the format code itself, not a list index as in listed.
    info.format = subtype;
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) == 0 && info.name != nullptr)
        return juce::String (info.name);
    return {};
}

// Owns the handle and closes it on destruction. openAudioReader fills in numChannels and hasDepth
// after construction, and read depends on both.
class SndfileReader final : public AudioFileReader
{
public:
    explicit SndfileReader (SNDFILE* f) : file (f) {}
    ~SndfileReader() override { sf_close (file); }

    bool read (float* const* channels, juce::int64 position, int numSamples) override
    {
        // Positions count frames, one sample per channel. Reading straight on needs no seek: after
        // 512 frames from 0, nextPosition is 512 and a read at 512 continues where the library
        // stands.
        if (position != nextPosition && sf_seek (file, position, SEEK_SET) < 0)
            return false;
        interleaved.resize (static_cast<size_t> (numSamples * numChannels));
        const auto got = sf_readf_float (file, interleaved.data(), numSamples);
        nextPosition = position + got;
        // A lossy decoder may deliver a few samples fewer than the header promised; the rest is
        // silence. A lossless file that ends early is damaged.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                channels[c][i] = i < got ? interleaved[static_cast<size_t> (i * numChannels + c)] : 0.0f;
        // Records where a lossless file really ends: 200 frames got out of 512 asked for at
        // position 1000 set framesHeld to 1200. The call still fails below.
        if (got >= 0 && got < numSamples && hasDepth)
            framesHeld = position + got;
        // A short read is tolerated only without a sample depth, that is, for lossy subtypes; a
        // library error fails either kind, even when the frame count is right.
        return got >= 0 && sf_error (file) == SF_ERR_NO_ERROR && (got == numSamples || ! hasDepth);
    }

private:
    SNDFILE* file;
    juce::int64 nextPosition = 0;
    std::vector<float> interleaved;
};

// Owns the handle. The flag ok latches the first failure: later writes skip the library call, and
// close still reports false at the end.
class SndfileWriter final : public AudioFileWriter
{
public:
    /** integerBits: 16, 24 or 32 for integer files, which get quantiseSample; 0 for float and lossy ones. */
    SndfileWriter (SNDFILE* f, int channels, int integerBits) : file (f), numChannels (channels), bits (integerBits) {}
    // The result of close is lost here, so a caller that wants to know whether the file was
    // finished must call close itself.
    ~SndfileWriter() override { close(); }

    bool write (const float* const* channels, int numSamples) override
    {
        const auto count = static_cast<size_t> (numSamples * numChannels);
        if (bits > 0)
        {
            quantised.resize (count);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    quantised[static_cast<size_t> (i * numChannels + c)] = quantiseSample (channels[c][i], bits);
            // The library takes these as full-scale 32-bit values and a 16-bit file keeps the
            // upper half, so quantiseSample has to deliver left-aligned values, one 16-bit step
            // being 65536.
            ok = ok && sf_writef_int (file, quantised.data(), numSamples) == numSamples;
            return ok;
        }
        interleaved.resize (count);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                interleaved[static_cast<size_t> (i * numChannels + c)] = channels[c][i];
        ok = ok && sf_writef_float (file, interleaved.data(), numSamples) == numSamples;
        return ok;
    }

    bool close() override
    {
        if (file != nullptr)
        {
            // sf_close stands first so that the handle is released even after a failed write; with
            // the operands swapped, a false ok would skip it.
            ok = sf_close (file) == 0 && ok;
            file = nullptr;
        }
        return ok;
    }

private:
    SNDFILE* file;
    int numChannels;
    int bits;
    bool ok = true;
    std::vector<float> interleaved;
    std::vector<int> quantised;
};

// Without a handle the library reports its last general error, which is where a failed sf_open
// leaves its reason.
juce::String libraryError (SNDFILE* file = nullptr) { return juce::String (sf_strerror (file)).trim(); }
} // namespace

juce::String audioBackendName()
{
    char version[128] = {};
    sf_command (nullptr, SFC_GET_LIB_VERSION, version, sizeof (version));
    return version;
}

juce::String writableFormatsText()
{
    juce::StringArray names;
    for (const auto* entry : availableFormats())
        names.add (juce::String (entry->name) + " (." + juce::String (entry->extensions).replace (";", ", .") + ")");
    return names.joinIntoString (", ");
}

bool canWriteExtension (const juce::String& extension) { return findFormat (extension) != nullptr; }

bool extensionHasDepth (const juce::String& extension)
{
    const auto* entry = findFormat (extension);
    return entry != nullptr && entry->fixedSubtype == 0;
}

// False for an unknown extension and for lossy formats, whatever the depth. FLAC accepts int16 and
// int24 but neither int32 nor float32; WAV accepts all four.
bool extensionTakesDepth (const juce::String& extension, SampleDepth depth)
{
    const auto* entry = findFormat (extension);
    if (entry == nullptr || entry->fixedSubtype != 0)
        return false;
    return entry->takesFloat || depth == SampleDepth::int16 || depth == SampleDepth::int24;
}

bool extensionIsLossless (const juce::String& extension) { return extensionHasDepth (extension); }

juce::Result openAudioReader (const juce::File& file, const juce::String& what,
                              std::unique_ptr<AudioFileReader>& result)
{
    SF_INFO info {};
    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (handle == nullptr)
        return juce::Result::fail ("cannot read the " + what + " file " + file.getFullPathName() + ": " + libraryError()
                                   + " (this build reads " + writableFormatsText() + ")");
    // From here on the reader is responsible for closing the handle. The caller's result is
    // replaced only on success.
    auto reader = std::make_unique<SndfileReader> (handle);
    reader->numChannels = info.channels;
    reader->sampleRate = info.samplerate;
    reader->lengthInSamples = info.frames;
    reader->hasDepth = depthOfSubtype (info.format & SF_FORMAT_SUBMASK, reader->depth);
    if (reader->hasDepth)
        reader->depthText = encodingOfSubtype (info.format & SF_FORMAT_SUBMASK);
    result = std::move (reader);
    return juce::Result::ok();
}

// The format, rate and channel checks run before sf_open, because opening for writing empties an
// existing file. The caller's result is set only on success.
juce::Result createAudioWriter (const juce::File& file, const juce::String& extension, double sampleRate,
                                int numChannels, SampleDepth depth, juce::int64 expectedSamples,
                                std::unique_ptr<AudioFileWriter>& result)
{
    const auto* entry = findFormat (extension);
    if (entry == nullptr)
        return juce::Result::fail ("this build cannot write ." + extension + " files; it writes "
                                   + writableFormatsText());

    SF_INFO info {};
    info.samplerate = juce::roundToInt (sampleRate);
    info.channels = numChannels;
    int major = entry->major;
    // A RIFF WAV counts its data in 32 bits; past 4 GB the file must be RF64.
    const auto bytesPerSample = bitsOf (depth) / 8;
    // Stereo in 32 bits takes 8 bytes a frame, so WAV serves up to 536862720 frames, about 3 h 6
    // min at 48 kHz. The limit lies 64 KiB under 4 GiB, which leaves room for the header.
    // expectedSamples is 64-bit, so the product is too.
    if (major == SF_FORMAT_WAV && expectedSamples * numChannels * bytesPerSample > 0xffff0000LL)
        major = SF_FORMAT_RF64;
    info.format = major | subtypeFor (*entry, depth);
    const auto described = (entry->fixedSubtype != 0 ? juce::String() : depthDescription (depth) + " ")
                           + juce::String (entry->name) + " at " + formatHz (sampleRate);
    const bool opusRate = juce::Array<int> { 8000, 12000, 16000, 24000, 48000 }.contains (info.samplerate);
    if (entry->fixedSubtype == SF_FORMAT_OPUS && ! opusRate)
        return juce::Result::fail ("cannot write " + described + ": Opus takes 8, 12, 16, 24 or 48 kHz");
    if (entry->fixedSubtype == SF_FORMAT_VORBIS && info.samplerate > vorbisHighestRate)
        return juce::Result::fail ("cannot write " + described + ": the Vorbis encoder takes rates up to "
                                   + formatHz (vorbisHighestRate));
    // Catches combinations the checks above let through, such as FLAC with 32-bit samples or a
    // channel count the format does not take.
    if (sf_format_check (&info) == 0)
        return juce::Result::fail ("cannot write " + described + (numChannels == 1 ? " mono" : " stereo"));

    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (handle == nullptr)
        return juce::Result::fail ("cannot write " + described + " to " + file.getFullPathName() + ": "
                                   + libraryError());
    if (entry->fixedSubtype != 0)
    {
        // Has to be set before the first audio is written. FLAC is not touched here and keeps the
        // library's default level.
        double quality = 0.1; // 0 is the best quality the encoder has, 1 the smallest file
        sf_command (handle, SFC_SET_COMPRESSION_LEVEL, &quality, sizeof (quality));
    }
    // The PEAK chunk carries the time of writing, so identical renders would differ.
    sf_command (handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    const bool integer = entry->fixedSubtype == 0 && depth != SampleDepth::float32;
    auto writer = std::make_unique<SndfileWriter> (handle, numChannels, integer ? bitsOf (depth) : 0);
    // Names the container really used, so a long WAV that was switched above is reported as RF64.
    writer->formatName = major == SF_FORMAT_RF64 ? juce::String ("RF64") : juce::String (entry->name);
    result = std::move (writer);
    return juce::Result::ok();
}
} // namespace tamp::render
