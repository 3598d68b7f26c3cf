// The plug-in's editor as a DAW opens it: created through JUCE's VST3 hosting from the built
// Fenmo.vst3, shown in a host window on the display, given time to draw, and closed again, after
// which the plug-in still processes. Catches a module whose drawing (fonts, images, the display
// connection it opens) fails where the in-process editor tests cannot see it. The LV2's editor
// too: the host hands it the instance it knows, which is the plug-in's guard.

#include "host/HostLoader.h"

#include <gtest/gtest.h>

namespace
{
using namespace tamp::host;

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
