// End-to-end tests of the fenmo-render executable: it loads the built Fenmo.vst3 as a host does,
// so these check the tool and the plug-in together, through files and exit codes.

#include "host/RenderToolRun.h"

#include <clocale>

namespace
{
using namespace tamp::testing;

// A bypassed render must give back the input sample for sample: the plug-in's dry path is delayed
// by exactly the latency it reports, and the tool removes exactly that much. Both views are checked:
// compensated (aligned) and raw (delayed by the latency the plug-in reports).
TEST_F (RenderToolTest, BypassedRenderNullsBitExactlyAtEveryFactorAndWithLookahead)
{
    const auto input = readAudio (demoInput());
    ASSERT_EQ (input.samples.getNumChannels(), 2);
    const int n = input.samples.getNumSamples();

    struct Case
    {
        const char* quality;
        const char* lookahead;
        int expectedLatency; // at 48 kHz: oversampler latency + lookahead samples
    };
    const Case cases[] = {
        { "Performance", "Off", 0 },    { "High Quality", "Off", 3 }, { "High Quality 4x", "Off", 4 },
        { "Performance", "5 ms", 240 }, { "High Quality", "5", 243 }, { "4x", "20", 964 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.quality) + ", lookahead " + c.lookahead);
        for (const bool compensated : { true, false })
        {
            juce::StringArray args { demoInput().getFullPathName(),
                                     "-o",
                                     path ("bypassed.wav"),
                                     "--float",
                                     "--set",
                                     "bypass=on",
                                     "--set",
                                     juce::String ("oversampling=") + c.quality,
                                     "--set",
                                     juce::String ("lookahead=") + c.lookahead };
            if (! compensated)
                args.add ("--no-latency-compensation");
            const auto run = render (args);
            EXPECT_EQ (reportedLatency (run.out), c.expectedLatency) << run.out;

            const auto output = readAudio (file ("bypassed.wav"));
            ASSERT_EQ (output.samples.getNumChannels(), 2);
            ASSERT_GT (output.samples.getNumSamples(), n + c.expectedLatency);
            const int shift = compensated ? 0 : c.expectedLatency;

            int mismatches = 0;
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < shift; ++i)
                    mismatches += output.samples.getSample (ch, i) != 0.0f;
                for (int i = 0; i < n; ++i)
                    mismatches += output.samples.getSample (ch, i + shift) != input.samples.getSample (ch, i);
                for (int i = n + shift; i < output.samples.getNumSamples(); ++i)
                    mismatches += output.samples.getSample (ch, i) != 0.0f;
            }
            EXPECT_EQ (mismatches, 0) << (compensated ? "compensated" : "raw host view");
        }
    }
}

// The same settings render the same samples, whatever the host's block sizes: runs repeat bit for
// bit, and other block sizes (fixed and random) must agree to within rounding noise.
TEST_F (RenderToolTest, DemoRenderIsRepeatableAndBlockSizeIndependent)
{
    // Ducking at a tempo whose beats fall between samples, locked to a transport that starts off
    // the beat: the duck clock checks its phase once per block, the one place blocks matter.
    const auto busy = juce::StringArray::fromTokens ("--set mode=OPTO --set oversampling=4x --set lookahead=3 "
                                                     "--set duck=on --set duckrate=1/8 --set hold=20 "
                                                     "--bpm 93.7 --start-beat 0.3",
                                                     false);
    for (const auto& settings : { juce::StringArray(), busy })
    {
        SCOPED_TRACE (settings.isEmpty() ? "defaults" : "busy settings");
        auto renderDemo = [&] (const juce::StringArray& hostArgs, const juce::String& name)
        {
            juce::StringArray args { "-o", path (name), "--float", "-q" };
            args.addArray (settings);
            args.addArray (hostArgs);
            render (args);
            return readAudio (file (name));
        };

        const auto reference = renderDemo ({}, "reference.wav");
        const auto again = renderDemo ({}, "again.wav");
        ASSERT_GT (reference.samples.getNumSamples(), 0);
        ASSERT_EQ (again.samples.getNumSamples(), reference.samples.getNumSamples());
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (reference.samples.getReadPointer (c), again.samples.getReadPointer (c),
                                    sizeof (float) * static_cast<size_t> (reference.samples.getNumSamples())),
                       0);

        const juce::StringArray hostVariants[] = {
            { "--block", "1" },
            { "--block", "37" },
            { "--block", "4096" },
            { "--block", "1024", "--random-blocks", "7" },
            { "--block", "300", "--random-blocks", "123456789" },
        };
        for (const auto& variant : hostVariants)
        {
            const auto other = renderDemo (variant, "variant.wav");
            ASSERT_EQ (other.samples.getNumSamples(), reference.samples.getNumSamples())
                << variant.joinIntoString (" ");
            double worst = 0.0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < reference.samples.getNumSamples(); ++i)
                    worst = std::max (worst, std::abs (static_cast<double> (other.samples.getSample (c, i))
                                                       - reference.samples.getSample (c, i)));
            // Measured: 0 for the defaults and a few float steps (below 1e-6) with ducking; a
            // wrongly aligned block or a duck clock that drifts shows as 1e-3 and more.
            // Measured: 0 (bit-identical) for both setting sets; the bound leaves room for a few
            // float steps of rounding, while a misplaced block or a drifting duck clock shows as
            // 1e-3 and more.
            EXPECT_LE (worst, 1e-6) << variant.joinIntoString (" ");
        }
    }
}

