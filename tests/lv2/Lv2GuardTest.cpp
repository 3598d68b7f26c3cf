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

// The phase comes from the index in double precision rather than from a running sum, so no error
// builds up over a million frames. Each call starts at phase zero; 1000 Hz at 48000 Hz gives 48
// samples a cycle.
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

// An undecodable state records a failure but cannot end the test from here, since gtest's ASSERT
// macros need a function returning void. The caller gets an empty map and has to check it before
// relying on an entry.
[[maybe_unused]] std::map<std::string, double> savedValues (Lv2TestHost& host)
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
        // An empty option list that is offered and no option list at all are different hosts; the
        // last two rows have the same empty options and differ only here.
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
        // Longer blocks than the plug-in prepares for are run in pieces: such a host is taken.
        { "a block of 2^20 as atom:Int of 8 bytes (as one host sends it)",
          44100.0,
          { { maxBlock, intType, 8, 1 << 20 } },
          true,
          true },
        { "a block of 2^31 (atom:Long)", 48000.0, { { maxBlock, longType, 8, 1ll << 31 } }, true, true },
        { "a block of 1e9", 48000.0, { { maxBlock, intType, 4, 1000000000 } }, true, true },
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
        // The host's buffers stay at 512 frames whatever the row announces. The row announcing
        // 2^31 frames therefore needs no huge buffers, and the row announcing 1 frame gets runs
        // 512 times longer than it promised.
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

// Renders the same million frames twice, once in a single run and once by hand in blocks of 512
// with a fresh host, and demands identical samples. State lost or restarted where the plug-in cuts
// the long run would show as a difference.
TEST (Lv2Guard, RunsLongerThanAnnouncedGoInPiecesOfTheAnnouncedLength)
{
    // 1000000 is not a multiple of 512: 1953 full blocks cover 999936 frames and leave 64, so a
    // short last piece is covered too. The value of announced has to match the block length in
    // HostSetup's default options, which the compared hosts use.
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
        // Only the first n samples belong to this run; for the last block that is 64 of the
        // buffer's 512.
        expected.insert (expected.end(), blocks.audio ("audio_out_1").begin(),
                         blocks.audio ("audio_out_1").begin() + n);
    }
    ASSERT_EQ (expected.size(), whole.audio ("audio_out_1").size());
    EXPECT_TRUE (expected == whole.audio ("audio_out_1")) << "a long run differs from the same audio in blocks";
    (void) pieces;
}
/** A host with every port connected, the signal in the main inputs and a kick on the key. */
struct Rig
{
    explicit Rig (std::uint32_t frames = 4096) : host (HostSetup { 48000.0, HostSetup().options, true, frames })
    {
        // A constructor cannot use ASSERT, so a refused instance leaves the Rig unconnected and
        // inactive; a test has to check host.valid() itself.
        EXPECT_TRUE (host.valid());
        if (! host.valid())
            return;
        host.connectAll();
        fillSine (host.audio ("audio_in_1"), 220.0, 0.5);
        fillSine (host.audio ("audio_in_2"), 330.0, 0.5);
        fillSine (host.audio ("audio_in_3"), 60.0, 0.9);
        fillSine (host.audio ("audio_in_4"), 60.0, 0.9);
        host.control ("threshold") = -40.0f;
        host.activate();
    }

    /** Runs blocks of the whole buffer and returns the left output of the last. */
    std::vector<float> run (int blocks = 8)
    {
        // The input buffers are not refilled between blocks, so the sine jumps at each boundary:
        // 220 Hz makes about 18.8 cycles in 4096 frames. Two rigs can be compared only if they run
        // the same number and size of blocks.
        for (int b = 0; b < blocks; ++b)
            host.run (static_cast<std::uint32_t> (host.audio ("audio_out_1").size()));
        return host.audio ("audio_out_1");
    }

    Lv2TestHost host;
};

