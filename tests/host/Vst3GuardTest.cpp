// Fenmo.vst3 under a careless or hostile host that talks to the VST3 interfaces directly: calls
// out of range, out of order, from the wrong thread, with null pointers, nonsense numbers and
// damaged states. Each gets its defined answer; afterwards the plug-in still processes finite
// audio and stores a state of known, finite values only.

#include "host/HostLoader.h"
#include "host/HostProcessData.h"
#include "host/Vst3Instance.h"
#include "host/Vst3Module.h"
#include "support/AllocationCounter.h"
#include "support/StateBytes.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
using namespace Steinberg;
using tamp::testing::HostAudio;
using tamp::testing::HostChanges;
using tamp::testing::HostQueue;
using tamp::testing::processSpan;
using tamp::testing::streamOf;
using tamp::testing::Vst3Instance;
using tamp::testing::vstParamId;

constexpr double rate = 48000.0;
// A NaN fails every ordered comparison, so a range check that only asks whether a value is too
// small or too large lets it through. That is why the tests send it beside the two infinities.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

#if defined(_WIN32)
// The one window type the view is expected to accept on this platform. The tests pass it wherever
// something else about the call is to be refused, so that the type is not the reason.
const FIDString nativeWindowType = kPlatformTypeHWND;
#else
const FIDString nativeWindowType = kPlatformTypeX11EmbedWindowID;
#endif

// The 24 parameters a stored state may hold. A parameter that the plug-in stores but that is
// absent here fails the check after every attack. The same count stands behind the parameter index
// 24 that the first attack expects to be refused.
const std::set<juce::String>& knownParameterIds()
{
    static const std::set<juce::String> ids {
        "mode",   "threshold",    "ratio",  "attack", "release",   "knee",      "makeup",      "mix",
        "colour", "schpf",        "hold",   "range",  "lookahead", "auto",      "autorelease", "rms",
        "extkey", "oversampling", "bypass", "duck",   "duckrate",  "duckdepth", "ducklength",  "duckshape",
    };
    return ids;
}

/** Fails the test when a stored state holds anything but the known properties and known
    parameters with finite values. */
void expectKnownFiniteState (const juce::MemoryBlock& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    if (xml == nullptr || ! xml->hasTagName ("STATE"))
    {
        // ADD_FAILURE does not leave the function, so the return is needed: the loops below would
        // read through a null pointer when the bytes hold no XML.
        ADD_FAILURE() << "the stored state is no STATE tree";
        return;
    }
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        EXPECT_TRUE (
            juce::StringArray ({ "stateVersion", "drawerOpen", "drawerPage" }).contains (xml->getAttributeName (i)))
            << "unknown property " << xml->getAttributeName (i);
    for (const auto* child : xml->getChildIterator())
    {
        // A child without an id reads as an empty string, which is not in the set, so it is
        // reported as unknown too.
        const auto paramId = child->getStringAttribute ("id");
        EXPECT_TRUE (child->hasTagName ("PARAM") && knownParameterIds().count (paramId) == 1)
            << "unknown child " << child->getTagName() << " " << paramId;
        // Two attributes are room for id and value. A third would be something taken over from a
        // loaded state and stored again.
        EXPECT_LE (child->getNumAttributes(), 2) << paramId;
        // The value may be absent: a PARAM that holds only its id passes, and only a value that is
        // present has to be finite.
        if (child->hasAttribute ("value"))
        {
            const double value = child->getDoubleAttribute ("value");
            EXPECT_TRUE (std::isfinite (value)) << paramId << " = " << child->getStringAttribute ("value");
        }
    }
}

/** The normalised value of a parameter as the connected controller shows it after the host
    hands it the component's state (the controller takes the processor's values). */
double shownValue (Vst3Instance& instance, const char* paramId)
{
    // The component's state is taken afresh at each call, so the answer includes what the audio
    // thread has applied by then. The call also changes the controller, which from here on shows
    // those values.
    instance.controller->setComponentState (streamOf (instance.state()));
    return instance.controller->getParamNormalized (vstParamId (paramId));
}

// The place of a value on a logarithmic range: start gives 0, end gives 1, and equal ratios lie
// equally far apart. Both value and start must be above zero, or the logarithm has no finite
// result.
double logTimeNormalised (double value, double start, double end)
{
    return std::log (value / start) / std::log (end / start);
}

// The place of a value on a range bent by a power, so that centre lands on 0.5. The skew solves p
// to the power of skew = 0.5, where p is the linear place of the centre; the centre must therefore
// lie strictly between start and end.
double skewedNormalised (double value, double start, double end, double centre)
{
    const double skew = std::log (0.5) / std::log ((centre - start) / (end - start));
    return std::pow ((value - start) / (end - start), skew);
}

// Normalised defaults: threshold -18 dB of -60 .. 0, ratio 4 of 1 .. 100 (centre 8), knee 6 dB
// of 0 .. 24, attack 10 ms of 0.02 .. 250 ms on the logarithmic time range.
const double defaultThreshold = 42.0 / 60.0;
// The centre 8 lies at 7/99 = 0.0707 of the range, which gives a skew of about 0.2616. The ratio 4
// lies at 3/99 = 0.0303, and raised to that skew it becomes about 0.4006.
const double defaultRatio = skewedNormalised (4.0, 1.0, 100.0, 8.0);
const double defaultKnee = 6.0 / 24.0;
// ln (10 / 0.02) is about 6.215 and ln (250 / 0.02) about 9.433, so the default attack stands at
// about 0.659.
const double defaultAttack = logTimeNormalised (10.0, 0.02, 250.0);

// The fixture gives the tests the module's factory through its base and adds one check that they
// share. The check is static and works on the instance it is handed, so it depends on nothing a
// test keeps in the fixture.
class Vst3Guard : public tamp::testing::Vst3ModuleTest
{
protected:
    /** What every attack must leave behind: an instance that processes finite, audible audio
        and stores known, finite values only. */
    static void expectSoundAfterwards (Vst3Instance& instance, const char* attack)
    {
        SCOPED_TRACE (attack);
        // The result is not checked, since an attack may leave the component active or not. It
        // must be inactive here in either case, because the new setup below is only allowed on an
        // inactive component.
        instance.component->setActive (false);
        instance.activate (rate, 512);
        HostAudio audio (512);
        EXPECT_EQ (processSpan (*instance.processor, audio, 0, 512), kResultOk);
        EXPECT_TRUE (audio.outputIsFinite());
        // Finite output alone would also be true of silence; the peak shows that the signal still
        // comes through.
        EXPECT_GT (audio.outputPeak(), 0.01f);
        expectKnownFiniteState (instance.state());
        // Checked this time, unlike the first call: the component is known to be active here, so
        // leaving that state has to succeed.
        EXPECT_EQ (instance.component->setActive (false), kResultOk);
    }
};

