#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tamp::bench
{
/** The console table of Google Benchmark, followed by a summary that sets every case against
    its reference from the same run: each engine and .vst3 case against the floor kernel of its
    path, each 64-frame case against the 512-frame figure of the same case, the processor and the
    .vst3 against the bare engine, many instances against one, and the editor cases against their
    time budgets; then the three levels side by side. With repetitions, the
    summary uses the fastest repetition of each case. */
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override;
    void Finalize() override;

    /** Whether any case reported an error instead of figures (the .vst3 would not load, ...). */
    bool anyCaseFailed() const { return ! failedCases.empty(); }

private:
    struct Figure
    {
        double nsPerFrame = 0.0; // engine and processor cases
        double realTimeFactor = 0.0;
        double milliseconds = 0.0; // CPU time per iteration
        double reductionDb = -1.0; // mean block gain reduction, engine cases only
        double wallSeconds = 0.0; // the open-editor cases: the wall time their CPU time was spent in
        bool fromFastest = false;
        int64_t registration = 0; // the case's family index, for a stable order
    };

    const Figure* find (const std::string& name) const;
    static std::string floorFor (const std::string& mode, const std::string& quality, const std::string& block);
    void printLevels() const;
    void printAudioRow (const std::string& name, const Figure& f) const;
    void printEditorRow (const std::string& name, const Figure& f) const;

    std::map<std::string, Figure> figures;
    std::vector<std::string> order;
    std::vector<std::string> failedCases;
};
} // namespace tamp::bench
