// How fenmo-render reads --set texts (units, ranges, choices), reports where the settings started
// (preset or state file) and warns about the sidechain key. Expected texts are the plug-in's own
// display texts for the values meant.

#include "fenmo-render/ParameterVocabulary.h"
#include "host/HostLoader.h"
#include "host/RenderToolRun.h"

namespace
{
using namespace tamp::testing;

/** The value column of --list-parameters for each ID: the line of the ID, which ends with it. */
juce::String listedLine (const juce::String& listing, const juce::String& id)
{
    for (const auto& line : juce::StringArray::fromLines (listing))
        if (line.upToFirstOccurrenceOf (" ", false, false) == id)
            return line;
    return {};
}

/** The lines of stderr that are warnings. */
juce::StringArray warningLines (const juce::String& err)
{
    juce::StringArray warnings;
    for (const auto& line : juce::StringArray::fromLines (err))
        if (line.contains ("warning:"))
            warnings.add (line);
    return warnings;
}

/** True when one warning names all of the words. */
bool someWarningNames (const juce::StringArray& warnings, const juce::StringArray& words)
{
    return std::any_of (
        warnings.begin(), warnings.end(),
        [&] (const juce::String& w)
        { return std::all_of (words.begin(), words.end(), [&] (const auto& x) { return w.contains (x); }); });
}

const juce::String micro = juce::String::fromUTF8 ("\xc2\xb5");

// Times in s, ms, µs and us and frequencies in Hz, kHz and k reach the plug-in as the values they
// name, although its own parser reads every time as ms ("2 s" would be 2 ms) and every frequency
// as Hz; a unit that is not the parameter's is refused.
TEST_F (RenderToolTest, SettingUnitsAreConvertedToTheParametersOwn)
{
    struct Case
    {
        const char* setting;
        juce::String shown; // the plug-in's text for the value meant
    };
    const Case cases[] = {
        { "release=2s", "2000 ms" },        { "attack=0.01 s", "10.0 ms" }, { "hold=0.01 s", "10.0 ms" },
        { "lookahead=0.005 s", "5.0 ms" },  { "schpf=0.2 kHz", "200 Hz" },  { "duckdepth=40%", "40%" },
        { "threshold=-24 dB", "-24.0 dB" }, { "ratio=8:1", "8.0:1" },
    };
    const Case secondRun[] = {
        { "release=0.5 s", "500 ms" }, { "attack=250 us", "250 " + micro + "s" },
        { "hold=1500us", "1.50 ms" },  { "lookahead=2.5ms", "2.5 ms" },
        { "schpf=0.15k", "150 Hz" },
    };
    for (const auto& run : { juce::Array<Case> (cases, 8), juce::Array<Case> (secondRun, 5) })
    {
        juce::StringArray args { "--list-parameters" };
        for (const auto& c : run)
            args.addArray ({ "--set", c.setting });
        const auto result = render (args);
        EXPECT_TRUE (warningLines (result.err).isEmpty()) << result.err;
        for (const auto& c : run)
        {
            const auto id = juce::String (c.setting).upToFirstOccurrenceOf ("=", false, false);
            EXPECT_TRUE (listedLine (result.out, id).endsWith ("  " + c.shown))
                << c.setting << " -> " << listedLine (result.out, id);
        }
    }

    for (const char* wrongUnit :
         { "threshold=-30 ms", "ratio=4 dB", "mix=50 Hz", "attack=5 Hz", "schpf=100 ms", "knee=3%", "release=2 min" })
    {
        SCOPED_TRACE (wrongUnit);
        const auto run = runTool ({ "--list-parameters", "--set", wrongUnit }, dir);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.out.isEmpty()) << run.out;
    }
}

