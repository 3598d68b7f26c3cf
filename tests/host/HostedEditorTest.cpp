// The plug-in's editor as a DAW opens it: created through JUCE's VST3 hosting from the built
// Fenmo.vst3, shown in a host window on the display, given time to draw, and closed again, after
// which the plug-in still processes. Catches a module whose drawing (fonts, images, the display
// connection it opens) fails where the in-process editor tests cannot see it. The LV2's editor
// too: the host hands it the instance it knows, which is the plug-in's guard. A user's clicks on
// the VST3's panel (real pointer events through xdotool, for the Windows build under Wine on an X
// display too) open and close the drawer: the host's window follows.

#include "host/HostLoader.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace tamp::host;

/** Runs the message loop until done() holds or a few seconds have passed; done()'s last answer. */
bool pumpUntil (const std::function<bool()>& done)
{
    for (int wait = 0; wait < 300 && ! done(); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

/** The xdotool to run: FENMO_XDOTOOL names it where the search path does not find it (a Windows
    program under Wine starts a Unix program by its Unix path). */
juce::String xdotool()
{
    const auto named = juce::SystemStats::getEnvironmentVariable ("FENMO_XDOTOOL", {});
    return named.isNotEmpty() ? named : juce::String ("xdotool");
}

/** Raises the window over any other on the display and clicks the left button at a point of the
    screen with xdotool, a real pointer click through the display server; false if it could not. */
bool clickAt (juce::Component& window, juce::Point<int> screen)
{
    juce::StringArray command { xdotool() };
#if JUCE_LINUX
    command.addArray ({ "windowraise", juce::String (static_cast<juce::int64> (
                                           reinterpret_cast<juce::pointer_sized_int> (window.getWindowHandle()))) });
#else
    // The window's handle is no X window here: the window raises itself.
    window.toFront (false);
#endif
    command.addArray ({ "mousemove", juce::String (screen.x), juce::String (screen.y), "click", "1" });
    juce::ChildProcess clicker;
    if (! clicker.start (command))
        return false;
#if JUCE_WINDOWS
    // Under Wine a Unix program runs detached, with no process handle to wait for: the pointer's
    // arrival shows it ran, and the callers wait for the click's effect.
    return pumpUntil ([&] { return juce::Desktop::getMousePosition() == screen; });
#else
    return clicker.waitForProcessToFinish (10000) && clicker.getExitCode() == 0;
#endif
}

/** A property of the plug-in's stored state (the drawer's state lives there), as the host's
    state holds it: the component's state in base64 inside the host's own XML. */
juce::String storedProperty (juce::AudioProcessor& plugin, const char* name)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto host =
        juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    const auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock state;
    if (component == nullptr || ! state.fromBase64Encoding (component->getAllSubText()))
        return {};
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    return xml != nullptr ? xml->getStringAttribute (name) : juce::String();
}

TEST (HostedEditor, TheDrawerOpensAndClosesFromThePanelAndTheHostWindowFollows)
{
    juce::String error;
    auto plugin = loadPlugin (builtPluginBundle(), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (40, 40);
    editor->setVisible (true);
    editor->addToDesktop (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    ASSERT_EQ (editor->getWidth(), 1072);
    ASSERT_EQ (editor->getHeight(), 272);

    // At scale 1 a design point (X, Y) of the panel is the window point (X + 20, Y - 14): the
    // centres of the SIDECHAIN button (348, 238, 84, 24) and of the drawer's DUCK tab
    // (138, 314, 46, 18).
    const auto sidechain = editor->localPointToGlobal (juce::Point<int> (348 + 42 + 20, 238 + 12 - 14));
    const auto duckTab = editor->localPointToGlobal (juce::Point<int> (138 + 23 + 20, 314 + 9 - 14));
    const auto heightIs = [&] (int height) { return pumpUntil ([&] { return editor->getHeight() == height; }); };

    ASSERT_TRUE (clickAt (*editor, sidechain)) << "xdotool could not click";
    EXPECT_TRUE (heightIs (452)) << "the host's window is " << editor->getWidth() << " x " << editor->getHeight();
    EXPECT_EQ (editor->getWidth(), 1072);
    EXPECT_EQ (storedProperty (*plugin, "drawerPage"), "0");

    ASSERT_TRUE (clickAt (*editor, duckTab));
    EXPECT_TRUE (pumpUntil ([&] { return storedProperty (*plugin, "drawerPage") == "1"; })) << "the DUCK page";
    // Longer than the drawer's fit check: a drawer the host's window could not follow closes again.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    EXPECT_EQ (editor->getHeight(), 452);
    EXPECT_EQ (storedProperty (*plugin, "drawerOpen"), "1");

    ASSERT_TRUE (clickAt (*editor, sidechain));
    EXPECT_TRUE (heightIs (272)) << "the host's window is " << editor->getWidth() << " x " << editor->getHeight();

    // The user drags the window larger: the editor keeps its aspect ratio.
    editor->setSize (1608, 500);
    EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 1608; }));
    EXPECT_NEAR (editor->getHeight(), 1608 * 272 / 1072, 1);

    // JUCE's embedding window answers the plug-in window's resizes later, from the message
    // loop, with its own address: it must not be gone by then.
    editor->setVisible (false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

void openDrawAndClose (std::unique_ptr<juce::AudioPluginInstance> plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_GT (editor->getWidth(), 100);
    EXPECT_GT (editor->getHeight(), 100);

    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    ASSERT_TRUE (editor->isOnDesktop());
    // Long enough for the plug-in's timers and its first paints on the display.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_GT (editor->getWidth(), 100);

    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    juce::AudioBuffer<float> buffer (plugin->getTotalNumInputChannels(), 512);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.25f * std::sin (0.05f * static_cast<float> (i)));
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    for (int c = 0; c < plugin->getTotalNumOutputChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
}

TEST (HostedEditor, OpensInAHostWindowDrawsAndClosesAgain)
{
    juce::String error;
    auto plugin = loadPlugin (builtPluginBundle(), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    openDrawAndClose (std::move (plugin));
}

#if JUCE_PLUGINHOST_LV2
TEST (HostedEditor, TheLv2EditorOpensInAHostWindowDrawsAndClosesAgain)
{
    juce::String error;
    auto plugin = loadLv2Plugin (builtLv2Bundle().getParentDirectory(), builtLv2Uri(), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 512);
    openDrawAndClose (std::move (plugin));
}
#endif
} // namespace
