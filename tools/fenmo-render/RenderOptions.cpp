#include "fenmo-render/RenderOptions.h"

namespace tamp::render
{
namespace
{
juce::File fileArgument (const juce::String& text)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

bool parseNumber (const juce::String& text, double& result)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE"))
        return false;
    result = t.getDoubleValue();
    return std::isfinite (result);
}

bool parseWhole (const juce::String& text, juce::int64& result)
{
    const auto t = text.trim();
    const auto digits = t.startsWithChar ('-') ? t.substring (1) : t;
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 18)
        return false;
    result = t.getLargeIntValue();
    return true;
}

bool isPowerOfTwo (int n) { return n > 0 && (n & (n - 1)) == 0; }
} // namespace

juce::File RenderOptions::outputFile() const
{
    if (output)
        return *output;
    if (input)
        return input->getSiblingFile (input->getFileNameWithoutExtension() + "-out.wav");
    return juce::File::getCurrentWorkingDirectory().getChildFile ("demo-out.wav");
}

ParsedCommandLine parseCommandLine (const juce::StringArray& arguments)
{
    ParsedCommandLine parsed;
    auto& o = parsed.options;
    auto fail = [&parsed] (const juce::String& message)
    {
        parsed.error = message;
        return parsed;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto arg = arguments[i];
        auto value = [&] (juce::String& result)
        {
            if (i + 1 >= arguments.size())
                return false;
            result = arguments[++i];
            return true;
        };
        juce::String v;

        if (arg == "-h" || arg == "--help")
            o.showHelp = true;
        else if (arg == "--float")
            o.floatOutput = true;
        else if (arg == "--no-latency-compensation")
            o.compensateLatency = false;
        else if (arg == "--list-parameters")
            o.listParameters = true;
        else if (arg == "-q" || arg == "--quiet")
            o.quiet = true;
        else if (arg == "-o" || arg == "--output" || arg == "--plugin" || arg == "--sidechain" || arg == "--state"
                 || arg == "--save-state" || arg == "--plot" || arg == "--save-input")
        {
            if (! value (v) || v.isEmpty())
                return fail (arg + " needs a file name");
            const auto file = fileArgument (v);
            if (arg == "-o" || arg == "--output")
                o.output = file;
            else if (arg == "--plugin")
                o.plugin = file;
            else if (arg == "--sidechain")
                o.sidechain = file;
            else if (arg == "--state")
                o.stateIn = file;
            else if (arg == "--save-state")
                o.stateOut = file;
            else if (arg == "--plot")
                o.plot = file;
            else
                o.inputCopy = file;
        }
        else if (arg == "--set")
        {
            if (! value (v) || ! v.containsChar ('=') || v.upToFirstOccurrenceOf ("=", false, false).trim().isEmpty())
                return fail ("--set needs ID=TEXT, e.g. --set threshold=-24");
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
            if (! value (v) || ! parseNumber (v, o.startBeat))
                return fail ("--start-beat needs a number of beats (quarter notes), e.g. 2 or 0.5");
        }
        else if (arg == "--time-signature")
        {
            juce::int64 top = 0, bottom = 0;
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
            if (! value (v) || ! parseWhole (v, n) || n < 1 || n > 65536)
                return fail ("--block needs a block size from 1 to 65536 samples");
            o.blockSize = static_cast<int> (n);
        }
        else if (arg == "--random-blocks")
        {
            juce::int64 seed = 0;
            if (! value (v) || ! parseWhole (v, seed))
                return fail ("--random-blocks needs a whole-number seed");
            o.randomBlockSeed = seed;
        }
        else if (arg == "--demo-rate")
        {
            if (! value (v) || ! parseNumber (v, o.demoSampleRate) || o.demoSampleRate < 8000.0
                || o.demoSampleRate > 384000.0)
                return fail ("--demo-rate needs a sample rate from 8000 to 384000 Hz");
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
            return fail ("unknown option " + arg + " (see --help)");
        else if (o.input)
            return fail ("more than one input file given: " + o.input->getFileName() + " and " + arg);
        else
            o.input = fileArgument (arg);
    }
    return parsed;
}

juce::String helpText()
{
    return R"(fenmo-render: renders audio offline through the Fenmo VST3 plug-in, the way a host does.

usage: fenmo-render [INPUT] [options]

INPUT is a WAV or AIFF file, mono or stereo, rendered at its own sample rate. Without INPUT the
built-in demo is rendered: 8 seconds at 120 BPM of kick, snare, hats and a sustained bass line.

Output
  -o, --output FILE        output file, .wav or .aiff (default: INPUT-out.wav next to INPUT,
                           or demo-out.wav in the working folder); same rate and channels as
                           the input, 24-bit
  --float                  write 32-bit float samples (WAV only)
  --plot FILE.png          draw the input and output levels over time and their difference
  --save-input FILE        also write the input as it was fed to the plug-in (e.g. the demo)
  --save-state FILE        write the plug-in's state after the settings as a .vstpreset
  -q, --quiet              no summary
  The reported latency is compensated, so the output lines up sample for sample with the
  input, and the reported tail is rendered after the input's end.
  --no-latency-compensation  keep the raw host view: the output is delayed by the latency

Settings
  --set ID=TEXT            set a parameter by its ID, with the text a host's entry field
                           takes, parsed by the plug-in itself; repeatable, applied in order
                           after --state. IDs: mode threshold ratio attack release knee makeup
                           mix colour schpf hold range lookahead auto autorelease rms extkey
                           oversampling bypass duck duckrate duckdepth ducklength duckshape
  --state FILE             start from a stored state: a .vstpreset (as --save-state writes)
                           or the plug-in's own state data
  --list-parameters        print every parameter's ID, name and value after --state and
                           --set, then stop
  --sidechain FILE         feed FILE (mono or stereo, the input's sample rate) to the
                           "Sidechain" bus; use with --set extkey=on

Transport (the host plays from the start of the input, so ducking locks to the beat)
  --bpm BPM                tempo, 10 to 1000 (default 120)
  --time-signature N/D     bar, e.g. 3/4 or 6/8 (default 4/4)
  --start-beat BEAT        position of the input's first sample in quarter notes from the
                           start of bar 1 (default 0)

Host behaviour
  --block N                host block size in samples (default 512)
  --random-blocks SEED     vary the block size at random between 1 and N, repeatably
  --plugin PATH            the Fenmo.vst3 bundle to load (default: the one this build made)
  --demo-rate HZ           sample rate of the built-in demo (default 48000)
  -h, --help               this text

Examples
  fenmo-render                                   the demo, default settings, to demo-out.wav
  fenmo-render drums.wav --set mode=FET --set threshold=-30 --set ratio=8 --plot drums.png
  fenmo-render mix.wav -o mix-glued.wav --set mode=BUS --set attack=30 --set "release=300 ms"
  fenmo-render vocal.wav --set lookahead=5 --set oversampling=4x --float
  fenmo-render pad.wav --set duck=on --set duckrate=1/8 --bpm 128 --time-signature 3/4
  fenmo-render bass.wav --sidechain kick.wav --set extkey=on --set schpf=120
  fenmo-render song.wav --state glue.vstpreset --set mix=50 --save-state glue-50.vstpreset
  fenmo-render --set bypass=on --float --save-input in.wav -o null.wav
                                                 a bypassed render equals its input

Exit status: 0 on success, 1 when the render cannot be done (the message names the problem;
no output file is left behind), 2 for a command line that cannot be understood.
)";
}
} // namespace tamp::render