TEST (Lv2Guard, UnconnectedPortsAreSilenceNoKeyNothingToWriteAndNoEvents)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> unconnected;
        const char* equivalent; // what the same host gives instead: "silent input", "no key", or none
    };
    const Case cases[] = {
        { "the event output", { "out" }, nullptr },
        { "the event input", { "in" }, nullptr },
        { "the main input", { "audio_in_1", "audio_in_2" }, "silent input" },
        { "one output", { "audio_out_2" }, nullptr },
        { "the sidechain, with the external key on", { "audio_in_3", "audio_in_4" }, "no key" },
        { "every port",
          { "in", "out", "audio_in_1", "audio_in_2", "audio_in_3", "audio_in_4", "audio_out_2", "latency",
            "freeWheeling", "enabled" },
          nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig;
        ASSERT_TRUE (rig.host.valid());
        rig.host.control ("extkey") = 1.0f;
        for (const auto* symbol : c.unconnected)
            rig.host.disconnect (symbol);
        const auto out = rig.run();
        EXPECT_TRUE (allFinite (out));

        if (c.equivalent == nullptr)
            continue;
        // Both rigs start fresh and run eight blocks, so their outputs can be compared sample by
        // sample. For "no key" the external key stays at its default.
        Rig reference;
        ASSERT_TRUE (reference.host.valid());
        if (std::string (c.equivalent) == "silent input")
        {
            reference.host.control ("extkey") = 1.0f;
            for (const char* channel : { "audio_in_1", "audio_in_2" })
                std::fill (reference.host.audio (channel).begin(), reference.host.audio (channel).end(), 0.0f);
        }
        // Without a key the external key falls back to the main input, as in the VST3 when a
        // host leaves its key bus off: the same as the external key off.
        EXPECT_TRUE (reference.run() == out) << "differs from " << c.equivalent;
    }

    // A key that is connected but silent is a key: nothing to compress.
    Rig silentKey, unkeyed;
    silentKey.host.control ("extkey") = 1.0f;
    for (const char* channel : { "audio_in_3", "audio_in_4" })
        std::fill (silentKey.host.audio (channel).begin(), silentKey.host.audio (channel).end(), 0.0f);
    // The silent key must not be mistaken for a missing one, which would fall back to the main
    // input and make both outputs equal. The difference also shows that the key setting reaches
    // the output, without which the equalities above would prove little.
    EXPECT_FALSE (silentKey.run() == unkeyed.run());
}

// In the second run the good event comes last, behind four bad ones, so the test also fails if the
// reader stops at a bad event instead of passing over it.
TEST (Lv2Guard, MalformedAndNonFiniteEventsChangeNothingWhileGoodOnesApply)
{
    Rig rig;
    ASSERT_TRUE (rig.host.valid());
    auto& urids = rig.host.urids;
    const LV2_URID object = urids.map (LV2_ATOM__Object);
    // An object whose declared size runs far past the end of the sequence.
    const std::uint32_t body[4] = { 0, urids.map ("http://lv2plug.in/ns/ext/patch#Set"), 0, 0 };
    rig.host.addRawEvent (object, 100000, body, sizeof (body));
    // The declared size of 100000 leads a reader past whatever follows, so this event gets a run
    // of its own.
    rig.run (1);

    // A property whose value runs past its object, and a URID without its four bytes.
    const std::uint32_t longValue[8] = { 0,
                                         urids.map ("http://lv2plug.in/ns/ext/patch#Set"),
                                         urids.map ("http://lv2plug.in/ns/ext/patch#value"),
                                         0,
                                         64,
                                         urids.map (LV2_ATOM__Float),
                                         0,
                                         0 };
    // The event itself states its true size, 32 bytes. The object's and the property's headers
    // take 24 of them, which leaves 8 for a value that claims 64.
    rig.host.addRawEvent (object, sizeof (longValue), longValue, sizeof (longValue));
    const std::uint32_t shortUrid[6] = { 0,
                                         urids.map ("http://lv2plug.in/ns/ext/patch#Set"),
                                         urids.map ("http://lv2plug.in/ns/ext/patch#property"),
                                         0,
                                         0,
                                         urids.map (LV2_ATOM__URID) };
    rig.host.addRawEvent (object, sizeof (shortUrid), shortUrid, sizeof (shortUrid));
    // These two are well formed, so only a check of the number itself can refuse them.
    rig.host.addPatchSet ("threshold", std::numeric_limits<float>::quiet_NaN());
    rig.host.addPatchSet ("mix", std::numeric_limits<float>::infinity());
    rig.host.addPatchSet ("ratio", 8.0f);
    EXPECT_TRUE (allFinite (rig.run (1)));

    const auto stored = savedValues (rig.host);
    // Pins the number of stored parameters, so a change to the plug-in's set has to be followed
    // here.
    ASSERT_EQ (stored.size(), 24u);
    for (const auto& [id, value] : stored)
        EXPECT_TRUE (std::isfinite (value)) << id;
    // Rig sets the threshold port to -40 and leaves mix alone, so the two refused values are
    // checked against both origins, a port and a default.
    EXPECT_DOUBLE_EQ (stored.at ("threshold"), -40.0) << "from the port";
    EXPECT_DOUBLE_EQ (stored.at ("mix"), 100.0) << "the default";
    EXPECT_NEAR (stored.at ("ratio"), 8.0, 1.0e-4) << "the good event applies";
}

