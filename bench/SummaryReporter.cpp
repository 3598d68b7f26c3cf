/*
 * Turns benchmark results into a summary that compares cases with one another and with fixed
 * targets. As results arrive, ReportRuns passes them to the console reporter and keeps one figure
 * per case name, while order remembers the names as first seen and failedCases the errors.
 * Finalize then sorts the names and prints audio rows, the side-by-side table, editor rows and
 * failures. References are looked up purely by name, built from the parts between slashes, so
 * renaming a registered case silently drops the ratios and verdicts that depend on it.
 */
#include "bench/SummaryReporter.h"

#include "dsp/VectorMaths.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace tamp::bench
{
namespace
{
// The ratio targets are inclusive upper limits on ns/frame ratios, so a case exactly on its target
// passes. The two editor budgets are CPU milliseconds and have to be undercut.
constexpr double floorTarget = 1.00; // 512-frame engine and .vst3 cases against their floor kernel
constexpr double smallBlockTarget = 1.10; // 64-frame cases against the 512-frame figure
constexpr double pluginTarget512 = 1.05; // the .vst3 against the engine, 512 frames
constexpr double pluginTarget64 = 1.15; // and 64 frames
constexpr double instancesTarget = 1.15; // one of many instances against one alone
constexpr double meterRepaintBudgetMs = 1.0;
constexpr double liveLayerBudgetMs = 4.0;

// "Engine/BUS/2x/512" gives four parts and "Processor/BUS/2x/512/192k" five; printAudioRow relies
// on that count to keep the 192 kHz case out of the ordinary level cases.
std::vector<std::string> split (const std::string& name)
{
    std::vector<std::string> parts;
    std::stringstream stream (name);
    std::string part;
    while (std::getline (stream, part, '/'))
        parts.push_back (part);
    return parts;
}

bool startsWith (const std::string& s, const char* prefix) { return s.rfind (prefix, 0) == 0; }

double counterOr (const benchmark::UserCounters& counters, const char* key, double fallback)
{
    const auto it = counters.find (key);
    return it != counters.end() ? static_cast<double> (it->second) : fallback;
}

// A ratio of zero means there was no reference to compare with and becomes an empty cell. The text
// is rounded but the verdicts use the full value, so 1.004 prints as 1.00 and still misses a
// target of 1.00.
std::string ratioText (double ratio)
{
    char text[32];
    std::snprintf (text, sizeof (text), ratio > 0.0 ? "%.2f" : "", ratio);
    return text;
}
} // namespace

void SummaryReporter::ReportRuns (const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns (runs);

    for (const auto& run : runs)
    {
        // A failed run leaves no figure, so its numbers can't serve as a reference for other
        // cases; Finalize lists it with its message instead.
        if (run.error_occurred)
        {
            failedCases.push_back (run.run_name.str() + ": " + run.error_message);
            continue;
        }

        // The fastest repetition is the figure when there are repetitions, else the single run.
        const bool isFastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
        // Other aggregates, such as a mean or a standard deviation, share the run name and would
        // overwrite the case's figure.
        if (run.run_type == Run::RT_Aggregate && ! isFastest)
            continue;

        const auto name = run.run_name.str();
        // A name enters order and figures together, which is what lets Finalize use figures.at on
        // each entry of order. Plain repetitions overwrite each other until the "min" aggregate
        // arrives; after that a plain run no longer replaces it.
        auto it = figures.find (name);
        if (it == figures.end())
        {
            order.push_back (name);
            it = figures.emplace (name, Figure {}).first;
        }
        else if (it->second.fromFastest && ! isFastest)
        {
            continue;
        }

        auto& f = it->second;
        f.nsPerFrame = counterOr (run.counters, "ns/frame", 0.0);
        // The fallback is negative because 0 dB is a valid reading; a negative value leaves the
        // column blank.
        f.reductionDb = counterOr (run.counters, "GR dB", -1.0);
        f.wallSeconds = counterOr (run.counters, "wall s", 0.0);
        // The adjusted time is per iteration in the case's own unit. Dividing by units per second
        // gives seconds, then milliseconds: 250 in a microsecond case is 250 / 1e6 * 1000 = 0.25
        // ms.
        f.milliseconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit) * 1000.0;
        f.fromFastest = isFastest;
        f.registration = run.family_index;

        // From the time per frame, since the fastest "xRT" of the repetitions would be the slowest run.
        const double sampleRate = name.find ("/192k") != std::string::npos ? 192000.0 : 48000.0;
        // At 10 ns/frame and 48 kHz, a second of audio takes 480,000 ns, so the factor is about
        // 2083. Cases without "ns/frame" get 0 here.
        f.realTimeFactor = f.nsPerFrame > 0.0 ? 1.0e9 / (f.nsPerFrame * sampleRate) : 0.0;
    }
}

