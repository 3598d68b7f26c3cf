#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tamp::render
{
/** How the samples of an output file are stored. */
enum class SampleDepth
{
    int16,
    int24,
    int32,
    float32,
};

/** "16", "24", "32" or "32f", as --bits takes them. */
juce::String depthName (SampleDepth depth);

/** How the depth reads in a summary: "24-bit", "32-bit float". */
juce::String depthDescription (SampleDepth depth);

/** Bits per sample of an integer depth (16, 24, 32); 32 for float. */
int bitsOf (SampleDepth depth);

/** The one rule every integer output is quantised with, whatever the format: round to nearest
    at 2^(bits-1) per full scale, clip to the depth's range (NaN gives 0), returned left-justified
    in 32 bits as audio libraries take integers. */
int quantiseSample (float sample, int bits);

/** A sample rate for messages: "44100 Hz", "22050.5 Hz", never in exponent form. */
juce::String formatHz (double rateHz);

/** An open audio file being read; the backend this build was made with decides which formats open. */
class AudioFileReader
{
public:
    virtual ~AudioFileReader() = default;

    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 lengthInSamples = 0;
    bool hasDepth = false; // false for lossy formats, which store no sample depth
    SampleDepth depth = SampleDepth::int24; // the file's own depth when hasDepth
    juce::String depthText; // the file's own encoding where depth does not name it, e.g. "64-bit float"

    /** Reads numSamples samples from position into channels[0 .. numChannels - 1]; false on a read error. */
    virtual bool read (float* const* channels, juce::int64 position, int numSamples) = 0;

    /** After a read of a lossless file that came back short: the frames the file really held, else -1. */
    juce::int64 framesHeld = -1;
};

/** An audio file being written. */
class AudioFileWriter
{
public:
    virtual ~AudioFileWriter() = default;

    /** Appends numSamples samples of each channel; false on a write error. */
    virtual bool write (const float* const* channels, int numSamples) = 0;

    /** Completes and closes the file; false when the data could not all be written. */
    virtual bool close() = 0;

    juce::String formatName; // the container actually written, e.g. "WAV", or "RF64" past 4 GB
};

/** Which library reads and writes audio in this build, e.g. "libsndfile-1.2.0" or "JUCE". */
juce::String audioBackendName();

/** The output formats this build writes, e.g. "WAV (.wav), FLAC (.flac)", for --help and errors. */
juce::String writableFormatsText();

/** True when this build writes files with this extension (no dot, any case). */
bool canWriteExtension (const juce::String& extension);

/** True when the format of this extension stores a sample depth (WAV, AIFF, FLAC; not MP3). */
bool extensionHasDepth (const juce::String& extension);

/** True when the format of this extension stores samples of this depth (all take 16 and 24). */
bool extensionTakesDepth (const juce::String& extension, SampleDepth depth);

/** True when the format of this extension is lossless (WAV, AIFF, FLAC; not Ogg, Opus, MP3). */
bool extensionIsLossless (const juce::String& extension);

/** Opens file for reading; fails with the reason (what names the file's role, e.g. "input"). */
juce::Result openAudioReader (const juce::File& file, const juce::String& what,
                              std::unique_ptr<AudioFileReader>& result);

/** Creates file in the format of extension (checked with canWriteExtension first). expectedSamples
    lets a WAV that would pass 4 GB be written as RF64. */
juce::Result createAudioWriter (const juce::File& file, const juce::String& extension, double sampleRate,
                                int numChannels, SampleDepth depth, juce::int64 expectedSamples,
                                std::unique_ptr<AudioFileWriter>& result);
} // namespace tamp::render
