#pragma once

// The .vst3 level of the benchmarks: Fenmo.vst3 loaded through JUCE's VST3 hosting, as a DAW
// built on JUCE loads it. JUCE's hosting needs its own build of the JUCE modules, which cannot
// share an executable with the plug-in code that the other levels call, so it lives in a shared
// library of its own (fenmo-bench-host) behind this plain C interface. The same instances can also
// be called through the raw VST3 interfaces, without JUCE's per-call hosting work. Message thread for
// everything but fenmoHostProcess, which runs on the calling (benchmark) thread.

#if defined(_WIN32)
    #define FENMO_BENCH_HOST_API __declspec(dllexport)
#else
    #define FENMO_BENCH_HOST_API __attribute__ ((visibility ("default")))
#endif

extern "C"
{
    /** One loaded, prepared plug-in instance. */
    struct FenmoHostedPlugin;

    /** The Fenmo.vst3 bundle this build produced. */
    FENMO_BENCH_HOST_API const char* fenmoHostBuiltBundle();

    /** Loads the bundle's plug-in, sets each named parameter from its text (mode "CLEAN", quality
        "Performance", ...), prepares it for sampleRate (Hz) and blockSize and gives it a running
        120 BPM play head. Null on failure, with the reason in error. */
    FENMO_BENCH_HOST_API FenmoHostedPlugin* fenmoHostLoad (const char* bundle, double sampleRate, int blockSize,
                                                           const char* const* names, const char* const* texts,
                                                           int numSettings, char* error, int errorCapacity);

    /** The channels the host buffer holds: main input/output first, then the sidechain. */
    FENMO_BENCH_HOST_API int fenmoHostNumChannels (const FenmoHostedPlugin* plugin);

    /** One host callback over numSamples frames of the given channels, in place. */
    FENMO_BENCH_HOST_API void fenmoHostProcess (FenmoHostedPlugin* plugin, float* const* channels, int numSamples);

    /** The same callback straight through the plug-in's IAudioProcessor::process, below JUCE's
        hosting, as a DAW's audio engine calls it: the main input and sidechain buses on the given
        channels with the output in place over the main input, an empty parameter change list and
        the running transport as the process context. Same thread as fenmoHostProcess. */
    FENMO_BENCH_HOST_API void fenmoHostProcessDirect (FenmoHostedPlugin* plugin, float* const* channels,
                                                      int numSamples);

    /** The latency the plug-in reports, in samples. */
    FENMO_BENCH_HOST_API int fenmoHostLatency (const FenmoHostedPlugin* plugin);

    /** Releases and unloads the instance. */
    FENMO_BENCH_HOST_API void fenmoHostUnload (FenmoHostedPlugin* plugin);
}
