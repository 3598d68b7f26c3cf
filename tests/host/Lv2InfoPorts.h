#pragma once

// Reads the ports out of lv2info's listing without relying on its layout: each port's block
// (from one "Port N:" heading to the next) is taken as a whole, and every URI in it counts,
// whatever line, order or indentation lv2info gives it. lv2info prints a port's classes in no
// fixed order (an input audio port may list InputPort before AudioPort or after it).

#include <juce_core/juce_core.h>

#include <set>
#include <vector>

namespace tamp::testing
{
struct Lv2InfoPort
{
    int index = -1;
    std::set<juce::String> uris; // every URI of the block: classes, designation, properties, group

    bool has (const juce::String& uri) const { return uris.count (uri) > 0; }
};

inline const juce::String lv2Core = "http://lv2plug.in/ns/lv2core#";

/** The port number of a "Port N:" heading line, or -1 for any other line. */
inline int lv2InfoPortHeading (const juce::String& line)
{
    auto tokens = juce::StringArray::fromTokens (line, " \t", "");
    tokens.removeEmptyStrings();
    if (tokens.size() == 2 && tokens[0] == "Port" && tokens[1].length() > 1 && tokens[1].endsWithChar (':')
        && tokens[1].dropLastCharacters (1).containsOnly ("0123456789"))
        return tokens[1].dropLastCharacters (1).getIntValue();
    return -1;
}

inline bool isLv2InfoPortHeading (const juce::String& line) { return lv2InfoPortHeading (line) >= 0; }

/** The port blocks of an lv2info listing, in the order printed. */
inline std::vector<Lv2InfoPort> parseLv2InfoPorts (const juce::String& listing)
{
    std::vector<Lv2InfoPort> ports;
    juce::StringArray lines;
    lines.addLines (listing);

    for (const auto& line : lines)
    {
        if (const int index = lv2InfoPortHeading (line); index >= 0)
        {
            ports.push_back ({ index, {} });
            continue;
        }

        if (ports.empty())
            continue;

        auto tokens = juce::StringArray::fromTokens (line, " \t", "");
        for (const auto& token : tokens)
            if (token.contains ("://") || token.startsWith ("urn:"))
                ports.back().uris.insert (token);
    }

    return ports;
}

/** Audio ports by direction, and the ports that report the latency. */
struct Lv2PortCounts
{
    int audioIn = 0, audioOut = 0, latency = 0;
};

inline Lv2PortCounts countLv2Ports (const std::vector<Lv2InfoPort>& ports)
{
    Lv2PortCounts counts;
    for (const auto& port : ports)
    {
        const bool input = port.has (lv2Core + "InputPort"), output = port.has (lv2Core + "OutputPort");
        if (port.has (lv2Core + "AudioPort") && input != output)
            ++(input ? counts.audioIn : counts.audioOut);
        if (port.has (lv2Core + "ControlPort") && output && port.has (lv2Core + "latency"))
            ++counts.latency;
    }
    return counts;
}
} // namespace tamp::testing
