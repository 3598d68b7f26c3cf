// Fenmo.lv2 against a plain LV2 host that does what hosts are allowed to, and some that they
// are not: rates and block lengths out of range or in unusual forms, runs longer than announced,
// ports left unconnected, malformed and non-finite events, and damaged stored states.

#include "lv2/Lv2StateText.h"
#include "lv2/Lv2TestHost.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fenmo::lv2test
{
namespace
{
const std::string maxBlock = LV2_BUF_SIZE__maxBlockLength;
const std::string nominalBlock = LV2_BUF_SIZE__nominalBlockLength;
const std::string intType = LV2_ATOM__Int;
const std::string longType = LV2_ATOM__Long;

void fillSine (std::vector<float>& buffer, double frequency, float amplitude, double rate = 48000.0)
{
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = amplitude * static_cast<float> (std::sin (2.0 * M_PI * frequency * static_cast<double> (i) / rate));
}

bool allFinite (const std::vector<float>& buffer)
{
    for (float v : buffer)
        if (! std::isfinite (v))
            return false;
    return true;
}

std::map<std::string, double> savedValues (Lv2TestHost& host)
{
    const auto xml = xmlOfStateText (host.savedStateText());
    EXPECT_TRUE (xml.has_value()) << "the saved state does not decode";
    return xml ? storedValues (*xml) : std::map<std::string, double> {};
}

TEST (Lv2Guard, InstantiatesForSupportedSetupsOnlyAndTakesEveryIntegerFormOfTheBlockLength)
{
    struct Case
    {
        const char* what;
        double rateHz;
        std::vector<BlockOption> options;
        bool offerOptions, accepted;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { "atom:Int of 4 bytes", 48000.0, { { maxBlock, intType, 4, 512 } }, true, true },
        { "atom:Int of 8 bytes (as one host sends it)", 48000.0, { { maxBlock, intType, 8, 512 } }, true, true },
        { "atom:Long of 8 bytes", 48000.0, { { maxBlock, longType, 8, 512 } }, true, true },
        { "atom:Long of 4 bytes", 48000.0, { { maxBlock, longType, 4, 512 } }, true, true },
        { "only a nominal length", 48000.0, { { nominalBlock, intType, 4, 1024 } }, true, true },
        { "the largest block and rate", 768000.0, { { maxBlock, intType, 4, 131072 } }, true, true },
        { "the smallest block and rate", 8000.0, { { maxBlock, intType, 4, 1 } }, true, true },
        { "1e12 Hz", 1.0e12, { { maxBlock, intType, 4, 512 } }, true, false },
        { "1e9 Hz", 1.0e9, { { maxBlock, intType, 4, 512 } }, true, false },
        { "7999 Hz", 7999.0, { { maxBlock, intType, 4, 512 } }, true, false },
        { "NaN Hz", nan, { { maxBlock, intType, 4, 512 } }, true, false },
        { "a block of -1 (atom:Int)", 48000.0, { { maxBlock, intType, 4, -1 } }, true, false },
        { "a block of 0", 48000.0, { { maxBlock, intType, 4, 0 } }, true, false },
        { "a block of 2^31 (atom:Long)", 48000.0, { { maxBlock, longType, 8, 1ll << 31 } }, true, false },
        { "a block of 1e9", 48000.0, { { maxBlock, intType, 4, 1000000000 } }, true, false },
        { "a block of 131073", 48000.0, { { maxBlock, intType, 4, 131073 } }, true, false },
        { "an atom:Int of 2 bytes", 48000.0, { { maxBlock, intType, 2, 512 } }, true, false },
        { "no block length", 48000.0, {}, true, false },
        { "no options at all", 48000.0, {}, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HostSetup setup;
        setup.rateHz = c.rateHz;
        setup.options = c.options;
        setup.offerOptions = c.offerOptions;
        setup.bufferFrames = 512;
        Lv2TestHost host (setup);
        ASSERT_EQ (host.valid(), c.accepted);
        if (! host.valid())
            continue;
        host.connectAll();
        host.activate();
        fillSine (host.audio ("audio_in_1"), 1000.0, 0.5, c.rateHz);
        for (int b = 0; b < 4; ++b)
            host.run (512);
        EXPECT_TRUE (allFinite (host.audio ("audio_out_1")));
    }
}

TEST (Lv2Guard, RunsLongerThanAnnouncedGoInPiecesOfTheAnnouncedLength)
{
    constexpr std::uint32_t length = 1000000, announced = 512;
    HostSetup setup;
    setup.bufferFrames = length;
    Lv2TestHost whole (setup), pieces (setup);
    ASSERT_TRUE (whole.valid() && pieces.valid());
    for (auto* host : { &whole, &pieces })
    {
        host->connectAll();
        host->control ("threshold") = -40.0f;
        fillSine (host->audio ("audio_in_1"), 440.0, 0.5);
        fillSine (host->audio ("audio_in_2"), 660.0, 0.5);
        host->activate();
    }
    whole.run (length);

    // The same audio in blocks of the announced length, through buffers of that length.
    std::vector<float> expected;
    Lv2TestHost blocks ({ 48000.0, setup.options, true, announced });
    ASSERT_TRUE (blocks.valid());
    blocks.connectAll();
    blocks.control ("threshold") = -40.0f;
    blocks.activate();
    for (std::uint32_t begin = 0; begin < length; begin += announced)
    {
        const auto n = std::min (announced, length - begin);
        for (const char* channel : { "audio_in_1", "audio_in_2" })
            std::copy_n (whole.audio (channel).begin() + begin, n, blocks.audio (channel).begin());
        blocks.run (n);
        expected.insert (expected.end(), blocks.audio ("audio_out_1").begin(),
                         blocks.audio ("audio_out_1").begin() + n);
    }
    ASSERT_EQ (expected.size(), whole.audio ("audio_out_1").size());
    EXPECT_TRUE (expected == whole.audio ("audio_out_1")) << "a long run differs from the same audio in blocks";
    (void) pieces;
}
} // namespace
} // namespace fenmo::lv2test
