// A run allocates nothing: the guard's buffers are made when the instance is, so a block, a run
// longer than announced (in pieces), checked events, a moved port and the values the host is told
// cost no heap. (The framework's LV2 client takes its callback lock in every run, so locks are
// not counted here.)

#include "lv2/Lv2TestHost.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fenmo::lv2test
{
namespace
{
TEST (Lv2Realtime, RunsAllocateNothingAfterTheFirstBlocks)
{
    if (! tamp::testing::countsSystemCalls())
        GTEST_SKIP() << "malloc is not counted in this build";
    HostSetup setup;
    setup.bufferFrames = 4096; // announced: 512
    Lv2TestHost host (setup);
    ASSERT_TRUE (host.valid());
    host.connectAll();
    auto& left = host.audio ("audio_in_1");
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = 0.5f * static_cast<float> (std::sin (0.05 * static_cast<double> (i)));
    host.activate();
    for (int b = 0; b < 4; ++b)
        host.run (512);

    struct Case
    {
        const char* what;
        std::uint32_t frames;
        bool events;
        float threshold;
    };
    const Case cases[] = {
        { "a block", 512, false, -18.0f },
        { "a run of 8 announced blocks", 4096, false, -18.0f },
        { "a block with a malformed event and a request for every value", 512, true, -18.0f },
        { "a block after a moved port", 512, false, -30.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.events)
        {
            const std::uint32_t body[4] = { 0, host.urids.map ("http://lv2plug.in/ns/ext/patch#Set"), 0, 0 };
            host.addRawEvent (host.urids.map (LV2_ATOM__Object), 100000, body, sizeof (body));
            host.addPatchGet();
        }
        host.control ("threshold") = c.threshold;
        std::size_t allocations = 0;
        {
            tamp::testing::ScopedAllocationCount count;
            host.run (c.frames);
            allocations = count.count();
        }
        EXPECT_EQ (allocations, 0u);
    }
}
} // namespace
} // namespace fenmo::lv2test
