/*
 * Edits the dsp.ttl text that JUCE's LV2 client writes, in three separate steps: scale points in
 * real units, sidechain marks on extra inputs and the maintainer's details. Each step finds its
 * place by matching trimmed lines, so it relies on JUCE's one-item-per-line layout and fails when
 * what it looks for is missing. rewriteScalePoints builds a new list and swaps it in at the end,
 * while the other two change the lines in place and adapt their loops to that.
 */
#include "fenmo-lv2-ttl/DspTtlEdits.h"

#include <map>
#include <vector>

namespace tamp::lv2
{
namespace
{
struct ScalePoint
{
    juce::String quotedLabel; // as JUCE wrote it, between the quotes
    double normalised = 0.0;
};

/** The number after the key of a line such as "lv2:maximum 7 ;". */
double numberAfterKey (const juce::String& trimmed)
{
    return trimmed.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
}

juce::String betweenQuotes (const juce::String& text)
{
    return text.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false);
}

/** The value after the key of a line such as "pg:group plug:input_group_2 ;". */
juce::String wordAfterKey (const juce::String& trimmed)
{
    return trimmed.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false).trim();
}

// With a range of 0 to 7, a normalised 0.142857 gives 0.999999, which rounding turns back into the
// whole choice 1. A range with a fractional end keeps the unrounded value.
juce::String pointValueText (double normalised, double low, double high)
{
    const double value = low + normalised * (high - low);
    if (low == std::round (low) && high == std::round (high))
        return juce::String (juce::roundToInt (value));
    return juce::String (value);
}

/** Adds the points but the reserved ones; returns the value text of the last one added. */
juce::String addScalePoints (juce::StringArray& out, const std::vector<ScalePoint>& points, double low, double high,
                             DspTtlReport& report)
{
    bool first = true;
    juce::String last;
    for (const auto& point : points)
    {
        if (point.quotedLabel.contains ("(reserved)"))
        {
            ++report.reservedPointsLeftOut;
            continue;
        }
        last = pointValueText (point.normalised, low, high);
        // The first point opens the list; each later one closes the point before it, and the line
        // after the loop closes the last one together with the parameter's statement.
        out.add (first ? "\tlv2:scalePoint [" : "\t] , [");
        out.add ("\t\trdfs:label \"" + point.quotedLabel + "\" ;");
        out.add ("\t\trdf:value " + last + " ;");
        first = false;
    }
    out.add ("\t] .");
    return last;
}

/** The lines of a parameter's scale points from lines[start] ("lv2:scalePoint [") to the one
    ending the parameter's statement; returns that line's index, or -1 when there is none. */
int readScalePoints (const juce::StringArray& lines, int start, std::vector<ScalePoint>& points)
{
    ScalePoint current;
    for (int i = start + 1; i < lines.size(); ++i)
    {
        const auto t = lines[i].trim();
        if (t.startsWith ("rdfs:label "))
            current.quotedLabel = betweenQuotes (t);
        else if (t.startsWith ("rdf:value "))
            points.push_back ({ current.quotedLabel, numberAfterKey (t) });
        else if (t.startsWith ("] ."))
            return i;
    }
    return -1;
}

struct InputGroups
{
    std::map<juce::String, juce::String> names; // group subject -> lv2:name
    juce::String mainInput;
};

/** The input groups of JUCE's dsp.ttl: statements that start at the line's first column. */
InputGroups findInputGroups (const juce::StringArray& lines)
{
    InputGroups groups;
    juce::String subject;
    for (const auto& line : lines)
    {
        const auto t = line.trim();
        // @prefix lines also start in the first column but open no statement, so they must not
        // become the subject.
        if (t.isNotEmpty() && ! juce::CharacterFunctions::isWhitespace (line[0]) && ! t.startsWith ("@"))
            subject = t;
        else if (t == "a pg:InputGroup ;")
            groups.names[subject] = subject.fromFirstOccurrenceOf (":", false, false);
        else if (t.startsWith ("lv2:name ") && groups.names.count (subject) > 0)
            groups.names[subject] = betweenQuotes (t);
        else if (t.startsWith ("pg:mainInput "))
            groups.mainInput = wordAfterKey (t);
    }
    return groups;
}

// Designations other than left, right and center are numbered from 1, so index 2 gives " 3"; a
// center channel gets no suffix.
juce::String channelSuffix (const juce::String& designation, int indexInGroup)
{
    if (designation.endsWith ("#left>"))
        return " L";
    if (designation.endsWith ("#right>"))
        return " R";
    if (designation.endsWith ("#center>"))
        return {};
    return " " + juce::String (indexInGroup + 1);
}

bool endsPortBlock (const juce::String& trimmed)
{
    return trimmed == "] , [" || trimmed.startsWith ("] ;") || trimmed.startsWith ("] .");
}
} // namespace

