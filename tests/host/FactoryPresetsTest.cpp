// The factory presets as a host's preset browser loads them: each built .vstpreset, loaded into
// the built Fenmo.vst3, must give every parameter its list's text (as the plug-in parses it) and
// leave every other parameter at its default. FENMO_TEST_PRESETS_DIR names another folder of them
// (the presets a Windows build packs are saved by the Linux build; the install tests check the
// installed copies).

#include "fenmo-render/ParameterVocabulary.h"
#include "host/HostLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{
using namespace tamp::host;

struct PresetList
{
    juce::String name;
    juce::StringPairArray texts; // parameter ID -> text
};

/** Reads a preset list: "ID = text" lines; blank lines and # comments skipped. */
PresetList readPresetList (const juce::File& file)
{
    PresetList list { file.getFileNameWithoutExtension(), {} };
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    for (auto line : lines)
    {
        line = line.trim();
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;
        list.texts.set (line.upToFirstOccurrenceOf ("=", false, false).trim(),
                        line.fromFirstOccurrenceOf ("=", false, false).trim());
    }
    return list;
}

juce::Array<juce::File> presetLists()
{
    auto files = juce::File (FENMO_PRESET_LISTS_DIR).findChildFiles (juce::File::findFiles, false, "*.preset");
    files.sort();
    return files;
}

/** The folder of .vstpreset files under test; none in a cross build unless the environment names one. */
std::optional<juce::File> presetFolder()
{
    if (const char* folder = std::getenv ("FENMO_TEST_PRESETS_DIR"); folder != nullptr && *folder != 0)
        return juce::File (juce::String::fromUTF8 (folder));
#ifdef FENMO_BUILT_PRESETS_DIR
    return juce::File (FENMO_BUILT_PRESETS_DIR);
#else
    return std::nullopt;
#endif
}

struct FactoryPresets : ::testing::Test
{
    void SetUp() override
    {
        const auto found = presetFolder();
        if (! found)
            GTEST_SKIP() << "this build saves no presets; FENMO_TEST_PRESETS_DIR names the folder to check";
        folder = *found;
    }

    juce::File preset (const juce::String& name) const { return folder.getChildFile (name + ".vstpreset"); }

    juce::File folder;
};

TEST_F (FactoryPresets, EveryListIsBuiltAndNamesOnlyKnownParameters)
{
    const auto lists = presetLists();
    EXPECT_EQ (lists.size(), 10);
    for (const auto& file : lists)
    {
        const auto list = readPresetList (file);
        EXPECT_TRUE (preset (list.name).existsAsFile()) << list.name;
        EXPECT_GT (list.texts.size(), 0) << list.name;
        for (const auto& id : list.texts.getAllKeys())
            EXPECT_NE (tamp::render::findEntry (id), nullptr) << list.name << ": " << id;
    }
    const auto built = folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    EXPECT_EQ (built.size(), lists.size()) << "a built preset without a list";
}

TEST_F (FactoryPresets, EachLoadsWithTheValuesItsListNames)
{
    for (const auto& file : presetLists())
    {
        const auto list = readPresetList (file);
        SCOPED_TRACE (list.name.toStdString());

        juce::String error;
        auto plugin = loadPlugin (builtPluginBundle(), 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        juce::MemoryBlock data;
        ASSERT_TRUE (preset (list.name).loadFileAsData (data));
        ASSERT_TRUE (loadPresetData (*plugin, data));

        for (const auto& entry : tamp::render::parameterEntries())
        {
            auto* parameter = tamp::render::findHostedParameter (*plugin, entry);
            ASSERT_NE (parameter, nullptr) << entry.id;
            const auto text = list.texts[entry.id];
            const float expected = text.isNotEmpty() ? parameter->getValueForText (text) : parameter->getDefaultValue();
            EXPECT_NEAR (parameter->getValue(), expected, 1.0e-6f)
                << entry.id << " = \"" << text << "\" shows " << parameter->getText (parameter->getValue(), 64);
        }
    }
}
} // namespace
