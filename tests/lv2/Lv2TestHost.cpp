/*
 * Hosts the plug-in under test through lilv and exchanges audio, events and state with it in plain
 * memory. One lilv world and one URID map are built on first use and shared by the host objects. A
 * host object instantiates the plug-in in its constructor; connectAll() and activate() must both
 * come before run(). Events are appended to one input sequence that the next run() hands over and
 * then empties, while outputParameterValues() decodes what that run left in the output sequence.
 * State passes through two callbacks that fill and read a map.
 */
#include "lv2/Lv2TestHost.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/patch/patch.h>

#include <gtest/gtest.h>

#include <cstring>

namespace fenmo::lv2test
{
namespace
{
// Size in bytes of each event buffer, 65536; the events added for one run must fit in it together
// with the sequence header.
constexpr std::uint32_t eventBytes = 1u << 16;
const std::string pluginUri = FENMO_LV2_URI;

// LV2 calls plain C functions, so the handle carries the UridMap whose member is to answer.
LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->map (uri); }
const char* unmapUrid (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    return static_cast<UridMap*> (handle)->unmap (urid);
}
} // namespace

UridMap::UridMap()
{
    mapFeature = { this, mapUri };
    unmapFeature = { this, unmapUrid };
}

// Gives a known URI its existing URID and a new one the next number. The id is the list's size
// after the append, so the first URI gets 1 and 0 stays free, which LV2 reserves for no URID.
LV2_URID UridMap::map (const std::string& uri)
{
    const auto found = ids.find (uri);
    if (found != ids.end())
        return found->second;
    uris.push_back (uri);
    const auto id = static_cast<LV2_URID> (uris.size());
    ids.emplace (uri, id);
    return id;
}

// Reverses map(): URID 1 is at index 0. Zero and ids not yet given out yield null.
const char* UridMap::unmap (LV2_URID urid) const
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

// The static is initialised on the first call only, so the bundle is loaded once per process. A
// bundle without the plug-in leaves plugin null, which the Lv2TestHost constructor reports.
Lv2World& Lv2World::get()
{
    static Lv2World shared = []
    {
        Lv2World w;
        w.world = lilv_world_new();
        // The trailing slash is needed: lilv takes a bundle URI as a directory that relative URIs
        // are resolved against.
        const std::string bundle = std::string ("file://") + FENMO_LV2_BUNDLE_DIR + "/";
        LilvNode* bundleNode = lilv_new_uri (w.world, bundle.c_str());
        lilv_world_load_specifications (w.world);
        lilv_world_load_plugin_classes (w.world);
        lilv_world_load_bundle (w.world, bundleNode);
        lilv_node_free (bundleNode);
        LilvNode* uri = lilv_new_uri (w.world, pluginUri.c_str());
        w.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (w.world), uri);
        lilv_node_free (uri);
        return w;
    }();
    return shared;
}

