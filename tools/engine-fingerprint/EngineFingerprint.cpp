// fenmo-engine-fingerprint: renders fixed signals through the engine in every mode and quality,
// with the window, range, ducking, key and hazard combinations and with settings changed while
// playing, and prints one 64-bit hash per scenario over every output sample, every meter record,
// the reported latency and the key history. Two builds of the engine produce the same listing
// exactly when their outputs are bit-identical, which is how a speed change is checked.
//
//   fenmo-engine-fingerprint [--dump DIR] [--only SUBSTRING]
//
// --dump writes each scenario's output as raw interleaved float32 (DIR/<name>.f32) for a
// sample-by-sample comparison; --only restricts the run to scenarios whose name contains SUBSTRING.
//
// The float outputs show a changed double result only when it changes the rounding to float, so
// compare-engines.sh also builds the tool with FENMO_ENGINE_PROBE against a copy of the engine that
// hands every model gain, linear gain and output sample to tampProbe before the float conversion.

#include "bench/MusicSignal.h"
#include "dsp/DynamicsEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#ifdef FENMO_ENGINE_PROBE
namespace
{
// Shared by tampProbe, which folds each value in, and main, which sets it to the hash's starting
// value before each scenario so that no scenario inherits bytes from the one before.
uint64_t probeHash = 0;
std::vector<double> probeValues[3]; // model gains (dB), linear gains, double output samples

/** Writes the probed values of one scenario as raw float64 (DIR/<name>.p<kind>.f64) and clears them. */
void dumpProbes (const char* dumpDir, const std::string& name)
{
    // The values are cleared even when no directory is given, because tampProbe stores them in
    // either case and they would otherwise pile up from scenario to scenario.
    for (int kind = 0; kind < 3; ++kind)
    {
        auto& values = probeValues[kind];
        if (dumpDir != nullptr)
        {
            const auto path = std::string (dumpDir) + "/" + name + ".p" + std::to_string (kind) + ".f64";
            if (auto* file = std::fopen (path.c_str(), "wb"))
            {
                std::fwrite (values.data(), sizeof (double), values.size(), file);
                std::fclose (file);
            }
        }
        values.clear();
    }
}
} // namespace

/** Called by the probed engine copy with its double values (see compare-engines.sh): kind 0 for
    a model gain, 1 for a linear gain, 2 for an output sample. */
void tampProbe (int kind, double value) noexcept
{
    // Hashing the raw bytes keeps differences that a comparison with == would hide: 0.0 and -0.0
    // give different hashes. The step is the same as in Fingerprint::add. The kind is not hashed,
    // so only the values and their order count here.
    unsigned char bytes[sizeof (value)];
    std::memcpy (bytes, &value, sizeof (value));
    for (auto b : bytes)
    {
        probeHash ^= b;
        probeHash *= 1099511628211ull;
    }
    // A value of another kind still counts in the hash but is not stored for dumping, as there is
    // no list to index.
    if (kind >= 0 && kind < 3)
        probeValues[kind].push_back (value);
}
#endif

namespace tamp
{
namespace
{
/** FNV-1a over raw bytes: any changed bit changes the hash. */
class Fingerprint
{
public:
    // The result depends on the bytes and their order, not on how they are split into calls: eight
    // bytes at once hash the same as two calls with four each.
    void add (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < size; ++i)
        {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
    }

    // Hashes the object's bytes as they lie in memory, so T should be a plain number. A struct
    // with padding would bring in bytes that have no defined value, and the hash could then vary
    // between runs.
    template <typename T>
    void addValue (T value)
    {
        add (&value, sizeof (value));
    }

