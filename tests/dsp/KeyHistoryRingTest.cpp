/*
 * Checks a ring of 256 floats that one thread fills and another empties. The write and read
 * indices run on past 256 instead of returning to zero, and their difference is the number of
 * waiting entries, which decides both full and empty. A full ring refuses the new point and keeps
 * the old ones. The early tests check this on one thread, the last two with producer and consumer
 * running together.
 */
#include "dsp/KeyHistoryRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using tamp::KeyHistoryRing;

namespace
{
std::vector<float> drainAll (KeyHistoryRing& ring)
{
    std::vector<float> out;
    ring.drain ([&out] (float v) { out.push_back (v); });
    return out;
}
} // namespace

TEST (KeyHistoryRing, FillsAtCapacityAndDropsLaterPoints)
{
    auto ring = std::make_unique<KeyHistoryRing>();

    for (int i = 0; i < KeyHistoryRing::size; ++i)
        ASSERT_TRUE (ring->push (static_cast<float> (-i))) << i;

    // Full after 256 points (2.56 s of audio with the editor closed): later points are dropped.
    EXPECT_FALSE (ring->push (1000.0f));
    EXPECT_FALSE (ring->push (1001.0f));
    // A refused push must not move the write index, or the reader would count entries that were
    // never stored.
    EXPECT_EQ (ring->keyHistoryWrite.load(), 256);

    const auto values = drainAll (*ring);
    ASSERT_EQ (values.size(), 256u);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ (values[i], -static_cast<float> (i));
    EXPECT_EQ (ring->keyHistoryRead.load(), 256);

    // Room again; the next entry reuses slot 0.
    EXPECT_TRUE (ring->push (7.0f));
    // The index is now 256, and 256 mod 256 gives slot 0.
    EXPECT_EQ (ring->keyHistory[0], 7.0f);
    EXPECT_EQ (drainAll (*ring), std::vector<float> { 7.0f });
}

TEST (KeyHistoryRing, DrainsInOrderAndCountsWhatItConsumed)
{
    KeyHistoryRing ring;
    // FAIL returns from the function it stands in, which compiles here because the lambda returns
    // void.
    EXPECT_EQ (ring.drain ([] (float) { FAIL() << "empty ring"; }), 0);

    for (int i = 0; i < 5; ++i)
        ring.push (static_cast<float> (i));
    EXPECT_EQ (ring.pending(), 5);

    std::vector<float> seen;
    EXPECT_EQ (ring.drain ([&] (float v) { seen.push_back (v); }), 5);
    EXPECT_EQ (seen, (std::vector<float> { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f }));

    ring.push (5.0f);
    ring.push (6.0f);
    EXPECT_EQ (drainAll (ring), (std::vector<float> { 5.0f, 6.0f }));
    EXPECT_EQ (ring.pending(), 0);
}

TEST (KeyHistoryRing, PopTakesOneEntryAtATimeAcrossTheIndexWrap)
{
    KeyHistoryRing ring;
    ring.keyHistoryWrite = INT32_MAX; // indices about to pass INT32_MAX
    ring.keyHistoryRead = INT32_MAX;
    float value = 99.0f;
    EXPECT_FALSE (ring.pop (value));
    EXPECT_EQ (value, 99.0f);

    ring.push (-3.0f);
    ring.push (-4.0f);
    ASSERT_TRUE (ring.pop (value));
    EXPECT_EQ (value, -3.0f);
    EXPECT_EQ (ring.pending(), 1);
    ASSERT_TRUE (ring.pop (value));
    EXPECT_EQ (value, -4.0f);
    EXPECT_FALSE (ring.pop (value));
    // Two pops take the index from INT32_MAX to INT32_MIN and then INT32_MIN + 1. As 256 divides
    // 2^32, the slots go on from 255 to 0 without a jump.
    EXPECT_EQ (ring.keyHistoryRead.load(), INT32_MIN + 1);
}