// --set addresses parameters by ID and the plug-in parses the text: the values shown afterwards are
// the plug-in's own texts, and the threshold changes what the render does.
TEST_F (RenderToolTest, SettingsByIdReachThePlugin)
{
    struct Case
    {
        const char* setting;
        const char* shown; // the plug-in's text for the parsed value
    };
    const Case cases[] = {
        { "threshold=-24", "threshold = -24.0 dB" },
        { "mode=fet", "mode = FET" },
        { "MODE=vari-mu", "mode = VARI-MU" },
        { "attack=500us", "attack = 500 \xc2\xb5s" },
        { "release=300 ms", "release = 300 ms" },
        { "schpf=off", "schpf = Off" },
        { "schpf=120", "schpf = 120 Hz" },
        { "range=OFF", "range = Off" },
        { "lookahead=5", "lookahead = 5.0 ms" },
        { "oversampling=4x", "oversampling = High Quality 4x" },
        { "duck=on", "duck = On" },
        { "duckrate=1/2", "duckrate = 1/2" },
        { "duckshape=soft", "duckshape = SOFT" },
        { "makeup=3.5", "makeup = +3.5 dB" },
    };
    // A setting given twice keeps the last, so the cases go in runs with each ID at most once.
    std::vector<std::vector<const Case*>> runs;
    for (const auto& c : cases)
    {
        const auto id = juce::String (c.setting).upToFirstOccurrenceOf ("=", false, false).toLowerCase();
        auto run = std::find_if (runs.begin(), runs.end(),
                                 [&] (const auto& r)
                                 {
                                     return std::none_of (
                                         r.begin(), r.end(),
                                         [&] (const Case* other)
                                         { return juce::String (other->setting).startsWithIgnoreCase (id + "="); });
                                 });
        if (run == runs.end())
            run = runs.insert (runs.end(), std::vector<const Case*>());
        run->push_back (&c);
    }
    for (const auto& run : runs)
    {
        juce::StringArray args { "--list-parameters" };
        for (const auto* c : run)
            args.addArray ({ "--set", c->setting });
        const auto lines = juce::StringArray::fromLines (render (args).out);
        for (const auto* c : run)
        {
            const auto shown = juce::String::fromUTF8 (c->shown);
            const auto id = shown.upToFirstOccurrenceOf (" = ", false, false);
            juce::String line;
            for (const auto& l : lines)
                if (l.upToFirstOccurrenceOf (" ", false, false) == id)
                    line = l;
            EXPECT_TRUE (line.endsWith (shown.fromFirstOccurrenceOf (" = ", false, false)))
                << c->setting << " -> \"" << line << "\"";
        }
    }

    const auto hard = render ({ "-o", path ("hard.wav"), "--set", "threshold=-40" });
    const auto soft = render ({ "-o", path ("soft.wav"), "--set", "threshold=-10" });
    EXPECT_TRUE (hard.out.contains ("threshold = -40.0 dB")) << hard.out;
    const auto hardAudio = readAudio (file ("hard.wav")), softAudio = readAudio (file ("soft.wav"));
    const int n = hardAudio.samples.getNumSamples();
    ASSERT_EQ (softAudio.samples.getNumSamples(), n);
    EXPECT_LT (rmsDb (hardAudio.samples, 0, n), rmsDb (softAudio.samples, 0, n) - 6.0);
}

