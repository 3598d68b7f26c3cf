// fenmo-bench: the cost of every engine mode and quality against its floor kernel, the
// processor's audio callback and the editor's paints, with a summary of ratios at the end.
//
// Without options the run repeats every case five times in random order and summarises the
// fastest repetition of each, so that a drifting machine load spreads over all cases alike and
// passing load from other work drops out. Any Google Benchmark
// option may be given instead (--benchmark_filter=Engine/FET, --benchmark_repetitions=1, ...).
// --simd-baseline runs the engine's vector maths on the baseline instruction set instead of the
// widest the CPU has; the summary names the one that ran. --vst3=PATH measures that Fenmo.vst3
// bundle at the .vst3 level instead of the one this build made. --iterations=N runs every case
// exactly N times, once (tools/bench-instructions.py counts instructions that way). The Windows
// build has the engine and floor cases only.

#include "bench/BenchSupport.h"
#include "bench/SummaryReporter.h"
#include "dsp/VectorMaths.h"

#if ! FENMO_BENCH_ENGINE_ONLY
    #include <juce_events/juce_events.h>
    #include <juce_gui_basics/juce_gui_basics.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
bool hasOption (int argc, char** argv, const char* prefix)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], prefix, std::strlen (prefix)) == 0)
            return true;
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> options;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--simd-baseline") == 0)
            tamp::vector::useBaselineOnly (true);
        else if (std::strncmp (argv[i], "--iterations=", 13) == 0)
        {
            const int iterations = std::atoi (argv[i] + 13);
            if (iterations < 1)
            {
                std::fprintf (stderr, "fenmo-bench: --iterations needs a whole number of at least 1\n");
                return 1;
            }
            tamp::bench::fixedIterations() = iterations;
        }
#if ! FENMO_BENCH_ENGINE_ONLY
        else if (std::strncmp (argv[i], "--vst3=", 7) == 0)
            tamp::bench::setVst3Bundle (argv[i] + 7);
#endif
        else
            options.emplace_back (argv[i]);
    }
    if (! hasOption (argc, argv, "--benchmark_repetitions"))
        options.push_back (tamp::bench::fixedIterations() > 0 ? "--benchmark_repetitions=1"
                                                               : "--benchmark_repetitions=5");
    // Short runs, many repetitions: well over a hundred cases fit in a couple of minutes.
    if (! hasOption (argc, argv, "--benchmark_min_time"))
        options.push_back ("--benchmark_min_time=0.1");
    if (! hasOption (argc, argv, "--benchmark_enable_random_interleaving"))
        options.push_back ("--benchmark_enable_random_interleaving=true");
    if (! hasOption (argc, argv, "--benchmark_display_aggregates_only")
        && ! hasOption (argc, argv, "--benchmark_report_aggregates_only"))
        options.push_back ("--benchmark_display_aggregates_only=true");

    std::vector<char*> args;
    for (auto& option : options)
        args.push_back (option.data());
    int count = static_cast<int> (args.size());
    args.push_back (nullptr);

    benchmark::Initialize (&count, args.data());
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;

    tamp::bench::registerFloorCases();
    tamp::bench::registerEngineCases();
#if FENMO_BENCH_ENGINE_ONLY
    tamp::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return reporter.anyCaseFailed() ? 1 : 0;
#else
    // The processor and the panel need a message manager; this thread is the message thread.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    tamp::bench::registerProcessorCases();
    tamp::bench::registerVst3Cases();
    tamp::bench::registerEditorCases();
    tamp::bench::registerOpenEditorCases();

    tamp::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    tamp::bench::releaseVst3Cases();
    benchmark::Shutdown();
    juce::DeletedAtShutdown::deleteAll();
    return reporter.anyCaseFailed() ? 1 : 0;
#endif
}
