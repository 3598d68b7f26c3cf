#include "fenmo-render/AudioFiles.h"

namespace tamp::render
{
namespace
{
bool isAiffName (const juce::File& file) { return file.hasFileExtension ("aif;aiff"); }

juce::Result failed (const juce::String& message) { return juce::Result::fail (message); }
} // namespace

juce::Result InputSignal::open (const juce::File& file, const juce::String& what, std::unique_ptr<InputSignal>& result)
{
    const auto path = file.getFullPathName();
    if (file.isDirectory())
        return failed (what + " is a folder, not an audio file: " + path);
    if (! file.existsAsFile())
        return failed (what + " file not found: " + path);

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

    std::unique_ptr<juce::AudioFormatReader> reader;
    if (auto stream = file.createInputStream())
    {
        // Formats are tried by content, so a WAV named .aif still reads.
        for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
        {
            stream->setPosition (0);
            reader.reset (formats.getKnownFormat (i)->createReaderFor (stream.get(), false));
            if (reader != nullptr)
                stream.release();
        }
    }
    else
        return failed ("cannot open the " + what + " file " + path + " (no read permission?)");

    if (reader == nullptr)
        return failed ("cannot read the " + what + " file " + path + ": not a WAV or AIFF file");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return failed ("the " + what + " file " + path + " has " + juce::String (reader->numChannels)
                       + " channels; only mono and stereo are supported");
    if (reader->sampleRate < 8000.0 || reader->sampleRate > 768000.0)
        return failed ("the " + what + " file " + path + " has an unusable sample rate ("
                       + juce::String (reader->sampleRate) + " Hz)");
    if (reader->lengthInSamples <= 0)
        return failed ("the " + what + " file " + path + " contains no audio");

    result.reset (new InputSignal());
    result->numChannels = static_cast<int> (reader->numChannels);
    result->sampleRate = reader->sampleRate;
    result->length = reader->lengthInSamples;
    result->name = file.getFileName();
    result->reader = std::move (reader);
    return juce::Result::ok();
}

std::unique_ptr<InputSignal> InputSignal::fromBuffer (juce::AudioBuffer<float> audio, double rate,
                                                      const juce::String& signalName)
{
    std::unique_ptr<InputSignal> result (new InputSignal());
    result->numChannels = audio.getNumChannels();
    result->sampleRate = rate;
    result->length = audio.getNumSamples();
    result->name = signalName;
    result->buffer = std::move (audio);
    return result;
}

void InputSignal::read (juce::AudioBuffer<float>& dest, int destStart, int numSamples, juce::int64 sourcePosition)
{
    for (int c = 0; c < numChannels; ++c)
        dest.clear (c, destStart, numSamples);

    const auto from = std::max<juce::int64> (sourcePosition, 0);
    const auto to = std::min<juce::int64> (sourcePosition + numSamples, length);
    if (to <= from)
        return;
    const int offset = static_cast<int> (from - sourcePosition);
    const int count = static_cast<int> (to - from);

    if (reader != nullptr)
        reader->read (&dest, destStart + offset, count, from, true, numChannels > 1);
    else
        for (int c = 0; c < numChannels; ++c)
            dest.copyFrom (c, destStart + offset, buffer, c, static_cast<int> (from), count);
}

OutputAudioFile::OutputAudioFile (const juce::File& targetFile)
    : target (targetFile), temporary (targetFile, juce::TemporaryFile::useHiddenFile)
{
}

juce::Result OutputAudioFile::create (const juce::File& target, double sampleRate, int numChannels, bool floatSamples,
                                      std::unique_ptr<OutputAudioFile>& result)
{
    const bool aiff = isAiffName (target);
    if (! aiff && ! target.hasFileExtension ("wav;wave"))
        return failed ("output " + target.getFullPathName() + " must end in .wav or .aiff");
    if (aiff && floatSamples)
        return failed ("--float needs a .wav output; " + target.getFileName() + " is AIFF");
    if (const auto problem = checkWritableTarget (target); problem.isNotEmpty())
        return failed (problem);

    std::unique_ptr<OutputAudioFile> file (new OutputAudioFile (target));
    auto stream = file->temporary.getFile().createOutputStream();
    if (stream == nullptr)
        return failed ("cannot write to the folder " + target.getParentDirectory().getFullPathName());

    std::unique_ptr<juce::AudioFormat> format;
    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    std::unique_ptr<juce::OutputStream> out (stream.release());
    const int bits = floatSamples ? 32 : 24;
    file->writer.reset (
        format->createWriterFor (out.get(), sampleRate, static_cast<unsigned int> (numChannels), bits, {}, 0));
    if (file->writer == nullptr)
        return failed ("cannot write " + juce::String (bits) + "-bit " + format->getFormatName() + " at "
                       + juce::String (sampleRate) + " Hz to " + target.getFullPathName());
    out.release(); // the writer owns the stream now
    result = std::move (file);
    return juce::Result::ok();
}

bool OutputAudioFile::write (const juce::AudioBuffer<float>& source, int start, int numSamples)
{
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (source, start, numSamples))
        return false;
    samplesWritten += numSamples;
    return true;
}

juce::Result OutputAudioFile::commit()
{
    if (writer == nullptr)
        return failed ("output " + target.getFullPathName() + " was not opened");
    const auto dataBytes = samplesWritten * writer->getNumChannels() * writer->getBitsPerSample() / 8;
    writer.reset(); // completes the header and closes the stream
    // A stream reports a full disk only when it is flushed on closing, so the size tells.
    if (temporary.getFile().getSize() < dataBytes || ! temporary.overwriteTargetFileWithTemporary())
        return failed ("cannot write " + target.getFullPathName());
    return juce::Result::ok();
}

juce::String checkWritableTarget (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return "output folder does not exist: " + folder.getFullPathName();
    if (target.isDirectory())
        return "output is a folder: " + target.getFullPathName();
    if (! folder.hasWriteAccess())
        return "cannot write to the output folder " + folder.getFullPathName();
    return {};
}

juce::Result writeFileAtomically (const juce::File& target, const juce::MemoryBlock& data)
{
    if (const auto problem = checkWritableTarget (target); problem.isNotEmpty())
        return failed (problem);
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    if (! temporary.getFile().replaceWithData (data.getData(), data.getSize())
        || ! temporary.overwriteTargetFileWithTemporary())
        return failed ("cannot write " + target.getFullPathName());
    return juce::Result::ok();
}
} // namespace tamp::render
