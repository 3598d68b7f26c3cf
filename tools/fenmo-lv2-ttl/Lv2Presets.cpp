/*
 * Converts stored VST3 presets into LV2 presets and writes the Turtle that describes them.
 * makeLv2Preset derives label, URI and file name from the preset's file name and has lv2StateText
 * fill in the state and port values. presetTtl then writes the full preset, manifestPresetEntries
 * the short entry pointing to it, and replaceProgramState puts such a state into the manifest's
 * program preset. The helpers return pieces of one statement, so the punctuation each piece ends
 * with matters.
 */
#include "fenmo-lv2-ttl/Lv2Presets.h"

#include "fenmo-lv2-ttl/DspTtlEdits.h"
#include "fenmo-render/StateFile.h"
#include "params/ParameterIds.h"

namespace tamp::lv2
{
namespace
{
constexpr const char* prefixes = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                 "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";

/** "Kick-Ducked Bass" -> "kick-ducked-bass": a name safe in a URI and a file name. */
juce::String slugOf (const juce::String& label)
{
    // Other characters become one hyphen per run, with none at the start or end: "Bass & Kick (2)"
    // gives "bass-kick-2". A label without a letter from a to z or a digit gives an empty slug,
    // which makeLv2Preset rejects.
    juce::String slug;
    for (auto c : label.toLowerCase())
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (plain)
            slug += juce::String::charToString (c);
        else if (slug.isNotEmpty() && ! slug.endsWithChar ('-'))
            slug += "-";
    }
    return slug.trimCharactersAtEnd ("-");
}

/** The state as JUCE's LV2 client stores it, ending the preset's statement. */
juce::String stateLine (const juce::String& pluginUri, const juce::String& stateText)
{
    return "\tstate:state [ <" + pluginUri + ":StateString> " + turtleString (stateText) + " ; ] .";
}

/** A number as a Turtle decimal ("-14.0"), which hosts read as a float as ports hold it. */
juce::String decimalText (double value)
{
    // "-14" becomes "-14.0"; a text with a point or an exponent is left as it is.
    auto text = juce::String (value);
    return text.containsAnyOf (".eE") ? text : text + ".0";
}

/** Each parameter's stored value as the value of its control port (the port's symbol is the
    parameter's ID), in the parameters' order. */
juce::String portValuesOf (const juce::XmlElement& state)
{
    // The outer loop sets the order, whatever the order in the state. A parameter without a stored
    // value is left out, and of several entries with one ID the first that has a value counts.
    juce::StringArray ports;
    for (const auto* paramId : tamp::params::allIds)
        for (const auto* child : state.getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == paramId && child->hasAttribute ("value"))
            {
                ports.add ("[ lv2:symbol " + turtleString (paramId) + " ; pset:value "
                           + decimalText (child->getDoubleAttribute ("value")) + " ]");
                break;
            }
    // With no values the whole property is left out, since a key without a value would break the
    // preset's statement.
    return ports.isEmpty() ? juce::String() : "\tlv2:port " + ports.joinIntoString (" ,\n\t\t") + " ;\n";
}

juce::String presetHeader (const Lv2Preset& preset, const juce::String& pluginUri)
{
    // Ends in a semicolon, so the caller has to go on with the same statement and finish it.
    return "<" + preset.uri + ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" + pluginUri + "> ;\n\trdfs:label "
           + turtleString (preset.label) + " ;\n";
}
} // namespace

juce::Result lv2StateText (const juce::File& vstPreset, juce::String& stateText, juce::String& portValues)
{
    render::StoredState stored;
    if (auto read = render::readStateFile (vstPreset, stored); read.failed())
        return read;
    // The component's chunk holds the plug-in's state followed by data of JUCE's VST3 client;
    // the LV2 client stores the plug-in's state alone, as the plug-in writes it.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (stored.componentState.getData(),
                                                             static_cast<int> (stored.componentState.getSize()));
    if (xml == nullptr)
        return juce::Result::fail ("the preset " + vstPreset.getFullPathName() + " holds no readable state");
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*xml, state);
    // This is MemoryBlock's own encoding, which starts with the size and is not standard base64.
    stateText = state.toBase64Encoding();
    portValues = portValuesOf (*xml);
    return juce::Result::ok();
}

juce::Result makeLv2Preset (const juce::File& vstPreset, const juce::String& pluginUri, Lv2Preset& preset)
{
    const auto label = vstPreset.getFileNameWithoutExtension();
    const auto slug = slugOf (label);
    if (slug.isEmpty())
        return juce::Result::fail ("the preset " + vstPreset.getFullPathName() + " has no usable name");
    // The two empty fields are the state text and port values, which the next call fills in.
    preset = { label, pluginUri + "/presets/" + slug, "presets/" + slug + ".ttl", {}, {} };
    return lv2StateText (vstPreset, preset.stateText, preset.portValues);
}

juce::Result replaceProgramState (juce::StringArray& manifestLines, const juce::String& pluginUri,
                                  const juce::String& stateText, const juce::String& portValues)
{
    const auto programKey = "<" + pluginUri + ":Program>";
    int replaced = 0;
    for (int i = 0; i < manifestLines.size(); ++i)
    {
        if (! manifestLines[i].trim().startsWith ("state:state [ " + programKey))
            continue;
        // Several lines of text go into one entry, so the loop's index stays right. The port
        // values come first because stateLine ends the statement.
        manifestLines.set (i, portValues + stateLine (pluginUri, stateText));
        ++replaced;
    }
    return replaced == 1
               ? juce::Result::ok()
               : juce::Result::fail ("manifest.ttl: " + juce::String (replaced) + " program presets, not one");
}

juce::String presetTtl (const Lv2Preset& preset, const juce::String& pluginUri)
{
    return juce::String (prefixes) + "\n" + presetHeader (preset, pluginUri) + preset.portValues
           + stateLine (pluginUri, preset.stateText) + "\n";
}

juce::String manifestPresetEntries (const std::vector<Lv2Preset>& presets, const juce::String& pluginUri)
{
    // Turtle allows a prefix to be declared again, so this text can follow a manifest that already
    // declares them.
    juce::String ttl = juce::String ("\n") + prefixes;
    for (const auto& preset : presets)
        ttl << "\n" << presetHeader (preset, pluginUri) << "\trdfs:seeAlso <" << preset.fileName << "> .\n";
    return ttl;
}
} // namespace tamp::lv2
