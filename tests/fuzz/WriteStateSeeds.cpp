// Writes the state fuzzer's seed corpus: real stored states of every version (1, 2 and 3),
// with default and with changed settings, into the folder named on the command line.

#include "plugin/TampProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
void write (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& block)
{
    folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
}

/** A state as an earlier version stored it: the current tree re-labelled (version 2) or
    without its version (version 1), with the parameters that version knew. */
juce::MemoryBlock olderState (const juce::MemoryBlock& current, int version)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (current.getData(), static_cast<int> (current.getSize()));
    if (version < 2)
    {
        xml->removeAttribute ("stateVersion");
        xml->removeAttribute ("drawerOpen");
        xml->removeAttribute ("drawerPage");
        for (const auto* id :
             { "mode", "oversampling", "colour", "duck", "duckrate", "duckdepth", "ducklength", "duckshape" })
            if (auto* child = xml->getChildByAttribute ("id", id))
                xml->removeChildElement (child, true);
    }
    else
    {
        xml->setAttribute ("stateVersion", version);
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: fenmo_fuzz_state_seeds <folder>\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    TampProcessor processor;
    juce::MemoryBlock defaults;
    processor.getStateInformation (defaults);

    auto set = [&processor] (const char* id, float value)
    {
        auto* p = processor.valueTreeState.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    set ("mode", 2.0f);
    set ("threshold", -42.5f);
    set ("ratio", 20.0f);
    set ("attack", 0.05f);
    set ("release", 2000.0f);
    set ("oversampling", 2.0f);
    set ("lookahead", 12.0f);
    set ("duck", 1.0f);
    set ("duckshape", 3.0f);
    set ("extkey", 1.0f);
    processor.drawerOpen = true;
    processor.drawerPage = 1;
    juce::MemoryBlock changed;
    processor.getStateInformation (changed);

    for (const auto& [name, state] : { std::pair { "defaults", defaults }, { "changed", changed } })
    {
        write (folder, juce::String ("v3-") + name + ".state", state);
        write (folder, juce::String ("v2-") + name + ".state", olderState (state, 2));
        write (folder, juce::String ("v1-") + name + ".state", olderState (state, 1));
    }

    // Inputs that found faults, kept so that every run tries them again: the XML text cut
    // inside an element and followed by UTF-8 lead bytes without their continuation bytes.
    {
        auto cut = changed;
        const auto keep = static_cast<size_t> (cut.getSize() / 2);
        cut.setSize (keep);
        for (int i = 0; i < 40; ++i)
            cut.append ("\xe7", 1);
        cut.append ("", 1);
        auto length = static_cast<uint32_t> (cut.getSize() - 8);
        cut.copyFrom (&length, 4, 4);
        write (folder, "found-utf8-lead-bytes.state", cut);
    }
    return 0;
}
