/*
 * Stands between the framework and a host's attribute list, rejecting null ids and passing calls
 * on to the wrapped list. Reading a string is the exception: the host fills a local buffer first,
 * and a bounded, terminated copy goes to the reader.
 */
#include "plugin/vst3/BoundedAttributes.h"

#include <algorithm>

namespace tamp::vst3
{
using namespace Steinberg;

BoundedAttributes::BoundedAttributes (Vst::IAttributeList* hostList) : list (hostList) {}

BoundedAttributes::~BoundedAttributes() = default;

tresult BoundedAttributes::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    const auto wanted = FUID::fromTUID (iid);
    if (wanted == FUnknown::iid || wanted == Vst::IAttributeList::iid)
        return handOut (static_cast<Vst::IAttributeList*> (this), obj);
    *obj = nullptr;
    return kNoInterface;
}

tresult BoundedAttributes::setInt (AttrID id, int64 value)
{
    return id == nullptr ? kInvalidArgument : list->setInt (id, value);
}

tresult BoundedAttributes::getInt (AttrID id, int64& value)
{
    return id == nullptr ? kInvalidArgument : list->getInt (id, value);
}

tresult BoundedAttributes::setFloat (AttrID id, double value)
{
    return id == nullptr ? kInvalidArgument : list->setFloat (id, value);
}

tresult BoundedAttributes::getFloat (AttrID id, double& value)
{
    return id == nullptr ? kInvalidArgument : list->getFloat (id, value);
}

tresult BoundedAttributes::setString (AttrID id, const Vst::TChar* string)
{
    return id == nullptr || string == nullptr ? kInvalidArgument : list->setString (id, string);
}

tresult BoundedAttributes::getString (AttrID id, Vst::TChar* string, uint32 sizeInBytes)
{
    constexpr uint32 charBytes = sizeof (Vst::TChar);
    // At least one character must fit, because the terminator is written in any case.
    if (id == nullptr || string == nullptr || sizeInBytes < charBytes)
        return kInvalidArgument;
    // The host writes into a buffer of ours; as much of its text as fits with a terminator goes
    // to the reader's buffer.
    Vst::String128 hostText {};
    // Counted in characters: with two-byte characters, 64 bytes give 32, while 300 bytes give 150,
    // cut to the 128 that hostText holds.
    const auto capacity = std::min<uint32> (sizeInBytes / charBytes, 128);
    const auto result = list->getString (id, hostText, capacity * charBytes);
    uint32 length = 0;
    // Stops one short of capacity, so text that fills all 32 places is cut to 31 and the
    // terminator still fits.
    while (length + 1 < capacity && hostText[length] != 0)
        ++length;
    std::copy (hostText, hostText + length, string);
    string[length] = 0;
    // The host's result is passed on unchanged. If it failed without writing, the zeroed hostText
    // leaves the reader an empty string.
    return result;
}

tresult BoundedAttributes::setBinary (AttrID id, const void* data, uint32 sizeInBytes)
{
    return id == nullptr ? kInvalidArgument : list->setBinary (id, data, sizeInBytes);
}

tresult BoundedAttributes::getBinary (AttrID id, const void*& data, uint32& sizeInBytes)
{
    return id == nullptr ? kInvalidArgument : list->getBinary (id, data, sizeInBytes);
}
} // namespace tamp::vst3
