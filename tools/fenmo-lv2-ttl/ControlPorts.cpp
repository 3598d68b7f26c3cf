/*
 * Turns the parameters that dsp.ttl describes into LV2 control ports, matching text line by line
 * without a Turtle parser, so it depends on the layout JUCE writes. The list from readParameters
 * feeds both addControlPorts, which extends the port list, and addPortNotifications, which names
 * the same ports in ui.ttl; the parameter's ID, written as the symbol in both, ties them together.
 * rewriteScalePoints has to run first, because values are copied as text and must already be in
 * the parameter's units.
 */
#include "fenmo-lv2-ttl/ControlPorts.h"

#include "fenmo-lv2-ttl/DspTtlEdits.h"
#include "fenmo-lv2-ttl/ParameterAnnotations.h"

namespace tamp::lv2
{
namespace
{
// Trims separators at the end only, so "lv2:default -14.5 ;" gives "-14.5" with its point, and a
// comma-separated list stays whole.
juce::String valueAfterKey (const juce::String& trimmed)
{
    return trimmed.fromFirstOccurrenceOf (" ", false, false).trim().trimCharactersAtEnd (" .;\t").trim();
}

juce::String quoted (const juce::String& trimmed)
{
    return trimmed.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false);
}

bool startsStatement (const juce::String& line)
{
    return line.isNotEmpty() && ! juce::CharacterFunctions::isWhitespace (line[0]);
}

/** Reads the statement of one parameter, from the line after its subject to its end. */
int readParameter (const juce::StringArray& lines, int start, ParameterDescription& p)
{
    // A scale point's label comes before its value, so it is held here until rdf:value completes
    // the pair.
    juce::String pointLabel;
    for (int i = start; i < lines.size(); ++i)
    {
        const auto t = lines[i].trim();
        // Indentation tells the two kinds of label apart: two tabs mean a scale point's, inside
        // its brackets. The raw line is tested because t has lost its tabs.
        if (t.startsWith ("rdfs:label ") && ! lines[i].startsWith ("\t\t"))
            p.label = quoted (t);
        else if (t.startsWith ("rdfs:label "))
            pointLabel = quoted (t);
        else if (t.startsWith ("rdf:value "))
            p.scalePoints.emplace_back (pointLabel, valueAfterKey (t));
        else if (t.startsWith ("lv2:default "))
            p.defaultValue = valueAfterKey (t);
        else if (t.startsWith ("lv2:minimum "))
            p.minimum = valueAfterKey (t);
        else if (t.startsWith ("lv2:maximum "))
            p.maximum = valueAfterKey (t);
        else if (t.startsWith ("lv2:portProperty "))
            p.portProperties.addTokens (valueAfterKey (t), ",", "");
        // The index of the closing line goes back to readParameters, whose loop then steps past
        // it.
        if (t.endsWith (" .") || t == "] ." || t == ".")
            return i;
    }
    return lines.size();
}

juce::StringArray portLines (const ParameterDescription& p, int index)
{
    juce::StringArray out;
    out.add ("\t\ta lv2:InputPort , lv2:ControlPort ;");
    out.add ("\t\tlv2:index " + juce::String (index) + " ;");
    out.add ("\t\tlv2:symbol " + turtleString (p.id) + " ;");
    out.add ("\t\tlv2:name " + turtleString (p.label) + " ;");
    out.add ("\t\tlv2:default " + p.defaultValue + " ;");
    out.add ("\t\tlv2:minimum " + p.minimum + " ;");
    out.add ("\t\tlv2:maximum " + p.maximum + " ;");
    juce::StringArray properties;
    for (const auto& property : p.portProperties)
        if (property.trim().isNotEmpty())
            properties.add (property.trim());
    // An enumeration that is no switch also gets lv2:integer: "lv2:enumeration" alone becomes
    // "lv2:enumeration , lv2:integer".
    if (properties.contains ("lv2:enumeration") && ! properties.contains ("lv2:toggled"))
        properties.add ("lv2:integer");
    if (! properties.isEmpty())
        out.add ("\t\tlv2:portProperty " + properties.joinIntoString (" , ") + " ;");
    for (const auto& annotation : annotationProperties (p.id))
        out.add ("\t\t" + annotation + " ;");
    // The label still has the escapes it was read with, so passing it through turtleString would
    // double them.
    for (const auto& [label, value] : p.scalePoints)
        out.add ("\t\tlv2:scalePoint [ rdfs:label \"" + label + "\" ; rdf:value " + value + " ] ;");
    return out;
}
} // namespace

