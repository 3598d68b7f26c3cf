// fenmo-lv2-ttl, which completes the LV2 bundle's TTL files after JUCE's helper, refuses what it
// cannot do properly with a message and a non-zero exit, and leaves the bundle as it was.

#include "host/HostLoader.h"

#include <gtest/gtest.h>

#ifdef FENMO_LV2_TTL_TOOL

namespace
{
struct Refusal
{
    const char* what;
    bool removeDspTtl;
    const char* presetContent; // null: the build's own presets
};

TEST (Lv2TtlTool, RefusesWhatItCannotCompleteAndChangesNothing)
{
    // The build's bundle is complete already, so the preset is the first refusal in its case.
    const Refusal cases[] = {
        { "a bundle it has completed already (its scale points would be scaled twice)", false, nullptr },
        { "a bundle without dsp.ttl", true, nullptr },
        { "a preset that holds no Fenmo state", false, "not a preset" },
    };
    const auto built = tamp::host::builtLv2Bundle();
    const auto presets =
        juce::File (FENMO_BUILT_PRESETS_DIR).findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    ASSERT_FALSE (presets.isEmpty());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TemporaryFile scratch;
        const auto bundle = scratch.getFile().getChildFile ("Fenmo.lv2");
        ASSERT_TRUE (built.copyDirectoryTo (bundle));
        if (c.removeDspTtl)
        {
            ASSERT_TRUE (bundle.getChildFile ("dsp.ttl").deleteFile());
        }
        juce::StringArray presetArgs;
        for (const auto& preset : presets)
            presetArgs.add (preset.getFullPathName());
        if (c.presetContent != nullptr)
        {
            const auto bad = scratch.getFile().getChildFile ("Bad.vstpreset");
            ASSERT_TRUE (bad.replaceWithText (c.presetContent));
            presetArgs.add (bad.getFullPathName());
        }
        const auto manifestBefore = bundle.getChildFile ("manifest.ttl").loadFileAsString();
        const auto dspBefore = bundle.getChildFile ("dsp.ttl").loadFileAsString();
        const auto presetFilesBefore =
            bundle.getChildFile ("presets").findChildFiles (juce::File::findFiles, false).size();

        juce::StringArray command { FENMO_LV2_TTL_TOOL,        "--uri",
                                    tamp::host::builtLv2Uri(), "--homepage",
                                    "https://corvane.com/",    bundle.getFullPathName() };
        command.addArray (presetArgs);
        juce::ChildProcess tool;
        ASSERT_TRUE (tool.start (command));
        const auto output = tool.readAllProcessOutput();
        // The output closes before the process has been reaped; its exit code reads 0 till then.
        ASSERT_TRUE (tool.waitForProcessToFinish (10000));
        EXPECT_NE (tool.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("fenmo-lv2-ttl: ")) << output;
        EXPECT_EQ (bundle.getChildFile ("manifest.ttl").loadFileAsString(), manifestBefore);
        EXPECT_EQ (bundle.getChildFile ("dsp.ttl").loadFileAsString(), dspBefore);
        EXPECT_EQ (bundle.getChildFile ("presets").findChildFiles (juce::File::findFiles, false).size(),
                   presetFilesBefore);
        scratch.getFile().deleteRecursively();
    }
}
} // namespace

#endif