// Builds text such as 100 000 opening tags with a single allocation. The count must not be
// negative, as the cast would turn it into an enormous size to reserve.
std::string repeated (const std::string& text, int times)
{
    std::string result;
    result.reserve (text.size() * static_cast<size_t> (times));
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// One PARAM element as the plug-in stores it. The value goes in as it is, without escaping, so it
// must hold no quote, ampersand or angle bracket unless the damage is intended.
std::string param (const char* paramId, const std::string& value)
{
    return std::string ("<PARAM id=\"") + paramId + "\" value=\"" + value + "\"/>";
}

/** Loads a plain state of values that are not the defaults (threshold -30 dB, mode FET), so that
    a refused state shows as nothing changed. */
void loadKnownState (Vst3Instance& p)
{
    const auto text = "<STATE stateVersion=\"3\">" + param ("threshold", "-30") + param ("mode", "2") + "</STATE>";
    // A failing ASSERT leaves only this helper. The calling attack goes on, with the state the
    // instance had before.
    ASSERT_EQ (p.component->setState (streamOf (tamp::testing::wrappedXmlText (text))), kResultOk);
}

/** A host's attribute list whose strings fill the whole buffer they are read into, without a
    terminator; its colour is the one integer it holds. */
class UnterminatedStrings final : public Vst::IAttributeList
{
public:
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        // The pointer is cleared before the refusal, as the interface rules ask, so a caller that
        // ignores the result finds null and no stale address.
        return kNoInterface;
    }
    // The list lives on the stack of its attack, so references are not counted: a release that
    // deleted the object would free memory that was never allocated.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API setInt (AttrID, int64) override { return kResultFalse; }
    tresult PLUGIN_API getInt (AttrID id, int64& value) override
    {
        if (std::strcmp (id, Vst::ChannelContext::kChannelColorKey) != 0)
            return kResultFalse;
        // The colour is the only value answered as an integer; every other key is declined, as by
        // a host that does not know it.
        value = 0xff336699;
        return kResultTrue;
    }
    tresult PLUGIN_API setFloat (AttrID, double) override { return kResultFalse; }
    tresult PLUGIN_API getFloat (AttrID, double&) override { return kResultFalse; }
    tresult PLUGIN_API setString (AttrID, const Vst::TChar*) override { return kResultFalse; }
    // The size counts bytes and a TChar takes two, so a buffer of 256 bytes gets 128 characters.
    // Filling by the byte count would write twice as far as the buffer reaches.
    tresult PLUGIN_API getString (AttrID, Vst::TChar* string, uint32 sizeInBytes) override
    {
        // Counted so that the attack can prove its strings were asked for; otherwise it would pass
        // with a listener that never reads a name.
        ++stringsRead;
        std::fill (string, string + sizeInBytes / sizeof (Vst::TChar), static_cast<Vst::TChar> ('x'));
        return kResultTrue;
    }
    tresult PLUGIN_API setBinary (AttrID, const void*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API getBinary (AttrID, const void*&, uint32&) override { return kResultFalse; }

    int stringsRead = 0;
};

/** A queue that claims every point an int32 can count and delivers the first few: getPoint
    fails beyond them, as a host's does past its real end. Counts what is read of it. */
struct ClaimingQueue : HostQueue
{
    // The delivered points go to the base, which answers getPoint from them, and only the claimed
    // count is replaced. The claim therefore stays the same when a test later exchanges the
    // points.
    ClaimingQueue (Vst::ParamID paramId, std::vector<std::pair<int32, double>> delivered)
        : HostQueue (paramId, std::move (delivered))
    {
        claimedCount = std::numeric_limits<int32>::max();
    }
};

/** A list of changes that claims every queue an int32 can count: the first is real, every other
    one claims every point and delivers none. */
class ClaimingChanges final : public Vst::IParameterChanges
{
public:
    // Only a reference is kept, so the real queue must outlive this list. The tests use that to
    // read its counter and to change its points between two calls.
    explicit ClaimingChanges (ClaimingQueue& realQueue) : real (realQueue) {}

    int32 PLUGIN_API getParameterCount() override { return std::numeric_limits<int32>::max(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        ++queuesRead;
        // One object stands for every index but 0, so its read counter adds up the reads of all
        // those queues together.
        return index == 0 ? static_cast<Vst::IParamValueQueue*> (&real) : &empty;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // Like the other host objects here it lives on the stack, so release has nothing to free.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    ClaimingQueue& real;
    // It carries the ID of a parameter the plug-in has, so it cannot be passed over as an unknown
    // one: its points have to be looked for and found missing.
    ClaimingQueue empty { vstParamId ("ratio"), {} };
    int64_t queuesRead = 0;
};

// One entry of the table below. The name labels failures, and the function gets an instance made
// for it alone.
struct Attack
{
    const char* name;
    std::function<void (Vst3Instance&)> run;
};

// Runs a table of attacks, each on an instance of its own, so their order does not matter and one
// failure does not spoil the next. An ASSERT inside an entry leaves only that entry; the check for
// sound afterwards still runs. Where an entry expects a refusal, it also looks for what the
// refusal must leave untouched, such as the state, a parameter or the output.
TEST_F (Vst3Guard, EveryAttackGetsItsDefinedAnswer)
{
    // Entries capture this by reference, so it has to stand outside the table and live as long as
    // the loop that runs them.
    const auto threshold = vstParamId ("threshold");
    const Attack attacks[] = {
        { "parameter info out of range",
          [] (Vst3Instance& p)
          {
              Vst::ParameterInfo info {};
              // With 24 parameters the valid indices are 0 to 23, so 24 is the first one past the
              // end.
              for (int32 index : { -1, 24, 100000 })
                  EXPECT_EQ (p.controller->getParameterInfo (index, info), kInvalidArgument) << index;
          } },
        { "null pointers and bus indices out of range",
          [&] (Vst3Instance& p)
          {
              // The counts are not zero while both arrays are null, so the pointers must be
              // checked before the first element is read.
              EXPECT_EQ (p.processor->setBusArrangements (nullptr, 2, nullptr, 1), kInvalidArgument);
              EXPECT_EQ (p.controller->getParamStringByValue (threshold, 0.5, nullptr), kInvalidArgument);
              Vst::ParamValue value = 0.0;
              EXPECT_EQ (p.controller->getParamValueByString (threshold, nullptr, value), kInvalidArgument);
              EXPECT_EQ (p.component->getControllerClassId (nullptr), kInvalidArgument);
              EXPECT_EQ (p.component->setState (nullptr), kInvalidArgument);
              EXPECT_EQ (p.component->getState (nullptr), kInvalidArgument);
              EXPECT_EQ (p.controller->setComponentState (nullptr), kInvalidArgument);
              EXPECT_EQ (p.componentPoint->notify (nullptr), kInvalidArgument);
              EXPECT_EQ (p.controllerPoint->connect (nullptr), kInvalidArgument);
              EXPECT_EQ (p.controller->createView (nullptr), nullptr);
              Vst::BusInfo bus {};
              // There are two inputs, 0 and 1, so 2 is the first index past them. The call after
              // it tries a negative index on the single output.
              EXPECT_EQ (p.component->getBusInfo (Vst::kAudio, Vst::kInput, 2, bus), kInvalidArgument);
              EXPECT_EQ (p.component->getBusInfo (Vst::kAudio, Vst::kOutput, -1, bus), kInvalidArgument);
              EXPECT_EQ (p.component->activateBus (Vst::kAudio, Vst::kInput, 7, true), kInvalidArgument);
              Vst::SpeakerArrangement arrangement = 0;
              EXPECT_EQ (p.processor->getBusArrangement (Vst::kOutput, 3, arrangement), kInvalidArgument);
          } },
        { "block sizes the plug-in does not support",
          [] (Vst3Instance& p)
          {
              // Zero and negative sizes leave nothing to divide a block into, 131073 is 2^17 + 1,
              // and the last value would overflow in any sum made with it.
              for (int32 block : { 0, -1, 131073, std::numeric_limits<int32>::max() })
              {
                  Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, block, rate };
                  EXPECT_EQ (p.processor->setupProcessing (setup), kInvalidArgument) << block;
              }
              // A refused setup must not stand in the way of activation: the component keeps what
              // it had before and can still be switched on.
              EXPECT_EQ (p.component->setActive (true), kResultOk);
          } },
        { "sample rates the plug-in does not run at",
          [] (Vst3Instance& p)
          {
              // The first two rates do not fit an int32, so they have to be refused before any
              // conversion to one. The others cover too high, too low, zero, negative and
              // non-finite.
              for (double sampleRate :
                   { 1.0e12, 3.0e9, 1.0e8, 769000.0, 7999.0, 0.0, -1.0, notANumber, infinity, -infinity })
              {
                  Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, sampleRate };
                  EXPECT_EQ (p.processor->setupProcessing (setup), kInvalidArgument) << sampleRate;
              }
              EXPECT_EQ (p.component->setActive (true), kResultOk);
          } },
        { "non-finite normalised values",
          [&] (Vst3Instance& p)
          {
              const auto before = p.controller->getParamNormalized (threshold);
              for (double value : { notANumber, infinity, -infinity })
                  EXPECT_EQ (p.controller->setParamNormalized (threshold, value), kInvalidArgument) << value;
              // Compared exactly, without a tolerance: a refused value must not touch the
              // parameter at all, not even by converting it and writing it back.
              EXPECT_EQ (p.controller->getParamNormalized (threshold), before);
              Vst::String128 text {};
              EXPECT_EQ (p.controller->getParamStringByValue (threshold, notANumber, text), kInvalidArgument);

              p.activate (rate, 512);
              HostChanges changes;
              // The last point of a queue decides for the piece. In the ratio's queue that is the
              // infinity at 100, so the finite 0.2 at 0 is not applied either, and the ratio is
              // expected at its default like the other two.
              changes.add ("threshold", { { 0, notANumber } });
              changes.add ("ratio", { { 0, 0.2 }, { 100, infinity } });
              changes.add ("knee", { { 10, -infinity } });
              HostAudio audio (512);
              EXPECT_EQ (processSpan (*p.processor, audio, 0, 512, &changes), kResultOk);
              EXPECT_TRUE (audio.outputIsFinite());
              EXPECT_NEAR (shownValue (p, "threshold"), defaultThreshold, 1.0e-5);
              EXPECT_NEAR (shownValue (p, "ratio"), defaultRatio, 1.0e-5);
              EXPECT_NEAR (shownValue (p, "knee"), defaultKnee, 1.0e-5);
          } },
        { "parameter queues that claim far more points than they hold",
          [] (Vst3Instance& p)
          {
              // One real point of threshold (-30 dB) in a queue claiming 2^31 - 1, in a list
              // claiming 2^31 - 1 queues: read in a few dozen points and a bounded number of
              // queues per call, the real point applied.
              p.activate (rate, 512);
              // The queue delivers 0.2 at sample 0 and 0.5 at sample 7, and then fails. The later
              // point must win: 0.5 is halfway from -60 to 0 dB, so -30 dB.
              ClaimingQueue claiming (vstParamId ("threshold"), { { 0, 0.2 }, { 7, 0.5 } });
              ClaimingChanges changes (claiming);
              HostAudio audio (512);
              EXPECT_EQ (processSpan (*p.processor, audio, 0, 512, &changes), kResultOk);
              EXPECT_TRUE (audio.outputIsFinite());
              // At most 256 queues may be asked for in the call, although the list claims 2^31 -
              // 1. Without such a limit one call on the audio thread would walk billions of them.
              EXPECT_LE (changes.queuesRead, 2 * 128);
              // At most 66 reads. Halving a range of 2^31 - 1 points takes about 31 steps, so the
              // limit leaves room for a search by halving but not for a walk through the claimed
              // points.
              EXPECT_LE (claiming.reads, 2 * 32 + 2);
              // The shared queue adds up all the empty ones, so its limit is 128 queues of 66
              // reads each, 8448 in all.
              EXPECT_LE (changes.empty.reads, 128 * (2 * 32 + 2));
              EXPECT_NEAR (shownValue (p, "threshold"), 0.5, 1.0e-5);

              // Longer than prepared, in pieces: each piece reads its own few.
              p.component->setActive (false);
              // Prepared for 64, the 512 samples below make 8 pieces, and so the limit on reads
              // becomes 8 times 66 = 528.
              p.activate (rate, 64);
              // The counter still holds the reads of the first call, which would be charged to
              // this one.
              claiming.reads = 0;
              claiming.points = { { 0, 0.9 }, { 300, 0.25 } };
              HostAudio longer (512);
              EXPECT_EQ (processSpan (*p.processor, longer, 0, 512, &changes), kResultOk);
              EXPECT_LE (claiming.reads, 8 * (2 * 32 + 2));
              // The point at sample 300 falls into the piece from 256 to 319, the fifth of eight.
              // The pieces after it have no point and must keep its 0.25, and not go back to the
              // 0.9 of the first piece.
              EXPECT_NEAR (shownValue (p, "threshold"), 0.25, 1.0e-5);
          } },
        { "blocks near 2^31 samples",
          [] (Vst3Instance& p)
          {
              // Refused before anything is read or written (the buffers here hold 64 samples).
              p.activate (rate, 4096);
              // The output gets a marker value, so that even a single sample written before the
              // refusal would show in the check after the calls.
              HostAudio audio (64);
              for (auto& channel : audio.out)
                  std::fill (channel.begin(), channel.end(), 0.25f);
              // Adding the prepared 4096 to most - 4095 goes one past the largest int32, while
              // most - 4097 still leaves room for it. The lengths thus lie on both sides of that
              // overflow, and 2^24 + 1 lies far below it and must be refused as well.
              const int32 most = std::numeric_limits<int32>::max();
              for (int32 length : { most, most - 4095, most - 4097, (1 << 24) + 1 })
                  EXPECT_EQ (processSpan (*p.processor, audio, 0, length), kInvalidArgument) << length;
              for (const auto& channel : audio.out)
                  EXPECT_TRUE (std::all_of (channel.begin(), channel.end(), [] (float x) { return x == 0.25f; }));
          } },
        { "deeply nested states",
          [] (Vst3Instance& p)
          {
              const auto before = p.state();
              for (int depth : { 30000, 100000 })
              {
                  // The tags are balanced and their names merely unknown, which alone is no reason
                  // for refusal, so the depth is what has to be recognised.
                  const auto nested =
                      "<STATE stateVersion=\"3\">" + repeated ("<a>", depth) + repeated ("</a>", depth) + "</STATE>";
                  EXPECT_EQ (p.component->setState (streamOf (tamp::testing::wrappedXmlText (nested))), kResultFalse)
                      << depth;
              }
              EXPECT_TRUE (p.state() == before);
          } },
        { "nesting hidden from the depth count",
          [] (Vst3Instance& p)
          {
              loadKnownState (p);
              const auto before = p.state();
              // Each trick hides what follows it from a count that follows quotes through every
              // tag; the framework's reader reads it and recurses once per element.
              for (const char* trick : { "</b q=\">", "<c q=\"&x\" ; r=\">", "<c <?x \"?>>", "<c <!-- \" -->>" })
              {
                  // The quote and bracket after the opening tags end the quote that the trick
                  // began. A count taken in by the trick therefore sees one long attribute value
                  // where the reader sees 30 000 nested elements.
                  const auto text = "<STATE stateVersion=\"3\"><b>" + std::string (trick) + repeated ("<a>", 30000)
                                    + "\">" + repeated ("</a>", 30000) + "</b></STATE>";
                  EXPECT_EQ (p.component->setState (streamOf (tamp::testing::wrappedXmlText (text))), kResultFalse)
                      << trick;
              }
              const auto plain = [] (int levels)
              {
                  // The STATE element counts as the first level, hence one fewer inner element
                  // than levels. The mix value is there so that an accepted state makes a visible
                  // difference.
                  return "<STATE stateVersion=\"3\">" + param ("mix", "50") + repeated ("<a>", levels - 1)
                         + repeated ("</a>", levels - 1) + "</STATE>";
              };
              EXPECT_EQ (p.component->setState (streamOf (tamp::testing::wrappedXmlText (plain (9)))), kResultFalse);
              EXPECT_TRUE (p.state() == before);
              // Eight levels, STATE and seven inside it, are accepted, and nine were refused
              // above: the two calls fix the limit from both sides.
              EXPECT_EQ (p.component->setState (streamOf (tamp::testing::wrappedXmlText (plain (8)))), kResultOk);
              EXPECT_FALSE (p.state() == before);
          } },
        { "states cut short",
          [] (Vst3Instance& p)
          {
              loadKnownState (p);
              const auto whole = p.state();
              // The framework's binary XML (magic, text length, text, terminator), then its
              // private-data trailer, which ends in a 15-byte marker after zero words.
              const auto* bytes = static_cast<const char*> (whole.getData());
              // The text begins after the magic and its length, four bytes each. A cut at textEnd
              // keeps the whole text and loses its terminator; one byte less loses text.
              const auto textEnd = 8 + static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + 4));
              // From textEnd up to here a cut takes the marker away completely, and the state
              // still loads. The 14 longer cuts leave a part of the marker behind and must be
              // refused, as must every cut inside the text.
              const auto markerStart = whole.getSize() - 15;
              ASSERT_EQ (std::memcmp (bytes + markerStart, "JUCEPrivateData", 15), 0);
              int refused = 0;
              for (size_t length = 0; length < whole.getSize(); ++length)
              {
                  // Only a cut that loses nothing but zero bytes leaves a whole state.
                  const bool losesOnlyZeros = length >= textEnd && length <= markerStart;
                  const auto result = p.component->setState (streamOf (juce::MemoryBlock (bytes, length)));
                  EXPECT_EQ (result, losesOnlyZeros ? kResultOk : kResultFalse) << length << " of " << whole.getSize();
                  // The stored state must be the same after every length, whether the cut was
                  // refused or loaded the same values again. ASSERT ends the loop at the first
                  // difference, as all later lengths would start from the wrong state.
                  ASSERT_TRUE (p.state() == whole) << length << " of " << whole.getSize();
                  refused += result == kResultFalse ? 1 : 0;
              }
              // Guards the loop itself: were the state very short, few cuts would be tried and the
              // checks above would prove little.
              EXPECT_GT (refused, 900);
          } },
        { "a stream that holds the host's own header before the state",
          [] (Vst3Instance& p)
          {
              loadKnownState (p);
              const std::vector<char> header (100, 'H');
              // owned takes over the reference that new brings along. A plain smart pointer would
              // add a second one, and the stream would never be freed.
              auto saved = owned (new MemoryStream());
              int32 written = 0;
              saved->write (const_cast<char*> (header.data()), 100, &written);
              ASSERT_EQ (written, 100);
              // The stream now stands at 100, behind the header. The state must be written from
              // there, without seeking to the start first.
              EXPECT_EQ (p.component->getState (saved), kResultOk);
              const auto* data = saved->getData();
              ASSERT_GT (saved->getSize(), 100);
              EXPECT_EQ (std::memcmp (data, header.data(), 100), 0) << "the host's header was overwritten";
              EXPECT_TRUE (juce::MemoryBlock (data + 100, static_cast<size_t> (saved->getSize()) - 100) == p.state());

              Vst3Instance restored (factory());
              ASSERT_TRUE (restored.complete());
              // Back to the first byte of the state: reading has to begin at the stream's
              // position, since the bytes at its start are the host's and no state.
              saved->seek (100, IBStream::kIBSeekSet, nullptr);
              EXPECT_EQ (restored.component->setState (saved), kResultOk);
              EXPECT_TRUE (restored.state() == p.state());

              // A stream left at the end of the state it holds is read from its start, as before.
              Vst3Instance fromEnd (factory());
              ASSERT_TRUE (fromEnd.complete());
              auto atEnd = streamOf (p.state());
              atEnd->seek (0, IBStream::kIBSeekEnd, nullptr);
              EXPECT_EQ (fromEnd.component->setState (atEnd), kResultOk);
              EXPECT_TRUE (fromEnd.state() == p.state());
          } },
        { "bus arrangements",
          [] (Vst3Instance& p)
          {
              using namespace Vst::SpeakerArr;
              const auto arrange =
                  [&] (std::vector<Vst::SpeakerArrangement> ins, std::vector<Vst::SpeakerArrangement> outs)
              {
                  // The counts come from the vectors, so an entry of the refused list with three
                  // inputs or two outputs really passes that many.
                  return p.processor->setBusArrangements (ins.data(), static_cast<int32> (ins.size()), outs.data(),
                                                          static_cast<int32> (outs.size()));
              };
              // Mono or stereo main buses alike, each with a key of none, mono or stereo.
              for (const auto main : { kMono, kStereo })
                  for (const auto key : { kEmpty, kMono, kStereo })
                  {
                      // Input and output always share the main layout here, and the key varies on
                      // its own: six combinations in all, each read back afterwards.
                      EXPECT_EQ (arrange ({ main, key }, { main }), kResultTrue) << main << " " << key;
                      Vst::SpeakerArrangement in = 0, out = 0, sidechain = 0;
                      EXPECT_EQ (p.processor->getBusArrangement (Vst::kInput, 0, in), kResultTrue);
                      EXPECT_EQ (p.processor->getBusArrangement (Vst::kOutput, 0, out), kResultTrue);
                      EXPECT_EQ (p.processor->getBusArrangement (Vst::kInput, 1, sidechain), kResultTrue);
                      EXPECT_EQ (in, main);
                      EXPECT_EQ (out, main);
                      // A disabled key bus reports the layout it had when last enabled.
                      if (key != kEmpty)
                      {
                          EXPECT_EQ (sidechain, key);
                      }
                  }
              // Each entry breaks one rule: a wrong number of buses, main input and output that
              // differ, a layout wider than stereo, or a main bus switched off.
              const std::pair<std::vector<Vst::SpeakerArrangement>, std::vector<Vst::SpeakerArrangement>> refused[] = {
                  { { kStereo, kStereo, kStereo }, { kStereo } }, // three inputs
                  { { kStereo, kStereo }, { kStereo, kStereo } }, // two outputs
                  { { kMono, kMono }, { kStereo } },
                  { { kStereo, kMono }, { kMono } },
                  { { kStereo, k51 }, { kStereo } },
                  { { k51, kEmpty }, { k51 } },
                  { { kEmpty, kEmpty }, { kEmpty } },
                  { { kStereo, kStereo }, { kEmpty } },
              };
              for (const auto& [ins, outs] : refused)
                  EXPECT_EQ (arrange (ins, outs), kResultFalse) << ins.size() << " in, " << outs.size() << " out";
              // Leaves the instance in stereo with a stereo key for the processing that follows,
              // and shows that a refusal does not block the next valid request.
              EXPECT_EQ (arrange ({ kStereo, kStereo }, { kStereo }), kResultTrue);
          } },
        { "channel names that fill their whole buffer",
          [] (Vst3Instance& p)
          {
              FUnknownPtr<Vst::ChannelContext::IInfoListener> listener (p.controller);
              ASSERT_TRUE (listener);
              UnterminatedStrings list;
              EXPECT_EQ (listener->setChannelContextInfos (&list), kResultOk);
              // At least one name must have been read, or the result above would say nothing about
              // unterminated strings.
              EXPECT_GT (list.stringsRead, 0);
          } },
        { "an oversized state",
          [] (Vst3Instance& p)
          {
              const auto before = p.state();
              // Just over 2 MiB, all of it in an XML comment, which adds neither depth nor values:
              // only the size is left as a reason to refuse.
              const auto big = "<STATE stateVersion=\"3\"><!--" + std::string (2 << 20, 'x') + "--></STATE>";
              EXPECT_EQ (p.component->setState (streamOf (tamp::testing::wrappedXmlText (big))), kResultFalse);
              EXPECT_TRUE (p.state() == before);
          } },
        { "a private-data trailer whose size runs past the data",
          [] (Vst3Instance& p)
          {
              const auto before = p.state();
              auto damaged = before;
              // The trailer ends with the private data's size and the 15-byte marker.
              const auto sizeAt = damaged.getSize() - 15 - 8;
              // Makes sure the marker is where it is expected, as the eight bytes overwritten next
              // are located from it.
              ASSERT_EQ (std::memcmp (static_cast<const char*> (damaged.getData()) + damaged.getSize() - 15,
                                      "JUCEPrivateData", 15),
                         0);
              // As a signed 64-bit number this is -1048607, so a check that adds it to an offset
              // can wrap round or come out negative and seem to fit. The size has to be compared
              // with the bytes that are left.
              const uint64 hugeSize = ~uint64 (0) - (uint64 (1) << 20) - 30; // 2^64 - 1 MiB - 31
              // The lowest byte goes first, since the trailer keeps its size in little-endian
              // order, whatever the machine.
              for (int i = 0; i < 8; ++i)
                  damaged[sizeAt + static_cast<size_t> (i)] = static_cast<char> ((hugeSize >> (8 * i)) & 0xff);
              EXPECT_EQ (p.component->setState (streamOf (damaged)), kResultFalse);
              EXPECT_TRUE (p.state() == before);
          } },
        { "80 000 unknown attributes",
          [this] (Vst3Instance& p)
          {
              std::string attributes;
              // Each name is different, as XML does not allow an attribute twice in one element.
              for (int i = 0; i < 80000; ++i)
                  attributes += " u" + std::to_string (i) + "=\"1\"";
              const auto flooded = "<STATE stateVersion=\"3\"" + attributes + ">" + param ("threshold", "-30")
                                   + repeated ("<JUNK a=\"1\"/>", 1000) + "</STATE>";
              // The flood makes about 0.9 MB of flat text, well below the 2 MiB refused earlier
              // and without depth. It therefore has to load, with the unknown parts dropped.
              EXPECT_EQ (p.component->setState (streamOf (tamp::testing::wrappedXmlText (flooded))), kResultOk);
              const auto saved = p.state();
              EXPECT_NEAR (shownValue (p, "threshold"), 0.5, 1.0e-5);

              Vst3Instance clean (factory());
              const auto plain = "<STATE stateVersion=\"3\">" + param ("threshold", "-30") + "</STATE>";
              EXPECT_EQ (clean.component->setState (streamOf (tamp::testing::wrappedXmlText (plain))), kResultOk);
              // A second instance that never saw the flood must store exactly the same bytes. That
              // also catches leftovers which a check of names and values would miss.
              EXPECT_TRUE (saved == clean.state()) << "the unknown attributes were kept";
          } },
        { "the editor view called without a window",
          [] (Vst3Instance& p)
          {
              // createView hands over a reference of its own; false tells the pointer to take that
              // one without adding another, which would keep the view alive for good.
              IPtr<IPlugView> view (p.controller->createView (Vst::ViewType::kEditor), false);
              ASSERT_NE (view, nullptr);
              EXPECT_EQ (view->isPlatformTypeSupported (nullptr), kInvalidArgument);
              EXPECT_EQ (view->isPlatformTypeSupported ("X11Window?"), kResultFalse);
              EXPECT_EQ (view->isPlatformTypeSupported (nativeWindowType), kResultTrue);
              // No parent ever reaches the framework here: each call is refused before.
              int notAWindow = 0;
              // The window and the type are each checked for null, and then the type by its name.
              // The address of notAWindow is never used as a window, because one of these checks
              // stops each call.
              EXPECT_EQ (view->attached (nullptr, nativeWindowType), kInvalidArgument);
              EXPECT_EQ (view->attached (&notAWindow, nullptr), kInvalidArgument);
              EXPECT_EQ (view->attached (&notAWindow, "X11Window?"), kResultFalse);
              EXPECT_EQ (view->removed(), kResultFalse) << "removed without attached";
              EXPECT_EQ (view->getSize (nullptr), kInvalidArgument);
              EXPECT_EQ (view->onSize (nullptr), kInvalidArgument);
              EXPECT_EQ (view->checkSizeConstraint (nullptr), kInvalidArgument);
              const int32 most = std::numeric_limits<int32>::max(), least = std::numeric_limits<int32>::min();
              // The third rectangle has a width of 2^32 - 1, which overflows an int32 when right
              // minus left is taken in one. These sizes count as invalid arguments, whereas 16384
              // x 16384, tried in a later attack, is a valid size that is merely too large and
              // gets kResultFalse.
              for (ViewRect nonsense : { ViewRect (0, 0, -10, 300), ViewRect (0, 0, 400, -1),
                                         ViewRect (least, least, most, most), ViewRect (0, 0, 16385, 300) })
              {
                  EXPECT_EQ (view->onSize (&nonsense), kInvalidArgument) << nonsense.right << " x " << nonsense.bottom;
                  EXPECT_EQ (view->checkSizeConstraint (&nonsense), kInvalidArgument) << nonsense.right;
              }
              EXPECT_EQ (view->onWheel (std::numeric_limits<float>::quiet_NaN()), kInvalidArgument);
              EXPECT_EQ (view->setFrame (nullptr), kResultOk);

              ViewRect size {};
              // The size must be known before any window is attached, because a host asks for it
              // to make the window.
              EXPECT_EQ (view->getSize (&size), kResultTrue);
              EXPECT_GT (size.getWidth(), 100);
              EXPECT_GT (size.getHeight(), 100);

              FUnknownPtr<IPlugViewContentScaleSupport> scaling (view);
              ASSERT_TRUE (scaling);
              // A NaN passes a check that only asks whether the factor is too small or too large,
              // so it is tried together with infinity, zero, a negative factor and one far too
              // big.
              for (float factor : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                    0.0f, -1.0f, 1000.0f })
                  EXPECT_EQ (scaling->setContentScaleFactor (factor), kInvalidArgument) << factor;
          } },
        { "class IDs and the framework's own IDs as interface IDs",
          [this] (Vst3Instance& p)
          {
              // The framework's objects answer their class IDs, and the processor they share, with
              // themselves: a host holding those would process past every check.
              std::vector<FUID> privateIds;
              for (int32 i = 0; i < factory().countClasses(); ++i)
              {
                  PClassInfo info {};
                  ASSERT_EQ (factory().getClassInfo (i, &info), kResultOk);
                  privateIds.push_back (FUID::fromTUID (info.cid));
              }
              // "Vorn" "Tamp": the plug-in's manufacturer and plug-in codes.
              privateIds.push_back (FUID (0x0101ABAB, 0xABCDEF01, 0x566f726e, 0x54616d70));
              for (auto* object : { static_cast<FUnknown*> (p.component), static_cast<FUnknown*> (p.controller) })
                  for (const auto& id : privateIds)
                  {
                      // Starts out pointing at something, so that null afterwards proves the call
                      // cleared it and did not just leave it alone.
                      void* obj = object;
                      EXPECT_EQ (object->queryInterface (id.toTUID(), &obj), kNoInterface);
                      EXPECT_EQ (obj, nullptr);
                  }
              // What a host would have done with the inner component: prepare 64, send 1024.
              p.activate (rate, 64);
              HostAudio audio (1024);
              // Sixteen times the prepared length in one call, sent through the interfaces the
              // host does get.
              EXPECT_EQ (processSpan (*p.processor, audio, 0, 1024), kResultOk);
              EXPECT_TRUE (audio.outputIsFinite());
          } },
        { "a component or controller connected to itself or its own kind",
          [this] (Vst3Instance& p)
          {
              EXPECT_EQ (p.controllerPoint->connect (p.controllerPoint), kResultFalse);
              EXPECT_EQ (p.componentPoint->connect (p.componentPoint), kResultFalse);
              Vst3Instance other (factory());
              ASSERT_TRUE (other.complete());
              // The same two pairings as above, now with the objects of a second instance: being
              // another object is not enough, it has to be of the other kind.
              EXPECT_EQ (p.controllerPoint->connect (other.controllerPoint), kResultFalse);
              EXPECT_EQ (p.componentPoint->connect (other.componentPoint), kResultFalse);
              // A controller that was never connected to itself cannot be disconnected from
              // itself. Saying yes here could drop the real connection.
              EXPECT_EQ (p.controllerPoint->disconnect (p.controllerPoint), kResultFalse);
              EXPECT_NEAR (shownValue (p, "threshold"), defaultThreshold, 1.0e-5);
          } },
        { "messages naming a controller by an address of the host's choosing",
          [] (Vst3Instance& p)
          {
              auto heap = std::make_unique<int64[]> (64);
              // A low address, memory of another kind, and then the real controller under both its
              // interfaces. Even the true addresses are refused, so the answer cannot depend on
              // whether the number happens to be right.
              const int64 addresses[] = { 0x1000, reinterpret_cast<int64> (heap.get()),
                                          reinterpret_cast<int64> (p.controller.get()),
                                          reinterpret_cast<int64> (p.controllerPoint.get()) };
              // Sends every address to both sides. It runs three times, while connected,
              // disconnected and connected again, because the answer must be the same in each
              // state.
              const auto sendAll = [&]
              {
                  for (const auto address : addresses)
                  {
                      // A new message for each address, with owned taking over its first reference
                      // so that it is freed at the end of the round.
                      auto message = owned (new Vst::HostMessage());
                      message->setMessageID ("JuceVST3EditController");
                      message->getAttributes()->setInt ("JuceVST3EditController", address);
                      EXPECT_EQ (p.componentPoint->notify (message), kResultFalse) << address;
                      EXPECT_EQ (p.controllerPoint->notify (message), kResultFalse) << address;
                  }
              };
              sendAll();
              // Disconnected, the framework's component would take any controller it is told of.
              p.componentPoint->disconnect (p.controllerPoint);
              p.controllerPoint->disconnect (p.componentPoint);
              sendAll();
              // Connected again (the framework's controller keeps its processor and declines).
              p.componentPoint->connect (p.controllerPoint);
              p.controllerPoint->connect (p.componentPoint);
              sendAll();
              // No message may have replaced the controller or the processor behind it: the value
              // still travels from the component's state to the controller.
              EXPECT_NEAR (shownValue (p, "threshold"), defaultThreshold, 1.0e-5);
          } },
        { "editor sizes beyond the panel's largest",
          [] (Vst3Instance& p)
          {
              IPtr<IPlugView> view (p.controller->createView (Vst::ViewType::kEditor), false);
              ASSERT_NE (view, nullptr);
              // 2144 x 904 is the widest window with the drawer open; a few pixels more are refused.
              for (ViewRect tooLarge : { ViewRect (0, 0, 16384, 16384), ViewRect (0, 0, 2150, 600),
                                         ViewRect (0, 0, 1072, 910), ViewRect (100, 100, 2300, 500) })
                  EXPECT_EQ (view->onSize (&tooLarge), kResultFalse) << tooLarge.right << " x " << tooLarge.bottom;
              // Exactly the largest size is still accepted, so the limit includes its end. The
              // refused sizes go past it in width, in height or in both, and one starts at 100, so
              // width means right minus left.
              ViewRect largest (0, 0, 2144, 904);
              EXPECT_EQ (view->onSize (&largest), kResultTrue);
          } },
        { "stored values that are no numbers",
          [] (Vst3Instance& p)
          {
              // A word, an empty text, a hexadecimal number and one too large for a double,
              // followed by a proper value. The bad ones each leave their parameter at its default
              // and do not make the whole state fail, as the mix of 25 shows.
              const auto text = std::string ("<STATE stateVersion=\"3\">") + param ("threshold", "loud")
                                + param ("ratio", "") + param ("attack", "0x7fffffff") + param ("knee", "1e999")
                                + param ("mix", "25") + "</STATE>";
              EXPECT_EQ (p.component->setState (streamOf (tamp::testing::wrappedXmlText (text))), kResultOk);
              EXPECT_NEAR (shownValue (p, "threshold"), defaultThreshold, 1.0e-5);
              EXPECT_NEAR (shownValue (p, "ratio"), defaultRatio, 1.0e-5);
              EXPECT_NEAR (shownValue (p, "attack"), defaultAttack, 1.0e-5);
              EXPECT_NEAR (shownValue (p, "knee"), defaultKnee, 1.0e-5);
              EXPECT_NEAR (shownValue (p, "mix"), 0.25, 1.0e-5);
          } },
    };

    for (const auto& attack : attacks)
    {
        SCOPED_TRACE (attack.name);
        Vst3Instance instance (factory());
        ASSERT_TRUE (instance.complete());
        attack.run (instance);
        // Runs on the same instance straight after the attack, so any damage that the refusals hid
        // would show here as silence, non-finite output or a strange state.
        expectSoundAfterwards (instance, attack.name);
    }
}

