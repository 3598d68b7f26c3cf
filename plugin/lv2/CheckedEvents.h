#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>

namespace tamp::lv2
{
/** The URIDs the guard reads and writes events with, mapped once per instance. */
struct EventUrids
{
    explicit EventUrids (const LV2_URID_Map& map);

    LV2_URID sequence, object, blank, urid, floatType, doubleType, intType, longType, boolType, chunk;
    LV2_URID patchSet, patchGet, patchProperty, patchValue, patchSubject;
};

/** What a host's input sequence held, after checking. */
struct EventSummary
{
    int forwarded = 0; // events copied for the framework
    int dropped = 0; // events left out: malformed, of a kind the plug-in takes none of, or non-finite
    bool parametersRequested = false; // a patch:Get asked for the plug-in's parameters
};

/** Copies the events of a host's atom sequence that the framework may read into out, a
    sequence of outCapacity bytes (header included): only objects (patch messages and transport
    positions), each checked against its container first: the event against the sequence, each
    property against the object, and a URID against its four bytes. A patch:Set with a value that
    is not a finite number is left out, as is whatever does not fit. An input that is null or
    no sequence gives an empty one. Audio thread; never allocates. */
EventSummary copyCheckedEvents (const LV2_Atom_Sequence* in, LV2_Atom_Sequence* out, std::uint32_t outCapacity,
                                const EventUrids& urids) noexcept;

/** Makes out an empty sequence (for a block that takes no events). */
void clearSequence (LV2_Atom_Sequence* out, const EventUrids& urids) noexcept;

/** Appends the events of from, their times moved by frameOffset, to the sequence to whose
    buffer holds toCapacity bytes; false when some did not fit. Audio thread. */
bool appendEvents (const LV2_Atom_Sequence& from, std::int64_t frameOffset, LV2_Atom_Sequence* to,
                   std::uint32_t toCapacity) noexcept;
} // namespace tamp::lv2
