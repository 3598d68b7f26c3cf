// The built Fenmo.vst3 describes itself to hosts that do not load it: Contents/Resources/
// moduleinfo.json in the VST3 SDK's layout, with the same identity the factory reports, and the
// panel's snapshots it names. Only where the build writes them: not in a cross build, whose
// packages take the Linux bundle's, nor in a sanitizer build.

#include "host/HostLoader.h"
#include "host/Vst3Instance.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/vsttypes.h>

#ifdef FENMO_BUNDLE_HAS_MODULE_INFO
namespace
{
using namespace Steinberg;

// Fixture that puts two descriptions of the same bundle side by side: factory() answers from the
// module's code, document() from the JSON file on disk. The class ID, as text from cidOf, is the
// key that joins a factory class to its JSON entry.
struct ModuleInfo : tamp::testing::Vst3ModuleTest
{
    juce::File resources() const
    {
        return tamp::host::builtPluginBundle().getChildFile ("Contents").getChildFile ("Resources");
    }

    // A missing or malformed file parses to a void var, so callers check isObject() first. Each
    // call parses anew; keep the result in a local while pointers from classWithCid are in use.
    juce::var document() const { return juce::JSON::parse (resources().getChildFile ("moduleinfo.json")); }

    /** The class ID as the SDK's own FUID words give it, 32 upper-case hex digits. */
    static juce::String cidOf (const PClassInfo& info)
    {
        // FUID yields the ID as four 32-bit words whatever byte order the platform stores in the
        // TUID, so the text is the same everywhere.
        const auto id = FUID::fromTUID (info.cid);
        juce::String text;
        // Each word is padded because toHexString drops leading zeros: 0xABCD gives "abcd", then
        // "0000ABCD". Without the padding the ID would fall short of 32 digits and match no entry.
        for (auto word : { id.getLong1(), id.getLong2(), id.getLong3(), id.getLong4() })
            text << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase();
        return text;
    }

    // Returns a pointer into the caller's array, or null when no entry has this ID. The var passed
    // in must hold an array and outlive the pointer.
    static const juce::var* classWithCid (const juce::var& classes, const juce::String& cid)
    {
        for (const auto& entry : *classes.getArray())
            if (entry["CID"].toString() == cid)
                return &entry;
        return nullptr;
    }
};

TEST_F (ModuleInfo, NamesTheModuleTheFactoryAndBothClassesAsTheFactoryDoes)
{
    const auto info = document();
    ASSERT_TRUE (info.isObject()) << "no readable moduleinfo.json in " << resources().getFullPathName();
    EXPECT_EQ (info["Name"].toString(), "Fenmo");
    EXPECT_EQ (info["Version"].toString(), "1.0.3");
    const auto& factoryInfo = info["Factory Info"];
    EXPECT_EQ (factoryInfo["Vendor"].toString(), "Corvane");
    // Only presence is tested here, so an empty value passes.
    for (const auto* key : { "URL", "E-Mail" })
        EXPECT_TRUE (factoryInfo.hasProperty (key)) << key;
    PFactoryInfo reported {};
    ASSERT_EQ (factory().getFactoryInfo (&reported), kResultOk);
    // A missing flag reads as false, which fails as soon as the factory reports Unicode.
    EXPECT_EQ ((bool) factoryInfo["Flags"]["Unicode"], (reported.flags & PFactoryInfo::kUnicode) != 0);

    const auto& classes = info["Classes"];
    ASSERT_TRUE (classes.isArray());
    // Equal counts, together with the lookups below, rule out an extra class on either side.
    ASSERT_EQ (classes.size(), factory().countClasses());
    for (const auto* category : { kVstAudioEffectClass, kVstComponentControllerClass })
    {
        SCOPED_TRACE (category);
        PClassInfo reportedClass {};
        ASSERT_GE (tamp::testing::findClass (factory(), category, reportedClass), 0);
        const auto cid = cidOf (reportedClass);
        // Both classes share the last two words of the ID, so only the first two can tell them
        // apart.
        EXPECT_TRUE (cid.endsWith ("566F726E54616D70")) << cid; // 'Vorn' 'Tamp'
        const auto* entry = classWithCid (classes, cid);
        ASSERT_NE (entry, nullptr) << cid;
        EXPECT_EQ ((*entry)["Category"].toString(), category);
        EXPECT_EQ ((*entry)["Name"].toString(), "Fenmo");
        EXPECT_EQ ((*entry)["Vendor"].toString(), "Corvane");
        EXPECT_EQ ((*entry)["Version"].toString(), "1.0.3");
        // The expected text comes from the SDK headers this test is built with, so both must be
        // from the same SDK version.
        EXPECT_EQ ((*entry)["SDKVersion"].toString(), kVstVersionString);
        const auto& sub = (*entry)["Sub Categories"];
        ASSERT_TRUE (sub.isArray());
        EXPECT_EQ (sub.size(), 2);
        EXPECT_EQ (sub[0].toString(), "Fx");
        EXPECT_EQ (sub[1].toString(), "Dynamics");
        EXPECT_EQ ((juce::int64) (*entry)["Cardinality"], (juce::int64) PClassInfo::kManyInstances);
        EXPECT_TRUE ((*entry).hasProperty ("Class Flags"));
    }
}

TEST_F (ModuleInfo, SnapshotsOfTheAudioClassAreThePanelAtOnceAndTwiceItsSize)
{
    const auto info = document();
    ASSERT_TRUE (info.isObject());
    PClassInfo component {}, controller {};
    ASSERT_GE (tamp::testing::findClass (factory(), kVstAudioEffectClass, component), 0);
    ASSERT_GE (tamp::testing::findClass (factory(), kVstComponentControllerClass, controller), 0);
    const auto cid = cidOf (component);
    const auto* entry = classWithCid (info["Classes"], cid);
    ASSERT_NE (entry, nullptr);

    const auto& snapshots = (*entry)["Snapshots"];
    ASSERT_TRUE (snapshots.isArray());
    ASSERT_EQ (snapshots.size(), 2);
    struct Expected
    {
        double scale;
        const char* suffix;
        int width, height;
    };
    // The panel's design size is 1072 x 272 (editor at its default size).
    const Expected expected[] = { { 1.0, "_snapshot.png", 1072, 272 }, { 2.0, "_snapshot_2.0x.png", 2144, 544 } };
    // Entries are matched by position, so the JSON must list scale 1 before scale 2.
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (expected[i].suffix);
        EXPECT_DOUBLE_EQ ((double) snapshots[i]["Scale Factor"], expected[i].scale);
        EXPECT_EQ (snapshots[i]["Path"].toString(), "Snapshots/" + cid + expected[i].suffix);
        // The path is resolved against Resources. A missing file and one that can't be decoded
        // both give an invalid image.
        const auto picture =
            juce::ImageFileFormat::loadFrom (resources().getChildFile (snapshots[i]["Path"].toString()));
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), expected[i].width);
        EXPECT_EQ (picture.getHeight(), expected[i].height);
    }

    // The controller has no editor picture of its own, and no stray picture is left behind.
    const auto* controllerEntry = classWithCid (info["Classes"], cidOf (controller));
    ASSERT_NE (controllerEntry, nullptr);
    EXPECT_FALSE (controllerEntry->hasProperty ("Snapshots"));
    // Counts files on disk, so a third picture fails even if the JSON doesn't name it.
    EXPECT_EQ (resources().getChildFile ("Snapshots").getNumberOfChildFiles (juce::File::findFiles), 2);
}
} // namespace
#endif