// A first call proves that the view works, then the instance goes out of scope while the view is
// kept. Each later call must be answered by the view alone, without reaching for the processor.
TEST_F (Vst3Guard, AViewOutlivingItsComponentAndControllerIsClosed)
{
    // The framework's editor works on the processor the controller and component share; a host
    // that keeps the view after releasing both must find it closed, not the editor on a
    // processor that is gone.
    IPtr<IPlugView> view;
    {
        Vst3Instance instance (factory());
        ASSERT_TRUE (instance.complete());
        view = owned (instance.controller->createView (Vst::ViewType::kEditor));
        ASSERT_NE (view, nullptr);
        ViewRect size {};
        // Shows that the same call worked while the instance was alive, so its refusal below comes
        // from the closing.
        EXPECT_EQ (view->getSize (&size), kResultTrue);
    }
    ViewRect size {};
    EXPECT_EQ (view->getSize (&size), kResultFalse);
    // Well inside the largest size of 2144 x 904, so that the size itself is no reason to refuse
    // it.
    ViewRect asked (0, 0, 1072, 272);
    EXPECT_EQ (view->onSize (&asked), kResultFalse);
    EXPECT_EQ (view->checkSizeConstraint (&asked), kResultFalse);
    EXPECT_EQ (view->canResize(), kResultFalse);
    EXPECT_EQ (view->isPlatformTypeSupported (nativeWindowType), kResultFalse);
    int notAWindow = 0;
    EXPECT_EQ (view->attached (&notAWindow, nativeWindowType), kResultFalse);
    EXPECT_EQ (view->removed(), kResultFalse);
    // Taking back the frame still succeeds, so a host can go through its usual clean-up on a
    // closed view.
    EXPECT_EQ (view->setFrame (nullptr), kResultOk);
    FUnknownPtr<IPlugViewContentScaleSupport> scaling (view);
    ASSERT_TRUE (scaling) << "an interface once answered stays answered";
    // The factor 2 is a reasonable one, so kResultFalse means closed here, in contrast to the
    // kInvalidArgument that nonsense factors get.
    EXPECT_EQ (scaling->setContentScaleFactor (2.0f), kResultFalse);
    view = nullptr;
}

