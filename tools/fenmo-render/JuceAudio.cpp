// Audio files through JUCE's own WAV and AIFF code, for builds without libsndfile.

#include "fenmo-render/AudioIo.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace tamp::render
{
namespace
{
// Extensions are compared without their dot and in any letter case.
bool isAiff (const juce::String& extension)
{
    return extension.equalsIgnoreCase ("aif") || extension.equalsIgnoreCase ("aiff");
}

bool isWav (const juce::String& extension)
{
    return extension.equalsIgnoreCase ("wav") || extension.equalsIgnoreCase ("wave");
}

// Adapts a JUCE reader to AudioFileReader. openAudioReader fills in the inherited properties, and
// read relies on numChannels being set, since it passes that on as the number of destination
// channels.
class JuceReader final : public AudioFileReader
{
public:
    explicit JuceReader (std::unique_ptr<juce::AudioFormatReader> r) : reader (std::move (r)) {}

    // Takes ownership. Until this has been given a reader, an object built with nullptr must not
    // be read from.
    void setReader (std::unique_ptr<juce::AudioFormatReader> r) { reader = std::move (r); }

    bool read (float* const* channels, juce::int64 position, int numSamples) override
    {
        return reader->read (channels, numChannels, position, numSamples);
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
};

// Writes blocks through a JUCE writer, either as floats or as integers rounded here first. After
// close the writer is gone, so further calls to write or close return false.
class JuceWriter final : public AudioFileWriter
{
public:
    /** integerBits: 16, 24 or 32 for integer files, which get quantiseSample; 0 for float ones. */
    JuceWriter (std::unique_ptr<juce::AudioFormatWriter> w, const juce::File& f, int integerBits)
        : writer (std::move (w)), file (f), bits (integerBits)
    {
    }

    bool write (const float* const* channels, int numSamples) override
    {
        if (writer == nullptr
            || ! (bits > 0 ? writeQuantised (channels, numSamples)
                           : writer->writeFromFloatArrays (channels, static_cast<int> (writer->getNumChannels()),
                                                           numSamples)))
            return false;
        // Counted only after a successful write, since close derives the expected file size from
        // it.
        samplesWritten += numSamples;
        return true;
    }

    bool close() override
    {
        if (writer == nullptr)
            return false;
        // Worked out before the reset, which destroys the writer that knows the format. For
        // example, 48000 samples of 24-bit stereo need 288000 bytes; the header comes on top, so a
        // complete file is larger than this.
        const auto dataBytes = samplesWritten * writer->getNumChannels() * writer->getBitsPerSample() / 8;
        writer.reset(); // completes the header and closes the stream
        // A stream reports a full disk only when it is flushed on closing, so the size tells.
        return file.getSize() >= dataBytes;
    }

private:
    // Rounds the block into one integer buffer per channel and hands their addresses to the
    // writer. It handles at most two channels, matching the two buffers and the three pointers.
    bool writeQuantised (const float* const* channels, int numSamples)
    {
        const int numChannels = std::min (2, static_cast<int> (writer->getNumChannels()));
        const int* pointers[3] = {}; // null-terminated, as the writer takes them
        for (int c = 0; c < numChannels; ++c)
        {
            // The buffers are members so that their memory is reused from block to block. Each is
            // resized before its address is taken, as resizing may move the data.
            auto& dest = quantised[static_cast<size_t> (c)];
            dest.resize (static_cast<size_t> (numSamples));
            for (int i = 0; i < numSamples; ++i)
                dest[static_cast<size_t> (i)] = quantiseSample (channels[c][i], bits);
            pointers[c] = dest.data();
        }
        return writer->write (pointers, numSamples);
    }

    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::File file;
    int bits;
    std::vector<int> quantised[2];
    juce::int64 samplesWritten = 0;
};
} // namespace

juce::String audioBackendName() { return "JUCE"; }

juce::String writableFormatsText() { return "WAV (.wav, .wave), AIFF (.aif, .aiff)"; }

bool canWriteExtension (const juce::String& extension) { return isWav (extension) || isAiff (extension); }

bool extensionHasDepth (const juce::String& extension) { return canWriteExtension (extension); }

// JUCE writes 32-bit WAV as float and 32-bit AIFF as integers.
bool extensionTakesDepth (const juce::String& extension, SampleDepth depth)
{
    // Of the two 32-bit depths, each container accepts just one, so these cases come before the
    // general answer.
    if (depth == SampleDepth::float32)
        return isWav (extension);
    if (depth == SampleDepth::int32)
        return isAiff (extension);
    return canWriteExtension (extension);
}

bool extensionIsLossless (const juce::String& extension) { return canWriteExtension (extension); }

// On success result owns the reader, which in turn owns the file stream. On failure result is left
// as it was and the Result carries a message, in which what names the role of the file.
juce::Result openAudioReader (const juce::File& file, const juce::String& what,
                              std::unique_ptr<AudioFileReader>& result)
{
    juce::AudioFormatManager formats;
    // The manager takes ownership of the format objects; true marks WAV as the default format.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

    auto stream = file.createInputStream();
    if (stream == nullptr)
        return juce::Result::fail ("cannot open the " + what + " file " + file.getFullPathName()
                                   + " (no read permission?)");
    std::unique_ptr<juce::AudioFormatReader> reader;
    // Formats are tried by content, so a WAV named .aif still reads.
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        // A failed attempt leaves the stream somewhere past the start, so each format begins from
        // a rewound one.
        stream->setPosition (0);
        // With false the stream is not deleted when the format does not match, so it can be
        // offered to the next one. A reader that was created owns the stream, hence the release
        // below.
        reader.reset (formats.getKnownFormat (i)->createReaderFor (stream.get(), false));
        if (reader != nullptr)
            stream.release();
    }
    if (reader == nullptr)
        return juce::Result::fail ("cannot read the " + what + " file " + file.getFullPathName()
                                   + ": not a WAV or AIFF file (this build reads " + writableFormatsText() + ")");

    // Starts without a reader so that the properties can be copied from it before it is moved in
    // at the end.
    auto r = std::make_unique<JuceReader> (nullptr);
    r->numChannels = static_cast<int> (reader->numChannels);
    r->sampleRate = reader->sampleRate;
    r->lengthInSamples = reader->lengthInSamples;
    r->hasDepth = true;
    // Depths between the supported ones go up to the next larger: 8-bit files count as int16 and
    // 20-bit files as int24. Floating point is tested first because it also has 32 bits.
    r->depth = reader->usesFloatingPointData ? SampleDepth::float32
               : reader->bitsPerSample > 24  ? SampleDepth::int32
               : reader->bitsPerSample > 16  ? SampleDepth::int24
                                             : SampleDepth::int16;
    r->setReader (std::move (reader));
    result = std::move (r);
    return juce::Result::ok();
}

// Opens the file, creates a writer for the format the extension names and wraps it in a
// JuceWriter. Only the extension is checked here; extensionTakesDepth tells whether a depth suits
// it. The unnamed length parameter is not needed by this backend.
juce::Result createAudioWriter (const juce::File& file, const juce::String& extension, double sampleRate,
                                int numChannels, SampleDepth depth, juce::int64,
                                std::unique_ptr<AudioFileWriter>& result)
{
    if (! canWriteExtension (extension))
        return juce::Result::fail ("this build cannot write ." + extension + " files; it writes "
                                   + writableFormatsText());
    std::unique_ptr<juce::AudioFormat> format;
    if (isAiff (extension))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    const int bits = bitsOf (depth);
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
    if (out == nullptr)
        return juce::Result::fail ("cannot write to the folder " + file.getParentDirectory().getFullPathName());
    // A null result means that the format refused the rate, channel count or depth. The stream is
    // still owned by out in that case and is closed on return.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (out.get(), sampleRate, static_cast<unsigned int> (numChannels), bits, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("cannot write " + depthDescription (depth) + " " + format->getFormatName() + " at "
                                   + formatHz (sampleRate) + " to " + file.getFullPathName());
    out.release(); // the writer owns the stream now
    // Passing 0 bits for float32 makes JuceWriter hand the floats over directly instead of
    // quantising them.
    result = std::make_unique<JuceWriter> (std::move (writer), file, depth == SampleDepth::float32 ? 0 : bits);
    result->formatName = isAiff (extension) ? "AIFF" : "WAV";
    return juce::Result::ok();
}
} // namespace tamp::render
