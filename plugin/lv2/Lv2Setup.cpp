/*
 * Answers what instantiation must know before anything is built: whether the sample rate is
 * accepted, which block length to prepare for, and where a given feature's data lies. The block
 * length comes from a scan of the host's options, whose chosen entry is decoded as an integer and
 * then limited. Nothing is kept between calls.
 */
#include "plugin/lv2/Lv2Setup.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tamp::lv2
{
namespace
{
// A host's options array ends at an entry without a value; past this many it is taken as
// unterminated.
constexpr int maxOptions = 256;

/** The option's value as a whole number, when it is an integer atom of 4 or 8 bytes. */
bool readInteger (const LV2_Options_Option& option, LV2_URID intType, LV2_URID longType, std::int64_t& value) noexcept
{
    // Type and size are judged apart, so an atom:Int that is 8 bytes long is read as 64 bits.
    if ((option.type != intType && option.type != longType) || option.value == nullptr)
        return false;
    if (option.size == sizeof (std::int32_t))
    {
        std::int32_t v = 0;
        // Copied rather than dereferenced, as the host's pointer need not be aligned for the
        // integer.
        std::memcpy (&v, option.value, sizeof (v));
        value = v;
        return true;
    }
    if (option.size == sizeof (std::int64_t))
    {
        std::memcpy (&value, option.value, sizeof (value));
        return true;
    }
    return false;
}
} // namespace

bool isSupportedSampleRate (double rate) noexcept
{
    return std::isfinite (rate) && rate >= SupportedSetup::minSampleRateHz && rate <= SupportedSetup::maxSampleRateHz;
}

std::int64_t preparedBlockLength (const LV2_Options_Option* options, const LV2_URID_Map& map) noexcept
{
    if (options == nullptr || map.map == nullptr)
        return 0;
    const auto urid = [&map] (const char* uri) { return map.map (map.handle, uri); };
    const LV2_URID maxKey = urid (LV2_BUF_SIZE__maxBlockLength), nominalKey = urid (LV2_BUF_SIZE__nominalBlockLength);
    const LV2_URID intType = urid (LV2_ATOM__Int), longType = urid (LV2_ATOM__Long);

    const LV2_Options_Option* maximum = nullptr;
    const LV2_Options_Option* nominal = nullptr;
    for (int i = 0; i < maxOptions && options[i].value != nullptr; ++i)
    {
        // The first entry with a key wins; later duplicates are ignored.
        if (options[i].key == maxKey && maximum == nullptr)
            maximum = options + i;
        else if (options[i].key == nominalKey && nominal == nullptr)
            nominal = options + i;
    }
    // A maximum that is present but unreadable gives 0; the nominal length is not tried in its
    // place.
    const auto* named = maximum != nullptr ? maximum : nominal;
    std::int64_t length = 0;
    if (named == nullptr || ! readInteger (*named, intType, longType, length))
        return 0;
    // For example, 512 stays 512, 1048576 becomes 131072, and 0 or -1 gives 0.
    return length >= 1 ? std::min (length, SupportedSetup::maxBlockSamples) : 0;
}

const void* featureData (const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features == nullptr)
        return nullptr;
    for (auto* f = features; *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}
} // namespace tamp::lv2