    uint64_t value() const { return hash; }

private:
    // The 64-bit FNV starting value, which is also what value() returns when nothing has been
    // added.
    uint64_t hash = 14695981039346656037ull;
};

// The fields are added one at a time because the padding of a whole struct could hold anything. A
// new meter field is covered only once it is added here, and adding or reordering a line changes
// every scenario's hash.
void addMeters (Fingerprint& f, const BlockMeters& m)
{
    f.addValue (m.inputPeakDb);
    f.addValue (m.outputPeakDb);
    f.addValue (m.gainReductionDb);
    f.addValue (m.inputPeakLeftDb);
    f.addValue (m.inputPeakRightDb);
    f.addValue (m.outputPeakLeftDb);
    f.addValue (m.outputPeakRightDb);
    f.addValue (m.keyPeakDb);
    f.addValue (m.duckPhase);
    f.addValue (static_cast<uint8_t> (m.duckSynced));
    f.addValue (static_cast<uint8_t> (m.duckActive));
}

/** The control-rate values the engine shows, all doubles, so that control arithmetic is compared
    bit for bit and not only through its effect on the float output. */
void addControlState (Fingerprint& f, const DynamicsEngine& engine)
{
    f.addValue (engine.getSmoothedThresholdDb());
    f.addValue (engine.getThresholdDrive());
    f.addValue (engine.getRangeLimitDb());
    f.addValue (engine.getFadeGain());
    f.addValue (engine.getMixGain());
    f.addValue (engine.getMakeupTarget());
    const auto& duck = engine.getDuckClock();
    f.addValue (duck.position());
    f.addValue (duck.getDepth());
    f.addValue (duck.getLength());
    f.addValue (duck.getBeatsPerSample());
}

/** A settings change applied before the block that contains the given frame. */
struct Change
{
    // Compared with the start time of each block, so a change takes effect at the first block that
    // starts at or after this time. With blocks of up to 1024 frames, that can be about 21 ms
    // later at 48000 Hz.
    double atSeconds;
    // Edits the running settings in place, so fields it does not touch keep what earlier changes
    // gave them.
    std::function<void (EngineSettings&)> apply;
};

/** A jump of the host position by some beats, applied from the given time on. */
struct TransportJump
{
    double atSeconds;
    // Jumps add up. The three in duck-moves, 0.5, 0.001 and -3.25, leave the position 2.749 beats
    // behind where it would have been.
    double beats;
};

// Everything that sets one render apart from another. The settings start from the defaults of
// EngineSettings, so a changed default there also changes the hash of scenarios that leave that
// field alone, if it affects the output.
struct Scenario
{
    std::string name;
    EngineSettings settings;
    double sampleRate = 48000.0;
    double seconds = 1.0;
    int channels = 2;
    bool playing = false; // host transport running and reporting its position
    double bpm = 120.0;
    bool hazards = false; // non-finite, huge and denormal input samples, and silences
    // This list and the two below must be in rising order of time: render looks only at the next
    // entry, so a late one placed first would hold back those behind it.
    std::vector<Change> changes;
    std::vector<TransportJump> jumps;
    std::vector<double> tempoChanges; // times at which the tempo goes up by 7 BPM
};

// Host blocks vary so that control periods split across blocks in every way.
constexpr int blockPattern[] = { 64, 512, 70, 1, 333, 32, 1024, 7 };

bench::StereoSignal makeInput (const Scenario& s)
{
    auto signal = bench::makeMusicSignal (s.sampleRate, s.seconds);
    if (! s.hazards)
        return signal;

    // Turns a time into a frame index, 0.2 s at 48000 Hz being frame 9600. It is held to the last
    // frame, so in a signal shorter than 0.85 s the later hazards would gather at the end instead
    // of running past it.
    const int frames = signal.frames();
    const auto at = [&] (double seconds)
    { return static_cast<size_t> (std::min (frames - 1, static_cast<int> (seconds * s.sampleRate))); };

    // A silent stretch lets every release run out to exactly zero gain reduction.
    for (size_t i = at (0.30); i < at (0.55); ++i)
        signal.left[i] = signal.right[i] = 0.0f;
    for (size_t i = at (0.55); i < at (0.60); ++i)
        signal.left[i] = signal.right[i] = 1.0e-40f; // denormal input
    for (size_t i = at (0.70); i < at (0.72); ++i)
        signal.left[i] = signal.right[i] = (i % 2 == 0 ? 40.0f : -40.0f); // far above the key clip

    // The single bad samples lie outside the silent stretch and hit one channel at a time. The
    // last pair hits both with opposite signs: their sum is zero, while their difference of 6e38
    // is beyond the float range. In the mono scenarios only those on the left reach the engine.
    signal.left[at (0.2)] = std::numeric_limits<float>::quiet_NaN();
    signal.right[at (0.25)] = std::numeric_limits<float>::infinity();
    signal.left[at (0.8)] = -std::numeric_limits<float>::infinity();
    signal.right[at (0.85)] = 3.0e38f;
    signal.left[at (0.85)] = -3.0e38f;
    return signal;
}

// Plays one scenario through a new engine, block by block, and returns the hash of all it
// observed. Since the engine, the settings copy and the block pattern start afresh on each call, a
// scenario does not take these over from the ones rendered before it.
uint64_t render (const Scenario& s, const char* dumpDir)
{
    DynamicsEngine engine;
    KeyHistoryRing history;
    engine.keyHistory = &history;

    auto settings = s.settings;
    engine.setSettings (settings);
    // 1024 is also the largest entry of blockPattern. Raise it here if a longer block is added
    // there.
    engine.prepare (s.sampleRate, 1024, s.channels);

    // Not const, unlike the key, because the engine writes its output over this signal.
    auto input = makeInput (s);
    const auto key = bench::makeKeySignal (s.sampleRate, s.seconds);
    const int frames = input.frames();

    Fingerprint f;
    f.addValue (engine.getLatencySamples());

    std::vector<float> interleaved;
    if (dumpDir != nullptr)
        interleaved.reserve (static_cast<size_t> (frames * s.channels));

    size_t nextChange = 0;
    size_t patternIndex = 0;
    double beatOffset = 0.0;
    size_t nextJump = 0, nextTempo = 0;
    double bpm = s.bpm;
    // The beat count and frame of the latest tempo change. The position is measured from this
    // point, so a new tempo alters the slope from here on without shifting the beats already
    // played.
    double beatsAtTempoChange = 0.0;
    int frameAtTempoChange = 0;

    for (int pos = 0; pos < frames;)
    {
        // One round of the pattern is 2043 frames, and the last block is cut to what is left. At
        // 48000 frames, 23 rounds leave 1011, which become 64, 512, 70, 1, 333 and a final 31.
        const int n = std::min (blockPattern[patternIndex++ % std::size (blockPattern)], frames - pos);
        const double now = pos / s.sampleRate;

        // A loop and not a single test, since several changes can fall due at the same block
        // start. They are applied in list order and the engine sees only the combined result.
        while (nextChange < s.changes.size() && s.changes[nextChange].atSeconds <= now)
            s.changes[nextChange++].apply (settings);
        while (nextJump < s.jumps.size() && s.jumps[nextJump].atSeconds <= now)
            beatOffset += s.jumps[nextJump++].beats;
        while (nextTempo < s.tempoChanges.size() && s.tempoChanges[nextTempo] <= now)
        {
            // The beats played so far must be added at the old tempo before bpm is raised. In
            // duck-moves the first change lands on frame 67412, about 2.81 beats at 120 BPM, and
            // counting goes on from there at 127.
            beatsAtTempoChange += (pos - frameAtTempoChange) / s.sampleRate * bpm / 60.0;
            frameAtTempoChange = pos;
            bpm += 7.0;
            ++nextTempo;
        }

        // Handed over before every block, whether or not something has changed.
        engine.setSettings (settings);

        if (s.playing)
        {
            HostTransport t;
            t.isPlaying = true;
            t.hasPpqPosition = true;
            t.ppqPosition = beatsAtTempoChange + (pos - frameAtTempoChange) / s.sampleRate * bpm / 60.0 + beatOffset;
            t.hasBarStart = true;
            // Bars are four beats long and begin at multiples of four, so position 5.5 gives 4.
            // Rounding down also holds before zero, where -1 gives -4.
            t.ppqOfLastBarStart = std::floor (t.ppqPosition / 4.0) * 4.0;
            t.bpm = bpm;
            t.quarterNotesPerBar = 4.0;
            engine.transport = t;
            engine.transportFresh = true;
        }

        // Pointers into the input at the current frame. After process they point at the output of
        // this block, which is what gets hashed and dumped below.
        float* channels[2] = { input.left.data() + pos, input.right.data() + pos };
        const float* keys[2] = { key.left.data() + pos, key.right.data() + pos };
        // Read from the running settings and not from the scenario, so a change could connect or
        // remove the key during the render. Without a key the engine gets a null pointer and zero
        // channels.
        const bool keyConnected = settings.externalKey;
        const auto meters =
            engine.process (channels, s.channels, n, keyConnected ? keys : nullptr, keyConnected ? 2 : 0);

        // From here to the samples, the order of the additions is part of the fingerprint. All of
        // it is read after process, so it shows the state at the end of the block.
        addMeters (f, meters);
        f.addValue (engine.getLatencySamples());
        addControlState (f, engine);
        history.drain ([&f] (float v) { f.addValue (v); });
        // Only the channels the engine was given count. In a mono scenario the right input is left
        // out.
        for (int c = 0; c < s.channels; ++c)
            f.add (channels[c], sizeof (float) * static_cast<size_t> (n));

        if (dumpDir != nullptr)
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < s.channels; ++c)
                    interleaved.push_back (channels[c][i]);

        pos += n;
    }

