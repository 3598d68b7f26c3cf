// fenmo-snapshot runs the editor on a simulated clock, so its pictures depend on nothing but the
// build: two runs write the same files, byte for byte, however busy the machine is.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
/** Runs fenmo-snapshot into a new folder and returns the folder (deleted by the caller). */
juce::File takeSnapshots (const juce::File& parent, const juce::String& name)
{
    const auto dir = parent.getChildFile (name);
    juce::ChildProcess tool;
    EXPECT_TRUE (tool.start (juce::StringArray { FENMO_SNAPSHOT_TOOL, "--out", dir.getFullPathName() }));
    const auto out = tool.readAllProcessOutput();
    EXPECT_EQ (tool.getExitCode(), 0u) << out;
    return dir;
}

TEST (SnapshotTool, TwoRunsWriteByteIdenticalPictures)
{
    const juce::TemporaryFile scratch;
    const auto parent = scratch.getFile();
    ASSERT_TRUE (parent.createDirectory());

    const auto first = takeSnapshots (parent, "first");
    const auto second = takeSnapshots (parent, "second");

    // The states with live displays (meters, key history, duck playhead) are among them.
    const auto pictures = first.findChildFiles (juce::File::findFiles, false, "*.png");
    EXPECT_GE (pictures.size(), 10);
    for (const auto* state : { "default", "drawer-sidechain", "drawer-duck" })
        EXPECT_TRUE (first.getChildFile (juce::String (state) + ".png").existsAsFile()) << state;

    for (const auto& picture : pictures)
    {
        const auto twin = second.getChildFile (picture.getFileName());
        EXPECT_TRUE (twin.existsAsFile()) << picture.getFileName();
        EXPECT_TRUE (picture.hasIdenticalContentTo (twin)) << picture.getFileName() << " differs between runs";
    }

    parent.deleteRecursively();
}
} // namespace
