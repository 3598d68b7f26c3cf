/*
 * Reads Turtle with serd into flat lists of expanded statements, and answers questions about the
 * built bundle through a lilv world. Each read uses one short-lived TurtleReader, whose serd
 * callbacks fill its document. The plug-in's state is found by scanning those statements for one
 * predicate and decoding its object into XML. The lilv queries share the world and plugin set up
 * by the constructor and hand out nodes the caller owns. The loaders report a failed load as a
 * test failure and still return null.
 */
#include "host/Lv2TestSupport.h"

#if JUCE_PLUGINHOST_LV2

    #include <gtest/gtest.h>
    #include <serd/serd.h>

    #include <cstdarg>
    #include <cstdio>
    #include <limits>

namespace tamp::testing
{
namespace
{
juce::String text (const SerdNode* node)
{
    return node != nullptr && node->buf != nullptr ? juce::String::fromUTF8 (reinterpret_cast<const char*> (node->buf))
                                                   : juce::String();
}

// serd keeps this object's address as the handle for its callbacks, so a reader must stay where it
// was built while it parses.
struct TurtleReader
{
    TurtleReader() : env (serd_env_new (nullptr))
    {
        reader = serd_reader_new (SERD_TURTLE, this, nullptr, onBase, onPrefix, onStatement, nullptr);
        // serd is lax by default and tolerates some malformed URIs; strict parsing makes them
        // errors.
        serd_reader_set_strict (reader, true);
        serd_reader_set_error_sink (reader, onError, this);
    }

    ~TurtleReader()
    {
        serd_reader_free (reader);
        serd_env_free (env);
    }

    juce::String expand (const SerdNode* node)
    {
        // serd's text for a blank node lacks the "_:", so it is put back to keep the node distinct
        // from a literal with the same text.
        if (node->type == SERD_BLANK)
            return "_:" + text (node);
        if (node->type != SERD_CURIE)
            return text (node);
        // Only prefixed names get here; literals and full URIs keep their written text. lv2:name
        // becomes the URI bound to lv2 followed by name. An unknown prefix gives a null buffer:
        // the error is noted and the statement is kept with an empty term.
        SerdNode full = serd_env_expand_node (env, node);
        if (full.buf == nullptr)
            document.errors.add ("undefined prefix in " + text (node));
        const auto result = text (&full);
        serd_node_free (&full);
        return result;
    }

    static SerdStatus onBase (void* self, const SerdNode* base)
    {
        return serd_env_set_base_uri (static_cast<TurtleReader*> (self)->env, base);
    }

    // Prefixes enter the environment as the parser meets them, so a statement is expanded with the
    // bindings in force at its place in the text.
    static SerdStatus onPrefix (void* self, const SerdNode* name, const SerdNode* uri)
    {
        return serd_env_set_prefix (static_cast<TurtleReader*> (self)->env, name, uri);
    }

    // The nodes belong to serd and last only for this call, so expand copies their text. The
    // graph, and a literal's datatype and language, are dropped.
    static SerdStatus onStatement (void* handle, SerdStatementFlags, const SerdNode*, const SerdNode* subject,
                                   const SerdNode* predicate, const SerdNode* object, const SerdNode*, const SerdNode*)
    {
        auto& self = *static_cast<TurtleReader*> (handle);
        self.document.statements.push_back ({ self.expand (subject), self.expand (predicate), self.expand (object) });
        return SERD_SUCCESS;
    }

    static SerdStatus onError (void* self, const SerdError* error)
    {
        char message[512];
        va_list args;
        // Formatting uses up a va_list, so it works on a copy and leaves serd's own list
        // untouched. Messages beyond 511 bytes are cut.
        va_copy (args, *error->args);
        std::vsnprintf (message, sizeof (message), error->fmt, args);
        va_end (args);
        static_cast<TurtleReader*> (self)->document.errors.add (
            juce::String (error->line) + ":" + juce::String (error->col) + ": " + juce::String (message));
        return SERD_SUCCESS;
    }

