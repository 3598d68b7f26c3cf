#include "host/HostLoader.h"
#include "host/StressSession.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
// CI runs a handful of short sessions; a long manual run sets FENMO_STRESS_SESSIONS (and
// FENMO_STRESS_SECONDS), a replay sets FENMO_STRESS_SEED to the seed a failure printed.
constexpr uint64_t defaultFirstSeed = 20240601;
constexpr int defaultSessions = 24;
constexpr double defaultSecondsPerSession = 1.5;

TEST (Stress, RandomSessionsThroughTheBuiltPlugin)
{
    const auto plan = tamp::stress::planFromEnvironment (defaultFirstSeed, defaultSessions, defaultSecondsPerSession);
    const auto bundle = tamp::host::builtPluginBundle();
    ASSERT_TRUE (bundle.exists()) << bundle.getFullPathName();

    int bypassChecks = 0;
    int64_t jumpChecked = 0, samples = 0;
    for (int i = 0; i < plan.sessions; ++i)
    {
        const uint64_t seed = plan.firstSeed + static_cast<uint64_t> (i);
        const auto result = tamp::stress::runStressSession (bundle, seed, plan.secondsPerSession);
        ASSERT_TRUE (result.passed) << result.failure << "\n  replay with FENMO_STRESS_SEED=" << seed
                                    << " FENMO_STRESS_SESSIONS=1 FENMO_STRESS_SECONDS=" << plan.secondsPerSession;
        bypassChecks += result.bypassChecks;
        jumpChecked += result.jumpCheckedSamples;
        samples += result.samples;
    }
    std::cout << "stress: " << plan.sessions << " sessions from seed " << plan.firstSeed << ", " << samples
              << " samples per channel, " << bypassChecks << " bypass checks, " << jumpChecked
              << " samples jump-checked\n";

    // The checks must actually have run, or a passing session proves little.
    if (plan.sessions >= 8)
    {
        EXPECT_GT (bypassChecks, plan.sessions / 2);
        EXPECT_GT (jumpChecked, 0);
    }
}
} // namespace
