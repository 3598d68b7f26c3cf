/*
 * Describes a VST3 module as JSON text from what its plug-in factory reports. classInfos()
 * collects the class records once per call, and both public functions that take a factory work
 * from that list. classIdText() turns the binary class IDs into the text that is written out,
 * returned to callers and used as the key into the snapshots map, so those keys must have exactly
 * its form. The JSON is put together by hand, which makes commas, brackets and escaping the
 * responsibility of the code here.
 */
#include "fenmo-vst3-info/ModuleInfoJson.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cstring>
#include <map>
#include <vector>

namespace tamp::vst3info
{
namespace
{
using namespace Steinberg;

/** A string of the factory (fixed-size, maybe unterminated) as UTF-8 text. */
template <size_t size>
juce::String fixedText (const char8 (&text)[size])
{
    // The length is capped at the field's size, so a field filled to its last byte without a
    // terminator is not read past its end.
    return juce::String::fromUTF8 (text, (int) strnlen (text, size));
}

// Returns the text with its surrounding quotes and with special characters escaped; text from the
// factory or the caller must pass through here to keep the JSON valid.
juce::String quoted (const juce::String& text) { return juce::JSON::toString (juce::var (text)); }

/** The class information a host reads: version 2 where the factory offers it. */
struct ClassInfo
{
    PClassInfo basic;
    bool hasVersion2 = false;
    // Meaningful only when hasVersion2 is true.
    PClassInfo2 extended;
};

// Lists the classes in factory order. A class whose basic record cannot be read is left out, so a
// position in the result need not be the factory's index.
std::vector<ClassInfo> classInfos (IPluginFactory& factory)
{
    // Asks the factory for the newer interface; the pointer is null if it has none, and the
    // classes then keep their basic record alone.
    FUnknownPtr<IPluginFactory2> factory2 (&factory);
    std::vector<ClassInfo> infos;
    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        ClassInfo info {};
        if (factory.getClassInfo (i, &info.basic) != kResultOk)
            continue;
        info.hasVersion2 = factory2 != nullptr && factory2->getClassInfo2 (i, &info.extended) == kResultOk;
        infos.push_back (info);
    }
    return infos;
}

// Turns "Fx|Dynamics" into ["Fx", "Dynamics"]. Empty parts are dropped, so an empty text gives [].
juce::String subCategoriesJson (const juce::String& subCategories)
{
    juce::StringArray items;
    for (const auto& item : juce::StringArray::fromTokens (subCategories, "|", ""))
        if (item.isNotEmpty())
            items.add (quoted (item));
    return "[" + items.joinIntoString (", ") + "]";
}

juce::String snapshotsJson (const std::vector<Snapshot>& list)
{
    juce::StringArray items;
    // The scale always has one decimal, so 2 is written as 2.0.
    for (const auto& snapshot : list)
        items.add ("{ \"Scale Factor\": " + juce::String (snapshot.scaleFactor, 1)
                   + ", \"Path\": " + quoted (snapshot.path) + " }");
    return "[\n        " + items.joinIntoString (",\n        ") + "\n      ]";
}
} // namespace

// Writes the 16 bytes at tuid as 32 upper-case hex digits without separators.
juce::String classIdText (const char* tuid)
{
    // Read as unsigned, since a negative char would spread its sign bits over the word when
    // shifted.
    const auto* b = reinterpret_cast<const unsigned char*> (tuid);
    auto word = [b] (int a, int c, int d, int e)
    { return (juce::uint32) b[a] << 24 | (juce::uint32) b[c] << 16 | (juce::uint32) b[d] << 8 | (juce::uint32) b[e]; };
#if COM_COMPATIBLE
    // The GUID layout of Windows: the first word and the two half-words stored little-endian.
    const juce::uint32 words[] = { word (3, 2, 1, 0), word (5, 4, 7, 6), word (8, 9, 10, 11), word (12, 13, 14, 15) };
#else
    // Elsewhere the bytes are taken in order: 00 01 02 03 reads 00010203, where the branch above
    // reads 03020100.
    const juce::uint32 words[] = { word (0, 1, 2, 3), word (4, 5, 6, 7), word (8, 9, 10, 11), word (12, 13, 14, 15) };
#endif
    juce::String text;
    for (auto w : words)
        text << juce::String::toHexString ((juce::int64) w).paddedLeft ('0', 8).toUpperCase();
    return text;
}

