// Audio formats of fenmo-render: each format it writes round-trips a render, sample depths follow
// the input unless asked for, and a format or depth the build cannot write fails clearly.

#include "host/RenderToolRun.h"

namespace
{
using namespace tamp::testing;

class RenderFormatsTest : public RenderToolTest
{
protected:
    /** Reads any file the tool reads, through the tool: a bypassed render into float WAV equals its input. */
    Audio readThroughTool (const juce::File& source, const juce::String& name) const
    {
        render ({ source.getFullPathName(), "-o", path (name), "--set", "bypass=on", "--bits", "32f", "-q" });
        return readAudio (file (name));
    }

    bool writes (const juce::String& extension) const
    {
        return writableFormats().contains ("." + extension + ")") || writableFormats().contains ("." + extension + ",");
    }
};

double maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int n)
{
    double worst = 0.0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, std::abs (static_cast<double> (a.getSample (c, i)) - b.getSample (c, i)));
    return worst;
}

// A stereo signal is rendered once into float WAV as the reference, then into each format; each file is
// read back and compared with the reference: lossless formats to within one step of their depth
// (nothing for float; float to integer and back may round by a step at full scale), lossy ones by
// level. The first bytes show the file really is that format.
TEST_F (RenderFormatsTest, EachFormatRoundTripsARender)
{
    // Two seconds of a tone and noise, loud enough to be compressed.
    const int length = 96000;
    auto left = sine (330.0, 0.5, 48000.0, length), right = noise (0.4, length);
    for (int i = 0; i < length; ++i)
        right[static_cast<size_t> (i)] += 0.3f * left[static_cast<size_t> (i)];
    const auto input = file ("in.wav");
    writeAudio (input, { left, right }, 48000.0);
    render ({ input.getFullPathName(), "-o", path ("reference.wav"), "--bits", "32f", "-q" });
    const auto reference = readAudio (file ("reference.wav"));
    const int n = reference.samples.getNumSamples();
    ASSERT_GT (n, 0);

    struct Case
    {
        const char* extension;
        const char* bits; // empty: the format's default
        const char* magic; // the file's first bytes
        double tolerance; // largest sample difference; negative: lossy, compare levels
    };
    const Case cases[] = {
        { "wav", "16", "RIFF", 1.0 / 32768.0 + 1e-9 },
        { "wav", "24", "RIFF", 1.0 / 8388608.0 + 1e-9 },
        { "wav", "32f", "RIFF", 0.0 },
        { "aiff", "24", "FORM", 1.0 / 8388608.0 + 1e-9 },
        { "w64", "32f", "riff", 0.0 },
        { "rf64", "24", "RF64", 1.0 / 8388608.0 + 1e-9 },
        { "flac", "16", "fLaC", 1.0 / 32768.0 + 1e-9 },
        { "flac", "24", "fLaC", 1.0 / 8388608.0 + 1e-9 },
        { "ogg", "", "OggS", -1.0 },
        { "opus", "", "OggS", -1.0 },
        { "mp3", "", "", -1.0 },
    };
    int tested = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.extension) + " " + c.bits);
        if (! writes (c.extension))
            continue;
        ++tested;
        const auto name = juce::String ("out-") + c.bits + "." + c.extension;
        juce::StringArray args { input.getFullPathName(), "-o", path (name), "-q" };
        if (juce::String (c.bits).isNotEmpty())
            args.addArray ({ "--bits", c.bits });
        render (args);
        juce::MemoryBlock head;
        file (name).loadFileAsData (head);
        ASSERT_GT (head.getSize(), 4u);
        EXPECT_TRUE (std::memcmp (head.getData(), c.magic, std::strlen (c.magic)) == 0);

        const auto back = readThroughTool (file (name), name + ".wav");
        ASSERT_EQ (back.samples.getNumChannels(), 2);
        EXPECT_EQ (back.sampleRate, reference.sampleRate);
        if (c.tolerance >= 0.0)
        {
            // Same length, so the file holds exactly the render, and the tail beyond it is silence.
            ASSERT_GE (back.samples.getNumSamples(), n);
            EXPECT_LE (maxDifference (back.samples, reference.samples, n), c.tolerance);
            EXPECT_EQ (rmsDb (back.samples, n, back.samples.getNumSamples()), rmsDb (back.samples, n, n));
        }
        else
        {
            // An encoder may pad by a frame, so the length is checked loosely; the level must match.
            ASSERT_GE (back.samples.getNumSamples(), n - juce::roundToInt (0.05 * reference.sampleRate));
            EXPECT_NEAR (rmsDb (back.samples, 0, n), rmsDb (reference.samples, 0, n), 0.5);
        }
    }
    EXPECT_GE (tested, 3); // WAV at three depths at least, in every build
}

