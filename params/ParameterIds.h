/*
 * Holds the ID string of each parameter once, together with the list that fixes their order. The
 * layout creates parameters under these IDs and ParameterHandles looks them up by the same
 * constants, so a mistyped name fails to compile instead of failing at run time. Saved states
 * contain the strings themselves, so a changed string no longer matches its old stored value.
 */
#pragma once

namespace tamp::params
{
/** The parameter IDs: the stored state, the editor and the engine address parameters by them. */
namespace id
{
    inline constexpr const char* mode = "mode";
    inline constexpr const char* threshold = "threshold";
    inline constexpr const char* ratio = "ratio";
    inline constexpr const char* attack = "attack";
    inline constexpr const char* release = "release";
    inline constexpr const char* knee = "knee";
    inline constexpr const char* makeup = "makeup";
    inline constexpr const char* mix = "mix";
    inline constexpr const char* colour = "colour";
    inline constexpr const char* schpf = "schpf";
    inline constexpr const char* hold = "hold";
    inline constexpr const char* range = "range";
    inline constexpr const char* lookahead = "lookahead";
    // The one ID whose text differs from its constant, as auto is a C++ keyword and cannot be a
    // name. Search saved states for "auto", not "autoMakeup".
    inline constexpr const char* autoMakeup = "auto";
    inline constexpr const char* autorelease = "autorelease";
    inline constexpr const char* rms = "rms";
    inline constexpr const char* extkey = "extkey";
    inline constexpr const char* oversampling = "oversampling";
    inline constexpr const char* bypass = "bypass";
    inline constexpr const char* duck = "duck";
    inline constexpr const char* duckrate = "duckrate";
    inline constexpr const char* duckdepth = "duckdepth";
    inline constexpr const char* ducklength = "ducklength";
    inline constexpr const char* duckshape = "duckshape";
} // namespace id

/** Every parameter ID in layout order (the host's parameter index). */
inline constexpr const char* allIds[] = { id::mode,        id::threshold,    id::ratio,     id::attack,   id::release,
                                          id::knee,        id::makeup,       id::mix,       id::colour,   id::schpf,
                                          id::hold,        id::range,        id::lookahead, id::autoMakeup,
                                          id::autorelease, id::rms,          id::extkey,    id::oversampling,
                                          id::bypass,      id::duck,         id::duckrate,  id::duckdepth,
                                          id::ducklength,  id::duckshape };

// Adding a parameter means changing this number, the list, createLayout and ParameterHandles with
// its own count. The check below compares only the number of entries, not their order.
inline constexpr int numParameters = 24;
static_assert (sizeof (allIds) / sizeof (allIds[0]) == numParameters);
} // namespace tamp::params