    if (dumpDir != nullptr)
    {
        // The directory must already exist, since opening a file does not create it. The scenario
        // name is the file name, so names must be unique and fit for a path.
        const auto path = std::string (dumpDir) + "/" + s.name + ".f32";
        if (auto* file = std::fopen (path.c_str(), "wb"))
        {
            std::fwrite (interleaved.data(), sizeof (float), interleaved.size(), file);
            std::fclose (file);
        }
    }

    return f.value();
}

// The mode must be 0 to 4, as it indexes the table unchecked. The names become part of the
// scenario names, and so of the listing, the dump files and what --only matches.
const char* modeName (int mode)
{
    static const char* names[] = { "clean", "bus", "fet", "opto", "varimu" };
    return names[mode];
}

/** Static combinations of the window, range, ducking, key and colour settings. */
struct Combo
{
    // Becomes the end of the scenario name. The one called "everything" is also looked up by this
    // name for the sample rate scenarios.
    const char* name;
    bool playing;
    bool hazards;
    std::function<void (EngineSettings&)> apply;
};

// Builds 184 scenarios: 150 from five modes, three oversampling factors and ten combinations, then
// 34 for changes during play, free-running ducking, other sample rates and mono. Their order
// affects only the closing hash over all of them, not the hash of each one.
std::vector<Scenario> makeScenarios()
{
    const std::vector<Combo> combos = {
        { "defaults", false, false, [] (EngineSettings&) {} },
        { "colour-off", false, false, [] (EngineSettings& s) { s.colour = 0.0f; } },
        { "colour-full-hard", false, false,
          [] (EngineSettings& s)
          {
              s.colour = 1.0f;
              s.kneeDb = 0.0f;
              s.ratio = 20.0f;
              // One sample at 48000 Hz lasts about 0.0208 ms, so without oversampling this attack
              // is just shorter than a sample.
              s.attackMs = 0.02f;
              s.releaseMs = 5.0f;
              s.thresholdDb = -30.0f;
          } },
        { "soft-slow", false, false,
          [] (EngineSettings& s)
          {
              s.kneeDb = 24.0f;
              s.ratio = 1.5f;
              s.attackMs = 250.0f;
              s.releaseMs = 2500.0f;
              s.colour = 0.01f; // inside the saturator's fade-in
          } },
        { "window", false, false,
          [] (EngineSettings& s)
          {
              // 240 samples at 48000 Hz, more than five of the eight block sizes, so the window
              // reaches across block borders.
              s.lookaheadMs = 5.0f;
              s.holdMs = 50.0f;
              s.rangeDb = 12.0f;
          } },
        { "duck", true, false,
          [] (EngineSettings& s)
          {
              s.duckEnabled = true;
              s.duckRate = 0;
              s.duckDepth = 0.8f;
              s.duckLength = 0.3f;
              s.duckShape = 1;
          } },
        { "key", false, false,
          [] (EngineSettings& s)
          {
              s.externalKey = true;
              s.scHpfHz = 120.0f;
              s.rmsDetect = true;
              s.autoRelease = true;
              s.autoMakeup = true;
              s.makeupDb = 3.0f;
              s.mix = 0.6f;
          } },
        { "auto", false, false,
          [] (EngineSettings& s)
          {
              s.autoRelease = true;
              s.autoMakeup = true;
              s.rmsDetect = true;
              s.scHpfHz = 60.0f;
          } },
        { "everything", true, false,
          [] (EngineSettings& s)
          {
              s.externalKey = true;
              s.scHpfHz = 120.0f;
              s.holdMs = 50.0f;
              s.lookaheadMs = 5.0f;
              s.rangeDb = 12.0f;
              s.rmsDetect = true;
              s.duckEnabled = true;
              s.duckRate = 0;
          } },
        { "hazards", false, true, [] (EngineSettings& s) { s.lookaheadMs = 2.0f; } },
    };

    std::vector<Scenario> list;

    for (int mode = 0; mode < 5; ++mode)
    {
        for (int factor : { 1, 2, 4 })
        {
            for (const auto& combo : combos)
            {
                Scenario s;
                s.name = std::string (modeName (mode)) + "-" + std::to_string (factor) + "x-" + combo.name;
                s.settings.mode = mode;
                s.settings.oversamplingFactor = factor;
                // Applied on top of the mode and factor set above, neither of which a combination
                // touches.
                combo.apply (s.settings);
                s.playing = combo.playing;
                s.hazards = combo.hazards;
                list.push_back (s);
            }
        }
    }

    // Settings changed while playing: every transition path of the engine.
    for (int factor : { 1, 2, 4 })
    {
        Scenario s;
        s.name = "mode-sweep-" + std::to_string (factor) + "x";
        s.seconds = 2.0;
        s.settings.oversamplingFactor = factor;
        s.settings.colour = 0.7f;
        const int order[] = { 0, 2, 3, 4, 1, 0, 3, 2, 4, 0 };
        // The changes come every 0.19 s from 0.1 to 1.81 s, inside the two seconds. The mode is
        // captured by value because the function is called long after this loop and its array are
        // gone.
        for (int i = 0; i < 10; ++i)
            s.changes.push_back ({ 0.1 + 0.19 * i, [m = order[i]] (EngineSettings& e) { e.mode = m; } });
        list.push_back (s);
    }

    {
        Scenario s;
        s.name = "quality-and-lookahead-switches";
        s.seconds = 2.0;
        s.settings.mode = 2;
        s.changes = { { 0.2, [] (EngineSettings& e) { e.oversamplingFactor = 1; } },
                      { 0.5, [] (EngineSettings& e) { e.oversamplingFactor = 4; } },
                      { 0.502, [] (EngineSettings& e) { e.oversamplingFactor = 2; } }, // cancelled switch
                      { 0.8, [] (EngineSettings& e) { e.lookaheadMs = 10.0f; } },
                      { 1.1,
                        [] (EngineSettings& e)
                        {
                            e.oversamplingFactor = 4;
                            e.lookaheadMs = 3.0f;
                        } },
                      { 1.4, [] (EngineSettings& e) { e.mode = 0; } },
                      { 1.6, [] (EngineSettings& e) { e.oversamplingFactor = 1; } } };
        list.push_back (s);
    }

    for (int mode = 0; mode < 5; ++mode)
    {
        Scenario s;
        s.name = std::string ("parameter-moves-") + modeName (mode);
        s.seconds = 2.0;
        s.settings.mode = mode;
        // Each step builds on the ones before: the hard knee set at 0.3 s still holds at 1.7 s,
        // while the threshold is moved down and then up again.
        s.changes = { { 0.1, [] (EngineSettings& e) { e.thresholdDb = -40.0f; } },
                      { 0.3,
                        [] (EngineSettings& e)
                        {
                            e.ratio = 12.0f;
                            e.kneeDb = 0.0f;
                        } },
                      { 0.5, [] (EngineSettings& e) { e.autoRelease = true; } },
                      { 0.7,
                        [] (EngineSettings& e)
                        {
                            e.thresholdDb = -6.0f;
                            e.attackMs = 0.5f;
                        } },
                      { 0.9,
                        [] (EngineSettings& e)
                        {
                            e.autoRelease = false;
                            e.releaseMs = 40.0f;
                        } },
                      { 1.1,
                        [] (EngineSettings& e)
                        {
                            e.rangeDb = 3.0f;
                            e.autoMakeup = true;
                        } },
                      { 1.3, [] (EngineSettings& e) { e.bypass = true; } },
                      { 1.5,
                        [] (EngineSettings& e)
                        {
                            // Leaving bypass coincides with a new mix and colour, so the return
                            // and the moves overlap.
                            e.bypass = false;
                            e.mix = 0.3f;
                            e.colour = 0.0f;
                        } },
                      { 1.7, [] (EngineSettings& e)
                        {
                            e.colour = 0.9f;
                            e.scHpfHz = 300.0f;
                            e.holdMs = 200.0f;
                        } } };
        list.push_back (s);
    }

    {
        Scenario s;
        s.name = "duck-moves";
        s.seconds = 3.0;
        s.playing = true;
        s.settings.duckEnabled = true;
        s.changes = { { 0.4, [] (EngineSettings& e) { e.duckShape = 2; } },
                      { 0.8,
                        [] (EngineSettings& e)
                        {
                            e.duckRate = 3;
                            e.duckShape = 3;
                        } },
                      { 1.2,
                        [] (EngineSettings& e)
                        {
                            e.duckDepth = 0.4f;
                            e.duckLength = 0.1f;
                            e.duckShape = 4;
                        } },
                      { 1.6, [] (EngineSettings& e) { e.bypass = true; } },
                      { 1.8,
                        [] (EngineSettings& e)
                        {
                            e.bypass = false;
                            e.duckRate = 2;
                        } },
                      { 2.4, [] (EngineSettings& e) { e.duckEnabled = false; } } };
        // Half a beat forward, a tiny step and a jump back. At 120 BPM, 0.001 beat is 0.5 ms, or
        // 24 frames at 48000 Hz.
        s.jumps = { { 0.6, 0.5 }, { 1.0, 0.001 }, { 2.0, -3.25 } };
        s.tempoChanges = { 1.4, 2.2 };
        list.push_back (s);
    }

    {
        Scenario s;
        s.name = "duck-free-running";
        s.seconds = 1.5;
        // The scenario's playing flag stays false, so render never fills in the engine's transport
        // and ducking runs without a host position.
        s.settings.duckEnabled = true;
        s.settings.duckShape = 0;
        list.push_back (s);
    }

    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        for (int factor : { 1, 2, 4 })
        {
            for (bool everything : { false, true })
            {
                Scenario s;
                s.name = "rate-" + std::to_string (static_cast<int> (rate)) + "-" + std::to_string (factor) + "x"
                         + (everything ? "-everything" : "-defaults");
                s.sampleRate = rate;
                s.seconds = 0.5;
                s.settings.oversamplingFactor = factor;
                if (everything)
                {
                    // Reusing the combination keeps these scenarios in step with the ones above.
                    // Only its settings are applied, so playing is set by hand below. If the
                    // combination is renamed, the text here must follow, or nothing is applied.
                    for (const auto& combo : combos)
                        if (std::strcmp (combo.name, "everything") == 0)
                            combo.apply (s.settings);
                    s.playing = true;
                }
                list.push_back (s);
            }
        }
    }