juce::StringArray audioModuleClassIds (IPluginFactory& factory)
{
    juce::StringArray ids;
    // Classes of other categories, such as edit controllers, are passed over.
    for (const auto& info : classInfos (factory))
        if (fixedText (info.basic.category) == kVstAudioEffectClass)
            ids.add (classIdText (info.basic.cid));
    return ids;
}

juce::String moduleInfoJson (IPluginFactory& factory, const juce::String& moduleName,
                             const std::map<juce::String, std::vector<Snapshot>>& snapshots)
{
    // Starts zeroed, so fields the factory does not fill come out as empty texts and false flags.
    PFactoryInfo factoryInfo {};
    factory.getFactoryInfo (&factoryInfo);
    const auto infos = classInfos (factory);

    // The module's version is that of its first class that names one.
    juce::String moduleVersion;
    // A class with an empty version does not count: versions "", "1.2" and "2.0" give "1.2".
    for (const auto& info : infos)
        if (moduleVersion.isEmpty() && info.hasVersion2)
            moduleVersion = fixedText (info.extended.version);

    // Gives bare JSON booleans, so the result must not go through quoted().
    auto flag = [&factoryInfo] (int32 bit) { return (factoryInfo.flags & bit) != 0 ? "true" : "false"; };
    juce::String json;
    json << "{\n"
         << "  \"Name\": " << quoted (moduleName) << ",\n"
         << "  \"Version\": " << quoted (moduleVersion) << ",\n"
         << "  \"Factory Info\": {\n"
         << "    \"Vendor\": " << quoted (fixedText (factoryInfo.vendor)) << ",\n"
         << "    \"URL\": " << quoted (fixedText (factoryInfo.url)) << ",\n"
         << "    \"E-Mail\": " << quoted (fixedText (factoryInfo.email)) << ",\n"
         << "    \"Flags\": {\n"
         << "      \"Unicode\": " << flag (PFactoryInfo::kUnicode) << ",\n"
         << "      \"Classes Discardable\": " << flag (PFactoryInfo::kClassesDiscardable) << ",\n"
         << "      \"Component Non Discardable\": " << flag (PFactoryInfo::kComponentNonDiscardable) << "\n"
         << "    }\n"
         << "  },\n"
         << "  \"Classes\": [";
    for (size_t i = 0; i < infos.size(); ++i)
    {
        const auto& info = infos[i];
        const auto cid = classIdText (info.basic.cid);
        const auto& extended = info.extended;
        // The comma goes before each class but the first, so none trails the last. A class without
        // version 2 data keeps the same keys, with empty texts, an empty list and 0.
        json << (i == 0 ? "\n" : ",\n") << "    {\n"
             << "      \"CID\": " << quoted (cid) << ",\n"
             << "      \"Category\": " << quoted (fixedText (info.basic.category)) << ",\n"
             << "      \"Name\": " << quoted (fixedText (info.basic.name)) << ",\n"
             << "      \"Vendor\": " << quoted (info.hasVersion2 ? fixedText (extended.vendor) : juce::String())
             << ",\n"
             << "      \"Version\": " << quoted (info.hasVersion2 ? fixedText (extended.version) : juce::String())
             << ",\n"
             << "      \"SDKVersion\": " << quoted (info.hasVersion2 ? fixedText (extended.sdkVersion) : juce::String())
             << ",\n"
             << "      \"Sub Categories\": "
             << subCategoriesJson (info.hasVersion2 ? fixedText (extended.subCategories) : juce::String()) << ",\n"
             << "      \"Class Flags\": " << (juce::int64) (info.hasVersion2 ? extended.classFlags : 0) << ",\n"
             << "      \"Cardinality\": " << info.basic.cardinality;
        // Brings its own leading comma, because the cardinality line ends without one. With no
        // entry or an empty list the key is left out altogether.
        if (const auto found = snapshots.find (cid); found != snapshots.end() && ! found->second.empty())
            json << ",\n      \"Snapshots\": " << snapshotsJson (found->second);
        json << "\n    }";
    }
    json << "\n  ]\n}\n";
    return json;
}
} // namespace tamp::vst3info