    SerdEnv* env;
    SerdReader* reader;
    TurtleDocument document;
};
} // namespace

TurtleDocument readTurtleFile (const juce::File& file)
{
    TurtleReader reader;
    const auto path = file.getFullPathName();
    // The status adds its own entry, so a failed read leaves errors non-empty even if the sink was
    // not called. Statements read before the failure stay in the document.
    if (serd_reader_read_file (reader.reader, reinterpret_cast<const uint8_t*> (path.toRawUTF8())) != SERD_SUCCESS)
        reader.document.errors.add ("serd could not read " + path);
    return reader.document;
}

TurtleDocument readTurtleText (const juce::String& turtle)
{
    TurtleReader reader;
    if (serd_reader_read_string (reader.reader, reinterpret_cast<const uint8_t*> (turtle.toRawUTF8())) != SERD_SUCCESS)
        reader.document.errors.add ("serd could not read the text");
    return reader.document;
}

std::unique_ptr<juce::XmlElement> pluginStateInLv2State (const juce::String& lv2StateTurtle)
{
    const auto key = tamp::host::builtLv2Uri() + ":StateString";
    for (const auto& statement : readTurtleText (lv2StateTurtle).statements)
    {
        // Predicates arrive expanded, so the key matches whether the state writes it in full or
        // with a prefix. The first match decides: if it does not decode, the result is null.
        if (statement.predicate != key)
            continue;
        juce::MemoryBlock state;
        // This is JUCE's own encoding, with the size and a dot before the data, not standard
        // base64.
        if (! state.fromBase64Encoding (statement.object))
            return {};
        return juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    }
    return {};
}

double storedParameterValue (const juce::XmlElement& state, const juce::String& paramId)
{
    for (const auto* param : state.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == paramId)
            return param->getDoubleAttribute ("value");
    // NaN equals nothing, so an equality check on a missing id fails, where 0 could pass for a
    // real value.
    return std::numeric_limits<double>::quiet_NaN();
}

Lv2BundleWorld::Lv2BundleWorld() : world (lilv_world_new())
{
    // lilv expects a bundle URI to end in a slash, because the bundle's files are resolved against
    // it.
    const auto bundle = tamp::host::builtLv2Bundle().getFullPathName() + "/";
    OwnedNode bundleUri (lilv_new_file_uri (world, nullptr, bundle.toRawUTF8()));
    lilv_world_load_bundle (world, bundleUri.get());
    const auto pluginUri = uri (tamp::host::builtLv2Uri());
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri.get());
    // lilv reads the plug-in's data files on first use; the world's own queries need them now.
    if (plugin != nullptr)
        lilv_plugin_get_num_ports (plugin);
}

// Frees what plugin points to as well. Nodes handed out refer to the world, so they must be
// released before it goes.
Lv2BundleWorld::~Lv2BundleWorld() { lilv_world_free (world); }

OwnedNode Lv2BundleWorld::uri (const juce::String& uriText) const
{
    return OwnedNode (lilv_new_uri (world, uriText.toRawUTF8()));
}

juce::String Lv2BundleWorld::get (const LilvNode* subject, const juce::String& predicate) const
{
    // The temporary predicate node lives until the end of the full expression, which covers the
    // lilv call.
    OwnedNode value (lilv_world_get (world, subject, uri (predicate).get(), nullptr));
    return value != nullptr ? juce::String::fromUTF8 (lilv_node_as_string (value.get())) : juce::String();
}

std::vector<OwnedNode> Lv2BundleWorld::all (const LilvNode* subject, const juce::String& predicate) const
{
    std::vector<OwnedNode> result;
    auto* nodes = lilv_world_find_nodes (world, subject, uri (predicate).get(), nullptr);
    // The collection owns its nodes, so each is duplicated before the collection is freed.
    LILV_FOREACH (nodes, i, nodes)
    result.emplace_back (lilv_node_duplicate (lilv_nodes_get (nodes, i)));
    lilv_nodes_free (nodes);
    return result;
}

bool Lv2BundleWorld::ask (const LilvNode* subject, const juce::String& predicate, const juce::String& object) const
{
    // The object is made a URI node, so this cannot match a literal such as a label.
    return lilv_world_ask (world, subject, uri (predicate).get(), uri (object).get());
}

OwnedNode Lv2BundleWorld::parameter (const juce::String& label) const
{
    // Needs a non-null plugin. Labels are compared exactly, and the first match is moved out of
    // the temporary vector.
    for (auto& candidate : all (lilv_plugin_get_uri (plugin), ns::patch + juce::String ("writable")))
        if (get (candidate.get(), LILV_NS_RDFS "label") == label)
            return std::move (candidate);
    return {};
}

std::unique_ptr<juce::AudioPluginInstance> loadBuiltLv2 (double rate, int block)
{
    juce::String error;
    auto plugin = tamp::host::loadLv2Plugin (tamp::host::builtLv2Bundle().getParentDirectory(),
                                             tamp::host::builtLv2Uri(), rate, block, error);
    // ASSERT_NE cannot be used in a function that returns a value, so callers must check for null
    // themselves.
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3 (double rate, int block)
{
    juce::String error;
    auto plugin = tamp::host::loadPlugin (tamp::host::builtPluginBundle(), rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

juce::AudioProcessorParameter* pluginParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    // Where the host switch is the plug-in's own Bypass, as in the VST3, asking for "Bypass" gives
    // null.
    for (auto* parameter : plugin.getParameters())
        if (parameter != plugin.getBypassParameter() && parameter->getName (256) == name)
            return parameter;
    return nullptr;
}
} // namespace tamp::testing

#endif