    for (int mode = 0; mode < 5; ++mode)
    {
        Scenario s;
        s.name = std::string ("mono-") + modeName (mode);
        s.channels = 1;
        s.settings.mode = mode;
        s.settings.oversamplingFactor = 4;
        s.hazards = true;
        list.push_back (s);
    }

    return list;
}
} // namespace
} // namespace tamp

// Returns 2 for arguments it does not understand and 0 otherwise. The hashes are only printed:
// comparing two listings is left to the caller.
int main (int argc, char** argv)
{
    const char* dumpDir = nullptr;
    const char* only = nullptr;

    for (int i = 1; i < argc; ++i)
    {
        // An option in last place has no value to take, so it falls through to the usage message.
        if (std::strcmp (argv[i], "--dump") == 0 && i + 1 < argc)
            dumpDir = argv[++i];
        else if (std::strcmp (argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else
        {
            std::fprintf (stderr, "usage: %s [--dump DIR] [--only SUBSTRING]\n", argv[0]);
            return 2;
        }
    }

    // Takes in the hash of each scenario that runs, in order, but not its name. With --only it
    // covers just the chosen ones, so compare it only between runs with the same filter.
    tamp::Fingerprint all;
    int count = 0;

    for (const auto& scenario : tamp::makeScenarios())
    {
        // A plain, case-sensitive substring match: "mono-" picks the five mono scenarios.
        if (only != nullptr && scenario.name.find (only) == std::string::npos)
            continue;

#ifdef FENMO_ENGINE_PROBE
        probeHash = 14695981039346656037ull;
        const auto hash = tamp::render (scenario, dumpDir) ^ (probeHash * 31u);
        dumpProbes (dumpDir, scenario.name);
#else
        const auto hash = tamp::render (scenario, dumpDir);
#endif
        all.addValue (hash);
        ++count;
        // Zero-padded to 16 digits, so the names line up and two listings can be compared as text.
        std::printf ("%016llx  %s\n", static_cast<unsigned long long> (hash), scenario.name.c_str());
    }

    std::printf ("%016llx  all %d scenarios\n", static_cast<unsigned long long> (all.value()), count);
    return 0;
}