// A value outside a parameter's range is brought to the nearer end, and a warning names the value
// applied; values inside the range give no warning.
TEST_F (RenderToolTest, OutOfRangeValuesWarnWithTheValueApplied)
{
    struct Case
    {
        const char* setting;
        juce::String applied; // the plug-in's text at the nearer end
    };
    const Case cases[] = {
        { "threshold=1000", "0.0 dB" },
        { "mix=150", "100%" },
        { "schpf=1 kHz", "500 Hz" },
        { "release=10 s", "2500 ms" },
        { "attack=1 us", "20 " + micro + "s" },
        { "ducklength=5", "20%" },
        { "ratio=0.5", "1.0:1" },
        { "makeup=-20 dB", "-12.0 dB" },
    };
    juce::StringArray args { "--list-parameters" };
    for (const auto& c : cases)
        args.addArray ({ "--set", c.setting });
    const auto run = render (args);
    const auto warnings = warningLines (run.err);
    EXPECT_EQ (warnings.size(), static_cast<int> (std::size (cases))) << run.err;
    for (const auto& c : cases)
    {
        const auto id = juce::String (c.setting).upToFirstOccurrenceOf ("=", false, false);
        EXPECT_TRUE (listedLine (run.out, id).endsWith ("  " + c.applied)) << c.setting;
        EXPECT_TRUE (someWarningNames (warnings, { id, c.applied })) << c.setting << "\n" << run.err;
    }

    const auto inRange = render ({ "--list-parameters", "--set", "threshold=-60", "--set", "mix=0", "--set",
                                   "schpf=500 Hz", "--set", "attack=20us", "--set", "release=2.5 s" });
    EXPECT_TRUE (warningLines (inRange.err).isEmpty()) << inRange.err;
}

