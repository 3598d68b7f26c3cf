// Files in and out of fenmo-render: damaged inputs are errors, outputs keep integer depths and one
// quantiser, identical renders give identical files, folders and names follow one rule for one
// input and many, and an interrupted render leaves no temporary file behind.

#include "host/RenderToolRun.h"

#include <sys/resource.h>

#include <csignal>
#include <thread>

namespace
{
using namespace tamp::testing;

class RenderFilesTest : public RenderToolTest
{
protected:
    bool writes (const juce::String& extension) const
    {
        return writableFormats().contains ("." + extension + ")") || writableFormats().contains ("." + extension + ",");
    }

    juce::MemoryBlock bytes (const juce::String& name) const
    {
        juce::MemoryBlock data;
        file (name).loadFileAsData (data);
        return data;
    }

    /** Files whose names start with a dot: the tool's temporary files. */
    int hiddenFiles() const
    {
        int count = 0;
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, true))
            count += f.getFileName().startsWithChar ('.') ? 1 : 0;
        return count;
    }
};

void writeAiff (const juce::File& target, const std::vector<float>& samples, double rate)
{
    juce::AudioBuffer<float> buffer (1, static_cast<int> (samples.size()));
    buffer.copyFrom (0, 0, samples.data(), buffer.getNumSamples());
    juce::AiffAudioFormat aiff;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        aiff.createWriterFor (target.createOutputStream().release(), rate, 1, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// A file whose header promises more audio than it holds, or whose header breaks off, is an error
// that says the file is damaged and gives both lengths, for WAV and AIFF alike.
TEST_F (RenderFilesTest, DamagedInputsAreErrors)
{
    writeAudio (file ("whole.wav"), { sine (440.0, 0.5, 48000.0, 3 * 48000) }, 48000.0, 24);
    writeAiff (file ("whole.aif"), sine (440.0, 0.5, 48000.0, 3 * 48000), 48000.0);
    const auto wav = bytes ("whole.wav"), aiff = bytes ("whole.aif");
    // 0.35 s of 24-bit mono after the header (the header is at most a few hundred bytes).
    const size_t kept = 16800 * 3;
    file ("short.wav").replaceWithData (wav.getData(), wav.getSize() - (3 * 48000 * 3 - kept));
    file ("short.aif").replaceWithData (aiff.getData(), aiff.getSize() - (3 * 48000 * 3 - kept));
    file ("header.wav").replaceWithData (wav.getData(), 30);
    // Other containers, written by the tool and cut to 12 %.
    for (const auto* extension : { "w64", "flac" })
        if (writes (extension))
        {
            const auto whole = juce::String ("whole.") + extension;
            render ({ path ("whole.wav"), "-o", path (whole), "--tail", "off", "-q" });
            const auto data = bytes (whole);
            file (juce::String ("short.") + extension).replaceWithData (data.getData(), data.getSize() * 12 / 100);
        }

    struct Case
    {
        const char* name;
        juce::StringArray lengths; // what the error must name
    };
    const Case cases[] = {
        { "short.wav", { "3.00 s", "0.35 s" } },
        { "short.aif", { "3.00 s", "0.35 s" } },
        { "header.wav", {} },
        { "short.w64", { "promises 3.00 s", "but the file holds 0.3" } },
        { "short.flac", { "promises 3.00 s", "but the file holds " } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (! file (c.name).existsAsFile())
            continue; // a format this build does not write
        const auto run = runTool ({ c.name, "-o", "out.wav" }, dir);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.err.contains ("damaged")) << run.err;
        for (const auto& length : c.lengths)
            EXPECT_TRUE (run.err.contains (length)) << run.err;
        EXPECT_FALSE (file ("out.wav").exists());
    }
    render ({ path ("whole.wav"), "-o", path ("out.wav"), "-q" }); // the whole file is fine
}

// One quantiser for every integer format: the 24-bit (and 16-bit) WAV and FLAC of one render hold
// the same integers. The FLAC is read back by a bypassed render into WAV of the same depth, which
// carries its integers over unchanged.
TEST_F (RenderFilesTest, IntegerFormatsOfOneRenderHoldTheSameSamples)
{
    if (! writes ("flac"))
        GTEST_SKIP() << "this build writes no FLAC";
    writeAudio (file ("noise.wav"), { noise (0.7, 24000, 11), noise (0.7, 24000, 12) }, 48000.0);
    for (const juce::String bits : { "24", "16" })
    {
        SCOPED_TRACE (bits);
        render ({ path ("noise.wav"), "-o", path ("out.wav"), "--bits", bits, "-q" });
        render ({ path ("noise.wav"), "-o", path ("out.flac"), "--bits", bits, "-q" });
        render ({ path ("out.flac"), "-o", path ("flac.wav"), "--bits", bits, "--set", "bypass=on", "-q" });
        const auto viaWav = readAudio (file ("out.wav")), viaFlac = readAudio (file ("flac.wav"));
        // The FLAC's render adds another silent tail; the samples before it are compared.
        ASSERT_GE (viaFlac.samples.getNumSamples(), viaWav.samples.getNumSamples());
        int differing = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < viaWav.samples.getNumSamples(); ++i)
                differing += viaWav.samples.getSample (c, i) != viaFlac.samples.getSample (c, i) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}

/** A mono WAV of 32-bit integer samples, written by hand: a 44-byte header and the samples. */
juce::MemoryBlock int32Wav (const std::vector<float>& samples, int rate)
{
    const auto frames = static_cast<int> (samples.size());
    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    wav.writeInt (36 + frames * 4);
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (1); // integer PCM
    wav.writeShort (1);
    wav.writeInt (rate);
    wav.writeInt (static_cast<int> (static_cast<juce::uint32> (rate) * 4u)); // bytes per second
    wav.writeShort (4);
    wav.writeShort (32);
    wav.write ("data", 4);
    wav.writeInt (frames * 4);
    for (const float s : samples)
        wav.writeInt (static_cast<int> (s * 2147483647.0));
    return wav.getMemoryBlock();
}

// A 32-bit integer input gives a 32-bit integer output, as every other depth is kept.
TEST_F (RenderFilesTest, ThirtyTwoBitIntegerDepthIsKept)
{
    // JUCE writes 32-bit WAV as float, so the integer file is made by hand.
    const auto wav = int32Wav (sine (440.0, 0.5, 48000.0, 4800), 48000);
    ASSERT_TRUE (file ("int32.wav").replaceWithData (wav.getData(), wav.getSize()));

    const auto summary = renderJson ({ path ("int32.wav"), "-o", path ("out.wav") });
    EXPECT_EQ (summary["outputFormat"].toString(), "32-bit WAV");
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (file ("out.wav").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_FALSE (reader->usesFloatingPointData);
}

// Identical renders give identical files in every format, float ones included (no time of
// writing inside) and Ogg ones too (no random stream serial).
TEST_F (RenderFilesTest, IdenticalRendersGiveIdenticalFiles)
{
    writeAudio (file ("in.wav"), { sine (440.0, 0.5, 48000.0, 4800) }, 48000.0);
    juce::StringArray names;
    for (const auto* name :
         { "float.wav", "float.aif", "int.wav", "float.rf64", "float.w64", "lossy.ogg", "lossy.opus", "int.flac" })
        if (writes (juce::String (name).fromLastOccurrenceOf (".", false, false)))
            names.add (name);
    auto renderAll = [&] (const juce::String& prefix)
    {
        for (const auto& name : names)
        {
            juce::StringArray args { path ("in.wav"), "-q", "-o", path (prefix + name) };
            if (! name.startsWith ("lossy"))
                args.addArray ({ "--bits", name.startsWith ("float") ? "32f" : "24" });
            render (args);
        }
    };
    renderAll ("a-");
    // A second apart, so that a time stamp in seconds would differ.
    std::this_thread::sleep_for (std::chrono::milliseconds (1100));
    renderAll ("b-");
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (bytes ("a-" + name) == bytes ("b-" + name));
        // A rewritten Ogg stream still decodes: a page whose checksum fails would be dropped.
        render (
            { path ("a-" + name), "-o", path ("back.wav"), "--set", "bypass=on", "--tail", "off", "-q", "--float" });
        const auto back = readAudio (file ("back.wav"));
        ASSERT_GE (back.samples.getNumSamples(), 3840);
        EXPECT_GT (rmsDb (back.samples, 0, 3840), -30.0);
    }
}

// One naming rule for one input and many: the input's own format where it is lossless, else
// WAV (never a lossy re-encode unless asked); -o FOLDER/ is made when missing, whether one input
// goes into it or several.
TEST_F (RenderFilesTest, OutputsAreNamedAndPlacedTheSameForOneInputAndMany)
{
    writeAudio (file ("a.wav"), { sine (440.0, 0.5, 44100.0, 4410) }, 44100.0);
    writeAudio (file ("b.wav"), { sine (440.0, 0.5, 44100.0, 4410) }, 44100.0);

    render ({ path ("a.wav"), "-o", path ("one") + "/", "-q" });
    EXPECT_TRUE (file ("one/a.wav").existsAsFile());
    render ({ path ("a.wav"), path ("b.wav"), "-o", path ("many") + "/", "-q" });
    EXPECT_TRUE (file ("many/a.wav").existsAsFile());
    EXPECT_TRUE (file ("many/b.wav").existsAsFile());

    for (const juce::String extension : { "mp3", "ogg", "flac" })
    {
        if (! writes (extension))
            continue;
        SCOPED_TRACE (extension);
        render ({ path ("a.wav"), "-o", path ("c." + extension), "-q" });
        const auto expected = extension == "flac" ? juce::String ("flac") : juce::String ("wav");
        render ({ path ("c." + extension), "-q" });
        EXPECT_TRUE (file ("c-out." + expected).existsAsFile());
        file ("c-out." + expected).deleteFile();
        render ({ path ("c." + extension), path ("b.wav"), "-q" });
        EXPECT_TRUE (file ("c-out." + expected).existsAsFile());
        EXPECT_FALSE (file ("c-out." + extension).existsAsFile() && extension != expected);
    }
}

// A format that cannot take the rate says why, before anything is rendered.
TEST_F (RenderFilesTest, AnImpossibleRateIsNamed)
{
    if (! writes ("ogg"))
        GTEST_SKIP() << "this build writes no Ogg Vorbis";
    writeAudio (file ("high.wav"), { sine (440.0, 0.5, 384000.0, 38400) }, 384000.0);
    const auto run = runTool ({ "high.wav", "-o", "high.ogg" }, dir);
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains ("384000 Hz")) << run.err;
    EXPECT_TRUE (run.err.contains ("200000 Hz")) << run.err;
    EXPECT_FALSE (file ("high.ogg").exists());
}

// A rate no audio has is an error that gives the rate as the header holds it.
TEST_F (RenderFilesTest, AnUnusableInputRateIsGivenInFull)
{
    const auto wav = int32Wav (std::vector<float> (100, 0.1f), 2130706432);
    ASSERT_TRUE (file ("odd.wav").replaceWithData (wav.getData(), wav.getSize()));
    const auto run = runTool ({ "odd.wav", "-o", "out.wav" }, dir);
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.err.contains ("2130706432 Hz")) << run.err;
}