const SummaryReporter::Figure* SummaryReporter::find (const std::string& name) const
{
    const auto it = figures.find (name);
    return it != figures.end() ? &it->second : nullptr;
}

std::string SummaryReporter::floorFor (const std::string& mode, const std::string& quality, const std::string& block)
{
    // At 1x every mode but "CLEAN" saturates, so its floor is the plain kernel with one tanh.
    const bool colourAtHostRate = quality == "1x" && mode != "CLEAN";
    // At 64 frames the colouring modes also use the plain floor, Floor/1x/64, so their ratio there
    // includes the tanh as extra cost.
    return colourAtHostRate && block == "512" ? "Required/colour/1x/512" : "Floor/" + quality + "/" + block;
}

// First picks the names of up to four reference cases, then forms the ratios, then judges those
// that have a target. For "Vst3/FET/2x/64" the references are Floor/2x/64, Vst3/FET/2x/512 and
// Engine/FET/2x/64, with targets of 1.10 on the second and 1.15 on the third.
void SummaryReporter::printAudioRow (const std::string& name, const Figure& f) const
{
    const auto parts = split (name);
    std::string floorName, requiredName, largeBlockName, engineName;
    bool targetOnFloor = false, targetOnBlock = false;
    double engineTarget = 0.0;

    const bool levelCase = (startsWith (name, "Engine/") || startsWith (name, "Processor/")
                            || startsWith (name, "Vst3/") || startsWith (name, "Vst3Raw/"))
                           && parts.size() == 4;
    if (levelCase)
    {
        const auto& mode = parts[1];
        floorName = floorFor (mode, parts[2], parts[3]);
        // Processor cases show their floor and engine ratios for information only; of the targets,
        // just the small-block one applies to them.
        targetOnFloor = parts[3] == "512" && parts[0] != "Processor";
        if (parts[3] == "512")
        {
            if (mode == "FET" || mode == "OPTO")
                requiredName = "Required/" + mode + "/" + parts[2] + "/512";
            else if ((mode == "BUS" || mode == "VARI-MU") && parts[2] == "1x")
                requiredName = "Required/colour/1x/512";
            else
                requiredName = floorName; // nothing required beyond the floor's functions
        }
        // Any block size other than 512 counts as small here, although the column and the verdict
        // are labelled 64/512.
        if (parts[3] != "512")
        {
            largeBlockName = parts[0] + "/" + parts[1] + "/" + parts[2] + "/512";
            targetOnBlock = true;
        }
        if (parts[0] != "Engine")
            engineName = "Engine/" + parts[1] + "/" + parts[2] + "/" + parts[3];
        if (parts[0] == "Vst3" || parts[0] == "Vst3Raw")
            engineTarget = parts[3] == "512" ? pluginTarget512 : pluginTarget64;
    }
    else if (name == "Processor/BUS/2x/512/192k")
    {
        // Only the floor ratio is shown for this case, with no target, so its verdict stays empty.
        floorName = "Floor/2x/512/192k";
    }
    else if (startsWith (name, "Instances/") && parts.size() == 4)
    {
        // Per instance against one instance of the same defaults ("BUS" at "High Quality") alone.
        engineName = std::string (parts[1] == "vst3" ? "Vst3" : "Processor") + "/BUS/2x/" + parts[3];
        // The ratio needs no division by the instance count, because runProcessors already counts
        // frames over all instances. "Instances/processor/32/64" is compared with
        // "Processor/BUS/2x/64".
        engineTarget = instancesTarget;
    }

    // Gives 0 when the name is empty, the case has no figure (filtered out or failed) or its time
    // is zero. Zero both blanks the cell and skips the check below, so a partial run reports no
    // false misses.
    const auto ratioTo = [this, &f] (const std::string& other)
    {
        const auto* o = other.empty() ? nullptr : find (other);
        return (o != nullptr && o->nsPerFrame > 0.0) ? f.nsPerFrame / o->nsPerFrame : 0.0;
    };

    const double floorRatio = ratioTo (floorName);
    const double requiredRatio = ratioTo (requiredName);
    const double blockRatio = ratioTo (largeBlockName);
    const double engineRatio = ratioTo (engineName);

    std::string verdict;
    const auto add = [&verdict] (bool ok, const char* what)
    {
        if (! ok)
            verdict += std::string (verdict.empty() ? "" : " ") + "MISS (" + what + ")";
    };
    // Separates a case that met its targets from one that had nothing to be judged against: the
    // first prints "ok", the second nothing. Several misses are joined in one verdict.
    bool judged = false;
    if (targetOnFloor && floorRatio > 0.0)
    {
        add (floorRatio <= floorTarget, "floor");
        judged = true;
    }
    if (targetOnBlock && blockRatio > 0.0)
    {
        add (blockRatio <= smallBlockTarget, "64/512");
        judged = true;
    }
    if (engineTarget > 0.0 && engineRatio > 0.0)
    {
        add (engineRatio <= engineTarget, startsWith (name, "Instances/") ? "x one" : "x engine");
        judged = true;
    }
    if (judged && verdict.empty())
        verdict = "ok";

    char reduction[16] = "";
    if (f.reductionDb >= 0.0)
        std::snprintf (reduction, sizeof (reduction), "%.1f", f.reductionDb);

    std::printf ("%-32s %9.2f %8.1f %6s %8s %8s %8s %8s  %s\n", name.c_str(), f.nsPerFrame, f.realTimeFactor, reduction,
                 ratioText (floorRatio).c_str(), ratioText (requiredRatio).c_str(), ratioText (blockRatio).c_str(),
                 ratioText (engineRatio).c_str(), verdict.c_str());
}

