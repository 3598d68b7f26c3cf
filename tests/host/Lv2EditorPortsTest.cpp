// The host's control ports follow what the plug-in holds while its LV2 editor is open: JUCE's LV2
// hosting lists each parameter twice, as a control port and as a patch:Set property, and routes
// what the plug-in's UI writes to a port into that port's parameter. A change that does not come
// through the ports (the property here; the editor and a restored state take the same way into
// the plug-in) shows on the ports once the editor is open, and stays there without fighting
// the plug-in or the host; without the editor nothing writes the ports.

#include "host/Lv2TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>

#if JUCE_PLUGINHOST_LV2 && JUCE_LINUX

namespace
{
using namespace tamp::testing;

constexpr double rate = 48000.0;
constexpr int block = 512;

/** A setting as the description declares it: the parameter's symbol, a value in its units (a
    scale point's label for a list), as the property takes it, and what the host's control of the
    port then shows (a number, a list's label, On or Off for a switch). */
struct Setting
{
    const char* symbol;
    const char* text;
    const char* shown;
};

/** The host's parameter for the control port ("sym:…") or the property ("des:…") of a symbol. */
juce::AudioProcessorParameter* hostedParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == id)
                return parameter;
    return nullptr;
}

juce::AudioProcessorParameter* port (juce::AudioPluginInstance& plugin, const char* symbol)
{
    return hostedParameter (plugin, juce::String ("sym:") + symbol);
}

juce::AudioProcessorParameter* property (juce::AudioPluginInstance& plugin, const char* symbol)
{
    return hostedParameter (plugin, "des:" + tamp::host::builtLv2Uri() + ":" + symbol);
}

/** True when the host's control of the symbol's port shows what the setting says. */
bool portShows (juce::AudioPluginInstance& plugin, const Setting& s)
{
    const auto text = port (plugin, s.symbol)->getCurrentValueAsText();
    const auto expected = juce::String (s.shown);
    if (! expected.containsOnly ("-0123456789."))
        return text == expected;
    return text.containsOnly ("-0123456789.e") && std::abs (text.getFloatValue() - expected.getFloatValue()) < 1.0e-3f;
}

void setText (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    parameter.setValueNotifyingHost (parameter.getValueForText (text));
}

/** Host blocks of silence, each followed by 10 ms of message loop (the host's UI timer runs
    there), until done() holds or about three seconds have passed; done()'s last answer. */
bool runUntil (juce::AudioPluginInstance& plugin, const std::function<bool()>& done)
{
    juce::AudioBuffer<float> buffer (std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                     block);
    juce::MidiBuffer midi;
    for (int i = 0; i < 300 && ! done(); ++i)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
        tamp::host::pumpMessages (10);
    }
    return done();
}

void runBlocks (juce::AudioPluginInstance& plugin, int blocks)
{
    int left = blocks;
    runUntil (plugin, [&] { return left-- <= 0; });
}

double stored (juce::AudioPluginInstance& plugin, const char* symbol)
{
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    const auto state = pluginStateInLv2State (saved.toString());
    return state != nullptr ? storedParameterValue (*state, symbol) : std::nan ("");
}

// Away from the defaults (Threshold -18 dB, Ratio 4:1, Mode BUS, Auto Release off).
const Setting firstSettings[] = {
    { "threshold", "-30", "-30" },
    { "ratio", "8", "8" },
    { "mode", "OPTO", "OPTO" },
    { "autorelease", "On", "On" },
};
const Setting secondSettings[] = {
    { "threshold", "-40", "-40" },
    { "ratio", "2", "2" },
    { "mode", "FET", "FET" },
    { "autorelease", "Off", "Off" },
};
// The plug-in's stored values of those settings (Mode's choices are counted from 0, CLEAN).
const double firstStored[] = { -30.0, 8.0, 3.0, 1.0 };
const double secondStored[] = { -40.0, 2.0, 2.0, 0.0 };

bool portsRead (juce::AudioPluginInstance& plugin, const Setting (&settings)[4])
{
    for (const auto& s : settings)
        if (! portShows (plugin, s))
            return false;
    return true;
}

TEST (Lv2EditorPorts, ChangesAwayFromThePortsReachTheHostsPortsWhileTheEditorIsOpenAndOnlyThen)
{
    auto plugin = loadBuiltLv2 (rate, block);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (rate, block);
    for (const auto& s : firstSettings)
    {
        ASSERT_NE (port (*plugin, s.symbol), nullptr) << s.symbol;
        ASSERT_NE (property (*plugin, s.symbol), nullptr) << s.symbol;
    }

    // Without the editor the plug-in takes the properties and the ports keep what they held.
    for (const auto& s : firstSettings)
        setText (*property (*plugin, s.symbol), s.text);
    EXPECT_TRUE (runUntil (*plugin, [&] { return std::abs (stored (*plugin, "threshold") + 30.0) < 1.0e-4; }))
        << "the plug-in never took the property";
    runBlocks (*plugin, 20);
    for (size_t i = 0; i < std::size (firstSettings); ++i)
        EXPECT_NEAR (stored (*plugin, firstSettings[i].symbol), firstStored[i], 1.0e-4) << firstSettings[i].symbol;
    const Setting defaults[] = {
        { "threshold", "", "-18" }, { "ratio", "", "4" }, { "mode", "", "BUS" }, { "autorelease", "", "Off" }
    };
    EXPECT_TRUE (portsRead (*plugin, defaults)) << "something wrote the ports without the editor";

    // Opened, the editor brings the host's ports to what the plug-in holds.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    EXPECT_TRUE (runUntil (*plugin, [&] { return portsRead (*plugin, firstSettings); }))
        << "Threshold's port reads " << port (*plugin, "threshold")->getCurrentValueAsText();

    // While it is open, a change of the plug-in's follows on the ports, and the ports written back
    // apply nothing new: the plug-in keeps exactly what it took, and the ports stay.
    for (const auto& s : secondSettings)
        setText (*property (*plugin, s.symbol), s.text);
    EXPECT_TRUE (runUntil (*plugin, [&] { return portsRead (*plugin, secondSettings); }))
        << "Threshold's port reads " << port (*plugin, "threshold")->getCurrentValueAsText();
    const auto threshold = stored (*plugin, "threshold");
    EXPECT_NEAR (threshold, -40.0, 1.0e-4);
    runBlocks (*plugin, 30);
    EXPECT_EQ (stored (*plugin, "threshold"), threshold) << "the port written back moved the plug-in";
    for (size_t i = 0; i < std::size (secondSettings); ++i)
        EXPECT_NEAR (stored (*plugin, secondSettings[i].symbol), secondStored[i], 1.0e-4) << secondSettings[i].symbol;
    EXPECT_TRUE (portsRead (*plugin, secondSettings));

    // The host moving a port still wins, and the editor leaves the host's port where it put it.
    setText (*port (*plugin, "threshold"), "-10");
    EXPECT_TRUE (runUntil (*plugin, [&] { return std::abs (stored (*plugin, "threshold") + 10.0) < 1.0e-4; }));
    runBlocks (*plugin, 30);
    EXPECT_NEAR (port (*plugin, "threshold")->getCurrentValueAsText().getFloatValue(), -10.0f, 1.0e-3f);
    EXPECT_NEAR (stored (*plugin, "threshold"), -10.0, 1.0e-4);

    editor.reset();
    tamp::host::pumpMessages (50);
}
} // namespace

#endif