// Ctrl-C, SIGTERM, SIGHUP or SIGQUIT during a render removes the temporary output and ends the
// tool by that signal.
TEST_F (RenderFilesTest, AnInterruptedRenderLeavesNoTemporaryFile)
{
    writeAudio (file ("long.wav"), { noise (0.5, 20 * 48000), noise (0.5, 20 * 48000, 7) }, 48000.0);
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
    {
        SCOPED_TRACE (signalNumber);
        ToolCommand command (
            { path ("long.wav"), "-o", path ("out.wav"), "--block", "16", "--set", "oversampling=4x", "-q" });
        const pid_t child = fork();
        if (child == 0)
        {
            const rlimit noCore { 0, 0 }; // SIGQUIT would leave a core file
            setrlimit (RLIMIT_CORE, &noCore);
            execv (command.argv[0], command.argv.data());
            _exit (127);
        }
        // Wait until the temporary output exists, then interrupt.
        for (int i = 0; i < 3000 && hiddenFiles() == 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        ASSERT_EQ (hiddenFiles(), 1);
        kill (child, signalNumber);
        int status = 0;
        waitpid (child, &status, 0);
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << status;
        EXPECT_EQ (hiddenFiles(), 0);
        EXPECT_FALSE (file ("out.wav").exists());
    }
}
} // namespace
