/*
 * Turns a command line into one of three runs: static curves, a batch or a single render.
 * runRenderCommand parses the arguments, rejects what it can before the plug-in is loaded, finds
 * the starting state and passes it on in a JobSetup that points into its own locals. The curve and
 * single runs collect their targets in an Outputs first, so a clash between files is found before
 * any work is done. A single render then opens a RenderJob, renders, commits the audio and writes
 * the plot, state and summary after it. Errors and warnings go to stderr, results to stdout.
 */
#include "fenmo-render/RenderCommand.h"

#include "fenmo-render/BatchRender.h"
#include "fenmo-render/LevelPlot.h"
#include "fenmo-render/ParameterVocabulary.h"
#include "fenmo-render/PlotStyle.h"
#include "fenmo-render/PresetLocator.h"
#include "fenmo-render/ProgressBar.h"
#include "fenmo-render/RenderJob.h"
#include "fenmo-render/SummaryJson.h"
#include "fenmo-render/TransferCurvePlot.h"
#include "host/HostLoader.h"

#include <iostream>

namespace tamp::render
{
namespace
{
int fail (const juce::String& message) { return reportFailure (message); }

/** Creates the -o folder when it is missing, the same for one input and many. */
juce::Result makeOutputFolder (const RenderOptions& o)
{
    // One input with a plain file path needs no folder. A missing -o, or a folder that already
    // exists, also passes without touching the disk.
    const bool wantsFolder = o.outputIsFolder || o.inputs.size() > 1;
    if (! o.output || ! wantsFolder || o.output->isDirectory())
        return juce::Result::ok();
    if (o.output->existsAsFile())
        return juce::Result::fail ("-o " + o.output->getFullPathName() + " is a file; "
                                   + (o.inputs.size() > 1 ? "several inputs need" : "a path ending in / names")
                                   + " a folder");
    if (! o.output->createDirectory())
        return juce::Result::fail ("cannot create the output folder " + o.output->getFullPathName());
    return juce::Result::ok();
}

/** Prints each warning to stderr. */
void reportWarnings (const juce::StringArray& warnings)
{
    for (const auto& warning : warnings)
        reportWarning (warning);
}

/** Measures and writes the static curves of the settings (--curve, --csv). */
int runCurveCommand (const RenderOptions& o, const JobSetup& setup, const juce::Array<juce::File>& inputs)
{
    Outputs outputs;
    if (o.curve)
        outputs.addPicture (*o.curve, inputs, "curve");
    if (o.curveCsv)
        outputs.add (*o.curveCsv, inputs, "curve table");
    if (outputs.problem.isNotEmpty())
        return fail (outputs.problem);

    // No input file is played here, so the demo's sample rate serves for the measurement, on a
    // stereo bus with the sidechain off.
    const double rate = o.demoSampleRate;
    std::unique_ptr<PluginSession> session;
    if (const auto r =
            PluginSession::open (o.plugin.value_or (host::defaultPluginBundle()), rate, o.blockSize, session);
        r.failed())
        return fail (r.getErrorMessage());
    if (const auto r = session->setLayout (2, 0); r.failed())
        return fail (r.getErrorMessage());
    // The state goes in before the settings, so that a --set value wins over the same parameter in
    // the preset.
    if (setup.storedState != nullptr)
        if (const auto r = session->restore (*setup.storedState); r.failed())
            return fail (setup.stateName + ": " + r.getErrorMessage());
    if (const auto r = session->apply (o.settings); r.failed())
        return fail (r.getErrorMessage());
    // A copy, because the notice about a replaced mode setting is added to it and the session's
    // own list is read-only.
    auto warnings = session->getWarnings();

    juce::StringArray modes;
    if (o.curveAllModes)
    {
        // These are sent through setText, which demands that the plug-in show the same text back.
        // A mode spelled differently from the plug-in's own wording makes the whole command fail.
        modes = { "CLEAN", "BUS", "FET", "OPTO", "VARI-MU" };
        for (const auto& setting : session->getApplied())
            if (setting.id == "mode")
                warnings.add ("--curve-modes all measures each mode in turn, in place of mode = " + setting.shown);
    }
    else
        modes.add (session->parameterTexts()["mode"]);
    reportWarnings (warnings);

    std::vector<ModeCurve> curves;
    for (const auto& mode : modes)
    {
        if (const auto r = session->setText ("mode", mode); r.failed())
            return fail (r.getErrorMessage());
        // Preparing again for each mode starts its measurement from a freshly prepared plug-in,
        // with the mode change handed over first.
        session->prepare();
        curves.push_back (measureTransferCurve (*session, rate, o.blockSize));
    }

    // Read after the loop, so the mode in texts is the last one measured, while threshold and knee
    // are the values all the curves share.
    const auto texts = session->parameterTexts();
    auto described = session->describe (o.settings);
    // The title and the printed rows name the modes already, and after a run over all of them this
    // line would show only the last, VARI-MU. The removal works by exact match, so the text must
    // keep the "id = text" form that describe builds.
    described.removeString ("mode = " + texts["mode"]);
    CurveMarks marks;
    // getDoubleValue reads the leading number and ignores what follows, so a shown "-18.0 dB"
    // becomes -18.
    marks.thresholdDb = texts["threshold"].getDoubleValue();
    marks.kneeDb = texts["knee"].getDoubleValue();
    marks.title = "Fenmo   static transfer curve"
                  + juce::String (curves.size() > 1 ? "s of the five modes" : " of " + curves.front().mode);
    marks.subtitle = describeSettings (setup.source, described, SettingsStyle::picture) + "   |   steady tone, "
                     + juce::String (curveLowestDb) + " to +" + juce::String (curveHighestDb)
                     + " dBFS in 1 dB steps, each held until settled";

    juce::StringArray written;
    if (o.curve)
    {
        if (const auto r = plot::writePng (*o.curve, drawTransferCurves (curves, marks)); r.failed())
            return fail (r.getErrorMessage());
        written.add (o.curve->getFullPathName() + " (curve)");
    }
    if (o.curveCsv)
    {
        const auto csv = transferCurveCsv (curves);
        if (const auto r =
                writeFileAtomically (*o.curveCsv, juce::MemoryBlock (csv.toRawUTF8(), csv.getNumBytesAsUTF8()));
            r.failed())
            return fail (r.getErrorMessage());
        written.add (o.curveCsv->getFullPathName() + " (curve table)");
    }

    if (! o.quiet)
    {
        std::cout << "fenmo-render: static curves, "
                  << describeSettings (setup.source, described, SettingsStyle::summary) << "\n";
        for (const auto& curve : curves)
        {
            // Takes the last point as the highest input level, which needs the points in rising
            // order and at least one of them. An input of 0 dBFS that comes out at -6 prints an
            // out minus in of -6 dB.
            const auto& loudest = curve.points.back();
            int unsettled = 0;
            for (const auto& p : curve.points)
                unsettled += p.settled ? 0 : 1;
            std::cout << "  " << curve.mode.paddedRight (' ', 9) << "at " << formatDb (loudest.inputDb)
                      << " dBFS in: " << formatDb (loudest.outputDb) << " dBFS out, out minus in "
                      << formatDb (loudest.outputDb - loudest.inputDb) << " dB"
                      << (unsettled > 0 ? ", " + juce::String (unsettled) + " steps still moving at the longest hold"
                                        : juce::String())
                      << "\n";
        }
        for (const auto& file : written)
            std::cout << "  wrote        " << file << "\n";
        std::cout << std::flush;
    }
    return exitOk;
}

/** Renders one input (or the demo) with everything a single render writes. */
int runSingleRender (const RenderOptions& o, const JobSetup& setup, const juce::Array<juce::File>& inputs)
{
    const auto outputFile = o.outputFile();
    Outputs outputs;
    // Listing the parameters writes no audio, plot, copy or summary, so those targets are not
    // checked then. A state file can still be written in that mode and is checked in both.
    if (! o.listParameters)
    {
        if (! o.measureOnly)
            outputs.add (outputFile, inputs, "output");
        if (o.plot)
            outputs.addPicture (*o.plot, inputs, "plot");
        if (o.inputCopy)
            outputs.add (*o.inputCopy, inputs, "input copy");
        if (o.json)
            outputs.add (*o.json, inputs, "summary");
    }
    if (o.stateOut)
        outputs.add (*o.stateOut, inputs, "state file");
    if (outputs.problem.isNotEmpty())
        return fail (outputs.problem);

    std::unique_ptr<RenderJob> job;
    const auto* inputFile = o.inputs.isEmpty() ? nullptr : &o.inputs.getReference (0);
    const auto* copyTarget = o.inputCopy ? &*o.inputCopy : nullptr;
    // A null input selects the demo, and a null output file tells the job to stop once the plug-in
    // is prepared. With --measure the output file is still passed, because its extension decides
    // the sample depth that clipping is judged against.
    if (const auto r = RenderJob::open (setup, inputFile, o.listParameters ? nullptr : &outputFile, copyTarget, job);
        r.failed())
        return fail (r.getErrorMessage());
    auto& session = job->getSession();
    const double rate = job->getInput().getSampleRate();
    reportWarnings (job->getWarnings());

    // The state as the settings left it, taken before any audio runs.
    const auto preset = o.stateOut ? session.presetData() : juce::MemoryBlock();
    // Tested before the render, so a missing state does not cost the user a full pass first.
    if (o.stateOut && preset.isEmpty())
        return fail ("the plug-in gave no state to save");

    if (o.listParameters)
    {
        if (o.stateOut)
            if (const auto r = writeFileAtomically (*o.stateOut, preset); r.failed())
                return fail (r.getErrorMessage());
        std::cout << session.parameterTable().joinIntoString ("\n") << "\n";
        std::cout << "latency " << session.getLatencySamples() << " samples, tail " << session.getTailSamples()
                  << " samples at " << rate << " Hz" << std::endl;
        return exitOk;
    }

    // The bar draws on stderr, where errors and warnings go too, so finish must clear it before
    // either is printed.
    ProgressBar progress (! o.quiet);
    const auto rendered = job->render ([&progress] (double fraction) { progress.update (fraction); });
    progress.finish();
    if (rendered.failed())
        return fail (rendered.getErrorMessage());
    reportWarnings (job->getRenderWarnings());

    // Everything is complete in temporary files; now they take their names.
    juce::StringArray written;
    if (const auto r = job->commit(); r.failed())
        return fail (r.getErrorMessage());
    if (o.inputCopy)
        written.add (o.inputCopy->getFullPathName() + " (input)");
    const auto& plan = job->getPlan();
    if (o.plot)
    {
        // The tail shown comes from the samples really written, as an automatic tail can stop
        // early. At 48000 Hz, 492000 samples out for 480000 in give 0.25 s. Without compensation
        // the difference includes the latency.
        PlotLabels labels;
        labels.changeScaleDb = o.gainScaleDb;
        labels.title = "Fenmo   " + job->getInput().getName() + "  ->  " + outputFile.getFileName();
        labels.subtitle =
            describeSettings (setup.source, session.describe (o.settings), SettingsStyle::picture) + "   |   latency "
            + juce::String (plan.latencySamples) + " samples"
            + (o.compensateLatency ? " (compensated)" : " (not compensated)") + "   |   tail "
            + juce::String (
                static_cast<double> (job->report ({}).outputLength - job->getInput().getLengthInSamples()) / rate, 2)
            + " s";
        if (const auto r = writeLevelPlot (*o.plot, job->getInputMeter(), job->getOutputMeter(), rate, labels);
            r.failed())
            return fail (r.getErrorMessage());
        written.add (o.plot->getFullPathName() + " (plot)");
    }
    if (o.stateOut)
    {
        if (const auto r = writeFileAtomically (*o.stateOut, preset); r.failed())
            return fail (r.getErrorMessage());
        written.add (o.stateOut->getFullPathName() + " (state)");
    }
    if (o.json)
    {
        // The summary is written last because it lists every file of the run, itself included. Its
        // name therefore goes into a copy, and written takes it over only once the file exists.
        auto withSummary = written;
        withSummary.add (o.json->getFullPathName() + " (summary)");
        if (const auto r = writeJsonFile (*o.json, summaryJson (job->report (withSummary))); r.failed())
            return fail (r.getErrorMessage());
        written = withSummary;
    }

    if (! o.quiet)
        std::cout << formatSummary (job->report (written)) << std::flush;
    return exitOk;
}
} // namespace

int reportFailure (const juce::String& message)
{
    std::cerr << "fenmo-render: error: " << message << std::endl;
    return exitFailed;
}

void reportWarning (const juce::String& message) { std::cerr << "fenmo-render: warning: " << message << std::endl; }

// Only the first problem is kept; once there is one, later calls return at once and their files
// are not recorded. Callers can add all their targets and test problem a single time.
void Outputs::add (const juce::File& file, const juce::Array<juce::File>& inputs, const juce::String& role)
{
    if (problem.isNotEmpty())
        return;
    if (inputs.contains (file))
        problem = role + " " + file.getFullPathName() + " would overwrite an input";
    else if (files.contains (file))
        problem = role + " " + file.getFullPathName() + " is named twice";
    else if (const auto p = checkWritableTarget (file); p.isNotEmpty())
        problem = p;
    files.add (file);
}

void Outputs::addPicture (const juce::File& file, const juce::Array<juce::File>& inputs, const juce::String& role)
{
    // When this sets problem, the add below does nothing more, so the message about the extension
    // is the one reported.
    if (problem.isEmpty() && ! file.hasFileExtension ("png"))
        problem = "the " + role + " " + file.getFullPathName() + " must end in .png";
    add (file, inputs, role);
}

int runRenderCommand (const juce::StringArray& arguments)
{
    const auto parsed = parseCommandLine (arguments);
    if (parsed.error.isNotEmpty())
    {
        reportFailure (parsed.error);
        return exitBadUsage;
    }
    const auto& o = parsed.options;
    if (o.showHelp)
    {
        std::cout << helpText();
        return exitOk;
    }

    // Everything that can be checked without the plug-in is checked first.
    for (const auto& setting : o.settings)
        if (findEntry (setting.id) == nullptr)
        {
            // The exit code fail returns is dropped on purpose: a wrong ID is a usage error and
            // ends with 2 instead of 1.
            fail ("unknown parameter ID \"" + setting.id + "\"; valid IDs: " + allIdsText());
            return exitBadUsage;
        }
    if (o.format.isNotEmpty() && ! canWriteExtension (o.format))
        return fail ("--format " + o.format + ": this build writes " + writableFormatsText());

    auto stateFile = o.stateIn;
    if (o.presetName.isNotEmpty())
    {
        if (stateFile)
            return fail ("--preset and --state both give a starting state; use one");
        juce::File found;
        if (const auto r = findPreset (o.presetName, o.presetDir, found); r.failed())
            return fail (r.getErrorMessage());
        stateFile = found;
    }
    // Declared at function level because setup keeps a pointer to it, as it does to the options,
    // until the chosen run returns.
    StoredState storedState;
    if (stateFile)
        if (const auto r = readStateFile (*stateFile, storedState); r.failed())
            return fail (r.getErrorMessage());

    JobSetup setup;
    setup.options = &o;
    setup.storedState = stateFile ? &storedState : nullptr;
    setup.stateName = stateFile ? stateFile->getFullPathName() : juce::String();
    setup.source.stateFile = stateFile;
    // The name is taken from the file found, not from the argument, so a preset asked for in other
    // letter case is reported as its file spells it. A preset name guarantees that stateFile is
    // set here.
    if (o.presetName.isNotEmpty())
        setup.source.presetName = stateFile->getFileNameWithoutExtension();

    // Despite the name this holds everything the run reads, sidechain and state file included, so
    // that Outputs refuses to write over any of them.
    juce::Array<juce::File> inputs = o.inputs;
    if (o.sidechain)
        inputs.add (*o.sidechain);
    if (stateFile)
        inputs.add (*stateFile);

    // Handled before makeOutputFolder, so a curve run does not create the -o folder.
    if (o.curve || o.curveCsv)
        return runCurveCommand (o, setup, inputs);
    if (const auto r = makeOutputFolder (o); r.failed())
        return fail (r.getErrorMessage());
    if (o.isBatch())
        return runBatchRender (setup, inputs);
    return runSingleRender (o, setup, inputs);
}
} // namespace tamp::render
