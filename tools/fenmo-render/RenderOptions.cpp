/*
 * Turns the command line into a RenderOptions, works out the output names and builds the help
 * text. Parsing walks the arguments once, checks values as they are read, then tests the
 * combinations that only the whole line can settle. The first problem ends it and comes back as
 * the error text beside the options. The naming methods run on the parsed result and rely on
 * output, outputIsFolder and format agreeing as the parser left them.
 */
#include "fenmo-render/RenderOptions.h"

#include "fenmo-render/AudioFiles.h"
#include "fenmo-render/LoudnessMeter.h"

namespace tamp::render
{
namespace
{
// Ties a relative name to the working folder at parse time, so later code holds a full path. An
// absolute path is kept as it is, because getChildFile returns it unchanged.
juce::File fileArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

// Reads a decimal number with optional spaces around it. Ranges are left to the caller, and result
// is not touched when the character test fails.
bool parseNumber (const juce::String& text, double& result)
{
    const auto t = text.trim();
    // getDoubleValue reads the number at the front and ignores what follows, so without this test
    // "5ms" would pass as 5. It also keeps out words such as "nan" and "inf".
    if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE"))
        return false;
    result = t.getDoubleValue();
    // A text such as 1e999 has only permitted characters but is too large for a double, hence the
    // test on the value as well.
    return std::isfinite (result);
}

// Reads a whole number with an optional minus sign. A plus sign, a decimal point or an exponent
// makes it fail, and result is then left as it was.
bool parseWhole (const juce::String& text, juce::int64& result)
{
    const auto t = text.trim();
    const auto digits = t.startsWithChar ('-') ? t.substring (1) : t;
    // The largest juce::int64 has 19 digits, so a limit of 18 means the conversion below cannot
    // overflow. Leading zeros count towards the limit.
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 18)
        return false;
    // Converts t rather than digits, so that the minus sign is kept.
    result = t.getLargeIntValue();
    return true;
}

// A power of two has a single bit set, which n - 1 clears: 8 & 7 is 0, while 6 & 5 is 4. Zero
// would pass the bit test too, so n > 0 comes first.
bool isPowerOfTwo (int n) { return n > 0 && (n & (n - 1)) == 0; }

/** The member an option naming one file sets, or null when arg is not such an option. */
std::optional<juce::File>* fileOption (RenderOptions& o, const juce::String& arg)
{
    using Member = std::optional<juce::File> RenderOptions::*;
    // Pairs each spelling with a pointer to the member it sets, so another option that takes one
    // file needs only a row here. Two spellings may share a member, as -o and --output do. The
    // parser gives the output member extra treatment after setting it.
    static const std::pair<const char*, Member> options[] = {
        { "-o", &RenderOptions::output },       { "--output", &RenderOptions::output },
        { "--plugin", &RenderOptions::plugin }, { "--sidechain", &RenderOptions::sidechain },
        { "--state", &RenderOptions::stateIn }, { "--save-state", &RenderOptions::stateOut },
        { "--plot", &RenderOptions::plot },     { "--save-input", &RenderOptions::inputCopy },
        { "--json", &RenderOptions::json },     { "--curve", &RenderOptions::curve },
        { "--csv", &RenderOptions::curveCsv },  { "--preset-dir", &RenderOptions::presetDir },
    };
    for (const auto& [name, member] : options)
        if (arg == name)
            return &(o.*member);
    // Null sends the parser on to the options that follow in its chain.
    return nullptr;
}
} // namespace

// Two or more inputs make a batch whatever the output is. One input does so only when the output
// is a folder, and the demo, which has no input, never does.
bool RenderOptions::isBatch() const { return inputs.size() > 1 || (! inputs.isEmpty() && outputIsFolder); }

// Names the output of a render that is not a batch: the demo, or the first input. It only builds
// the path and creates nothing.
juce::File RenderOptions::outputFile() const
{
    if (inputs.isEmpty())
    {
        // The demo has no input file to take a format from, so without --format it falls back to
        // wav. An output that names a file is used as given, and this name is then not needed.
        const auto name = "demo-out." + (format.isNotEmpty() ? format : juce::String ("wav"));
        return output ? (outputIsFolder ? output->getChildFile (name) : *output)
                      : juce::File::getCurrentWorkingDirectory().getChildFile (name);
    }
    // If output is set when batchOutputFile is reached from here, it is a folder, which is what
    // that method takes it for.
    return output && ! outputIsFolder ? *output : batchOutputFile (inputs[0]);
}