// Sends the same signal and automation once in a single call and once in blocks of 64, to two
// instances, and compares the output bit by bit. It holds only if the long call is split at the
// same places and each piece gets the points that belong to it.
TEST_F (Vst3Guard, LongBlocksSoundAsTheSameAudioSentInPreparedBlocks)
{
    constexpr int32 prepared = 64;
    for (int32 length : { 128, 512, 4096 })
    {
        SCOPED_TRACE (length);
        // Automation inside the block, a non-finite point among it: a host sending short blocks
        // hands each block the points that fall into it.
        HostChanges changes;
        // For a length of 128 the NaN lies at 32, in the first block, the 0.3 at 96 and the
        // ratio's point at 65, both in the second. The NaN must be dropped in its own block
        // without affecting the next.
        changes.add ("threshold", { { length / 4, notANumber }, { length * 3 / 4, 0.3 } });
        changes.add ("ratio", { { length / 2 + 1, 0.6 } });

        // Two instances, because processing carries its state from block to block: a second run
        // through the same one would start from where the first had ended.
        Vst3Instance whole (factory()), pieces (factory());
        ASSERT_TRUE (whole.complete() && pieces.complete());
        whole.activate (rate, prepared);
        pieces.activate (rate, prepared);

        HostAudio once (length), inSteps (length);
        EXPECT_EQ (processSpan (*whole.processor, once, 0, length, &changes), kResultOk);
        for (int32 begin = 0; begin < length; begin += prepared)
        {
            auto part = changes.slice (begin, prepared);
            ASSERT_EQ (processSpan (*pieces.processor, inSteps, begin, prepared, &part), kResultOk);
        }
        EXPECT_TRUE (once.outputIsFinite());
        EXPECT_GT (once.outputPeak(), 0.01f);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (
                std::memcmp (once.out[c].data(), inSteps.out[c].data(), sizeof (float) * static_cast<size_t> (length)),
                0)
                << "channel " << c;
        EXPECT_EQ (whole.component->setActive (false), kResultOk);
        EXPECT_EQ (pieces.component->setActive (false), kResultOk);
    }
}