// The output keeps the input's depth where the format has one; --bits changes it; a depth or a
// format the output cannot take fails before anything is written, and so does a damaged input.
TEST_F (RenderFormatsTest, DepthFollowsTheInputAndImpossibleOutputsFailClearly)
{
    writeAudio (file ("in16.wav"), { sine (440.0, 0.5, 44100.0, 4410), sine (440.0, 0.25, 44100.0, 4410) }, 44100.0,
                16);
    render ({ path ("in16.wav"), "-o", path ("keep.wav"), "-q" });
    EXPECT_EQ (readAudio (file ("keep.wav")).bitsPerSample, 16);
    render ({ path ("in16.wav"), "-o", path ("deeper.wav"), "--bits", "24", "-q" });
    EXPECT_EQ (readAudio (file ("deeper.wav")).bitsPerSample, 24);
    render ({ path ("in16.wav"), "-o", path ("float.wav"), "--float", "-q" });
    EXPECT_EQ (readAudio (file ("float.wav")).bitsPerSample, 32);

    struct Case
    {
        const char* needs; // the extension the build must write for this case, or "" for any build
        juce::StringArray args;
        const char* message;
    };
    const Case cases[] = {
        { "flac", { "in16.wav", "-o", "x.flac", "--bits", "32f" }, "--bits 32f needs a format with float samples" },
        { "mp3", { "in16.wav", "-o", "x.mp3", "--bits", "24" }, "--bits does not apply to .mp3 files" },
        { "opus", { "in16.wav", "-o", "x.opus" }, "Opus takes 8, 12, 16, 24 or 48 kHz" },
        { "", { "in16.wav", "-o", "x.m4a" }, "this build writes WAV (.wav, .wave)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto before = dir.findChildFiles (juce::File::findFiles, false).size();
        const auto run = runTool (c.args, dir);
        EXPECT_EQ (run.exitCode, 1);
        if (juce::String (c.needs).isEmpty() || writes (c.needs))
            EXPECT_TRUE (run.err.contains (c.message)) << run.err;
        else // a format this build lacks: the error names the formats it has
            EXPECT_TRUE (run.err.contains ("this build writes " + writableFormats())) << run.err;
        EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false).size(), before) << "a file was left behind";
    }

    // A file cut short fails the render instead of turning into silence where it breaks off.
    if (writes ("flac"))
    {
        writeAudio (file ("long.wav"), { noise (0.5, 96000) }, 48000.0);
        render ({ path ("long.wav"), "-o", path ("long.flac"), "--tail", "off", "-q" });
        juce::MemoryBlock data;
        ASSERT_TRUE (file ("long.flac").loadFileAsData (data));
        ASSERT_TRUE (file ("cut.flac").replaceWithData (data.getData(), data.getSize() / 2));
        const auto run = runTool ({ "cut.flac", "-o", "cut.wav" }, dir);
        EXPECT_EQ (run.exitCode, 1);
        // Both lengths: what the header promises and what the file holds.
        EXPECT_TRUE (run.err.contains (
            path ("cut.flac") + " is damaged: its header promises 2.00 s of audio (96000 samples) but the file holds "))
            << run.err;
        EXPECT_FALSE (file ("cut.wav").exists());
    }
}
} // namespace

namespace
{
/** A mono WAV of silence with this format tag (1 PCM, 3 float, 7 µ-law) and sample size, its
    header written by hand for the encodings the test's own writer lacks. */
void writeRawWav (const juce::File& target, int formatTag, int bits, int frames)
{
    juce::MemoryOutputStream out;
    const int bytes = frames * bits / 8;
    out.write ("RIFF", 4);
    out.writeInt (36 + bytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (static_cast<short> (formatTag));
    out.writeShort (1);
    out.writeInt (48000);
    out.writeInt (48000 * bits / 8);
    out.writeShort (static_cast<short> (bits / 8));
    out.writeShort (static_cast<short> (bits));
    out.write ("data", 4);
    out.writeInt (bytes);
    // Silence: 0 for PCM and float, 0xff for µ-law.
    out.writeRepeatedByte (formatTag == 7 ? 0xff : (bits == 8 ? 0x80 : 0), static_cast<size_t> (bytes));
    target.replaceWithData (out.getData(), out.getDataSize());
}
} // namespace

// A depth the output cannot keep is named in the summary and the JSON: 64-bit float becomes 32-bit
// float, 8-bit and µ-law become 16-bit; a depth that is kept, or one asked for, is not mentioned.
TEST_F (RenderFormatsTest, DepthChangesAreReported)
{
    writeRawWav (file ("double.wav"), 3, 64, 4800);
    writeRawWav (file ("byte.wav"), 1, 8, 4800);
    writeRawWav (file ("mulaw.wav"), 7, 8, 4800);
    writeRawWav (file ("short.wav"), 1, 16, 4800);
    struct Case
    {
        const char* name;
        juce::StringArray extra;
        const char* change; // empty: none reported
    };
    const Case cases[] = {
        { "double.wav", {}, "the input's 64-bit float samples are written as 32-bit float" },
        { "byte.wav", {}, "the input's 8-bit samples are written as 16-bit" },
        { "mulaw.wav", {}, "samples are written as 16-bit" },
        { "short.wav", {}, "" },
        { "double.wav", { "--bits", "24" }, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + c.extra.joinIntoString (" "));
        const auto json = file ("depth.json");
        auto args = juce::StringArray { path (c.name), "-o", path ("depth-out.wav"), "--json", json.getFullPathName() };
        args.addArray (c.extra);
        const auto run = render (args);
        const auto change = juce::JSON::parse (json)["depthChange"];
        if (juce::String (c.change).isEmpty())
        {
            EXPECT_TRUE (change.isVoid()) << change.toString();
            EXPECT_FALSE (run.out.contains ("  depth ")) << run.out;
            continue;
        }
        EXPECT_TRUE (change.toString().contains (c.change)) << change.toString();
        EXPECT_TRUE (run.out.contains ("  depth        " + change.toString())) << run.out;
        EXPECT_EQ (readAudio (file ("depth-out.wav")).bitsPerSample,
                   juce::String (c.change).contains ("32-bit float") ? 32 : 16);
    }
}