// Builds the options and features, then instantiates. On failure instance stays null and valid()
// is false; the port buffers are then never sized, so a test has to check valid() before it goes
// on.
Lv2TestHost::Lv2TestHost (const HostSetup& setup) : urids (Lv2World::get().urids), bufferFrames (setup.bufferFrames)
{
    auto& world = Lv2World::get();
    if (world.plugin == nullptr)
    {
        ADD_FAILURE() << "the bundle does not describe " << pluginUri;
        return;
    }
    // Each option points at its element of optionValues, so the vector must not reallocate while
    // the loop fills it.
    optionValues.reserve (setup.options.size());
    for (const auto& o : setup.options)
    {
        optionValues.push_back (0);
        if (o.size == 4)
        {
            // A four-byte option is narrowed first, so that its value lies in the first four bytes
            // at the address whatever the byte order. Any other size gets the full eight bytes,
            // while the option still states o.size as given.
            const auto v = static_cast<std::int32_t> (o.value);
            std::memcpy (&optionValues.back(), &v, sizeof (v));
        }
        else
        {
            std::memcpy (&optionValues.back(), &o.value, sizeof (o.value));
        }
        options.push_back (
            { LV2_OPTIONS_INSTANCE, 0, urids.map (o.key), o.size, urids.map (o.type), &optionValues.back() });
    }
    // An entry with key 0 and a null value ends the option array. It has to be in place before
    // options.data() is taken below, since another append could move the array.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    // The features are held on the heap and live as long as the host, because savedState() and
    // restoreState() pass the same null-ended list again.
    featureStore.push_back (std::make_unique<LV2_Feature> (LV2_Feature { LV2_URID__map, &urids.mapFeature }));
    featureStore.push_back (std::make_unique<LV2_Feature> (LV2_Feature { LV2_URID__unmap, &urids.unmapFeature }));
    featureStore.push_back (std::make_unique<LV2_Feature> (LV2_Feature { LV2_BUF_SIZE__boundedBlockLength, nullptr }));
    if (setup.offerOptions)
        featureStore.push_back (std::make_unique<LV2_Feature> (LV2_Feature { LV2_OPTIONS__options, options.data() }));
    for (auto& f : featureStore)
        features.push_back (f.get());
    features.push_back (nullptr);

    instance = lilv_plugin_instantiate (world.plugin, setup.rateHz, features.data());
    if (instance == nullptr)
        return;

    // Mapping may allocate, so the two types run() needs are looked up here. resetInput() below
    // already uses sequenceType.
    sequenceType = urids.map (LV2_ATOM__Sequence);
    chunkType = urids.map (LV2_ATOM__Chunk);
    controls.assign (numPorts(), 0.0f);
    // 65536 bytes are 8192 words of 64 bits; the word type gives the sequences the eight-byte
    // alignment atoms need.
    eventsIn.assign (eventBytes / 8, 0);
    eventsOut.assign (eventBytes / 8, 0);
    resetInput();
}

Lv2TestHost::~Lv2TestHost()
{
    if (instance != nullptr)
        lilv_instance_free (instance);
}

std::uint32_t Lv2TestHost::numPorts() const { return lilv_plugin_get_num_ports (Lv2World::get().plugin); }

// An unknown symbol records a test failure without stopping the test, and the caller goes on with
// index 0.
std::uint32_t Lv2TestHost::port (const std::string& symbol) const
{
    auto& world = Lv2World::get();
    LilvNode* node = lilv_new_string (world.world, symbol.c_str());
    const LilvPort* p = lilv_plugin_get_port_by_symbol (world.plugin, node);
    lilv_node_free (node);
    EXPECT_NE (p, nullptr) << "no port " << symbol;
    return p != nullptr ? lilv_port_get_index (world.plugin, p) : 0;
}

