#pragma once

// One seeded random session through the built Fenmo.vst3, hosted the way a DAW hosts it:
// random sample rate, buses, block sizes, automation, transport, resets and re-preparation,
// and hostile input, with checks on every block. The same seed replays the same session.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <string>

namespace tamp::stress
{
/** How many sessions to run and from which seed; FENMO_STRESS_SEED, FENMO_STRESS_SESSIONS and
    FENMO_STRESS_SECONDS override the defaults for long manual runs or a replay. */
struct StressPlan
{
    uint64_t firstSeed = 0;
    int sessions = 0;
    double secondsPerSession = 0.0;
};

StressPlan planFromEnvironment (uint64_t defaultSeed, int defaultSessions, double defaultSeconds);

/** What a session did and, when it failed, the first fault it saw. */
struct SessionResult
{
    bool passed = true;
    std::string failure; // what failed, where, with the session's settings
    std::string description; // the session's random settings
    int64_t samples = 0; // host-rate samples rendered per channel
    int blocks = 0;
    int bypassChecks = 0; // bypassed stretches compared with the delayed input
    int64_t jumpCheckedSamples = 0; // samples that went through the jump check
};

/** Loads the plug-in from bundle and runs one random session of about `seconds` of audio.
    Message thread (the host side's prepare calls demand it). */
SessionResult runStressSession (const juce::File& bundle, uint64_t seed, double seconds);
} // namespace tamp::stress