// A mono file renders mono, at its own rate, with the default tail of 1.6 s (release 120 ms, BUS)
// after it, and at the input's own depth (24-bit here) unless --bits asks for another.
TEST_F (RenderToolTest, MonoFileStaysMonoAtItsOwnRateWithTheTail)
{
    const double rate = 44100.0;
    const int n = 22050;
    writeAudio (file ("mono.wav"), { tamp::testing::sine (220.0, 0.5, rate, n) }, rate, 24);

    const auto run = render ({ path ("mono.wav") });
    const auto output = readAudio (file ("mono-out.wav"));
    EXPECT_EQ (output.samples.getNumChannels(), 1);
    EXPECT_EQ (output.sampleRate, rate);
    EXPECT_EQ (output.bitsPerSample, 24);
    EXPECT_EQ (output.samples.getNumSamples(), n + 70560) << run.out;
    EXPECT_GT (rmsDb (output.samples, 0, n), -20.0); // audio came through, not silence
}

// The "Sidechain" bus carries the key: with "extkey" on, a loud key file pulls the gain down and a
// silent one leaves the input alone.
TEST_F (RenderToolTest, SidechainFileKeysTheCompressor)
{
    const double rate = 48000.0;
    const int n = 48000;
    writeAudio (file ("tone.wav"), { tamp::testing::sine (440.0, 0.1, rate, n) }, rate);
    writeAudio (file ("loud-key.wav"), { tamp::testing::noise (0.9, n), tamp::testing::noise (0.9, n, 99) }, rate);
    writeAudio (file ("silent-key.wav"), { tamp::testing::constant (n, 0.0) }, rate);

    for (const char* key : { "loud-key.wav", "silent-key.wav" })
        render ({ path ("tone.wav"), "-o", path (juce::String ("out-") + key), "--float", "--sidechain", path (key),
                  "--set", "extkey=on", "--set", "threshold=-30", "--set", "ratio=10" });

    const auto keyed = readAudio (file ("out-loud-key.wav")), unkeyed = readAudio (file ("out-silent-key.wav"));
    const double tone = toDb (0.1 / std::sqrt (2.0));
    EXPECT_NEAR (rmsDb (unkeyed.samples, n / 2, n), tone, 0.5);
    EXPECT_LT (rmsDb (keyed.samples, n / 2, n), tone - 10.0);
}

// The transport plays from --start-beat at --bpm, and the output is aligned with the input, so the
// duck's dips land on the input's beats: at 150 BPM a beat lasts 0.4 s, and starting half a beat in
// puts the first downbeat 0.2 s into the file. The gain is 0 at each beat and recovers within half
// a beat; a dip off by even the latency (2 ms here) would let the 1 ms after the beat through.
TEST_F (RenderToolTest, DuckingLocksToTheTransport)
{
    const double rate = 48000.0;
    const int n = 96000;
    writeAudio (file ("hum.wav"), { tamp::testing::sine (200.0, 0.5, rate, n) }, rate);
    render ({ path ("hum.wav"), "-o", path ("ducked.wav"), "--float", "--bpm", "150", "--start-beat", "0.5", "--set",
              "duck=on", "--set", "lookahead=2", "--set", "oversampling=4x", "--set", "threshold=0", "--set",
              "colour=0" });
    const auto out = readAudio (file ("ducked.wav"));
    ASSERT_GE (out.samples.getNumSamples(), n);

    const int beat = 19200, firstBeat = 9600, oneMs = 48;
    const double level = toDb (0.5 / std::sqrt (2.0));
    EXPECT_NEAR (rmsDb (out.samples, 0, firstBeat - 10 * oneMs), level, 0.5); // before the first dip
    for (int b = firstBeat; b + beat < n; b += beat)
    {
        SCOPED_TRACE (b);
        EXPECT_LT (rmsDb (out.samples, b, b + oneMs), level - 40.0);
        EXPECT_NEAR (rmsDb (out.samples, b + beat * 6 / 10, b + beat * 9 / 10), level, 0.5); // gain back at 1
    }
}

