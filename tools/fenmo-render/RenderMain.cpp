// fenmo-render: renders audio offline through Fenmo.vst3, as a host bounces a track.

#include "fenmo-render/RenderCommand.h"

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    // The main thread is the message thread: loading the plug-in, its state and latency reports
    // all need it.
    juce::ScopedJuceInitialiser_GUI juce;
    return tamp::render::runRenderCommand (arguments);
}
