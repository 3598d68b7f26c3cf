/*
 * Copies the events of a host's LV2 atom sequence into a second buffer, passing on those whose
 * sizes and numbers hold up. copyCheckedEvents walks the input and asks verdictOn about each
 * event; for objects, checkObject follows the properties and hands back the patch:value. On this
 * path a size is compared with the bytes left before the data it covers is used. Parameter
 * requests are noted in the summary instead of being copied. appendEvents joins one sequence onto
 * another with its times shifted.
 */
#include "plugin/lv2/CheckedEvents.h"

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <cmath>
#include <cstring>

namespace tamp::lv2
{
namespace
{
constexpr std::uint32_t bodyHeader = sizeof (LV2_Atom_Sequence_Body);
constexpr std::uint32_t eventHeader = sizeof (LV2_Atom_Event);
constexpr std::uint32_t propertyHeader = sizeof (LV2_Atom_Property_Body);
// A host's sequence is never this large; a size field beyond it is garbage.
constexpr std::uint32_t maxSequenceBytes = 1u << 24;

// Rounds up to the 8-byte steps in which atoms are laid out: 20 becomes 24 and 16 stays 16. The
// seven largest 32-bit values would wrap to 0; maxSequenceBytes keeps the sizes in
// copyCheckedEvents far below them.
std::uint32_t padded (std::uint32_t size) noexcept { return (size + 7u) & ~7u; }

const char* bytesOf (const void* p) noexcept { return static_cast<const char*> (p); }

/** True when the atom's value (its numeric kinds) is a finite number or no number at all. */
bool isFiniteOrNotNumeric (const LV2_Atom& value, const EventUrids& u) noexcept
{
    if (value.type == u.floatType && value.size >= sizeof (float))
    {
        float v = 0.0f;
        std::memcpy (&v, &value + 1, sizeof (v));
        return std::isfinite (v);
    }
    if (value.type == u.doubleType && value.size >= sizeof (double))
    {
        double v = 0.0;
        std::memcpy (&v, &value + 1, sizeof (v));
        return std::isfinite (v);
    }
    return true;
}

struct ObjectCheck
{
    // Stays false on every early return of checkObject, so value may be used only once this is
    // true.
    bool wellFormed = false;
    const LV2_Atom* value = nullptr; // patch:value, if there is one
};

/** Checks an object's properties against its size; a URID must hold its four bytes. */
ObjectCheck checkObject (const LV2_Atom_Object& object, const EventUrids& u) noexcept
{
    ObjectCheck check;
    if (object.atom.size < sizeof (LV2_Atom_Object_Body))
        return check;
    const auto* body = bytesOf (&object.body);
    const std::uint32_t end = object.atom.size;
    std::uint32_t offset = sizeof (LV2_Atom_Object_Body);
    while (offset < end)
    {
        if (end - offset < propertyHeader)
            return check;
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*> (body + offset);
        const std::uint32_t valueSize = property->value.size;
        if (valueSize > end - offset - propertyHeader)
            return check;
        if (property->value.type == u.urid && valueSize < sizeof (LV2_URID))
            return check;
        // If patch:value occurs more than once, the last one wins, and that is the one verdictOn
        // tests.
        if (property->key == u.patchValue)
            check.value = &property->value;
        // A float property takes 16 + 4 = 20 bytes, padded to 24. If exactly 20 are left, the
        // object ends without its padding and still counts as well formed.
        const std::uint32_t step = padded (propertyHeader + valueSize);
        if (step > end - offset)
            break; // the last property, unpadded
        offset += step;
    }
    check.wellFormed = true;
    return check;
}

enum class Verdict
{
    forward,
    drop,
    request // a patch:Get: the guard answers it
};

/** Whether the framework may be given this event. */
Verdict verdictOn (const LV2_Atom_Event& event, const EventUrids& u) noexcept
{
    if (event.body.type != u.object && event.body.type != u.blank)
        return Verdict::drop;
    const auto& object = reinterpret_cast<const LV2_Atom_Object&> (event.body);
    const auto check = checkObject (object, u);
    if (! check.wellFormed)
        return Verdict::drop;
    if (object.body.otype == u.patchGet)
        return Verdict::request;
    // A patch:Set without a value is dropped, and so is one whose float or double is NaN or
    // infinite.
    if (object.body.otype == u.patchSet)
        return check.value != nullptr && isFiniteOrNotNumeric (*check.value, u) ? Verdict::forward : Verdict::drop;
    return Verdict::forward;
}

void setEmpty (LV2_Atom_Sequence* out, LV2_URID sequenceType) noexcept
{
    out->atom.type = sequenceType;
    // An atom's size leaves out its own header, so an empty sequence has the size of its body
    // header, 8, and not 0.
    out->atom.size = bodyHeader;
    out->body.unit = 0;
    out->body.pad = 0;
}
} // namespace

EventUrids::EventUrids (const LV2_URID_Map& map)
{
    const auto m = [&map] (const char* uri) { return map.map (map.handle, uri); };
    sequence = m (LV2_ATOM__Sequence);
    object = m (LV2_ATOM__Object);
    blank = m (LV2_ATOM__Blank);
    urid = m (LV2_ATOM__URID);
    floatType = m (LV2_ATOM__Float);
    doubleType = m (LV2_ATOM__Double);
    intType = m (LV2_ATOM__Int);
    longType = m (LV2_ATOM__Long);
    boolType = m (LV2_ATOM__Bool);
    chunk = m (LV2_ATOM__Chunk);
    patchSet = m (LV2_PATCH__Set);
    patchGet = m (LV2_PATCH__Get);
    patchProperty = m (LV2_PATCH__property);
    patchValue = m (LV2_PATCH__value);
    patchSubject = m (LV2_PATCH__subject);
}

void clearSequence (LV2_Atom_Sequence* out, const EventUrids& urids) noexcept { setEmpty (out, urids.sequence); }

EventSummary copyCheckedEvents (const LV2_Atom_Sequence* in, LV2_Atom_Sequence* out, std::uint32_t outCapacity,
                                const EventUrids& u) noexcept
{
    EventSummary summary;
    // Done before the input is checked, so that out is a valid empty sequence on the early return
    // too. It writes 16 bytes without consulting outCapacity, so out must have room for them.
    setEmpty (out, u.sequence);
    if (in == nullptr || in->atom.type != u.sequence || in->atom.size < bodyHeader || in->atom.size > maxSequenceBytes)
        return summary;
    out->body.unit = in->body.unit;

    const auto* events = bytesOf (&in->body);
    const std::uint32_t end = in->atom.size;
    std::uint32_t offset = bodyHeader;
    auto* written = reinterpret_cast<char*> (&out->body);
    while (offset < end)
    {
        if (end - offset < eventHeader)
        {
            ++summary.dropped;
            break;
        }
        const auto& event = *reinterpret_cast<const LV2_Atom_Event*> (events + offset);
        const std::uint32_t bodySize = event.body.size;
        if (bodySize > end - offset - eventHeader)
        {
            ++summary.dropped; // runs past the sequence: nothing after it can be trusted
            break;
        }
        const std::uint32_t size = eventHeader + bodySize;
        // Bytes of out in use, with its 8-byte atom header. Comparing outCapacity with this first
        // keeps the unsigned subtraction below from wrapping. For 64 bytes and an empty sequence,
        // 64 - 16 = 48 are free.
        const std::uint32_t used = sizeof (LV2_Atom) + out->atom.size;
        const auto verdict = verdictOn (event, u);
        if (verdict == Verdict::request)
            summary.parametersRequested = true;
        else if (verdict == Verdict::forward && outCapacity >= used && padded (size) <= outCapacity - used)
        {
            // The sequence's size counts from its body, where written points, so it is also the
            // offset of the next free byte. Zeroing the padding keeps old buffer contents out of
            // the output.
            std::memcpy (written + out->atom.size, &event, size);
            std::memset (written + out->atom.size + size, 0, padded (size) - size);
            out->atom.size += padded (size);
            ++summary.forwarded;
        }
        else
            ++summary.dropped;
        if (padded (size) > end - offset)
            break;
        offset += padded (size);
    }
    return summary;
}

// The target must already hold a valid sequence, as its size gives the write position. Events go
// at its end without sorting, so time order holds only if the shifted times are not earlier than
// those already there. An event at frame 10 with a frameOffset of 256 lands at 266.
bool appendEvents (const LV2_Atom_Sequence& from, std::int64_t frameOffset, LV2_Atom_Sequence* to,
                   std::uint32_t toCapacity) noexcept
{
    if (to == nullptr || from.atom.size < bodyHeader)
        return true;
    const auto* events = bytesOf (&from.body);
    auto* written = reinterpret_cast<char*> (&to->body);
    bool allFitted = true;
    for (std::uint32_t offset = bodyHeader; offset + eventHeader <= from.atom.size;)
    {
        const auto& event = *reinterpret_cast<const LV2_Atom_Event*> (events + offset);
        const std::uint32_t size = eventHeader + event.body.size;
        if (size > from.atom.size - offset)
            break;
        const std::uint32_t used = sizeof (LV2_Atom) + to->atom.size;
        if (toCapacity >= used && padded (size) <= toCapacity - used)
        {
            std::memcpy (written + to->atom.size, &event, size);
            std::memset (written + to->atom.size + size, 0, padded (size) - size);
            reinterpret_cast<LV2_Atom_Event*> (written + to->atom.size)->time.frames += frameOffset;
            to->atom.size += padded (size);
        }
        else
        {
            // The walk goes on after an event that does not fit, so a smaller one behind it may
            // still be appended.
            allFitted = false;
        }
        offset += padded (size);
    }
    return allFitted;
}
} // namespace tamp::lv2
