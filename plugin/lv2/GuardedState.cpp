// The stored-state side of GuardedInstance: the framework's state with the text it restores
// checked first, and the control ports' last values beside it.

#include "plugin/lv2/GuardedInstance.h"

#include "plugin/lv2/CheckedLv2State.h"

#include <cmath>
#include <cstring>

namespace tamp::lv2
{
// Gives one number per control port, in port order and separated by spaces, such as "0.5 1 20".
// takeStoredPortValues matches them by position, so a port without a parameter still takes its
// place.
juce::String GuardedInstance::portValuesText() const
{
    juce::StringArray values;
    for (const auto& port : controlPorts)
    {
        // A port that has not been seen is stored as the parameter's default, which is also what
        // the first run of a new instance would measure it against.
        const float value = port.seen || port.parameter == nullptr
                                ? port.lastSeen
                                : port.parameter->convertFrom0to1 (port.parameter->getDefaultValue());
        values.add (juce::String (value));
    }
    return values.joinIntoString (" ");
}

void GuardedInstance::takeStoredPortValues (const char* text, std::size_t length)
{
    // Only ports this instance has not run with yet: for the others, what moved since the last
    // run is known here.
    const auto* nul = static_cast<const char*> (std::memchr (text, 0, length));
    const auto used = nul != nullptr ? static_cast<std::size_t> (nul - text) : length;
    // Bounds the work before the text is copied and split into tokens.
    if (used > 16384)
        return;
    juce::StringArray values;
    values.addTokens (juce::String::fromUTF8 (text, static_cast<int> (used)), " ", "");
    // The values carry no names, so a different count, such as 10 values for 11 ports, leaves no
    // way to tell which belongs to which, and none is taken.
    if (values.size() != static_cast<int> (controlPorts.size()))
        return;
    for (size_t i = 0; i < controlPorts.size(); ++i)
    {
        auto& port = controlPorts[i];
        const float value = values[static_cast<int> (i)].getFloatValue();
        // Marking the port as seen makes the next run compare it with the stored value instead of
        // the default. With 0.5 stored, a port at 0.5 leaves the restored parameter alone, while
        // one at 0.75 sets it. Both fields are plain, not atomic, so this must not overlap with a
        // run.
        if (! port.seen && std::isfinite (value))
        {
            port.lastSeen = value;
            port.seen = true;
        }
    }
}

LV2_State_Status GuardedInstance::save (LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t flags,
                                        const LV2_Feature* const* features) noexcept
{
    const auto* state = static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));
    if (store == nullptr || state == nullptr || state->save == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    try
    {
        const auto status = state->save (framework, store, handle, flags, features);
        // The port values only make sense beside a stored state, so they are added once the
        // framework has stored its own.
        if (status == LV2_STATE_SUCCESS)
        {
            const auto text = portValuesText();
            // The size includes the terminating null, as an LV2 string's does. The result of this
            // store is not looked at: save reports the framework's status, and restore manages
            // without the port values.
            store (handle, portValuesKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, stringType,
                   LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
        }
        return status;
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

namespace
{
/** Hands the framework the checked text, and nothing else it might ask for. */
struct CheckedRetrieval
{
    LV2_URID key, type;
    // Only a reference, so the block has to live until the framework's restore returns; restore
    // keeps it as a local for that long.
    const juce::MemoryBlock& text;

    static const void* retrieve (LV2_State_Handle handle, std::uint32_t key, size_t* size, std::uint32_t* type,
                                 std::uint32_t* flags)
    {
        const auto& self = *static_cast<const CheckedRetrieval*> (handle);
        // A null tells the framework that the state holds no such property.
        if (key != self.key)
            return nullptr;
        if (size != nullptr)
            *size = self.text.getSize();
        if (type != nullptr)
            *type = self.type;
        if (flags != nullptr)
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self.text.getData();
    }
};
} // namespace

LV2_State_Status GuardedInstance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                           std::uint32_t flags, const LV2_Feature* const* features) noexcept
{
    const auto* state = static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));
    if (retrieve == nullptr || state == nullptr || state->restore == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    try
    {
        size_t size = 0;
        std::uint32_t type = 0, valueFlags = 0;
        const auto* data = retrieve (handle, stateKey, &size, &type, &valueFlags);
        if (data == nullptr)
            return LV2_STATE_ERR_NO_PROPERTY;
        if (type != stringType)
            return LV2_STATE_ERR_BAD_TYPE;
        juce::MemoryBlock decoded;
        // Only the verdict counts here. The decoded bytes are dropped, and the framework decodes
        // the text again for itself. A refused text returns before the framework is called, so the
        // parameters stay as they were.
        if (lv2StateProblem (static_cast<const char*> (data), size, decoded).isNotEmpty())
            return LV2_STATE_ERR_UNKNOWN;

        // The text as checked, ending in its null, whatever the host's buffer holds later.
        const auto* nul = static_cast<const char*> (std::memchr (data, 0, size));
        // Stops at the first null, as lv2StateProblem does, so that the framework gets exactly the
        // characters that were checked.
        const auto used = nul != nullptr ? static_cast<size_t> (nul - static_cast<const char*> (data)) : size;
        juce::MemoryBlock text (data, used);
        // The one byte of an empty literal is its null.
        text.append ("", 1);
        CheckedRetrieval checked { stateKey, stringType, text };
        const auto status = state->restore (framework, &CheckedRetrieval::retrieve, &checked, flags, features);
        size_t portsSize = 0;
        std::uint32_t portsType = 0;
        // Asked of the host directly, since CheckedRetrieval answers for the state's key alone. A
        // state without port values, or with another type, is still restored; unseen ports are
        // then measured against their defaults.
        if (const auto* ports = retrieve (handle, portValuesKey, &portsSize, &portsType, &valueFlags);
            ports != nullptr && portsType == stringType)
            takeStoredPortValues (static_cast<const char*> (ports), portsSize);
        // The restore may have changed any parameter, so the next run with an output sequence
        // sends them all.
        announcePending.store (true);
        return status;
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}
} // namespace tamp::lv2
