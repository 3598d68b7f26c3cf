// Hosts load and unload a module many times (every scan, and an LV2 host once per instance):
// each unload frees what its load took.

#include "host/HostLoader.h"
#include "host/Vst3Module.h"

#include <gtest/gtest.h>

#include <functional>

#if defined(__GLIBC__)
    #include <malloc.h>
#endif

namespace
{
#if defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define FENMO_TEST_OWN_ALLOCATOR 1
    #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define FENMO_TEST_OWN_ALLOCATOR 1
#endif

#if defined(__GLIBC__) && ! defined(FENMO_TEST_OWN_ALLOCATOR)
/** Bytes the program's heap holds in use (glibc's main arena, where the loading thread's
    allocations go). */
long long heapInUse() { return static_cast<long long> (mallinfo2().uordblks); }

TEST (ModuleUnload, EachUnloadFreesWhatItsLoadTook)
{
    struct Module
    {
        const char* name;
        std::function<void()> loadAndUnload;
    };
    const auto vst3 = tamp::host::builtPluginBundle();
    const auto lv2Binary = tamp::host::builtLv2Bundle().getChildFile ("libFenmo.so");
    const Module modules[] = {
        // As a host scans it: entered, its factory asked for and released, left, unloaded.
        { "VST3", [&] { EXPECT_NE (tamp::host::Vst3Module (vst3).factory(), nullptr); } },
        { "LV2",
          [&]
          {
              juce::DynamicLibrary library;
              EXPECT_TRUE (library.open (lv2Binary.getFullPathName())) << lv2Binary.getFullPathName();
              EXPECT_NE (library.getFunction ("lv2_descriptor"), nullptr);
          } },
    };
    // The C++ runtime a module carries keeps 71 KiB for exceptions thrown when memory runs out.
    constexpr long long runtimePoolBytes = 72704;
    constexpr int loads = 10;
    for (const auto& module : modules)
    {
        SCOPED_TRACE (module.name);
        module.loadAndUnload(); // the program's own first-time allocations (loader, locale, ...)
        const auto before = heapInUse();
        for (int i = 0; i < loads; ++i)
            module.loadAndUnload();
        EXPECT_LT (heapInUse() - before, runtimePoolBytes) << "after " << loads << " loads";
    }
}
#else
TEST (ModuleUnload, EachUnloadFreesWhatItsLoadTook) { GTEST_SKIP() << "the test reads glibc's own heap figures"; }
#endif
} // namespace