// Gives each audio port a zeroed buffer of bufferFrames and each control port its slot in
// controls. Calling it again sets the controls back to their defaults and reconnects ports that
// disconnect() had cleared.
void Lv2TestHost::connectAll()
{
    auto& world = Lv2World::get();
    LilvNode* audioClass = lilv_new_uri (world.world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri (world.world, LILV_URI_CONTROL_PORT);
    LilvNode* atomClass = lilv_new_uri (world.world, "http://lv2plug.in/ns/ext/atom#AtomPort");
    LilvNode* inputClass = lilv_new_uri (world.world, LILV_URI_INPUT_PORT);
    for (std::uint32_t i = 0; i < numPorts(); ++i)
    {
        const LilvPort* p = lilv_plugin_get_port_by_index (world.plugin, i);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (world.plugin, p));
        if (lilv_port_is_a (world.plugin, p, audioClass))
        {
            auto& buffer = audioBuffers[symbol];
            buffer.assign (bufferFrames, 0.0f);
            lilv_instance_connect_port (instance, i, buffer.data());
        }
        else if (lilv_port_is_a (world.plugin, p, controlClass))
        {
            LilvNode* def = nullptr;
            lilv_port_get_range (world.plugin, p, &def, nullptr, nullptr);
            // A port that declares no default starts at 0.
            controls[i] = def != nullptr ? lilv_node_as_float (def) : 0.0f;
            lilv_node_free (def);
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else if (lilv_port_is_a (world.plugin, p, atomClass))
        {
            // Atom inputs share the one input sequence and atom outputs the one output sequence.
            const bool input = lilv_port_is_a (world.plugin, p, inputClass);
            lilv_instance_connect_port (instance, i, input ? eventsIn.data() : eventsOut.data());
        }
    }
    for (auto* n : { audioClass, controlClass, atomClass, inputClass })
        lilv_node_free (n);
}

void Lv2TestHost::disconnect (const std::string& symbol)
{
    lilv_instance_connect_port (instance, port (symbol), nullptr);
}

void Lv2TestHost::activate() { lilv_instance_activate (instance); }

float& Lv2TestHost::control (const std::string& symbol) { return controls[port (symbol)]; }

std::vector<float>& Lv2TestHost::audio (const std::string& symbol) { return audioBuffers[symbol]; }

// Makes the input an empty sequence. The size leaves out the atom header but counts the body's
// unit and pad, so empty means 8, not 0. Unit 0 stamps events in frames.
void Lv2TestHost::resetInput()
{
    auto* in = reinterpret_cast<LV2_Atom_Sequence*> (eventsIn.data());
    in->atom.type = sequenceType;
    in->atom.size = sizeof (LV2_Atom_Sequence_Body);
    in->body.unit = 0;
    in->body.pad = 0;
}

// Appends one event at frame 0. declaredSize goes into the event as given and may differ from
// bodyBytes, which alone decides how much is copied and how far the sequence grows.
void Lv2TestHost::addRawEvent (LV2_URID type, std::uint32_t declaredSize, const void* body, std::uint32_t bodyBytes)
{
    auto* in = reinterpret_cast<LV2_Atom_Sequence*> (eventsIn.data());
    // The atom's size is counted from the body, so body plus size is the first byte after the last
    // event.
    auto* event = reinterpret_cast<LV2_Atom_Event*> (reinterpret_cast<char*> (&in->body) + in->atom.size);
    event->time.frames = 0;
    event->body.type = type;
    event->body.size = declaredSize;
    std::memcpy (event + 1, body, bodyBytes);
    // Events start on eight-byte boundaries. The event header takes 16 bytes, so a 4-byte body
    // adds 20 padded to 24, and an empty sequence grows from 8 to 32.
    in->atom.size += lv2_atom_pad_size (static_cast<std::uint32_t> (sizeof (LV2_Atom_Event)) + bodyBytes);
}

// The object's body is 8 bytes of id and type plus two properties of 24 bytes each, 56 in all;
// with its event header it adds 72 bytes to the input.
void Lv2TestHost::addPatchSet (const std::string& paramId, float value)
{
    // Forged into a scratch buffer, then appended as one event.
    std::vector<std::uint64_t> scratch (64, 0);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &urids.mapFeature);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (scratch.data()), scratch.size() * 8);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object (&forge, &frame, 0, urids.map (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, urids.map (pluginUri + ":" + paramId));
    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
    lv2_atom_forge_float (&forge, value);
    lv2_atom_forge_pop (&forge, &frame);
    // The forged object begins with its own atom header, which addRawEvent() writes anew, so only
    // the bytes after it are passed on.
    const auto* atom = reinterpret_cast<const LV2_Atom*> (scratch.data());
    addRawEvent (atom->type, atom->size, atom + 1, atom->size);
}

void Lv2TestHost::addPatchGet()
{
    std::vector<std::uint64_t> scratch (8, 0);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &urids.mapFeature);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (scratch.data()), scratch.size() * 8);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object (&forge, &frame, 0, urids.map (LV2_PATCH__Get));
    lv2_atom_forge_pop (&forge, &frame);
    const auto* atom = reinterpret_cast<const LV2_Atom*> (scratch.data());
    addRawEvent (atom->type, atom->size, atom + 1, atom->size);
}

// Runs one block; frames must not exceed bufferFrames, the length of the audio buffers.
void Lv2TestHost::run (std::uint32_t frames)
{
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (eventsOut.data());
    // By LV2 convention the output is offered as a chunk whose size is the room after the header,
    // 65536 - 8 = 65528. The plug-in replaces both fields when it writes a sequence.
    out->atom.type = chunkType;
    out->atom.size = eventBytes - static_cast<std::uint32_t> (sizeof (LV2_Atom));
    lilv_instance_run (instance, frames);
    // The events have been delivered; without this the next block would receive them again.
    resetInput();
}