// Counts the heap and lock calls of one long call and of the 64 short calls that carry the same
// audio. Both must be zero; the separate comparisons at the end show which kind of cost differs if
// they are not.
TEST_F (Vst3Guard, LongBlocksCostNoAllocationOrLockBeyondThePreparedBlocks)
{
    if (! tamp::testing::countCallsOfModule (loadedModule().nativeHandle()))
        GTEST_SKIP() << "the allocator and the locks are not counted in this build";
    // The framework's client does heap work and takes its callback lock in every call it gets;
    // the pieces of a long block must cost exactly what the host sending them would cost:
    // nothing, as the guard hands the client no audio.
    constexpr int32 prepared = 64, length = 4096;
    HostChanges changes;
    changes.add ("threshold", { { 100, 0.3 }, { 3000, notANumber } });
    // The parts are cut before anything is measured, as building them allocates and would be
    // counted against the plug-in.
    std::vector<HostChanges> parts;
    for (int32 begin = 0; begin < length; begin += prepared)
        parts.push_back (changes.slice (begin, prepared));

    struct Cost
    {
        size_t allocations, frees, locks;
    };
    // Each way of sending gets a new instance. EXPECT is used throughout, because ASSERT returns
    // without a value and this lambda has to return a cost.
    const auto measure = [&] (bool inPieces)
    {
        Vst3Instance instance (factory());
        EXPECT_TRUE (instance.complete());
        instance.activate (rate, prepared);
        HostAudio audio (length);
        const auto render = [&]() -> tresult
        {
            if (! inPieces)
                return processSpan (*instance.processor, audio, 0, length, &changes);
            for (int32 begin = 0; begin < length; begin += prepared)
                processSpan (*instance.processor, audio, begin, prepared,
                             &parts[static_cast<size_t> (begin / prepared)]);
            return kResultOk;
        };
        // The first round sets the threshold to 0.3, and the NaN at sample 3000 leaves it there.
        // The measured round then brings no new value, so it does not count the notifications that
        // a parameter change sets off.
        render(); // warm
        tamp::testing::ScopedAllocationCount counted;
        EXPECT_EQ (render(), kResultOk);
        // Read while the counter is still in scope and before the instance and the buffers are
        // destroyed, whose frees do not belong to processing.
        const Cost cost { counted.count(), counted.frees(), counted.locks() };
        return cost;
    };
    const auto once = measure (false), inSteps = measure (true);
    // The guard processes the audio itself: no call costs any, at the VST3 boundary.
    EXPECT_EQ (once.allocations + once.frees + once.locks, 0u);
    EXPECT_EQ (once.allocations, inSteps.allocations);
    EXPECT_EQ (once.frees, inSteps.frees);
    EXPECT_EQ (once.locks, inSteps.locks);
}

