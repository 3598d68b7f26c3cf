// Test entry for binaries that use JUCE: one message manager for the whole run, created on
// the main thread, which is therefore the message thread.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#if __has_include(<juce_gui_basics/juce_gui_basics.h>)
    #include <juce_gui_basics/juce_gui_basics.h>
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Makes JUCE believe it runs as an application, so it installs its X error handlers and
    // an editor window on a bare X server cannot kill the test run.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