// Keeps only patch:Set objects with a URID property under the plug-in's prefix and a float value.
// When a parameter was set more than once in the block, the last value stays.
std::map<std::string, float> Lv2TestHost::outputParameterValues() const
{
    std::map<std::string, float> values;
    const auto* out = reinterpret_cast<const LV2_Atom_Sequence*> (eventsOut.data());
    // Still a chunk means the plug-in wrote no sequence, so there is nothing to walk.
    if (out->atom.type != urids.map (LV2_ATOM__Sequence))
        return values;
    const std::string prefix = pluginUri + ":";
    LV2_ATOM_SEQUENCE_FOREACH (out, event)
    {
        if (event->body.type != urids.map (LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != urids.map (LV2_PATCH__Set))
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // The trailing 0 ends the list of keys; a key the object lacks leaves its pointer null.
        lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property, urids.map (LV2_PATCH__value), &value,
                             0);
        if (property == nullptr || value == nullptr || property->type != urids.map (LV2_ATOM__URID)
            || value->type != urids.map (LV2_ATOM__Float))
            continue;
        const char* uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        if (uri != nullptr && std::string (uri).rfind (prefix, 0) == 0)
            values[std::string (uri).substr (prefix.size())] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
    }
    return values;
}

namespace
{
// Copies the bytes with their explicit size, so values containing zero bytes survive and nothing
// refers to the plug-in's memory after the call.
LV2_State_Status storeValue (LV2_State_Handle handle, std::uint32_t key, const void* value, size_t size,
                             std::uint32_t type, std::uint32_t)
{
    auto& state = *static_cast<Lv2TestHost::SavedState*> (handle);
    state[key] = { type, std::string (static_cast<const char*> (value), size) };
    return LV2_STATE_SUCCESS;
}

// The returned pointer leads into the map given to restoreState(), which outlives the restore
// call. A missing key gives null and leaves the outputs untouched.
const void* retrieveValue (LV2_State_Handle handle, std::uint32_t key, size_t* size, std::uint32_t* type,
                           std::uint32_t* flags)
{
    const auto& state = *static_cast<const Lv2TestHost::SavedState*> (handle);
    const auto found = state.find (key);
    if (found == state.end())
        return nullptr;
    *size = found->second.second.size();
    *type = found->second.first;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return found->second.second.data();
}

const LV2_State_Interface* stateInterface (LilvInstance* instance)
{
    return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
}
} // namespace

// Without a state interface the result is empty, just as when the plug-in stores nothing.
Lv2TestHost::SavedState Lv2TestHost::savedState()
{
    SavedState state;
    if (const auto* iface = stateInterface (instance))
        iface->save (lilv_instance_get_handle (instance), storeValue, &state, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                     features.data());
    return state;
}

LV2_State_Status Lv2TestHost::restoreState (const SavedState& state)
{
    const auto* iface = stateInterface (instance);
    if (iface == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    // The cast only fits the callback's untyped handle; retrieveValue() reads the map and does not
    // change it.
    return iface->restore (lilv_instance_get_handle (instance), retrieveValue, const_cast<SavedState*> (&state), 0,
                           features.data());
}

std::string Lv2TestHost::savedStateText()
{
    const auto state = savedState();
    const auto found = state.find (urids.map (pluginUri + ":StateString"));
    if (found == state.end() || found->second.first != urids.map (LV2_ATOM__String))
        return {};
    const auto& bytes = found->second.second;
    // An atom string is stored with its terminator, which is cut off here.
    return bytes.substr (0, bytes.find ('\0'));
}

LV2_State_Status Lv2TestHost::restoreStateText (const std::string& text)
{
    SavedState state;
    // The terminator is appended as a counted character, so a text of 3 bytes is stored as 4; a
    // plain literal would be read as empty and add nothing.
    state[urids.map (pluginUri + ":StateString")] = { urids.map (LV2_ATOM__String), text + std::string (1, '\0') };
    return restoreState (state);
}
} // namespace fenmo::lv2test