TEST (Lv2Guard, ADamagedStoredStateIsRefusedAndChangesNothing)
{
    // Every tag is closed, so the depth is the only ground for refusal. A parser that recurses
    // once per level could run out of stack on it.
    std::string deep = "<STATE stateVersion=\"3\">";
    for (int i = 0; i < 30000; ++i)
        deep += "<a>";
    for (int i = 0; i < 30000; ++i)
        deep += "</a>";
    deep += "</STATE>";
    // A comment inside each tag hides its '>' from a scanner that does not know comments.
    std::string hidden = "<STATE stateVersion=\"3\">";
    for (int i = 0; i < 30000; ++i)
        hidden += "<a <!-- > -->>";
    hidden += "</STATE>";
    const std::string doctype = "<!DOCTYPE STATE [<!ENTITY a \"aaaaaaaa\">]><STATE stateVersion=\"3\"/>";
    // The -33 differs from the -40 that Rig sets, so a threshold applied from this text or from a
    // damaged copy of it would show.
    const std::string good = "<STATE stateVersion=\"3\"><PARAM id=\"threshold\" value=\"-33.0\"/></STATE>";
    const std::string goodText = stateTextOfXml (good);

    struct Case
    {
        const char* what;
        std::string text;
    };
    // The count fixes how many characters follow: 4 bytes are 32 bits, which take 6 characters.
    // The half text keeps the full count, and the row ending in '*' keeps the right length, so
    // only the alphabet check can catch it.
    const Case cases[] = {
        { "a negative byte count", "-1.AAAAAAAA" },
        { "a byte count beyond 32 bits", "3000000000.AAAAAAAA" },
        { "more characters than the count needs", "4.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA" },
        { "fewer characters than the count needs", goodText.substr (0, goodText.size() / 2) },
        { "a character outside the alphabet", goodText.substr (0, goodText.size() - 1) + "*" },
        { "no count", "AAAAAAAA" },
        { "nothing", "" },
        { "30000 levels of nesting", stateTextOfXml (deep) },
        { "30000 levels behind comments inside tags", stateTextOfXml (hidden) },
        { "a document type", stateTextOfXml (doctype) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig (512);
        ASSERT_TRUE (rig.host.valid());
        // This run brings the port's -40 into the plug-in before the restore; the run after the
        // restore gives a wrongly accepted change the chance to take effect before the state is
        // saved.
        rig.run (1);
        EXPECT_NE (rig.host.restoreStateText (c.text), LV2_STATE_SUCCESS);
        rig.run (1);
        const auto stored = savedValues (rig.host);
        ASSERT_EQ (stored.count ("threshold"), 1u);
        EXPECT_DOUBLE_EQ (stored.at ("threshold"), -40.0) << "the state was changed";
        EXPECT_DOUBLE_EQ (stored.at ("mode"), 1.0);
    }

    // The undamaged text goes through the same steps, which shows that the refusals above come
    // from the damage and not from the way the texts are built.
    Rig rig (512);
    ASSERT_TRUE (rig.host.valid());
    rig.run (1);
    EXPECT_EQ (rig.host.restoreStateText (goodText), LV2_STATE_SUCCESS);
    rig.run (1);
    // The threshold port still holds -40, so the restored value has to outlast a run in which the
    // port has not moved.
    EXPECT_DOUBLE_EQ (savedValues (rig.host).at ("threshold"), -33.0);
}
} // namespace
} // namespace fenmo::lv2test