TEST_F (Vst3Guard, ConfigurationFromAnotherThreadWhileProcessing)
{
    // A host that activates, sets up and re-arranges buses on one thread while another is in
    // process: no call may crash, the audio stays finite, and the processor works afterwards.
    Vst3Instance instance (factory());
    ASSERT_TRUE (instance.complete());
    instance.activate (rate, 512);
    std::atomic<bool> done { false };
    // Collected on the other thread and checked once after the join, so that one repeated failure
    // gives a single message.
    std::atomic<int> unexpected { 0 };
    std::thread configuring (
        [&]
        {
            Vst::SpeakerArrangement stereo[] = { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo };
            Vst::SpeakerArrangement monoKey[] = { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono };
            for (int round = 0; round < 40 && ! done; ++round)
            {
                const auto expectOk = [&] (tresult result)
                {
                    if (result != kResultOk)
                        ++unexpected;
                };
                // The order is that of a real host: inactive first, as setup and bus layouts may
                // only change then, and active again at the end. The audio thread may call in
                // between any two of these steps.
                expectOk (instance.component->setActive (false));
                // Size and rate change in different rhythms, so every pairing of 64 or 512 samples
                // with 48 or 96 kHz occurs. Round 0 is 64 samples at 96 kHz with a mono key and
                // the key bus off.
                Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, round % 2 == 0 ? 64 : 512,
                                          round % 3 == 0 ? 96000.0 : rate };
                expectOk (instance.processor->setupProcessing (setup));
                expectOk (instance.processor->setBusArrangements (round % 2 == 0 ? monoKey : stereo, 2, stereo, 1));
                expectOk (instance.component->activateBus (Vst::kAudio, Vst::kInput, 1, round % 4 != 0));
                expectOk (instance.component->setActive (true));
                expectOk (instance.processor->setProcessing (true));
            }
            done = true;
        });
    HostAudio audio (4096);
    int blocks = 0, nonFinite = 0;
    while (! done)
    {
        // Runs through 64, 128 and so on up to 4096, the size of the buffers, so many blocks are
        // longer than what is prepared at that moment.
        const int32 length = 64 << (blocks % 7);
        const auto result = processSpan (*instance.processor, audio, 0, length);
        // A call that meets the component while it is inactive may answer kNotInitialized; which
        // of the two comes depends on timing, and no other answer is allowed.
        EXPECT_TRUE (result == kResultOk || result == kNotInitialized) << result;
        nonFinite += audio.outputIsFinite() ? 0 : 1;
        ++blocks;
    }
    // The join comes before the counter is read and the instance is used again, as the check
    // afterwards needs it without a second thread.
    configuring.join();
    EXPECT_EQ (unexpected.load(), 0);
    EXPECT_EQ (nonFinite, 0) << "of " << blocks << " blocks";
    expectSoundAfterwards (instance, "after the storm");
}

