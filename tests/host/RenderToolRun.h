#pragma once

// Running the fenmo-render executable from tests: a child process with stdout and stderr
// captured, a scratch folder per test, and WAV files written and read with JUCE's own code.

#include "support/Signals.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace tamp::testing
{
struct ToolRun
{
    int exitCode = -1; // -1 when the tool did not exit by itself
    int signal = 0; // the signal that ended it, if one did
    juce::String out, err;

    /** How the run ended, for failure messages. */
    juce::String ending() const
    {
        return signal != 0 ? "killed by signal " + juce::String (signal) : "exit code " + juce::String (exitCode);
    }
};

/** The command line of fenmo-render with these arguments, as execv takes it. */
struct ToolCommand
{
    explicit ToolCommand (const juce::StringArray& arguments)
    {
        args.push_back (FENMO_RENDER_TOOL);
        for (const auto& a : arguments)
            args.push_back (a.toStdString());
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
    }

    std::vector<std::string> args;
    std::vector<char*> argv;
};

/** Runs fenmo-render with these arguments, stdout and stderr captured separately; environment
    holds variables set for the run ("NAME=value"). */
inline ToolRun runTool (const juce::StringArray& arguments, const juce::File& workingDirectory,
                        const juce::StringArray& environment = {})
{
    const auto outFile = workingDirectory.getNonexistentChildFile ("stdout", ".txt");
    const auto errFile = workingDirectory.getNonexistentChildFile ("stderr", ".txt");
    ToolCommand command (arguments);
    auto& argv = command.argv;

    const pid_t child = fork();
    if (child == 0)
    {
        if (chdir (workingDirectory.getFullPathName().toRawUTF8()) != 0)
            _exit (127);
        for (const auto& variable : environment)
            setenv (variable.upToFirstOccurrenceOf ("=", false, false).toRawUTF8(),
                    variable.fromFirstOccurrenceOf ("=", false, false).toRawUTF8(), 1);
        const int o = open (outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open (errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2 (o, STDOUT_FILENO);
        dup2 (e, STDERR_FILENO);
        execv (argv[0], argv.data());
        _exit (127);
    }
    int status = 0;
    while (waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }

    ToolRun run;
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    run.out = outFile.loadFileAsString();
    run.err = errFile.loadFileAsString();
    outFile.deleteFile();
    errFile.deleteFile();
    return run;
}

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
};

inline Audio readAudio (const juce::File& file)
{
    juce::WavAudioFormat wav;
    Audio audio;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return audio;
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    audio.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
    return audio;
}

inline void writeAudio (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate,
                        int bits = 32)
{
    juce::AudioBuffer<float> buffer (static_cast<int> (channels.size()), static_cast<int> (channels[0].size()));
    for (size_t c = 0; c < channels.size(); ++c)
        buffer.copyFrom (static_cast<int> (c), 0, channels[c].data(), static_cast<int> (channels[c].size()));
    juce::WavAudioFormat wav;
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, static_cast<unsigned int> (channels.size()), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** RMS over all channels of samples [from, to), in dB. */
inline double rmsDb (const juce::AudioBuffer<float>& b, int from, int to)
{
    double sum = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            sum += static_cast<double> (b.getSample (c, i)) * b.getSample (c, i);
    return toDb (std::sqrt (sum / (b.getNumChannels() * std::max (1, to - from))));
}

/** The latency the summary reports, in samples. */
inline int reportedLatency (const juce::String& summary)
{
    return summary.fromFirstOccurrenceOf ("latency", false, false).trim().getIntValue();
}

class RenderToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Unique per process too: ctest runs the tests of this suite in parallel processes.
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("fenmo-render-test-" + juce::String (getpid()) + "-"
                                 + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }

    /** Runs the tool and expects it to succeed. */
    ToolRun render (const juce::StringArray& arguments) const
    {
        auto run = runTool (arguments, dir);
        EXPECT_EQ (run.exitCode, 0) << arguments.joinIntoString (" ") << "\n" << run.ending() << "\n" << run.err;
        return run;
    }

    /** The built-in demo as a float WAV, written once per test that needs it. */
    juce::File demoInput() const
    {
        const auto demo = file ("demo-in.wav");
        if (! demo.existsAsFile())
            render ({ "-o", path ("first-out.wav"), "--save-input", demo.getFullPathName(), "--float", "-q" });
        return demo;
    }

    /** The formats this build's tool writes, as its --help lists them, e.g. "WAV (.wav, .wave), FLAC (.flac)". */
    juce::String writableFormats() const
    {
        const auto help = runTool ({ "--help" }, dir).out;
        return help.fromFirstOccurrenceOf ("reads and writes:", false, false)
            .trimStart()
            .upToFirstOccurrenceOf ("\n", false, false);
    }

    /** Runs the tool with --json and returns the summary it wrote (void when it wrote none). */
    juce::var renderJson (juce::StringArray arguments) const
    {
        const auto json = file ("summary.json");
        json.deleteFile();
        arguments.addArray ({ "--json", json.getFullPathName(), "-q" });
        render (arguments);
        return juce::JSON::parse (json);
    }

    juce::File dir;
};
} // namespace tamp::testing