// Choices take their own texts (any case) and the oversampling factor; any other text, and a bare
// number (a list position is not what a user means), is an error that lists the choice's texts.
TEST_F (RenderToolTest, ChoicesTakeTheirTextsAndRefuseEverythingElse)
{
    struct Accepted
    {
        const char* setting;
        const char* shown;
    };
    const Accepted accepted[] = {
        { "oversampling=2x", "High Quality" }, { "mode=opto", "OPTO" }, { "duckrate=1/1", "1/1" },
        { "duckshape=Late", "LATE" },          { "duck=YES", "On" },    { "bypass=off", "Off" },
    };
    const Accepted acceptedToo[] = {
        { "oversampling=1x", "Performance" },
        { "mode=Vari-Mu", "VARI-MU" },
        { "extkey=true", "On" },
    };
    const Accepted acceptedLast[] = { { "oversampling=4x", "High Quality 4x" }, { "rms=1", "On" } };
    const Accepted acceptedByTimesSign[] = { { "oversampling=4\xc3\x97", "High Quality 4x" } };
    for (const auto& run : { juce::Array<Accepted> (accepted, 6), juce::Array<Accepted> (acceptedToo, 3),
                             juce::Array<Accepted> (acceptedLast, 2), juce::Array<Accepted> (acceptedByTimesSign, 1) })
    {
        juce::StringArray args { "--list-parameters" };
        for (const auto& c : run)
            args.addArray ({ "--set", juce::String::fromUTF8 (c.setting) });
        const auto result = render (args);
        for (const auto& c : run)
        {
            const auto id = juce::String (c.setting).upToFirstOccurrenceOf ("=", false, false);
            EXPECT_TRUE (listedLine (result.out, id).endsWith (juce::String ("  ") + c.shown)) << c.setting;
        }
    }

    const juce::StringArray modes { "CLEAN", "BUS", "FET", "OPTO", "VARI-MU" };
    const juce::StringArray qualities { "Performance", "High Quality", "High Quality 4x" };
    const juce::StringArray rates { "1/8", "1/4", "1/2", "1/1" };
    const juce::StringArray shapes { "SMOOTH", "FAST", "LATE", "HOLD", "SOFT" };
    struct Refused
    {
        const char* setting;
        const juce::StringArray* texts;
    };
    const Refused refused[] = {
        { "duckrate=1/16", &rates },   { "oversampling=8x", &qualities }, { "duckshape=wobbly", &shapes },
        { "mode=(reserved)", &modes }, { "oversampling=2", &qualities },  { "mode=-1", &modes },
        { "mode=9", &modes },          { "duckrate=1", &rates },          { "duckshape=0", &shapes },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.setting);
        const auto run = runTool ({ "--list-parameters", "--set", c.setting }, dir);
        EXPECT_EQ (run.exitCode, 1);
        for (const auto& text : *c.texts)
            EXPECT_TRUE (run.err.contains (text)) << text << " not listed: " << run.err;
    }
    EXPECT_EQ (runTool ({ "--list-parameters", "--set", "extkey=maybe" }, dir).exitCode, 1);
}
// The summary and the JSON say where the settings started, the preset by its name (given by name
// or by file name, in any case) or the state file, then the --set values on top.
TEST_F (RenderToolTest, PresetAndStateFileAreReportedWithTheSettingsOnTop)
{
    ASSERT_TRUE (file ("presets").createDirectory());
    render ({ "--list-parameters", "--set", "mode=FET", "--save-state", path ("presets/Drum Smash.vstpreset") });
    writeAudio (file ("tone.wav"), { sine (220.0, 0.3, 48000.0, 4800) }, 48000.0);
    const auto preset = path ("presets/Drum Smash.vstpreset");

    struct Case
    {
        juce::StringArray start;
        juce::var presetName, stateFile; // void: null in the JSON
        const char* mode;
    };
    const Case cases[] = {
        { { "--preset", "Drum Smash" }, "Drum Smash", preset, "FET" },
        { { "--preset", "drum smash.vstpreset" }, "Drum Smash", preset, "FET" },
        { { "--state", preset }, {}, preset, "FET" },
        { {}, {}, {}, "BUS" },
    };
    const auto json = file ("summary.json");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start.joinIntoString (" "));
        json.deleteFile();
        juce::StringArray args { path ("tone.wav"), "-o",     path ("out.wav"), "--preset-dir",        path ("presets"),
                                 "--set",           "mix=50", "--json",         json.getFullPathName() };
        args.addArray (c.start);
        const auto run = render (args);
        const auto summary = juce::JSON::parse (json);
        EXPECT_EQ (summary["preset"], c.presetName);
        EXPECT_EQ (summary["stateFile"], c.stateFile);
        EXPECT_EQ (summary["parameters"]["mode"], juce::var (c.mode));
        ASSERT_EQ (summary["settings"].size(), 1);
        EXPECT_EQ (summary["settings"][0]["id"], juce::var ("mix"));
        EXPECT_EQ (summary["settings"][0]["given"], juce::var ("50"));
        EXPECT_EQ (summary["settings"][0]["applied"], juce::var ("50%"));

        juce::String settingsLine;
        for (const auto& line : juce::StringArray::fromLines (run.out))
            if (line.trim().startsWith ("settings"))
                settingsLine = line;
        EXPECT_TRUE (settingsLine.contains ("mix = 50%")) << run.out;
        if (c.presetName.isString())
        {
            EXPECT_TRUE (settingsLine.contains (c.presetName.toString())) << run.out;
        }
        if (c.stateFile.isString())
        {
            EXPECT_TRUE (settingsLine.contains (c.stateFile.toString())) << run.out;
        }
    }
}

// The key: "extkey" on without a sidechain (set or from a factory preset) warns that the main input
// keys the compressor; a sidechain that is not used, shorter than the input or at another rate
// (which is resampled) warns too; a sidechain in use that covers the input does not.
TEST_F (RenderToolTest, SidechainProblemsAreWarnedAbout)
{
    const double rate = 48000.0;
    const int n = 24000;
    writeAudio (file ("tone.wav"), { sine (440.0, 0.1, rate, n) }, rate);
    writeAudio (file ("key.wav"), { noise (0.9, n) }, rate);
    writeAudio (file ("short-key.wav"), { noise (0.9, n / 2) }, rate);
    writeAudio (file ("key-44k.wav"), { noise (0.9, 22050) }, 44100.0);

    struct Case
    {
        juce::StringArray args;
        const char* named; // a word the warning names; null: no warning
    };
    const Case cases[] = {
        { { "--set", "extkey=on" }, "extkey" },
        { { "--preset", "Kick-Ducked Bass" }, "extkey" },
        { { "--sidechain", "key.wav" }, "key.wav" },
        { { "--sidechain", "short-key.wav", "--set", "extkey=on" }, "short-key.wav" },
        { { "--sidechain", "key-44k.wav", "--set", "extkey=on" }, "44100" },
        { { "--sidechain", "key.wav", "--set", "extkey=on" }, nullptr },
    };
    const auto json = file ("summary.json");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        json.deleteFile();
        juce::StringArray args { path ("tone.wav"), "-o", path ("out.wav"), "-q", "--json", json.getFullPathName() };
        args.addArray (c.args);
        const auto run = render (args);
        const auto warnings = juce::JSON::parse (json)["warnings"];
        const auto printed = warningLines (run.err);
        if (c.named == nullptr)
        {
            EXPECT_EQ (warnings.size(), 0) << run.err;
            EXPECT_TRUE (printed.isEmpty()) << run.err;
            continue;
        }
        ASSERT_EQ (warnings.size(), 1) << run.err;
        EXPECT_TRUE (warnings[0].toString().contains (c.named)) << warnings[0].toString();
        EXPECT_TRUE (someWarningNames (printed, { c.named })) << run.err;
    }
}

