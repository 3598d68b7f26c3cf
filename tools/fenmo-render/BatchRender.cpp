/*
 * Renders a list of input files with a limited number of worker threads. The calling thread opens
 * the jobs, starts one thread for each, keeps messages moving while they render, and then commits
 * and reports each job that is done, so only the render itself runs on a worker. A worker hands
 * back its result through a flag and wakes the loop through an event that all workers share. A
 * file that fails is counted and listed while the loop goes on, and the count decides the exit
 * code.
 */
#include "fenmo-render/BatchRender.h"

#include "fenmo-render/ProgressBar.h"
#include "fenmo-render/RenderCommand.h"
#include "fenmo-render/SummaryJson.h"
#include "host/HostLoader.h"

#include <iostream>

namespace tamp::render
{
namespace
{
/** Renders one opened job on its own thread; instances are made and released on the message thread. */
class RenderWorker final : public juce::Thread
{
public:
    RenderWorker (RenderJob& j, juce::WaitableEvent& finishedEvent)
        : juce::Thread ("fenmo-render worker"), job (j), anyFinished (finishedEvent)
    {
    }

    // Waits without a time limit, because run() uses the job and the event by reference and both
    // must outlive the thread.
    ~RenderWorker() override { stopThread (-1); }

    void run() override
    {
        result = job.render();
        // Set after the result is stored, so a loop that sees true also sees the complete result.
        finished = true;
        anyFinished.signal();
    }

    RenderJob& job;
    juce::WaitableEvent& anyFinished;
    juce::Result result = juce::Result::ok();
    std::atomic<bool> finished { false };
};

// One file in flight. The worker is declared after the job and is therefore destroyed before it.
struct Running
{
    int index = 0;
    std::unique_ptr<RenderJob> job;
    std::unique_ptr<RenderWorker> worker;
};
} // namespace

int runBatchRender (const JobSetup& setup, const juce::Array<juce::File>& inputs)
{
    const auto& o = *setup.options;
    if (o.output && ! o.output->isDirectory())
        return reportFailure ("output folder does not exist: " + o.output->getFullPathName());

    const int count = o.inputs.size();
    // A jobs value of 0 or less means one per CPU. The limit is the number of files, but at least
    // 1: 3 files with a value of 8 give 3.
    const int parallel = juce::jlimit (1, std::max (1, count), o.jobs > 0 ? o.jobs : juce::SystemStats::getNumCpus());

    // Each output is checked against every input and every other output before anything renders.
    Outputs outputs;
    juce::StringArray problems;
    for (const auto& input : o.inputs)
    {
        outputs.problem.clear();
        if (! o.measureOnly)
            outputs.add (o.batchOutputFile (input), inputs, "output");
        // Added even when empty, so that problems keeps the same indices as o.inputs.
        problems.add (outputs.problem);
    }

    ProgressBar progress (! o.quiet);
    juce::WaitableEvent anyFinished;
    std::vector<Running> running;
    juce::Array<juce::var> reports, failures;
    juce::StringArray printedWarnings;
    int next = 0, completed = 0, failed = 0;
    auto reportFailed = [&] (int index, const juce::String& message)
    {
        progress.finish();
        reportFailure (o.inputs[index].getFullPathName() + ": " + message);
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("input", o.inputs[index].getFullPathName());
        entry->setProperty ("error", message);
        failures.add (juce::var (entry));
        // A failed file also counts as completed below, otherwise the progress could not reach the
        // end.
        ++failed;
        ++completed;
    };

    while (next < count || ! running.empty())
    {
        // New instances are made here, on the message thread, as workers become free.
        while (next < count && static_cast<int> (running.size()) < parallel)
        {
            const int index = next++;
            if (problems[index].isNotEmpty())
            {
                reportFailed (index, problems[index]);
                // Goes on to the next input without taking up a worker's place.
                continue;
            }
            const auto target = o.batchOutputFile (o.inputs[index]);
            Running r;
            r.index = index;
            if (const auto opened = RenderJob::open (setup, &o.inputs.getReference (index), &target, nullptr, r.job);
                opened.failed())
            {
                reportFailed (index, opened.getErrorMessage());
                continue;
            }
            // The same settings give the same warnings for every file: each is printed once (those
            // about one file name it).
            for (const auto& warning : r.job->getWarnings())
                if (! printedWarnings.contains (warning))
                {
                    progress.finish();
                    reportWarning (warning);
                    printedWarnings.add (warning);
                }
            // The worker refers to the job on the heap and not to r, so moving r into the vector
            // keeps the reference valid.
            r.worker = std::make_unique<RenderWorker> (*r.job, anyFinished);
            r.worker->startThread();
            running.push_back (std::move (r));
        }

        // The message loop keeps running while the workers render, as in a host.
        anyFinished.wait (20);
        // The wait above ends early when a worker signals; its 20 ms limit keeps messages and
        // progress going in between. Signals that merge into one wake-up do no harm, since each
        // pass checks the flag of every running worker.
        host::pumpMessages (5);
        // With 4 files, 2 completed and one running at 0.5, this gives 2.5 / 4 = 0.625.
        double fraction = completed;
        for (const auto& r : running)
            fraction += r.job->progress();
        progress.update (fraction / std::max (1, count));

        for (auto it = running.begin(); it != running.end();)
        {
            if (! it->worker->finished)
            {
                ++it;
                continue;
            }
            // The flag is set shortly before run() returns. The thread must have ended here,
            // because erase() below may move the next entry over this one, which replaces the job
            // before the worker.
            it->worker->waitForThreadToExit (-1);
            auto result = it->worker->result;
            if (result.wasOk() && ! it->job->getRenderWarnings().isEmpty())
            {
                progress.finish();
                for (const auto& warning : it->job->getRenderWarnings())
                    reportWarning (warning);
            }
            // Only a successful render is committed, and a failed commit turns the file into a
            // failed one.
            if (result.wasOk())
                result = it->job->commit();
            if (result.failed())
                reportFailed (it->index, result.getErrorMessage());
            else
            {
                ++completed;
                const auto report = it->job->report ({});
                reports.add (summaryJson (report));
                if (! o.quiet)
                {
                    progress.finish();
                    std::cout << formatSummaryLine (report) << std::endl;
                }
            }
            it = running.erase (it);
        }
    }
    progress.finish();

    // Written even when files failed. If the JSON itself cannot be written, the run ends here as a
    // failure, without the closing line.
    if (o.json)
    {
        auto* summary = new juce::DynamicObject();
        summary->setProperty ("renders", reports);
        summary->setProperty ("failed", failures);
        if (const auto r = writeJsonFile (*o.json, juce::var (summary)); r.failed())
            return reportFailure (r.getErrorMessage());
    }
    if (! o.quiet)
        std::cout << "fenmo-render: " << (count - failed) << " of " << count << " files rendered"
                  << (failed > 0 ? ", " + juce::String (failed) + " failed" : juce::String()) << std::endl;
    return failed > 0 ? exitFailed : exitOk;
}
} // namespace tamp::render