TEST (KeyHistoryRing, DiscardPendingSkipsOlderPoints)
{
    KeyHistoryRing ring;
    for (int i = 0; i < 300; ++i)
        ring.push (static_cast<float> (i));

    // Of the 300 pushes, 256 are waiting and 44 were refused; the waiting ones are skipped without
    // being handed to a reader.
    ring.discardPending();
    EXPECT_EQ (ring.pending(), 0);
    EXPECT_TRUE (drainAll (ring).empty());

    ring.push (42.0f);
    EXPECT_EQ (drainAll (ring), std::vector<float> { 42.0f });
}

TEST (KeyHistoryRing, IndicesRunPastTheInt32Limit)
{
    KeyHistoryRing ring;
    constexpr int32_t nearLimit = 2147483647 - 2;
    ring.keyHistoryWrite.store (nearLimit);
    ring.keyHistoryRead.store (nearLimit);

    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE (ring.push (static_cast<float> (i)));
    // The write index is now INT32_MIN + 3 and the read index INT32_MAX - 2. Their difference is 6
    // only when taken modulo 2^32, so comparing the two indices directly would go wrong here.
    EXPECT_EQ (ring.pending(), 6);
    EXPECT_EQ (drainAll (ring), (std::vector<float> { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f }));

    for (int i = 0; i < KeyHistoryRing::size; ++i)
        ASSERT_TRUE (ring.push (0.0f));
    EXPECT_FALSE (ring.push (0.0f)); // fullness still measured across the wrap
}

TEST (KeyHistoryRing, ConcurrentProducerAndConsumerKeepOrderWithoutLoss)
{
    // The producer retries dropped pushes (as the audio thread would not, but it lets the
    // test demand every value); the consumer drains as fast as it can.
    constexpr int count = 200000; // floats hold these integers exactly
    auto ring = std::make_unique<KeyHistoryRing>();
    std::atomic<int> drops { 0 };

    std::thread producer (
        [&]
        {
            for (int i = 0; i < count; ++i)
                while (! ring->push (static_cast<float> (i)))
                {
                    drops.fetch_add (1, std::memory_order_relaxed);
                    std::this_thread::yield();
                }
        });

    std::vector<float> received;
    received.reserve (count);
    // The loop can end by count because the producer repeats a refused push until it is taken.
    while (received.size() < static_cast<size_t> (count))
        if (ring->drain ([&] (float v) { received.push_back (v); }) == 0)
            std::this_thread::yield();

    producer.join();

    ASSERT_EQ (received.size(), static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ (received[static_cast<size_t> (i)], static_cast<float> (i)) << "entry " << i;
    EXPECT_EQ (ring->pending(), 0);
}

TEST (KeyHistoryRing, ConcurrentDropsNeverReorder)
{
    // A producer that never waits: whatever arrives is in order, and every value is either
    // received or was refused by push.
    constexpr int count = 100000;
    auto ring = std::make_unique<KeyHistoryRing>();
    std::atomic<bool> done { false };
    // A plain int is enough: only the producer writes it, and it is read after join, which makes
    // the final value visible.
    int accepted = 0;

    std::thread producer (
        [&]
        {
            for (int i = 0; i < count; ++i)
                if (ring->push (static_cast<float> (i)))
                    ++accepted;
            done.store (true, std::memory_order_release);
        });

    std::vector<float> received;
    for (;;)
    {
        // The flag is read before the drain on purpose. Once it is seen set, the acquire makes all
        // earlier pushes visible, so the drain that follows gets the rest; read after the drain,
        // it could end the loop with points still waiting.
        const bool finished = done.load (std::memory_order_acquire);
        ring->drain ([&] (float v) { received.push_back (v); });
        if (finished)
            break;
        std::this_thread::yield();
    }
    producer.join();
    ring->drain ([&] (float v) { received.push_back (v); });

    EXPECT_EQ (static_cast<int> (received.size()), accepted);
    // Strictly rising values rule out duplicates as well as reordering, while gaps are allowed
    // where pushes were refused.
    for (size_t i = 1; i < received.size(); ++i)
        ASSERT_LT (received[i - 1], received[i]) << "entry " << i;
}