// A sidechain at another rate is resampled to the input's and keys the compressor as the same key
// at the input's rate does, in time: the key starts half way through, and the gain follows it
// 10 ms window by 10 ms window (a key played at the wrong speed would start 41 ms early).
TEST_F (RenderToolTest, SidechainAtAnotherRateKeysAsAtTheInputRate)
{
    const int n = 48000;
    writeAudio (file ("tone.wav"), { sine (440.0, 0.1, 48000.0, n) }, 48000.0);
    auto keyAt = [] (double rate)
    {
        auto key = sine (100.0, 0.9, rate, static_cast<int> (rate));
        std::fill (key.begin(), key.begin() + static_cast<int> (rate / 2), 0.0f);
        return key;
    };
    writeAudio (file ("key-48k.wav"), { keyAt (48000.0) }, 48000.0);
    writeAudio (file ("key-44k.wav"), { keyAt (44100.0) }, 44100.0);
    for (const char* key : { "key-48k.wav", "key-44k.wav" })
        render ({ path ("tone.wav"), "-o", path (juce::String ("out-") + key), "--float", "-q", "--sidechain",
                  path (key), "--set", "extkey=on", "--set", "threshold=-30", "--set", "ratio=10" });
    const auto same = readAudio (file ("out-key-48k.wav")), resampled = readAudio (file ("out-key-44k.wav"));
    const double tone = toDb (0.1 / std::sqrt (2.0));
    EXPECT_NEAR (rmsDb (same.samples, n / 4, n / 2), tone, 0.5); // before the key: untouched
    EXPECT_LT (rmsDb (same.samples, n * 3 / 4, n), tone - 10.0); // after: pulled down
    const int window = 480;
    for (int from = n / 4; from + window <= n; from += window)
    {
        SCOPED_TRACE (from);
        EXPECT_NEAR (rmsDb (resampled.samples, from, from + window), rmsDb (same.samples, from, from + window), 1.0);
    }
}
// fenmo-render warns against the ranges in its vocabulary, so they must be the plug-in's own: each
// end reads as the end of the hosted parameter, and a step inside it does not.
TEST (RenderVocabulary, RangesAreThePluginsOwn)
{
    juce::String error;
    auto plugin = tamp::host::loadPlugin (tamp::host::builtPluginBundle(), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    for (const auto& entry : tamp::render::parameterEntries())
    {
        if (entry.maximum <= entry.minimum)
            continue; // choices and on/off
        SCOPED_TRACE (entry.id);
        auto* parameter = tamp::render::findHostedParameter (*plugin, entry);
        ASSERT_NE (parameter, nullptr);
        const double inside = 0.01 * (entry.maximum - entry.minimum);
        EXPECT_EQ (parameter->getValueForText (juce::String (entry.minimum)), 0.0f);
        EXPECT_EQ (parameter->getValueForText (juce::String (entry.maximum)), 1.0f);
        EXPECT_GT (parameter->getValueForText (juce::String (entry.minimum + inside)), 0.0f);
        EXPECT_LT (parameter->getValueForText (juce::String (entry.maximum - inside)), 1.0f);
    }
}
} // namespace