juce::String turtleString (const juce::String& value)
{
    // Backslashes go first; the other way round, those added before quotes would be doubled as
    // well.
    return "\"" + value.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

juce::Result rewriteScalePoints (juce::StringArray& lines, DspTtlReport& report)
{
    juce::StringArray out;
    // The range last read applies to the scale points that follow, so minimum and maximum have to
    // come before them in each parameter.
    double low = 0.0, high = 1.0;
    // An index into out, not lines: the two drift apart once reserved points are left out.
    int maximumLine = -1;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto t = lines[i].trim();
        if (t.startsWith ("lv2:minimum "))
            low = numberAfterKey (t);
        else if (t.startsWith ("lv2:maximum "))
        {
            high = numberAfterKey (t);
            maximumLine = out.size();
        }
        if (t != "lv2:scalePoint [")
        {
            out.add (lines[i]);
            continue;
        }
        std::vector<ScalePoint> points;
        const int end = readScalePoints (lines, i, points);
        if (end < 0 || points.empty() || maximumLine < 0)
            return juce::Result::fail ("dsp.ttl: scale points without an end at line " + juce::String (i + 1));
        // The report counts over all parameters, so only the change across this call tells whether
        // this one lost a point. With choices 0 to 7 and the last two reserved, the maximum
        // becomes 5.
        const int reservedBefore = report.reservedPointsLeftOut;
        const auto last = addScalePoints (out, points, low, high, report);
        // A host's slider ends at the last real choice; the plug-in maps the value as before,
        // through its own range.
        if (report.reservedPointsLeftOut > reservedBefore && last.isNotEmpty())
            out.set (maximumLine, "\tlv2:maximum " + last + " ;");
        ++report.steppedParameters;
        // addScalePoints has written the statement to its end, so copying resumes on the line
        // after it.
        i = end;
    }
    if (report.steppedParameters == 0)
        return juce::Result::fail ("dsp.ttl: no stepped parameter with scale points");
    lines = out;
    return juce::Result::ok();
}

juce::Result markSidechainPorts (juce::StringArray& lines, DspTtlReport& report)
{
    const auto groups = findInputGroups (lines);
    std::map<juce::String, int> portsInGroup;
    int blockStart = -1;
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto t = lines[i].trim();
        if (t.endsWith ("lv2:port [") || t == "] , [")
        {
            blockStart = i + 1;
            continue;
        }
        if (blockStart < 0 || ! t.startsWith ("pg:group "))
            continue;
        const auto group = wordAfterKey (t);
        const auto named = groups.names.find (group);
        // Groups that are not input groups are missing from names, and the main input needs no
        // mark, so both are passed over.
        if (named == groups.names.end() || group == groups.mainInput)
            continue;

        // The name and designation may stand before or after the pg:group line, so the whole block
        // is searched from its start.
        int nameLine = -1;
        juce::String designation;
        for (int j = blockStart; j < lines.size() && ! endsPortBlock (lines[j].trim()); ++j)
        {
            const auto u = lines[j].trim();
            nameLine = u.startsWith ("lv2:name ") ? j : nameLine;
            designation = u.startsWith ("lv2:designation ") ? u.upToLastOccurrenceOf (" ;", false, false) : designation;
        }
        if (nameLine < 0)
            return juce::Result::fail ("dsp.ttl: an audio port of " + group + " without a name");
        // The count starts at 0 for a new group and goes up with each port. In a group named
        // "Sidechain", a port designated left becomes "Sidechain L".
        const auto name = named->second + channelSuffix (designation, portsInGroup[group]++);
        lines.set (nameLine, "\t\tlv2:name " + turtleString (name) + " ;");
        lines.insert (nameLine + 1, "\t\tlv2:portProperty lv2:isSideChain , lv2:connectionOptional ;");
        ++report.sidechainPorts;
        // When the name stands above pg:group, the inserted line has pushed that line down by one;
        // without this step it would be met again and the port marked twice.
        ++i;
    }
    if (report.sidechainPorts == 0)
        return juce::Result::fail ("dsp.ttl: no audio input outside the main input group");
    for (const auto& [group, count] : portsInGroup)
        lines.add (group + " pg:sideChainOf " + groups.mainInput + " .");
    return juce::Result::ok();
}

juce::Result fillMaintainer (juce::StringArray& lines, const juce::String& homepage)
{
    bool foundHomepage = false;
    // Runs from the end, so removing a line does not shift those still to be visited.
    for (int i = lines.size(); --i >= 0;)
    {
        const auto t = lines[i].trim();
        if (t == "foaf:mbox <> ;")
            lines.remove (i);
        else if (t.startsWith ("foaf:homepage "))
        {
            // A homepage that is already filled in counts as found and is left alone.
            foundHomepage = true;
            if (t == "foaf:homepage <> ;")
                lines.set (i, "\t\tfoaf:homepage <" + homepage + "> ;");
        }
    }
    return foundHomepage ? juce::Result::ok() : juce::Result::fail ("dsp.ttl: no maintainer homepage");
}
} // namespace tamp::lv2