// The same comparison as above, but through the JUCE host classes, which prepare and process the
// plug-in as an ordinary host does. It needs no fixture, as the plug-in is loaded from its bundle.
TEST (Vst3GuardThroughJuce, ProcessBlockLongerThanPreparedSoundsAsPreparedBlocks)
{
    // What hosts do in the field: prepare for 256 samples, then send 1024.
    constexpr int prepared = 256, length = 1024;
    juce::String error;
    auto whole = tamp::host::loadPlugin (tamp::host::builtPluginBundle(), rate, prepared, error);
    ASSERT_NE (whole, nullptr) << error;
    auto pieces = tamp::host::loadPlugin (tamp::host::builtPluginBundle(), rate, prepared, error);
    ASSERT_NE (pieces, nullptr) << error;
    whole->prepareToPlay (rate, prepared);
    pieces->prepareToPlay (rate, prepared);

    const int channels = whole->getTotalNumInputChannels();
    ASSERT_EQ (channels, 4); // stereo main and key
    HostAudio signal (length);
    juce::AudioBuffer<float> once (channels, length), inSteps (channels, length);
    for (int c = 0; c < channels; ++c)
    {
        // Channels 0 and 1 take the main signal, 2 and 3 the two channels of the key. The key must
        // be the same in both buffers, as it can shape the output.
        const auto& source = c < 2 ? signal.in[c] : signal.key[c - 2];
        once.copyFrom (c, 0, source.data(), length);
        inSteps.copyFrom (c, 0, source.data(), length);
    }
    juce::MidiBuffer midi;
    whole->processBlock (once, midi);
    for (int begin = 0; begin < length; begin += prepared)
    {
        // This buffer owns no samples: it points into inSteps at begin, so each block is processed
        // in place and the results join up there without copying.
        juce::AudioBuffer<float> view (inSteps.getArrayOfWritePointers(), channels, begin, prepared);
        pieces->processBlock (view, midi);
    }
    float peak = 0.0f;
    // Only the first two channels are compared, because they hold the stereo output; the other two
    // carried the key in.
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < length; ++i)
        {
            ASSERT_TRUE (std::isfinite (once.getSample (c, i)));
            peak = std::max (peak, std::abs (once.getSample (c, i)));
        }
        EXPECT_EQ (std::memcmp (once.getReadPointer (c), inSteps.getReadPointer (c), sizeof (float) * length), 0)
            << "channel " << c;
    }
    EXPECT_GT (peak, 0.01f);
    whole->releaseResources();
    pieces->releaseResources();
}
} // namespace
