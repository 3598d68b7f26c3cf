#include "plugin/TampProcessor.h"

#include "params/ParameterIds.h"

namespace
{
namespace id = tamp::params::id;

constexpr int currentStateVersion = 3;
const juce::Identifier stateVersionKey ("stateVersion");
const juce::Identifier drawerOpenKey ("drawerOpen");
const juce::Identifier drawerPageKey ("drawerPage");
const juce::Identifier paramType ("PARAM");
const juce::Identifier idKey ("id");
const juce::Identifier valueKey ("value");

/** A damaged project could hold "nan" or "inf" as a value; such a child is dropped so the
    parameter is treated as missing and takes its default. */
void removeNonFiniteValues (juce::ValueTree& tree)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);
        if (child.hasType (paramType) && child.hasProperty (valueKey)
            && ! std::isfinite (static_cast<double> (child.getProperty (valueKey))))
            tree.removeChild (i, nullptr);
    }
}

/** The framework's XML reader can run past the end of text that is not valid UTF-8 (a lead
    byte whose continuation bytes are missing), so such a state is refused before it gets there:
    it would be unreadable anyway. The text is where getXmlFromBinary takes it from: after an
    eight-byte header whose second word is its length. */
bool hasValidText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return true; // the framework refuses it on its own
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4));
    if (length <= 0)
        return true;
    return juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data) + 8,
                                                  juce::jmin (sizeInBytes - 8, length));
}
} // namespace

void TampProcessor::overrideStoredParam (juce::ValueTree& tree, const juce::String& paramId, double value)
{
    auto child = tree.getChildWithProperty (idKey, paramId);
    if (! child.isValid())
    {
        child = juce::ValueTree (paramType);
        child.setProperty (idKey, paramId, nullptr);
        tree.appendChild (child, nullptr);
    }
    child.setProperty (valueKey, value, nullptr);
}

void TampProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = valueTreeState.copyState();
    tree.setProperty (stateVersionKey, currentStateVersion, nullptr);
    tree.setProperty (drawerOpenKey, drawerOpen.load() ? 1 : 0, nullptr);
    tree.setProperty (drawerPageKey, drawerPage.load(), nullptr);
    if (const auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void TampProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! hasValidText (data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (valueTreeState.state.getType()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    const int version = tree.hasProperty (stateVersionKey) ? static_cast<int> (tree.getProperty (stateVersionKey)) : 1;

    // Older versions had no modes, oversampling, colour or ducking: those restore as the
    // sound the project was made with.
    if (version < 2)
    {
        for (const auto* paramId : { id::mode, id::oversampling, id::colour, id::duck })
            overrideStoredParam (tree, paramId, 0.0);
    }
    else if (version == 2)
    {
        overrideStoredParam (tree, id::duck, 0.0);
    }

    removeNonFiniteValues (tree);

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! tree.getChildWithProperty (idKey, ranged->paramID).isValid())
                ranged->setValueNotifyingHost (ranged->getDefaultValue());

    valueTreeState.replaceState (tree);

    drawerOpen.exchange (static_cast<int> (tree.getProperty (drawerOpenKey, 0)) != 0);
    drawerPage.exchange (juce::jlimit (0, 1, static_cast<int> (tree.getProperty (drawerPageKey, 0))));

    if (juce::MessageManager::existsAndIsCurrentThread())
        updateLatency (true);
}