// A state saved with the settings restores them in a later run, from the .vstpreset; the plug-in's
// own state data (here as its XML text) is read too, and a preset of another class is refused.
TEST_F (RenderToolTest, StoredStatesRestoreTheSettings)
{
    render ({ "--list-parameters", "--set", "threshold=-33", "--set", "mode=OPTO", "--save-state",
              path ("glue.vstpreset") });
    ASSERT_TRUE (file ("glue.vstpreset").existsAsFile());
    const auto restored = render ({ "--list-parameters", "--state", path ("glue.vstpreset"), "--set", "mix=50" });
    EXPECT_TRUE (restored.out.contains ("-33.0 dB")) << restored.out;
    EXPECT_TRUE (restored.out.contains ("OPTO")) << restored.out;
    EXPECT_TRUE (restored.out.contains ("50%")) << restored.out;

    file ("state.xml")
        .replaceWithText (
            R"(<STATE stateVersion="3"><PARAM id="threshold" value="-41.5"/><PARAM id="mode" value="2"/></STATE>)");
    const auto fromXml = render ({ "--list-parameters", "--state", path ("state.xml") });
    EXPECT_TRUE (fromXml.out.contains ("-41.5 dB")) << fromXml.out;
    EXPECT_TRUE (fromXml.out.contains ("FET")) << fromXml.out;

    juce::MemoryBlock preset;
    ASSERT_TRUE (file ("glue.vstpreset").loadFileAsData (preset));
    static_cast<char*> (preset.getData())[8] ^= 1; // first character of the class ID
    file ("other.vstpreset").replaceWithData (preset.getData(), preset.getSize());
    const auto foreign = runTool ({ "--list-parameters", "--state", path ("other.vstpreset") }, dir);
    EXPECT_EQ (foreign.exitCode, 1);
    EXPECT_TRUE (foreign.err.contains ("preset of another plug-in")) << foreign.err;
}

// Every way a run can fail names the problem in one line on stderr, exits non-zero and leaves no
// file behind, not even a temporary one.
TEST_F (RenderToolTest, BadInputFailsCleanlyWithoutOutput)
{
    file ("not-audio.wav").replaceWithText ("this is not a WAV file\n");
    file ("garbage.vstpreset").replaceWithText ("VST3" + juce::String::repeatedString ("not a preset ", 8));
    file ("garbage-state.bin").replaceWithText ("<OTHER/>");
    // The XML reader would expand this entity without end.
    file ("doctype-state.xml")
        .replaceWithText ("<!DOCTYPE STATE [<!ENTITY a \"xx;yy&b\">]><STATE stateVersion=\"&a;\"/>");
    file ("nested-state.xml")
        .replaceWithText ("<STATE>" + juce::String::repeatedString ("<x>", 20)
                          + juce::String::repeatedString ("</x>", 20) + "</STATE>");
    // A comment inside a tag hides the elements after it from a count of tags that follows quotes.
    file ("hidden-nesting-state.xml")
        .replaceWithText ("<STATE><b <!-- \" -->>" + juce::String::repeatedString ("<a>", 30000) + "\"></b></STATE>");
    file ("a-file").replaceWithText ("x");
    writeAudio (file ("surround.wav"),
                { std::vector<float> (100, 0.1f), std::vector<float> (100, 0.1f), std::vector<float> (100, 0.1f) },
                48000.0);
    writeAudio (file ("tiny.wav"), { std::vector<float> (100, 0.1f) }, 48000.0);
    const auto fakeBundle = file ("Fake.vst3/Contents/x86_64-linux");
    ASSERT_TRUE (fakeBundle.createDirectory());
    fakeBundle.getChildFile ("Fake.so").replaceWithText ("not a shared object");

    struct Case
    {
        juce::StringArray args;
        const char* message;
        int exitCode;
    };
    const Case cases[] = {
        { { "missing.wav" }, "input file not found", 1 },
        { { "not-audio.wav" }, "cannot read the input file", 1 },
        { { "surround.wav" }, "has 3 channels", 1 },
        { { "--set", "thresh=-20" }, "unknown parameter ID \"thresh\"; valid IDs: mode, threshold", 1 },
        { { "--set", "mode=LOUD" }, "cannot set mode to \"LOUD\": expected one of CLEAN, BUS, FET, OPTO, VARI-MU", 1 },
        { { "--set", "threshold=loud" }, "cannot set threshold to \"loud\": expected a number", 1 },
        { { "--set", "duck=maybe" }, "cannot set duck to \"maybe\": expected on or off", 1 },
        { { "--set", "schpf=" }, "cannot set schpf to \"\": no value given", 1 },
        { { "--state", "missing.vstpreset" }, "state file not found", 1 },
        { { "--state", "garbage.vstpreset" }, "damaged .vstpreset", 1 },
        { { "--state", "garbage-state.bin" }, "holds no Fenmo state", 1 },
        { { "--state", "doctype-state.xml" }, "declares a document type", 1 },
        { { "--state", "nested-state.xml" }, "nest deeper than 8 levels", 1 },
        { { "--state", "hidden-nesting-state.xml" }, "inside a tag", 1 },
        { { "--plugin", "Missing.vst3" }, "plug-in not found", 1 },
        { { "--plugin", "Fake.vst3" }, "cannot load the plug-in", 1 },
        { { "-o", "no-such-folder/out.wav" }, "output folder does not exist", 1 },
        { { "-o", "a-file/out.wav" }, "output folder does not exist", 1 },
        { { "--plot", "no-such-folder/plot.png" }, "output folder does not exist", 1 },
        { { "-o", "out.xyz" }, "this build writes WAV (.wav, .wave)", 1 },
        { { "--format", "xyz" }, "--format xyz: this build writes WAV", 1 },
        { { "--preset", "No Such Preset", "--preset-dir", "." }, "unknown preset \"No Such Preset\"", 1 },
        { { "tiny.wav", "-o", "tiny.wav" }, "would overwrite an input", 1 },
        { { "--bogus" }, "unknown option --bogus", 2 },
        { { "--block", "0" }, "--block needs a block size", 2 },
        { { "--time-signature", "3/5" }, "--time-signature needs N/D", 2 },
        { { "--bits", "20" }, "--bits needs 16, 24, 32 or 32f", 2 },
        { { "-j", "0" }, "-j needs a number of parallel renders", 2 },
        { { "tiny.wav", "tiny.wav", "--plot", "p.png" }, "--plot works with one input file", 2 },
        { { "tiny.wav", "--curve", "c.png" }, "takes no input file", 2 },
    };

    const auto before = dir.findChildFiles (juce::File::findFilesAndDirectories, true).size();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runTool (c.args, dir);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.err.contains (c.message)) << run.err;
        EXPECT_TRUE (run.err.startsWith ("fenmo-render: error: ")) << run.err;
        EXPECT_EQ (juce::StringArray::fromLines (run.err.trimEnd()).size(), 1) << run.err;
        EXPECT_TRUE (run.out.isEmpty()) << run.out;
        EXPECT_EQ (dir.findChildFiles (juce::File::findFilesAndDirectories, true).size(), before)
            << "a file was left behind";
        EXPECT_FALSE (file ("demo-out.wav").exists());
    }
}
} // namespace

