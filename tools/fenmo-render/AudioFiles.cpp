/*
 * Reads the audio a render is fed and writes the audio and data files it produces. Input is
 * checked once when opened, then fetched block by block at any position, with silence outside the
 * signal and non-finite samples zeroed and counted for a later warning. Output goes to a hidden
 * temporary file that is registered for removal on a signal; it has to be created, written and
 * then committed, and only the commit replaces the target. The remaining functions choose an
 * output's sample depth and extension, convert samples to integers and word the messages.
 */
#include "fenmo-render/AudioFiles.h"

#include "fenmo-render/HeaderCheck.h"
#include "fenmo-render/RepeatableOutput.h"
#include "fenmo-render/SignalCleanup.h"

namespace tamp::render
{
namespace
{
juce::Result failed (const juce::String& message) { return juce::Result::fail (message); }

/** Fails unless this build writes the format that target's extension names. */
juce::Result checkOutputFormat (const juce::File& target)
{
    // getFileExtension includes the dot, so ".wav" becomes "wav"; a name without an extension
    // gives an empty string, which the message below leaves out.
    const auto extension = target.getFileExtension().fromFirstOccurrenceOf (".", false, false);
    if (canWriteExtension (extension))
        return juce::Result::ok();
    return failed ("output " + target.getFullPathName() + ": this build writes " + writableFormatsText()
                   + (extension.isEmpty() ? juce::String() : ", not ." + extension));
}
} // namespace

// The checks run from the cheapest and most specific to those that need an open reader, so the
// user gets the most exact reason. result is set only after all of them pass; on failure the
// caller's pointer is untouched.
juce::Result InputSignal::open (const juce::File& file, const juce::String& what, std::unique_ptr<InputSignal>& result)
{
    const auto path = file.getFullPathName();
    if (file.isDirectory())
        return failed (what + " is a folder, not an audio file: " + path);
    if (! file.existsAsFile())
        return failed (what + " file not found: " + path);

    // Checked before a reader is opened, so that a damaged header is reported as such and not as a
    // general failure to open.
    if (const auto damage = findHeaderDamage (file); damage.isNotEmpty())
        return failed ("the " + what + " file " + path + " is damaged: " + damage);
    std::unique_ptr<AudioFileReader> reader;
    if (const auto r = openAudioReader (file, what, reader); r.failed())
        return looksLikeAudioFile (file)
                   ? failed (r.getErrorMessage() + "; the file looks damaged (cut short or corrupted)")
                   : r;
    // Two is a hard limit here: read and OutputAudioFile::write pass pointer arrays with room for
    // two channels.
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return failed ("the " + what + " file " + path + " has " + juce::String (reader->numChannels)
                       + " channels; only mono and stereo are supported");
    if (reader->sampleRate < 8000.0 || reader->sampleRate > 768000.0)
        return failed ("the " + what + " file " + path + " has an unusable sample rate ("
                       + formatHz (reader->sampleRate) + ")");
    if (reader->lengthInSamples <= 0)
        return failed ("the " + what + " file " + path + " contains no audio");

    result.reset (new InputSignal());
    result->numChannels = static_cast<int> (reader->numChannels);
    result->sampleRate = reader->sampleRate;
    result->length = reader->lengthInSamples;
    result->name = file.getFileName();
    result->role = what;
    result->path = path;
    // Without a depth from the reader, both fields stay empty, and chooseOutputDepth then falls
    // back to its default. The reader's own wording wins over the general description because it
    // can say more.
    if (reader->hasDepth)
    {
        result->depth = reader->depth;
        result->depthText = reader->depthText.isNotEmpty() ? reader->depthText : depthDescription (reader->depth);
    }
    // Moved last, since the lines above still read from it.
    result->reader = std::move (reader);
    return juce::Result::ok();
}

// reader stays null, which is how read knows to copy from buffer. The channel count and length
// must be taken before audio is moved away.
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

// Only the part of the request that overlaps the signal is fetched. With length 1000, a read of
// 256 samples at 900 gives from 900, to 1000, offset 0 and count 100, and the last 156 samples
// stay silent. At position -64 it gives from 0, to 192, offset 64 and count 192, so 64 silent
// samples come first.
bool InputSignal::read (juce::AudioBuffer<float>& dest, int destStart, int numSamples, juce::int64 sourcePosition)
{
    for (int c = 0; c < numChannels; ++c)
        dest.clear (c, destStart, numSamples);

    const auto from = std::max<juce::int64> (sourcePosition, 0);
    const auto to = std::min<juce::int64> (sourcePosition + numSamples, length);
    // A request wholly outside the signal is a success, not a read error: the caller gets the
    // silence cleared above.
    if (to <= from)
        return true;
    const int offset = static_cast<int> (from - sourcePosition);
    const int count = static_cast<int> (to - from);

    if (reader != nullptr)
    {
        float* channels[2] = {};
        for (int c = 0; c < numChannels; ++c)
            channels[c] = dest.getWritePointer (c, destStart + offset);
        if (! reader->read (channels, from, count))
            return false;
    }
    else
        for (int c = 0; c < numChannels; ++c)
            dest.copyFrom (c, destStart + offset, buffer, c, static_cast<int> (from), count);
    // Only the copied part is scanned, and from is passed as its position so that the place
    // reported is one in the signal, not in dest.
    replaceNonFinite (dest, destStart + offset, count, from);
    return true;
}

// The count grows with each read, so a stretch that is read twice is counted twice. Only dest is
// changed; the source keeps its values.
void InputSignal::replaceNonFinite (juce::AudioBuffer<float>& dest, int start, int numSamples, juce::int64 position)
{
    // Samples are the outer loop so that the first hit is the earliest in time, and within one
    // sample the lowest channel.
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
            if (float* sample = dest.getWritePointer (c, start + i); ! std::isfinite (*sample))
            {
                *sample = 0.0f;
                if (nonFiniteCount++ == 0)
                {
                    firstNonFinite = position + i;
                    firstNonFiniteChannel = c;
                }
            }
}

// A framesHeld below zero means no held length is known, which leaves only the general message.
juce::String InputSignal::readProblem() const
{
    if (reader != nullptr && reader->framesHeld >= 0)
        return "the " + role + " file " + path + " is damaged: its header promises "
               + juce::String (getLengthInSeconds(), 2) + " s of audio (" + juce::String (length)
               + " samples) but the file holds "
               + juce::String (static_cast<double> (reader->framesHeld) / sampleRate, 2) + " s ("
               + juce::String (reader->framesHeld) + " samples)";
    return "cannot read the " + role + " " + name;
}

juce::String InputSignal::nonFiniteWarning() const
{
    if (nonFiniteCount == 0)
        return {};
    const auto count = juce::String (nonFiniteCount) + (nonFiniteCount == 1 ? " sample" : " samples");
    // Positions are kept from 0; the channel is shown from 1, so channel 0 reads as "channel 1".
    return "the " + role + " " + name + " holds " + count + " that " + (nonFiniteCount == 1 ? "is" : "are")
           + " not a number or infinite, the first at "
           + juce::String (static_cast<double> (firstNonFinite) / sampleRate, 3) + " s (sample "
           + juce::String (firstNonFinite) + ", channel " + juce::String (firstNonFiniteChannel + 1)
           + "); each is read as 0, so the plug-in gets 0 and the " + role
           + "'s figures are measured over its finite samples";
}

// The members are initialised in the order the class declares them, which matters here: the
// cleanup slot needs the name that temporary has already picked.
OutputAudioFile::OutputAudioFile (const juce::File& targetFile)
    : target (targetFile),
      temporary (targetFile, juce::TemporaryFile::useHiddenFile),
      cleanupSlot (removeOnSignal (temporary.getFile()))
{
}

// The writer goes first so that it no longer uses the file being deleted, and the signal cleanup
// is released last so that the file stays covered until it is gone. After a successful commit
// there is nothing left to delete.
OutputAudioFile::~OutputAudioFile()
{
    writer.reset();
    temporary.deleteTemporaryFile();
    keepOnSignal (cleanupSlot);
}

juce::String OutputAudioFile::getFormatName() const { return formatName; }

juce::Result OutputAudioFile::create (const juce::File& target, double sampleRate, int numChannels, SampleDepth depth,
                                      juce::int64 expectedSamples, std::unique_ptr<OutputAudioFile>& result)
{
    const auto extension = target.getFileExtension().fromFirstOccurrenceOf (".", false, false);
    if (const auto r = checkOutputFormat (target); r.failed())
        return r;
    if (const auto problem = checkWritableTarget (target); problem.isNotEmpty())
        return failed (problem);

    std::unique_ptr<OutputAudioFile> file (new OutputAudioFile (target));
    if (const auto r = createAudioWriter (file->temporary.getFile(), extension, sampleRate, numChannels, depth,
                                          expectedSamples, file->writer);
        r.failed())
    {
        file->temporary.deleteTemporaryFile();
        // The writer only knows the temporary file's path, so the message is changed to name the
        // target the user asked for.
        return failed (
            r.getErrorMessage().replace (file->temporary.getFile().getFullPathName(), target.getFullPathName()));
    }
    file->formatName = file->writer->formatName;
    result = std::move (file);
    return juce::Result::ok();
}

// Channels that source lacks stay null, and channels past the second are ignored. After commit the
// writer is gone, so a further write returns false.
bool OutputAudioFile::write (const juce::AudioBuffer<float>& source, int start, int numSamples)
{
    const float* channels[2] = {};
    for (int c = 0; c < std::min (2, source.getNumChannels()); ++c)
        channels[c] = source.getReadPointer (c, start);
    return writer != nullptr && writer->write (channels, numSamples);
}

juce::Result OutputAudioFile::commit()
{
    if (writer == nullptr)
        return failed ("output " + target.getFullPathName() + " was not opened");
    // The file must be closed before the steps below edit it on disk. Dropping the writer also
    // makes a second commit fail with "was not opened".
    bool complete = writer->close();
    writer.reset();
    // An Ogg encoder draws a random stream serial; a repeatable one keeps renders identical.
    if (complete && (formatName == "Ogg Vorbis" || formatName == "Opus"))
        complete = makeOggSerialsRepeatable (temporary.getFile());
    else if (complete)
        complete = clearPeakChunkTime (temporary.getFile());
    // The target is replaced only when closing and the edit after it both succeeded; otherwise an
    // existing target keeps its contents and the destructor removes the temporary file.
    if (! complete || ! temporary.overwriteTargetFileWithTemporary())
        return failed ("cannot write " + target.getFullPathName());
    return juce::Result::ok();
}

juce::Result chooseOutputDepth (const juce::File& target, std::optional<SampleDepth> requested,
                                std::optional<SampleDepth> inputDepth, SampleDepth& result)
{
    const auto extension = target.getFileExtension().fromFirstOccurrenceOf (".", false, false);
    if (const auto r = checkOutputFormat (target); r.failed())
        return r;
    if (! extensionHasDepth (extension))
    {
        if (requested)
            return failed ("--bits does not apply to ." + extension + " files, which store no sample depth");
        // Such a format ignores the depth, but result still gets a defined value for the caller to
        // pass on.
        result = SampleDepth::int24;
        return juce::Result::ok();
    }
    // Comes before the general check below because a refused float request gets its own hint about
    // what to use.
    if (requested == SampleDepth::float32 && ! extensionTakesDepth (extension, *requested))
        return failed ("--bits 32f needs a format with float samples; ." + extension + " takes 16 or 24");
    if (requested && ! extensionTakesDepth (extension, *requested))
        return failed ("--bits " + depthName (*requested) + ": ." + extension + " files cannot store "
                       + depthDescription (*requested) + " samples");
    // The input's depth where the format holds it; 32-bit integers that it cannot hold keep
    // their precision in float where it can.
    result = requested.value_or (inputDepth.value_or (SampleDepth::int24));
    if (result == SampleDepth::int32 && ! extensionTakesDepth (extension, result))
        result = SampleDepth::float32;
    // A requested depth has already been checked against the format, so only an input's depth can
    // be replaced here. For example, a float32 input going to a format without float ends as
    // int24, as does an int32 input where neither int32 nor float32 fits.
    if (! extensionTakesDepth (extension, result))
        result = SampleDepth::int24;
    return juce::Result::ok();
}

juce::String depthName (SampleDepth depth)
{
    switch (depth)
    {
        case SampleDepth::int16:
            return "16";
        case SampleDepth::int32:
            return "32";
        case SampleDepth::float32:
            return "32f";
        case SampleDepth::int24:
            break;
    }
    return "24";
}

int bitsOf (SampleDepth depth) { return depth == SampleDepth::int16 ? 16 : depth == SampleDepth::int24 ? 24 : 32; }

// Returns the sample as a signed integer of the given bits, moved to the top of a 32-bit int. With
// 16 bits, 0.5 becomes 16384 steps and then 16384 << 16 = 1073741824; 1.0 would be 32768 steps and
// is limited to 32767, while -1.0 reaches -32768 exactly. Infinities are limited in the same way.
int quantiseSample (float sample, int bits)
{
    const double fullScale = std::ldexp (1.0, bits - 1);
    const double steps =
        std::nearbyint (juce::jlimit (-fullScale, fullScale - 1.0, static_cast<double> (sample) * fullScale));
    // NaN passes through jlimit and fails every comparison, so the test is written negated to
    // catch it before the cast, which is undefined for NaN.
    if (! (std::abs (steps) <= fullScale)) // NaN
        return 0;
    // The step count goes through int64 because converting a negative double straight to an
    // unsigned type is undefined, and the shift is done unsigned so that the sign bit can move
    // freely.
    return static_cast<int> (static_cast<juce::uint32> (static_cast<juce::int64> (steps)) << (32 - bits));
}

juce::String depthDescription (SampleDepth depth)
{
    return depth == SampleDepth::float32 ? juce::String ("32-bit float") : depthName (depth) + "-bit";
}

juce::String formatHz (double rateHz)
{
    // Must come before the rounding below, as an infinite or NaN rate cannot be cast to an
    // integer.
    if (! std::isfinite (rateHz))
        return "an unreadable rate";
    const auto whole = std::round (rateHz);
    // 44100.0 gives "44100 Hz" and 44099.5 gives "44099.5 Hz", its trailing zeros cut from
    // "44099.500".
    return (std::abs (rateHz - whole) < 1e-6 ? juce::String (static_cast<juce::int64> (whole))
                                             : juce::String (rateHz, 3).trimCharactersAtEnd ("0"))
           + " Hz";
}

juce::String defaultOutputExtension (const juce::File& input)
{
    const auto extension = input.getFileExtension().fromFirstOccurrenceOf (".", false, false);
    return canWriteExtension (extension) && extensionIsLossless (extension) ? extension : juce::String ("wav");
}

// A file that already exists at target is no obstacle, since both users of this check replace it.
// The folder's existence is tested first so that a missing folder is not reported as one without
// write access.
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
    const int cleanupSlot = removeOnSignal (temporary.getFile());
    // If the data cannot be written, the && skips the move and the target stays as it was. The
    // slot is released on both paths, and temporary deletes any leftover file when it goes out of
    // scope.
    const bool written = temporary.getFile().replaceWithData (data.getData(), data.getSize())
                         && temporary.overwriteTargetFileWithTemporary();
    keepOnSignal (cleanupSlot);
    return written ? juce::Result::ok() : failed ("cannot write " + target.getFullPathName());
}
} // namespace tamp::render
