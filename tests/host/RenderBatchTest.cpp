// Many files in one call of fenmo-render, and factory presets by name.

#include "host/RenderToolRun.h"

namespace
{
using namespace tamp::testing;

// Three good files and a bad one, two at a time: the bad one is reported on its own line and the
// exit status says so, the good ones are rendered exactly as one call per file renders them
// (each through its own plug-in instance, so no state leaks between files).
TEST_F (RenderToolTest, BatchRendersTheGoodFilesAndReportsTheBadOne)
{
    const double rate = 48000.0;
    writeAudio (file ("a.wav"), { sine (110.0, 0.7, rate, 24000), noise (0.5, 24000, 7u) }, rate);
    writeAudio (file ("b.wav"), { square (0.6, 200, 30000) }, rate);
    writeAudio (file ("c.wav"), { noise (0.8, 20000, 99u), noise (0.2, 20000, 5u) }, 44100.0);
    file ("broken.wav").replaceWithText ("not audio at all");
    ASSERT_TRUE (file ("rendered").createDirectory());

    const juce::StringArray settings { "--set", "mode=FET", "--set", "threshold=-30", "--set", "release=300" };
    juce::StringArray args { path ("a.wav"), path ("broken.wav"),
                             path ("b.wav"), path ("c.wav"),
                             "-o",           path ("rendered"),
                             "-j",           "2",
                             "--bits",       "32f" };
    args.addArray (settings);
    const auto run = runTool (args, dir);
    EXPECT_EQ (run.exitCode, 1);
    const auto errors = juce::StringArray::fromLines (run.err.trimEnd());
    ASSERT_EQ (errors.size(), 1) << run.err;
    EXPECT_TRUE (errors[0].contains (path ("broken.wav") + ": cannot read the input file")) << run.err;
    EXPECT_TRUE (run.out.contains ("3 of 4 files rendered, 1 failed")) << run.out;
    EXPECT_FALSE (file ("rendered/broken.wav").exists());

    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (run.out.contains (path (name) + " -> " + path (juce::String ("rendered/") + name) + ": "))
            << run.out;
        juce::StringArray single { path (name), "-o", path (juce::String ("single-") + name), "--bits", "32f", "-q" };
        single.addArray (settings);
        render (single);
        const auto batch = readAudio (file (juce::String ("rendered/") + name));
        const auto alone = readAudio (file (juce::String ("single-") + name));
        ASSERT_EQ (batch.samples.getNumSamples(), alone.samples.getNumSamples());
        ASSERT_EQ (batch.samples.getNumChannels(), alone.samples.getNumChannels());
        EXPECT_EQ (batch.sampleRate, alone.sampleRate);
        for (int c = 0; c < batch.samples.getNumChannels(); ++c)
            EXPECT_EQ (std::memcmp (batch.samples.getReadPointer (c), alone.samples.getReadPointer (c),
                                    sizeof (float) * static_cast<size_t> (batch.samples.getNumSamples())),
                       0);
    }

    // The format comes from --format; a name clash is caught before anything renders.
    render ({ path ("a.wav"), path ("b.wav"), "-o", path ("rendered"), "--format", "aiff", "-q" });
    EXPECT_TRUE (file ("rendered/a.aiff").existsAsFile());
    EXPECT_TRUE (file ("rendered/b.aiff").existsAsFile());
    const auto clash = runTool ({ path ("a.wav"), path ("a.wav"), "-o", path ("rendered") }, dir);
    EXPECT_EQ (clash.exitCode, 1);
    EXPECT_TRUE (clash.err.contains ("is named twice")) << clash.err;
}

// In a batch, what one render finds (a clipped integer output, a non-finite input sample) is
// warned about for that file on stderr, even with -q, and goes into that file's JSON warnings.
TEST_F (RenderToolTest, BatchWarnsAboutEachFilesOwnProblems)
{
    const double rate = 48000.0;
    auto hot = sine (997.0, 1.5, rate, 24000), broken = sine (440.0, 0.25, rate, 24000);
    broken[100] = std::numeric_limits<float>::quiet_NaN();
    writeAudio (file ("hot.wav"), { hot }, rate);
    writeAudio (file ("broken.wav"), { broken }, rate);
    writeAudio (file ("fine.wav"), { sine (440.0, 0.25, rate, 24000) }, rate);
    const auto run = runTool ({ path ("hot.wav"), path ("broken.wav"), path ("fine.wav"), "-o", path ("out/"), "--bits",
                                "24", "--set", "bypass=on", "-q", "--json", path ("batch.json") },
                              dir);
    EXPECT_EQ (run.exitCode, 0) << run.err;
    const auto warnings = juce::StringArray::fromLines (run.err.trimEnd());
    ASSERT_EQ (warnings.size(), 2) << run.err;
    EXPECT_TRUE (warnings.joinIntoString ("\n").contains ("hot.wav clips")) << run.err;
    EXPECT_TRUE (warnings.joinIntoString ("\n").contains ("broken.wav holds 1 sample")) << run.err;
    const auto renders = juce::JSON::parse (file ("batch.json"))["renders"];
    ASSERT_EQ (renders.size(), 3);
    for (int i = 0; i < renders.size(); ++i)
    {
        const auto input = renders[i]["input"].toString();
        SCOPED_TRACE (input);
        EXPECT_EQ (renders[i]["warnings"].size(), input.endsWith ("fine.wav") ? 0 : 1);
    }
}

// --preset NAME finds NAME.vstpreset in --preset-dir first and applies it like --state; an unknown
// name lists the presets there are.
TEST_F (RenderToolTest, PresetsAreFoundByName)
{
    ASSERT_TRUE (file ("presets").createDirectory());
    render ({ "--list-parameters", "--set", "mode=OPTO", "--set", "ratio=6", "--set", "mix=70", "--save-state",
              path ("presets/Vocal Smooth.vstpreset") });
    render ({ "--list-parameters", "--set", "mode=FET", "--save-state", path ("presets/Drum Smash.vstpreset") });

    for (const auto* name : { "Vocal Smooth", "vocal smooth" })
    {
        SCOPED_TRACE (name);
        const auto run = render ({ "--list-parameters", "--preset-dir", path ("presets"), "--preset", name });
        EXPECT_TRUE (run.out.contains ("OPTO")) << run.out;
        EXPECT_TRUE (run.out.contains ("6.0:1")) << run.out;
        EXPECT_TRUE (run.out.contains ("70%")) << run.out;
    }
    // Settings still apply on top of the preset.
    const auto changed = render (
        { "--list-parameters", "--preset-dir", path ("presets"), "--preset", "Drum Smash", "--set", "ratio=10" });
    EXPECT_TRUE (changed.out.contains ("FET")) << changed.out;
    EXPECT_TRUE (changed.out.contains ("10.0:1")) << changed.out;

    // The list also holds whatever presets this build and the user's folder have.
    const auto unknown = runTool ({ "--preset-dir", path ("presets"), "--preset", "No Such Preset" }, dir);
    EXPECT_EQ (unknown.exitCode, 1);
    EXPECT_TRUE (unknown.err.contains ("unknown preset \"No Such Preset\"; presets found: ")) << unknown.err;
    EXPECT_TRUE (unknown.err.contains ("Drum Smash")) << unknown.err;
    EXPECT_TRUE (unknown.err.contains ("Vocal Smooth")) << unknown.err;
    const auto both = runTool ({ "--preset-dir", path ("presets"), "--preset", "Drum Smash", "--state",
                                 path ("presets/Drum Smash.vstpreset") },
                               dir);
    EXPECT_EQ (both.exitCode, 1);
}
} // namespace
