#pragma once

// A plain LV2 host over lilv, as a DAW's LV2 support is: it maps URIDs, offers the features
// the plug-in asks for (with options the test chooses), connects every port to buffers of its
// own unless told to leave one unconnected, writes events into the input sequence and reads
// the output sequence. No JUCE.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fenmo::lv2test
{
/** One URID per URI, as a host's map gives them. */
class UridMap
{
public:
    UridMap();
    LV2_URID map (const std::string& uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

/** The lilv world with the built bundle, and the plug-in in it. */
struct Lv2World
{
    static Lv2World& get();
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    UridMap urids; // shared by every instance, as one host's map is
};

/** A block-length option as a host may send it. */
struct BlockOption
{
    std::string key; // e.g. LV2_BUF_SIZE__maxBlockLength
    std::string type; // LV2_ATOM__Int or LV2_ATOM__Long
    std::uint32_t size = 4; // bytes of the value
    std::int64_t value = 512;
};

struct HostSetup
{
    double rateHz = 48000.0;
    std::vector<BlockOption> options { BlockOption { "http://lv2plug.in/ns/ext/buf-size#maxBlockLength",
                                                     "http://lv2plug.in/ns/ext/atom#Int", 4, 512 } };
    bool offerOptions = true;
    std::uint32_t bufferFrames = 4096; // the host's own buffers
};

class Lv2TestHost
{
public:
    explicit Lv2TestHost (const HostSetup& setup = {});
    ~Lv2TestHost();

    bool valid() const { return instance != nullptr; }
    std::uint32_t port (const std::string& symbol) const; // index by symbol; asserts it exists
    std::uint32_t numPorts() const;

    /** Connects every port to the host's buffers (control inputs at their defaults). */
    void connectAll();
    void disconnect (const std::string& symbol); // connects the port to null
    void activate();

    float& control (const std::string& symbol);
    std::vector<float>& audio (const std::string& symbol); // audio_in_1 .. 4, audio_out_1 .. 2

    /** Adds a patch:Set of the parameter to the next run's input; size and value as given. */
    void addPatchSet (const std::string& paramId, float value);
    /** Adds raw bytes as one event body of the given type and declared size. */
    void addRawEvent (LV2_URID type, std::uint32_t declaredSize, const void* body, std::uint32_t bodyBytes);
    void addPatchGet();

    void run (std::uint32_t frames);

    /** The patch:Set values of the last run's output, parameter ID -> value. */
    std::map<std::string, float> outputParameterValues() const;

    /** Everything the plug-in stores, as a host keeps it: key -> (type, bytes). */
    using SavedState = std::map<LV2_URID, std::pair<LV2_URID, std::string>>;
    SavedState savedState();
    LV2_State_Status restoreState (const SavedState& state);

    /** The plug-in's own stored state (the text under "<URI>:StateString"). */
    std::string savedStateText();
    /** Restores a state that holds only text under "<URI>:StateString"; the plug-in's answer. */
    LV2_State_Status restoreStateText (const std::string& text);

    LilvInstance* instance = nullptr;
    UridMap& urids;

private:
    void resetInput();

    std::vector<LV2_Options_Option> options;
    std::vector<std::int64_t> optionValues;
    std::vector<std::unique_ptr<LV2_Feature>> featureStore;
    std::vector<const LV2_Feature*> features;
    std::map<std::string, std::vector<float>> audioBuffers;
    std::vector<float> controls;
    std::vector<std::uint64_t> eventsIn, eventsOut;
    std::uint32_t bufferFrames;
    LV2_URID sequenceType = 0, chunkType = 0; // mapped once: run() allocates nothing of its own
};
} // namespace fenmo::lv2test
