// Hosts scan and instantiate plug-ins on several threads at once: the module's factory and the
// instances it makes stay sound when threads ask for, release, create and destroy them at the
// same moment.

#include "host/HostLoader.h"
#include "host/Vst3Instance.h"
#include "host/Vst3Module.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using namespace Steinberg;
using tamp::testing::Vst3Instance;

constexpr int threadCount = 8;

/** Runs body (thread index) on threadCount threads, released together. */
template <typename Body>
void onThreadsAtOnce (Body&& body)
{
    std::atomic<int> waiting { threadCount };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back (
            [&, t]
            {
                --waiting;
                while (waiting.load() > 0)
                    std::this_thread::yield();
                body (t);
            });
    for (auto& thread : threads)
        thread.join();
}

TEST (ModuleThreads, TheFactoryIsMadeAndReleasedOnManyThreadsAtOnce)
{
    // The module entered, no factory asked for yet: each round starts without one.
    tamp::host::Vst3Module module (tamp::host::builtPluginBundle(), false);
    const auto getFactory = module.entryPoint();
    ASSERT_NE (getFactory, nullptr) << module.error();
    for (int round = 0; round < 20; ++round)
    {
        std::vector<IPluginFactory*> factories (threadCount);
        std::vector<int32> classes (threadCount);
        onThreadsAtOnce (
            [&] (int t)
            {
                factories[static_cast<size_t> (t)] = getFactory();
                if (auto* factory = factories[static_cast<size_t> (t)])
                    classes[static_cast<size_t> (t)] = factory->countClasses();
            });
        for (int t = 0; t < threadCount; ++t)
        {
            ASSERT_NE (factories[static_cast<size_t> (t)], nullptr) << round;
            EXPECT_EQ (factories[static_cast<size_t> (t)], factories[0]) << "one factory per module, round " << round;
            EXPECT_EQ (classes[static_cast<size_t> (t)], 2) << round;
        }
        onThreadsAtOnce ([&] (int t) { factories[static_cast<size_t> (t)]->release(); });
    }

    std::atomic<int> failures { 0 };
    onThreadsAtOnce (
        [&] (int)
        {
            for (int i = 0; i < 200; ++i)
            {
                auto* factory = getFactory();
                if (factory == nullptr || factory->countClasses() != 2)
                    ++failures;
                if (factory != nullptr)
                    factory->release();
            }
        });
    EXPECT_EQ (failures.load(), 0);
}

/** The module loaded once, its factory held. */
class ModuleThreadsWithFactory : public tamp::testing::Vst3ModuleTest
{
};

TEST_F (ModuleThreadsWithFactory, LoneInstancesComeAndGoOnTwoThreads)
{
    // Each thread's instance is often the only one: one thread's last instance goes, and the
    // framework stops its message thread, while the other thread makes its next one.
    std::atomic<int> incomplete { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back (
            [&]
            {
                for (int i = 0; i < 15; ++i)
                    incomplete += Vst3Instance (factory()).complete() ? 0 : 1;
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (incomplete.load(), 0);
}

TEST_F (ModuleThreadsWithFactory, InstancesAreMadeAndDestroyedOnManyThreadsAtOnce)
{
    // Lifetimes overlap at random, and now and then none is left: the framework then stops its
    // message thread while another thread is making the next instance.
    std::atomic<int> incomplete { 0 }, wrongState { 0 };
    onThreadsAtOnce (
        [&] (int t)
        {
            for (int i = 0; i < 6; ++i)
            {
                Vst3Instance instance (factory());
                if (! instance.complete())
                {
                    ++incomplete;
                    continue;
                }
                if ((t + i) % 3 == 0)
                {
                    Vst3Instance other (factory());
                    wrongState += other.complete() && other.state() == instance.state() ? 0 : 1;
                }
            }
        });
    EXPECT_EQ (incomplete.load(), 0);
    EXPECT_EQ (wrongState.load(), 0);
    Vst3Instance afterwards (factory());
    EXPECT_TRUE (afterwards.complete());
}
} // namespace
