#include "plugin/TampProcessor.h"

#include "params/ParameterIds.h"
#include "plugin/StateBounds.h"

#include <optional>

namespace
{
namespace id = tamp::params::id;

constexpr int currentStateVersion = 3;
// Plain text, not juce::Identifier: a namespace-scope object with a destructor could be used
// by a state call after the module's statics are gone (a host that exits with an instance).
constexpr const char* stateVersionKey = "stateVersion";
constexpr const char* drawerOpenKey = "drawerOpen";
constexpr const char* drawerPageKey = "drawerPage";
constexpr const char* paramType = "PARAM";
constexpr const char* idKey = "id";
constexpr const char* valueKey = "value";

bool isKnownParameterId (const juce::String& paramId)
{
    for (const auto* known : tamp::params::allIds)
        if (paramId == known)
            return true;
    return false;
}

/** The attribute as a number, or none when it is missing or not a plain finite number (a
    damaged project could hold "nan", "inf" or text): such a value counts as missing. */
std::optional<double> numberAttribute (const juce::XmlElement& element, const char* name)
{
    const auto text = element.getStringAttribute (name);
    if (! tamp::isDecimalNumber (text))
        return std::nullopt;
    return text.getDoubleValue();
}

/** The stored state reduced to what this version knows: the three root properties and one
    PARAM child per known parameter (the first), each with its id and its value if it has one.
    A child whose value is no number is dropped (the parameter takes its default); all else is
    dropped too, so a later save costs the same whatever the stored state carried. */
juce::ValueTree readKnownState (const juce::XmlElement& xml, const juce::Identifier& stateType)
{
    juce::ValueTree tree (stateType);
    for (const auto* key : { stateVersionKey, drawerOpenKey, drawerPageKey })
        if (const auto number = numberAttribute (xml, key))
            tree.setProperty (key, juce::jlimit (-1000000.0, 1000000.0, *number), nullptr);

    for (const auto* child : xml.getChildWithTagNameIterator (paramType))
    {
        const auto paramId = child->getStringAttribute (idKey);
        const auto value = numberAttribute (*child, valueKey);
        const bool unreadable = child->hasAttribute (valueKey) && ! value;
        if (unreadable || ! isKnownParameterId (paramId) || tree.getChildWithProperty (idKey, paramId).isValid())
            continue;
        juce::ValueTree param (paramType);
        param.setProperty (idKey, paramId, nullptr);
        if (value)
            param.setProperty (valueKey, *value, nullptr);
        tree.appendChild (param, nullptr);
    }
    return tree;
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
    if (! tamp::isStateWithinLimits (data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (valueTreeState.state.getType()))
        return;

    auto tree = readKnownState (*xml, valueTreeState.state.getType());
    const int version = static_cast<int> (tree.getProperty (stateVersionKey, 1));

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