// Prints one row per mode, quality and block for which a level besides the engine has a figure.
// The names must match those the cases are registered under.
void SummaryReporter::printLevels() const
{
    bool header = false;
    for (const char* block : { "512", "64" })
        for (const char* mode : { "CLEAN", "BUS", "FET", "OPTO", "VARI-MU" })
            for (const char* quality : { "1x", "2x", "4x" })
            {
                const std::string key = std::string (mode) + "/" + quality + "/" + block;
                const auto* engine = find ("Engine/" + key);
                const auto* processor = find ("Processor/" + key);
                const auto* plugin = find ("Vst3/" + key);
                const auto* raw = find ("Vst3Raw/" + key);
                const auto* floor = find (floorFor (mode, quality, block));
                // Side by side needs another level than the engine's (the Windows bench has none).
                if (processor == nullptr && plugin == nullptr && raw == nullptr)
                    continue;
                // The header waits for the first row, so a run without such cases prints no empty
                // table.
                if (! header)
                {
                    std::printf ("\nThe levels side by side (ns/frame; ratios to the engine and to the floor; raw: the "
                                 ".vst3 called through IAudioProcessor::process directly)\n"
                                 "%-20s %9s %9s %9s %9s %8s %8s %8s %8s\n",
                                 "mode/quality/block", "engine", "processor", ".vst3", "raw", "proc/eng", "vst3/eng",
                                 "raw/eng", "vst3/flr");
                    header = true;
                }
                // A level without a figure prints as 0.00, while the ratios that involve it stay
                // blank.
                const auto value = [] (const Figure* fig) { return fig != nullptr ? fig->nsPerFrame : 0.0; };
                const auto ratio = [] (double a, double b) { return a > 0.0 && b > 0.0 ? a / b : 0.0; };
                std::printf ("%-20s %9.2f %9.2f %9.2f %9.2f %8s %8s %8s %8s\n", key.c_str(), value (engine),
                             value (processor), value (plugin), value (raw),
                             ratioText (ratio (value (processor), value (engine))).c_str(),
                             ratioText (ratio (value (plugin), value (engine))).c_str(),
                             ratioText (ratio (value (raw), value (engine))).c_str(),
                             ratioText (ratio (value (plugin), value (floor))).c_str());
            }
}