// Builds an output name from an input's name. It treats output as a folder whenever it is set,
// without looking at outputIsFolder, so a caller must not come here with an output that names a
// single file.
juce::File RenderOptions::batchOutputFile (const juce::File& input) const
{
    // An explicit format wins over the one chosen from the input. With --format wav and the folder
    // out, drums.flac becomes out/drums.wav.
    const auto extension = "." + (format.isNotEmpty() ? format : defaultOutputExtension (input));
    if (output)
        return output->getChildFile (input.getFileNameWithoutExtension() + extension);
    // The "-out" keeps the result from landing on the input itself when both have the same
    // extension: mix.wav gives mix-out.wav beside it.
    return input.getSiblingFile (input.getFileNameWithoutExtension() + "-out" + extension);
}

// Options may come in any order, and for most of them the last one given wins, while inputs and
// --set values add up. Some numbers are written into the options before their range is checked, so
// the options count only when no error is set. A lone "-" is taken as an input name, since the
// test for unknown options wants more than one character.
ParsedCommandLine parseCommandLine (const juce::StringArray& arguments)
{
    ParsedCommandLine parsed;
    auto& o = parsed.options;
    // Stores the message and returns a copy of parsed, so that one return statement both reports
    // the problem and ends the parse.
    auto fail = [&parsed] (const juce::String& message)
    {
        parsed.error = message;
        return parsed;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        // Kept as a copy because value moves i on, and messages still need the option's own name
        // afterwards.
        const auto arg = arguments[i];
        // Takes the next argument as the option's value whatever it looks like, so "--start-beat
        // -2" works although -2 starts with a dash. Advancing i keeps the loop from reading the
        // value again as an input. At the end of the line it returns false and leaves result
        // empty.
        auto value = [&] (juce::String& result)
        {
            if (i + 1 >= arguments.size())
                return false;
            result = arguments[++i];
            return true;
        };
        juce::String v;

        // Help does not end the loop, so a mistake later on the line is still reported as an
        // error.
        if (arg == "-h" || arg == "--help")
            o.showHelp = true;
        else if (arg == "--float")
            o.bits = SampleDepth::float32;
        else if (arg == "--bits")
        {
            // value must stand first in the condition, as it fills v for the tests after it. The
            // other options that take a value follow the same pattern.
            if (! value (v) || (v != "16" && v != "24" && v != "32" && v != "32f"))
                return fail ("--bits needs 16, 24, 32 or 32f");
            // The check above leaves four texts, so the last branch can only be 32f. Plain 32
            // means integer samples, not float.
            o.bits = v == "16"   ? SampleDepth::int16
                     : v == "24" ? SampleDepth::int24
                     : v == "32" ? SampleDepth::int32
                                 : SampleDepth::float32;
        }
        else if (arg == "--format")
        {
            // Leading dots are dropped, so ".flac" and "flac" mean the same. Capitals and path
            // characters are refused, because the text is later put straight after a dot to form a
            // file name.
            if (! value (v) || v.trimCharactersAtStart (".").isEmpty()
                || ! v.trimCharactersAtStart (".").containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789"))
                return fail ("--format needs a file extension, e.g. flac");
            o.format = v.trimCharactersAtStart (".");
        }
        else if (arg == "-j" || arg == "--jobs")
        {
            juce::int64 n = 0;
            if (! value (v) || ! parseWhole (v, n) || n < 1 || n > 256)
                return fail (arg + " needs a number of parallel renders from 1 to 256");
            // The range was tested on the 64-bit value, so this cast cannot change it.
            o.jobs = static_cast<int> (n);
        }
        else if (arg == "--curve-modes")
        {
            // Whether a curve was asked for at all is tested after the loop, since --curve or
            // --csv may come later on the line.
            if (! value (v) || v != "all")
                return fail ("--curve-modes takes all");
            o.curveAllModes = true;
        }
        else if (arg == "--preset")
        {
            if (! value (v) || v.trim().isEmpty())
                return fail ("--preset needs a preset name");
            o.presetName = v.trim();
        }
        else if (arg == "--tail")
        {
            if (! value (v))
                return fail ("--tail needs auto, full, off or a number of seconds");
            // The words are tried before the number. A number goes straight into tailSeconds, and
            // 0 is accepted, so "--tail 2.5" sets 2.5 with TailMode::seconds. A word leaves
            // tailSeconds alone, so the mode has to be read first.
            if (v == "auto" || v == "full" || v == "off")
                o.tail = v == "auto" ? TailMode::automatic : v == "full" ? TailMode::full : TailMode::off;
            else if (parseNumber (v, o.tailSeconds) && o.tailSeconds >= 0.0 && o.tailSeconds <= 600.0)
                o.tail = TailMode::seconds;
            else
                return fail ("--tail needs auto, full, off or a number of seconds from 0 to 600");
        }
        else if (arg == "--on-clip")
        {
            if (! value (v) || (v != "warn" && v != "fail"))
                return fail ("--on-clip needs warn or fail");
            o.onClip = v == "fail" ? ClipAction::fail : ClipAction::warn;
        }
        else if (arg == "--no-latency-compensation")
            o.compensateLatency = false;
        else if (arg == "--measure-only")
            o.measureOnly = true;
        else if (arg == "--list-parameters")
            o.listParameters = true;
        else if (arg == "-q" || arg == "--quiet")
            o.quiet = true;
        else if (auto* target = fileOption (o, arg))
        {
            // An empty name is refused because it would resolve to the working folder itself.
            if (! value (v) || v.isEmpty())
                return fail (arg + " needs a file name");
            *target = fileArgument (v);
            // Compares the text as typed. Other outputs count as a folder when they end in a slash
            // or backslash or already exist as a directory; the ending has to be read from v,
            // because juce::File drops a trailing separator.
            if (target == &o.output && v == "/dev/null")
            {
                // With output left set, the --measure-only check after the loop would refuse this
                // spelling. measureOnly stays on, so a later -o with a real name is refused there.
                o.output.reset();
                o.measureOnly = true;
            }
            else if (target == &o.output)
                o.outputIsFolder = v.endsWithChar ('/') || v.endsWithChar ('\\') || o.output->isDirectory();
        }
        else if (arg == "--set")
        {
            // Only the shape is checked here: an equals sign with something other than spaces
            // before it. Whether the ID exists is not tested at this point.
            if (! value (v) || ! v.containsChar ('=') || v.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                return fail ("--set needs ID=TEXT, e.g. --set threshold=-24");
            // Splits at the first equals sign, so "release=300 ms" gives the ID release and the
            // text "300 ms", and later equals signs stay in the text. Entries keep their order and
            // repeats are not merged, as settings are applied in turn.
            o.settings.add (
                { v.upToFirstOccurrenceOf ("=", false, false).trim(), v.fromFirstOccurrenceOf ("=", false, false) });
        }
        else if (arg == "--bpm")
        {
            if (! value (v) || ! parseNumber (v, o.bpm) || o.bpm < 10.0 || o.bpm > 1000.0)
                return fail ("--bpm needs a tempo from 10 to 1000");
        }
        else if (arg == "--start-beat")
        {
            // The limit is on the size, so negative positions pass and the input can start before
            // bar 1.
            if (! value (v) || ! parseNumber (v, o.startBeat) || std::abs (o.startBeat) > 1.0e6)
                return fail ("--start-beat needs a number of beats (quarter notes) from -1000000 to 1000000, e.g. 2 "
                             "or 0.5");
        }
        else if (arg == "--time-signature")
        {
            juce::int64 top = 0, bottom = 0;
            // Without a slash the first part is the whole text and the second is empty, so "3"
            // fails on the lower number. "6/8" gives 6 and 8, while "4/6" is refused because 6 is
            // not a power of two.
            if (! value (v) || ! parseWhole (v.upToFirstOccurrenceOf ("/", false, false), top)
                || ! parseWhole (v.fromFirstOccurrenceOf ("/", false, false), bottom) || top < 1 || top > 64
                || ! isPowerOfTwo (static_cast<int> (bottom)) || bottom > 32)
                return fail ("--time-signature needs N/D, e.g. 3/4 or 6/8");
            o.beatsPerBar = static_cast<int> (top);
            o.beatUnit = static_cast<int> (bottom);
        }
        else if (arg == "--block")
        {
            juce::int64 n = 0;
            // The size becomes the length of the render's buffers, so it needs an upper bound as
            // well as a lower one. With --random-blocks it is the largest size drawn.
            if (! value (v) || ! parseWhole (v, n) || n < 1 || n > 65536)
                return fail ("--block needs a block size from 1 to 65536 samples");
            o.blockSize = static_cast<int> (n);
        }
        else if (arg == "--random-blocks")
        {
            juce::int64 seed = 0;
            if (! value (v) || ! parseWhole (v, seed))
                return fail ("--random-blocks needs a whole-number seed");
            // Having a seed at all is what switches random block sizes on, so 0 and negative
            // numbers are valid seeds.
            o.randomBlockSeed = seed;
        }
        else if (arg == "--gain-scale")
        {
            double db = 0.0;
            // Read into a local first, so a refused value never reaches gainScaleDb.
            if (! value (v) || ! parseNumber (v, db) || db < 1.0 || db > 96.0)
                return fail ("--gain-scale needs a range in dB from 1 to 96");
            o.gainScaleDb = db;
        }
        else if (arg == "--demo-rate")
        {
            if (! value (v) || ! parseNumber (v, o.demoSampleRate) || o.demoSampleRate < 8000.0
                || o.demoSampleRate > 384000.0)
                return fail ("--demo-rate needs a sample rate from 8000 to 384000 Hz");
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
            return fail ("unknown option " + arg + " (see --help)");
        else
            o.inputs.add (fileArgument (arg));
    }
    // The checks from here on compare options with each other, so they wait until the whole line
    // is read. The extension is taken without its dot, to match how format is stored, and is empty
    // when there is no output.
    const auto outputExtension =
        o.output ? o.output->getFileExtension().fromFirstOccurrenceOf (".", false, false) : juce::String();
    // Only a name with a writable extension is taken for a single file. With several inputs
    // another name passes without a trailing slash, and batchOutputFile then uses it as a folder.
    if (o.inputs.size() > 1 && o.output && ! o.outputIsFolder && canWriteExtension (outputExtension))
        return fail ("-o " + o.output->getFullPathName()
                     + " names one file, but several inputs need a folder (end it "
                       "with /)");
    // Capitals make no difference, so mix.FLAC agrees with --format flac. A name without an
    // extension has nothing to disagree with and passes.
    if (o.format.isNotEmpty() && o.output && ! o.outputIsFolder && outputExtension.isNotEmpty()
        && ! outputExtension.equalsIgnoreCase (o.format))
        return fail ("--format " + o.format + " and -o " + o.output->getFileName()
                     + " ask for different formats; give one of them");
    // "-o /dev/null" gets past this because it cleared output when it was read.
    if (o.measureOnly && o.output)
        return fail ("--measure-only writes no audio file; leave out -o");
    // Either output will do: the picture or the table alone is enough.
    if (o.curveAllModes && ! o.curve && ! o.curveCsv)
        return fail ("--curve-modes needs --curve FILE.png or --csv FILE.csv");
    if ((o.curve || o.curveCsv) && ! o.inputs.isEmpty())
        return fail ("--curve measures the plug-in with its own test tone and takes no input file");
    // These options each give one result for one file. --json is not among them and is allowed in
    // a batch. Searching the raw arguments gives the message the name as it was typed.
    if (o.isBatch())
        for (const auto* single : { "--plot", "--save-input", "--save-state", "--list-parameters" })
            if (arguments.contains (single))
                return fail (juce::String (single) + " works with one input file, not a batch");
    // Only fail sets the error, so a parse that gets here returns without one.
    return parsed;
}

// Joined at run time, because the audio backend, the format list and the note on loudness depend
// on the build. The ranges and defaults in the text are typed by hand and not read from the
// parser, so a changed limit, such as 10 to 1000 for --bpm, has to be changed in both places.
juce::String helpText()
{
    // Raw strings keep the line breaks and the backslash in the Windows path as typed. A closing
    // bracket followed directly by a double quote would end the literal, so the help text must not
    // contain that pair.
    return juce::String (R"(fenmo-render: renders audio offline through the Fenmo VST3 plug-in, the way a host does.

usage: fenmo-render [INPUT] [options]
       fenmo-render INPUT... -o FOLDER [--format EXT] [-j N] [options]
       fenmo-render --curve FILE.png [--csv FILE.csv] [--curve-modes all] [settings]

INPUT is an audio file, mono or stereo, rendered at its own sample rate. Without INPUT the
built-in demo is rendered: 8 seconds at 120 BPM of kick, snare, hats and a sustained bass line.
)") + "Audio files go through "
           + audioBackendName() + "; this build reads and writes:\n  " + writableFormatsText() + "\n"
           + (LoudnessMeter::isAvailable()
                  ? ""
                  : "Loudness figures are not available in this build (made without libebur128).\n")
           // The rest holds µ and ×, so it is read as UTF-8.
           + juce::String (juce::CharPointer_UTF8 (R"(
Output
  -o, --output FILE        output file; its extension picks the format (default: INPUT-out.EXT
                           next to INPUT, or demo-out.wav in the working folder); same rate and
                           channels as the input; a FOLDER/ (made if missing) takes the outputs
                           under the inputs' names
  --bits 16|24|32|32f      sample depth of WAV, AIFF and FLAC output (default: the input's, or
                           24 where the input has none or the format cannot hold it; a depth
                           not kept, e.g. 64-bit float or 8-bit, is named in the summary)
  --float                  the same as --bits 32f
  --format EXT             output format by extension, e.g. flac (default: the input's own
                           where it is lossless and this build writes it, else wav; never lossy
                           unless asked)
  --plot FILE.png          draw the input and output levels over time and the output level
                           minus the input level
  --gain-scale DB          that lower plot spans -DB to +DB dB (default: fitted to the render),
                           so that the plots of several renders compare side by side
  --json FILE              also write the summary as JSON: files, the preset and state file
                           ("preset", "stateFile"), each --set as given and as applied
                           ("settings"), every parameter's text, levels and the span each
                           covers, loudness, "outMinusIn", "clipping", "depthChange", latency,
                           tail, speed and "warnings"
  --tail auto|full|off|SECONDS
                           what follows the input's end (default auto): auto renders the tail
                           the plug-in reports and writes it until the output stays below
                           -120 dBFS; full writes all of it; off none (the output is as long as
                           the input, plus the latency in the raw host view); SECONDS renders
                           that long
  --on-clip warn|fail      an integer output over full scale is clipped: warn (the default)
                           writes it with a warning, fail refuses to write it
  --measure-only           render and measure, but write no audio file (-o /dev/null does the
                           same); the summary, --json and --plot still come out
  --save-input FILE        also write the input as it was fed to the plug-in (e.g. the demo)
  --save-state FILE        write the plug-in's state after the settings as a .vstpreset
  -q, --quiet              no summary
  The summary gives peak and RMS levels and, per EBU R 128, the integrated loudness (LUFS),
  loudness range (LU, "n/a" without a full 3 s window) and true peak (dBTP) of input and
  output; "out minus in" is the output's level minus the input's. The output's RMS, loudness
  and range cover the part that answers the input (the tail left out), its peaks the whole
  file; an integer output is measured as written, after rounding and clipping. A non-finite
  input sample (NaN, infinity) is read as 0, with a warning giving the count and the first.
  The reported latency is compensated; after the input's end the tail follows as --tail says.
  Without oversampling the output lines up sample for sample with the input; with it the
  oversampling filters leave a phase shift at high frequencies (-100 degrees at 15 kHz at 2x),
  so blend with the plug-in's own mix control rather than with a dry copy.
  --no-latency-compensation  keep the raw host view: the output is delayed by the latency

Many files
  INPUT... -o FOLDER       render every INPUT with the same settings into FOLDER (made if
                           missing), names kept, the extension as for one file; without -o each
                           output is INPUT-out next to its input
  -j, --jobs N             render N files at once, each with its own plug-in instance
                           (default: one per processor core, at most one per file)
  One line per file is printed; a file that fails is reported and the others still render.

Errors
  Every error is one line on stderr starting "fenmo-render: error:"; the exit status is 1 when
  the render cannot be done, 2 when the command line cannot be understood. A file that is cut
  short or whose header promises more audio than it holds is reported as damaged.

Transfer curves
  --curve FILE.png         measure the static curve of the settings through the plug-in: a
                           steady tone stepped from -60 to +6 dBFS in 1 dB steps, each held
                           until the gain has settled; threshold and knee are marked
  --csv FILE.csv           the measured curve as a table: input dB, then output dB and gain
                           change dB per mode
  --curve-modes all        measure all five modes with the same settings

Settings
  --set ID=VALUE           set a parameter by its ID; repeatable, applied in order on top of
                           --state or --preset. IDs: mode threshold ratio attack release knee
                           makeup mix colour schpf hold range lookahead auto autorelease rms
                           extkey oversampling bypass duck duckrate duckdepth ducklength duckshape
                           Numbers take the parameter's unit or none (then the first named):
                             threshold, knee, makeup, range       dB
                             ratio                                N or N:1
                             mix, colour, duckdepth, ducklength   %
                             attack, release, hold, lookahead     ms, s, µs or us
                             schpf                                Hz, kHz or k
                           schpf, hold, range and lookahead also take off. Another unit is an
                           error; a value outside the range is set to the nearer end, with a
                           warning naming the value set.
                           Choices by their texts, in any case; a bare number (a position in the
                           list) is an error:
                             mode          CLEAN, BUS, FET, OPTO, VARI-MU
                             oversampling  Performance, "High Quality", "High Quality 4x", or
                                           the factor 1x, 2x, 4x (x or ×)
                             duckrate      1/8, 1/4, 1/2, 1/1
                             duckshape     SMOOTH, FAST, LATE, HOLD, SOFT
                           On/off: on, off, yes, no, true, false, 1, 0.
  --state FILE             start from a stored state: a .vstpreset (as --save-state writes)
                           or the plug-in's own state data
  --preset NAME            start from the factory preset NAME (NAME.vstpreset; the file name
                           works too), looked for in --preset-dir, this build's preset folder,
                           then ~/.vst3/presets/Corvane/Fenmo
  --preset-dir DIR         look for presets in DIR first
  The summary, the plot and the JSON name the preset or state file, then the --set values.
  --list-parameters        print every parameter's ID, name and value after --state and
                           --set, then stop
  --sidechain FILE         feed FILE (mono or stereo; another sample rate is resampled to the
                           input's) to the "Sidechain" bus; use with --set extkey=on

Transport (the host plays from the start of the input, so ducking locks to the beat)
  --bpm BPM                tempo, 10 to 1000 (default 120)
  --time-signature N/D     bar, e.g. 3/4 or 6/8 (default 4/4)
  --start-beat BEAT        position of the input's first sample in quarter notes from the
                           start of bar 1 (default 0)

Host behaviour
  --block N                host block size in samples (default 512)
  --random-blocks SEED     vary the block size at random between 1 and N, repeatably
  --plugin PATH            the Fenmo.vst3 bundle to load (default: the installed one, from
                           ~/.vst3, /usr/lib/vst3 or /usr/local/lib/vst3 on Linux, Common
                           Files\VST3 on Windows; run from its build folder, the one that
                           build made)
  --demo-rate HZ           sample rate of the built-in demo and of curve measurements
                           (default 48000)
  -h, --help               this text

Examples
  fenmo-render                                   the demo, default settings, to demo-out.wav
  fenmo-render drums.flac --set mode=FET --set threshold=-30 --set ratio=8 --plot drums.png
  fenmo-render mix.wav -o mix-glued.flac --bits 24 --set mode=BUS --set "release=300 ms"
  fenmo-render vocal.wav --set lookahead=5 --set oversampling=4x --bits 32f --json vocal.json
  fenmo-render a.wav b.flac c.mp3 -o rendered/ --format flac -j 2 --preset "Mix Bus"
  fenmo-render pad.wav --set duck=on --set duckrate=1/8 --bpm 128 --time-signature 3/4
  fenmo-render bass.wav --sidechain kick.wav --set extkey=on --set schpf=120
  fenmo-render song.wav --state glue.vstpreset --set mix=50 --save-state glue-50.vstpreset
  fenmo-render --curve-modes all --curve curves.png --csv curves.csv --set ratio=4
  fenmo-render --set bypass=on --float --save-input in.wav -o null.wav
                                                 a bypassed render equals its input

Warnings (a value set to the end of its range, extkey on without a sidechain, a sidechain not
used, shorter than the input or resampled, a mode replaced by --curve-modes all, an integer output
clipped, non-finite input samples) go to stderr, one line each starting with "fenmo-render:
warning:", also with -q and in a batch, and into the JSON's "warnings"; the run goes on.

Exit status: 0 on success, 1 when a render cannot be done (the message names the problem;
no output file is left behind; in a batch: when any file failed), 2 for a command line that
cannot be understood.
)"));
}
} // namespace tamp::render