std::vector<ParameterDescription> readParameters (const juce::StringArray& lines)
{
    std::vector<ParameterDescription> parameters;
    for (int i = 0; i + 1 < lines.size(); ++i)
    {
        if (! startsStatement (lines[i]) || ! lines[i].startsWith ("plug:")
            || lines[i + 1].trim() != "a lv2:Parameter ;")
            continue;
        ParameterDescription p;
        p.id = lines[i].trim().fromFirstOccurrenceOf ("plug:", false, false);
        i = readParameter (lines, i + 2, p);
        parameters.push_back (std::move (p));
    }
    return parameters;
}

int firstControlPortIndex (const juce::StringArray& lines)
{
    // Starting at -1 makes the result 0 when there are no ports; indices 0 to 4 give 5. Once
    // addControlPorts has run, its ports count too.
    int highest = -1;
    for (const auto& line : lines)
        if (const auto t = line.trim(); t.startsWith ("lv2:index "))
            highest = juce::jmax (highest, valueAfterKey (t).getIntValue());
    return highest + 1;
}

juce::Result addControlPorts (juce::StringArray& lines, const std::vector<ParameterDescription>& parameters)
{
    if (parameters.empty())
        return juce::Result::fail ("dsp.ttl: no parameters");
    // JUCE ends the port list with the enabled port's block, "] ;" before the supported options.
    int end = -1;
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].trim() == "] ;" && lines[i + 1].trim().startsWith ("opts:supportedOption"))
            end = i;
    if (end < 0)
        return juce::Result::fail ("dsp.ttl: the end of the port list is not where JUCE writes it");
    int index = firstControlPortIndex (lines);
    // The new lines are collected here and checked in full before the first insert, so a failure
    // leaves the file's lines as they were.
    juce::StringArray ports;
    for (const auto& p : parameters)
    {
        if (p.defaultValue.isEmpty() || p.minimum.isEmpty() || p.maximum.isEmpty())
            return juce::Result::fail ("dsp.ttl: the parameter " + p.id + " has no range or default");
        // Each block closes the port before it and opens its own; the "] ;" already in the file
        // closes the last one.
        ports.add ("\t] , [");
        ports.addArray (portLines (p, index++));
    }
    // Inserting backwards at one fixed position leaves the ports in their forward order.
    for (int i = ports.size(); --i >= 0;)
        lines.insert (end, ports[i]);
    return juce::Result::ok();
}

juce::Result addPortNotifications (juce::StringArray& uiLines, const juce::String& pluginUri,
                                   const std::vector<ParameterDescription>& parameters)
{
    juce::String subject;
    for (const auto& line : uiLines)
        if (line.startsWith ("<") && line.trim().endsWith (">"))
            subject = line.trim();
    if (subject.isEmpty() || parameters.empty())
        return juce::Result::fail ("ui.ttl: the UI is not where JUCE writes it");
    // Turtle allows several statements about one subject, so the notifications follow as a new one
    // and JUCE's text stays unchanged.
    uiLines.add ("");
    uiLines.add (subject);
    uiLines.add ("	ui:portNotification");
    for (size_t i = 0; i < parameters.size(); ++i)
        uiLines.add ("		[ ui:plugin <" + pluginUri + "> ; lv2:symbol " + turtleString (parameters[i].id)
                     + " ; ui:protocol ui:floatProtocol ]" + (i + 1 < parameters.size() ? " ," : " ."));
    return juce::Result::ok();
}
} // namespace tamp::lv2
