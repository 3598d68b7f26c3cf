#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>

namespace tamp::lv2
{
/** The rates and block lengths the plug-in takes from an LV2 host: the VST3 guard's limits. */
struct SupportedSetup
{
    static constexpr double minSampleRateHz = 8000.0;
    static constexpr double maxSampleRateHz = 768000.0;
    static constexpr std::int64_t maxBlockSamples = 1 << 17;
};

/** True when rate (Hz) is finite and within SupportedSetup. */
bool isSupportedSampleRate (double rate) noexcept;

/** What the host told about its blocks: the block length the instance prepares for, or 0
    when the host named none, or one below 1 (the instance is then refused). A length above
    SupportedSetup::maxBlockSamples prepares for that many: longer blocks run in pieces (one
    host announces 2^20 for every effect; preparing for what a host announces took gigabytes).
    bufsz:maxBlockLength, or bufsz:nominalBlockLength when the host names no maximum, each as
    any integer atom a host sends: atom:Int or atom:Long with a size of 4 or 8 bytes.
    Instantiation thread. */
std::int64_t preparedBlockLength (const LV2_Options_Option* options, const LV2_URID_Map& map) noexcept;

/** The data of the feature with this URI, or null. */
const void* featureData (const LV2_Feature* const* features, const char* uri) noexcept;
} // namespace tamp::lv2