void SummaryReporter::printEditorRow (const std::string& name, const Figure& f) const
{
    // A budget of zero means none applies. The meter case matches by prefix, so names that
    // continue after "scale1" share its budget; the live layer must match exactly.
    double budget = 0.0;
    if (startsWith (name, "Editor/meter-well-repaint/scale1"))
        budget = meterRepaintBudgetMs;
    else if (name == "Editor/live-layer/scale1")
        budget = liveLayerBudgetMs;

    // Only cases that set the "wall s" counter come this way. The share is ms / 1000 / s * 100,
    // shortened to ms / (s * 10): 250 ms over 10 s is 2.5 %. CPU time is per iteration and wall
    // time covers the whole loop, so the two agree only because runOpenEditor is registered with a
    // single iteration.
    if (f.wallSeconds > 0.0)
    {
        // The open editor: the message thread's CPU time over the wall time, as a share of one core.
        std::printf ("%-40s %9.1f %10s  %.2f %% of one core over %.1f s\n", name.c_str(), f.milliseconds, "",
                     f.milliseconds / (f.wallSeconds * 10.0), f.wallSeconds);
        return;
    }

    std::string verdict;
    char budgetText[32] = "";
    if (budget > 0.0)
    {
        std::snprintf (budgetText, sizeof (budgetText), "< %.0f ms", budget);
        verdict = f.milliseconds < budget ? "ok" : "MISS";
    }

    std::printf ("%-40s %9.3f %10s  %s\n", name.c_str(), f.milliseconds, budgetText, verdict.c_str());
}

void SummaryReporter::Finalize()
{
    ConsoleReporter::Finalize();

    const bool anyFastest =
        std::any_of (figures.begin(), figures.end(), [] (const auto& p) { return p.second.fromFastest; });

    std::printf (
        "\nSummary (%s; ratios within this run; targets: engine at 512 frames <= %.2fx its floor, "
        "64 frames <= %.2fx the 512-frame figure)\n"
        "x floor: CLEAN 1x against Floor/1x, the other modes at 1x against Required/colour/1x (the floor "
        "with one tanh per channel), 2x/4x against Floor/2x, 4x\n"
        "x reqd: against the floor plus the transcendental work the mode requires beyond it "
        "(Required/...; the floor itself where a mode requires nothing more)\n"
        "x engine: Processor/, Vst3/ and Vst3Raw/ cases against the engine case of the same mode, quality and block "
        "(targets for the .vst3: <= %.2fx at 512 frames, <= %.2fx at 64); Instances/ per instance against "
        "one instance alone (<= %.2fx)\n"
        "engine SIMD target: %s\n",
        anyFastest ? "fastest of the repetitions" : "single runs", floorTarget, smallBlockTarget, pluginTarget512,
        pluginTarget64, instancesTarget, vector::targetName());

    // Results can arrive out of registration order, for instance when repetitions are interleaved.
    // The stable sort keeps names with the same family index in the order they were first seen.
    std::stable_sort (order.begin(), order.end(),
                      [this] (const std::string& a, const std::string& b)
                      { return figures.at (a).registration < figures.at (b).registration; });

    // Audio and editor cases have different columns, so order is walked twice, and each table
    // prints its header only once it has a row.
    bool audioHeader = false, editorHeader = false;
    for (const auto& name : order)
    {
        const auto& f = figures.at (name);
        if (startsWith (name, "Editor/") || startsWith (name, "OpenEditor/"))
            continue;
        if (! audioHeader)
        {
            std::printf ("%-32s %9s %8s %6s %8s %8s %8s %8s  %s\n", "case", "ns/frame", "xRT", "GR dB", "x floor",
                         "x reqd", "64/512", "x engine", "verdict");
            audioHeader = true;
        }
        printAudioRow (name, f);
    }
    printLevels();

    for (const auto& name : order)
    {
        if (! startsWith (name, "Editor/") && ! startsWith (name, "OpenEditor/"))
            continue;
        if (! editorHeader)
        {
            std::printf ("\n%-40s %9s %10s  %s\n", "editor case (software renderer)", "ms", "budget", "verdict");
            editorHeader = true;
        }
        printEditorRow (name, figures.at (name));
    }

    if (! failedCases.empty())
    {
        std::printf ("\n%d case(s) could not run:\n", static_cast<int> (failedCases.size()));
        for (const auto& failure : failedCases)
            std::printf ("  %s\n", failure.c_str());
    }

    std::fflush (stdout);
}
} // namespace tamp::bench
