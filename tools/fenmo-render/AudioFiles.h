#pragma once

#include "fenmo-render/AudioIo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>

namespace tamp::render
{
/** Audio fed to the plug-in: a file read as it is needed, or a buffer made in code. Reads past the
    end give silence, which is how the latency and the tail are flushed out. */
class InputSignal
{
public:
    /** Opens an audio file in any format this build reads; fails with a one-line reason (missing,
        unreadable, more than two channels, empty). what names the file's role in messages ("input", "sidechain"). */
    static juce::Result open (const juce::File& file, const juce::String& what, std::unique_ptr<InputSignal>& result);

    /** Wraps audio made in code. */
    static std::unique_ptr<InputSignal> fromBuffer (juce::AudioBuffer<float> buffer, double sampleRate,
                                                    const juce::String& name);

    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getLengthInSamples() const noexcept { return length; }
    double getLengthInSeconds() const noexcept { return static_cast<double> (length) / sampleRate; }
    const juce::String& getName() const noexcept { return name; }

    /** The file's sample depth, or none for audio made in code and lossy formats. */
    std::optional<SampleDepth> getDepth() const noexcept { return depth; }

    /** How the file stores its samples when that says more than getDepth ("64-bit float",
        "8-bit", "u-law"), else empty. */
    const juce::String& getDepthText() const noexcept { return depthText; }

    /** Fills channels 0 .. getNumChannels() - 1 of dest from destStart with numSamples samples
        starting at sourcePosition; silence outside the signal. A sample that is not finite (NaN,
        infinity) is read as 0 and counted. False when the file cannot be read. */
    bool read (juce::AudioBuffer<float>& dest, int destStart, int numSamples, juce::int64 sourcePosition);

    /** How many non-finite samples the reads met (over all channels), and where the first was. */
    juce::int64 getNonFiniteCount() const noexcept { return nonFiniteCount; }
    juce::int64 getFirstNonFinitePosition() const noexcept { return firstNonFinite; }
    int getFirstNonFiniteChannel() const noexcept { return firstNonFiniteChannel; }

    /** Why the last read failed: the file is damaged (with both lengths) or cannot be read. */
    juce::String readProblem() const;

    /** A warning about the non-finite samples read, empty when there were none. */
    juce::String nonFiniteWarning() const;

private:
    InputSignal() = default;

    std::unique_ptr<AudioFileReader> reader;
    juce::AudioBuffer<float> buffer;
    std::optional<SampleDepth> depth;
    juce::String depthText;
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0;
    juce::String name;
    juce::String role = "input";
    juce::String path; // the file's full path, empty for audio made in code
    juce::int64 nonFiniteCount = 0, firstNonFinite = -1;
    int firstNonFiniteChannel = 0;

    /** Replaces the non-finite samples of a read with 0, counting them. */
    void replaceNonFinite (juce::AudioBuffer<float>& dest, int start, int numSamples, juce::int64 position);
};

/** An audio file written to a temporary file beside its target and moved into place by commit,
    so that a failed run never leaves a partial file under the target's name. */
class OutputAudioFile
{
public:
    /** Checks the target (a format this build writes, by its extension; a writable folder) and
        opens the temporary file. depth applies to formats that store one; expectedSamples is the
        length about to be written, for formats that must know it is long. */
    static juce::Result create (const juce::File& target, double sampleRate, int numChannels, SampleDepth depth,
                                juce::int64 expectedSamples, std::unique_ptr<OutputAudioFile>& result);

    /** Appends numSamples samples of buffer's first channels from start; false on a write error. */
    bool write (const juce::AudioBuffer<float>& source, int start, int numSamples);

    /** Finishes the file and moves it onto the target. */
    juce::Result commit();

    const juce::File& getTarget() const noexcept { return target; }

    /** The container written, e.g. "WAV", or "RF64" for a WAV that passes 4 GB. */
    juce::String getFormatName() const;

    /** Removes the temporary file unless commit moved it into place. */
    ~OutputAudioFile();

private:
    OutputAudioFile (const juce::File& target);

    juce::File target;
    juce::TemporaryFile temporary;
    int cleanupSlot; // the temporary file is removed if the tool is interrupted
    std::unique_ptr<AudioFileWriter> writer;
    juce::String formatName;
};

/** The depth an output gets: the one asked for (--bits), else the input's where the output format
    stores one and can hold it, else 24-bit. Fails when the format cannot store what was asked. */
juce::Result chooseOutputDepth (const juce::File& target, std::optional<SampleDepth> requested,
                                std::optional<SampleDepth> inputDepth, SampleDepth& result);

/** The extension an output takes unless one is given: the input's where this build writes it
    losslessly (WAV, AIFF, FLAC ...), else "wav", so that no output is lossy unless asked. */
juce::String defaultOutputExtension (const juce::File& input);

/** Checks that a file can be created at target (its folder exists and is writable); empty when it
    can, otherwise the reason. */
juce::String checkWritableTarget (const juce::File& target);

/** Writes data to target through a temporary file beside it. */
juce::Result writeFileAtomically (const juce::File& target, const juce::MemoryBlock& data);
} // namespace tamp::render
