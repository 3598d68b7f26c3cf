#pragma once

// Reading Fenmo.lv2 as LV2 hosts read it: its Turtle files through serd and its description
// through lilv (the copies JUCE's LV2 hosting carries), and the plug-in's own state inside the
// state an LV2 host saves.

#include "host/HostLoader.h"

#include <lilv/lilv.h>

#include <memory>
#include <vector>

#if JUCE_PLUGINHOST_LV2

namespace tamp::testing
{
/** Namespaces of the LV2 vocabularies the tests ask about. */
namespace ns
{
inline const juce::String lv2 = "http://lv2plug.in/ns/lv2core#";
inline const juce::String rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline const juce::String rdfs = "http://www.w3.org/2000/01/rdf-schema#";
inline const juce::String patch = "http://lv2plug.in/ns/ext/patch#";
inline const juce::String pprop = "http://lv2plug.in/ns/ext/port-props#";
inline const juce::String units = "http://lv2plug.in/ns/extensions/units#";
inline const juce::String pset = "http://lv2plug.in/ns/ext/presets#";
inline const juce::String state = "http://lv2plug.in/ns/ext/state#";
inline const juce::String pg = "http://lv2plug.in/ns/ext/port-groups#";
} // namespace ns

/** One Turtle statement with prefixed names expanded; blank nodes as "_:name", literals as text. */
struct TurtleStatement
{
    juce::String subject, predicate, object;
};

/** What serd read from a Turtle document, and every error it (or a prefix it could not expand)
    gave; a valid document has no errors. */
struct TurtleDocument
{
    std::vector<TurtleStatement> statements;
    juce::StringArray errors;
};

TurtleDocument readTurtleFile (const juce::File& file);
TurtleDocument readTurtleText (const juce::String& text);

/** The plug-in's state (its XML) inside an LV2 host's saved state, where JUCE's LV2 client
    stores it under "<plug-in URI>:StateString"; null when there is none. */
std::unique_ptr<juce::XmlElement> pluginStateInLv2State (const juce::String& lv2StateTurtle);

/** The "value" of the PARAM with this id in the plug-in's state XML, or NaN. */
double storedParameterValue (const juce::XmlElement& state, const juce::String& paramId);

struct LilvNodeDeleter
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};
using OwnedNode = std::unique_ptr<LilvNode, LilvNodeDeleter>;

/** A lilv world that has loaded only the built Fenmo.lv2 bundle. */
class Lv2BundleWorld
{
public:
    Lv2BundleWorld();
    ~Lv2BundleWorld();

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr; // null when the bundle does not describe Fenmo

    OwnedNode uri (const juce::String& text) const;
    /** The first object of (subject, predicate), as text; empty when there is none. */
    juce::String get (const LilvNode* subject, const juce::String& predicate) const;
    /** Every object of (subject, predicate). */
    std::vector<OwnedNode> all (const LilvNode* subject, const juce::String& predicate) const;
    bool ask (const LilvNode* subject, const juce::String& predicate, const juce::String& object) const;
    /** A parameter of the plug-in (an lv2:Parameter named by patch:writable) by its label. */
    OwnedNode parameter (const juce::String& label) const;

    JUCE_DECLARE_NON_COPYABLE (Lv2BundleWorld)
};

std::unique_ptr<juce::AudioPluginInstance> loadBuiltLv2 (double rate, int block);
std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3 (double rate, int block);

/** A parameter by its name, passing over the host's own bypass switch (JUCE's LV2 hosting
    shows the lv2:enabled port as a parameter "Bypass" too); null when there is none. */
juce::AudioProcessorParameter* pluginParameter (juce::AudioPluginInstance& plugin, const juce::String& name);
/** Enables the sidechain bus in stereo and prepares the plug-in at rate (Hz) and block
    (samples); false when the plug-in refuses the layout. Message thread. */
inline bool prepareWithSidechain (juce::AudioPluginInstance& plugin, double rate, int block)
{
    auto layout = plugin.getBusesLayout();
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    const bool accepted = plugin.setBusesLayout (layout);
    plugin.setRateAndBufferSizeDetails (rate, block);
    plugin.prepareToPlay (rate, block);
    return accepted;
}
} // namespace tamp::testing

#endif