namespace
{
bool localeInstalled (const char* name)
{
    const auto handle = newlocale (LC_ALL_MASK, name, static_cast<locale_t> (nullptr));
    if (handle == static_cast<locale_t> (nullptr))
        return false;
    freelocale (handle);
    return true;
}

// Numbers are read and written with a decimal point whatever the user's locale: a German one
// (decimal comma) gives the same parameter texts and the same summary as the C locale.
TEST_F (RenderToolTest, NumbersReadAndWrittenAlikeInEveryLocale)
{
    constexpr auto german = "de_DE.UTF-8";
    if (! localeInstalled (german))
        GTEST_SKIP() << german << " is not installed here (./fenmo test installs it)";

    const juce::StringArray args { "--list-parameters", "--set", "threshold=-31.5", "--set",
                                   "attack=2.5",        "--set", "makeup=4.5",      "-q" };
    struct Run
    {
        ToolRun listing;
        juce::String summary;
    };
    auto runIn = [&] (const char* locale)
    {
        const juce::StringArray environment { juce::String ("LC_ALL=") + locale };
        Run run { runTool (args, dir, environment), {} };
        EXPECT_EQ (run.listing.exitCode, 0) << locale << "\n" << run.listing.err;
        const auto json = file ("summary.json");
        const auto rendered =
            runTool ({ "--set", "threshold=-31.5", "-o", path ("out.wav"), "--json", json.getFullPathName(), "-q" },
                     dir, environment);
        EXPECT_EQ (rendered.exitCode, 0) << locale << "\n" << rendered.err;
        run.summary = json.loadFileAsString();
        return run;
    };

    const auto c = runIn ("C");
    const auto de = runIn (german);
    EXPECT_TRUE (c.listing.out.contains ("-31.5 dB")) << c.listing.out;
    EXPECT_TRUE (c.listing.out.contains ("2.50 ms")) << c.listing.out;
    EXPECT_TRUE (c.listing.out.contains ("+4.5 dB")) << c.listing.out;
    EXPECT_EQ (de.listing.out, c.listing.out);

    const auto cSummary = juce::JSON::parse (c.summary), deSummary = juce::JSON::parse (de.summary);
    ASSERT_TRUE (cSummary.isObject()) << c.summary;
    EXPECT_EQ (deSummary["parameters"]["threshold"].toString(), "-31.5 dB");
    EXPECT_DOUBLE_EQ (static_cast<double> (deSummary["sampleRateHz"]), 48000.0) << de.summary;
    // Everything but the time the render took.
    for (const auto& summary : { cSummary, deSummary })
        for (const auto* timing : { "renderSeconds", "realTimeFactor" })
            if (auto* object = summary.getDynamicObject())
                object->removeProperty (timing);
    EXPECT_EQ (juce::JSON::toString (deSummary), juce::JSON::toString (cSummary));
}
} // namespace
