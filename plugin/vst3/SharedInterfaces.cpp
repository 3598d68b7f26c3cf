/*
 * Stands between a host and the framework's objects: each call is checked here and forwarded only
 * if it passes. The unit queries need nothing but their own units pointer. The connection calls
 * also share one list of enrolled guards, kept under a mutex. A guard enters that list through
 * enrol and leaves it on destruction; in between, connect and disconnect use it to swap a peer
 * guard for the framework object behind it, and notify uses it to check a controller address.
 */
#include "plugin/vst3/SharedInterfaces.h"

#include "plugin/vst3/GuardSupport.h"
#include "plugin/vst3/GuardedHandler.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tamp::vst3
{
using namespace Steinberg;

int32 GuardedUnitInfo::getUnitCount()
{
    return units ? valueSafely<int32> (0, [&] { return units->getUnitCount(); }) : 0;
}

tresult GuardedUnitInfo::getUnitInfo (int32 unitIndex, Vst::UnitInfo& info)
{
    // The bound is asked for anew on each call rather than stored, so it follows the framework's
    // current count. Without units the count is not asked for at all.
    if (! units || ! isIndexBelow (unitIndex, getUnitCount()))
        return kInvalidArgument;
    return answerSafely ([&] { return units->getUnitInfo (unitIndex, info); });
}

int32 GuardedUnitInfo::getProgramListCount()
{
    return units ? valueSafely<int32> (0, [&] { return units->getProgramListCount(); }) : 0;
}

tresult GuardedUnitInfo::getProgramListInfo (int32 listIndex, Vst::ProgramListInfo& info)
{
    if (! units || ! isIndexBelow (listIndex, getProgramListCount()))
        return kInvalidArgument;
    return answerSafely ([&] { return units->getProgramListInfo (listIndex, info); });
}

tresult GuardedUnitInfo::getProgramName (Vst::ProgramListID listId, int32 programIndex, Vst::String128 name)
{
    // Only a negative program index is refused here. The list ID is an identifier, not an index,
    // so it goes on unchanged for the framework's object to judge.
    if (! units || name == nullptr || programIndex < 0)
        return kInvalidArgument;
    return answerSafely ([&] { return units->getProgramName (listId, programIndex, name); });
}

tresult GuardedUnitInfo::getProgramInfo (Vst::ProgramListID listId, int32 programIndex, Vst::CString attributeId,
                                         Vst::String128 attributeValue)
{
    if (! units || attributeId == nullptr || attributeValue == nullptr || programIndex < 0)
        return kInvalidArgument;
    return answerSafely ([&] { return units->getProgramInfo (listId, programIndex, attributeId, attributeValue); });
}

tresult GuardedUnitInfo::hasProgramPitchNames (Vst::ProgramListID listId, int32 programIndex)
{
    if (! units || programIndex < 0)
        return kInvalidArgument;
    return answerSafely ([&] { return units->hasProgramPitchNames (listId, programIndex); });
}

tresult GuardedUnitInfo::getProgramPitchName (Vst::ProgramListID listId, int32 programIndex, int16 midiPitch,
                                              Vst::String128 name)
{
    // MIDI note numbers run from 0 to 127, so 127 is forwarded and 128 is refused.
    if (! units || name == nullptr || programIndex < 0 || midiPitch < 0 || midiPitch > 127)
        return kInvalidArgument;
    return answerSafely ([&] { return units->getProgramPitchName (listId, programIndex, midiPitch, name); });
}

Vst::UnitID GuardedUnitInfo::getSelectedUnit()
{
    // The return type has no room for an error code, so a missing unit interface is answered with
    // the root unit.
    return units ? valueSafely<Vst::UnitID> (Vst::kRootUnitId, [&] { return units->getSelectedUnit(); })
                 : Vst::kRootUnitId;
}

tresult GuardedUnitInfo::selectUnit (Vst::UnitID unitId)
{
    const HostCall hostCall;
    if (! units)
        return kInvalidArgument;
    return answerSafely ([&] { return units->selectUnit (unitId); });
}

tresult GuardedUnitInfo::getUnitByBus (Vst::MediaType type, Vst::BusDirection dir, int32 busIndex, int32 channel,
                                       Vst::UnitID& unitId)
{
    // A refusal here returns before unitId is written, so the caller's value stays as it was.
    if (! units || busIndex < 0 || channel < 0)
        return kInvalidArgument;
    return answerSafely ([&] { return units->getUnitByBus (type, dir, busIndex, channel, unitId); });
}

tresult GuardedUnitInfo::setUnitProgramData (int32 listOrUnitId, int32 programIndex, IBStream* data)
{
    const HostCall hostCall;
    if (! units || data == nullptr)
        return kInvalidArgument;
    return answerSafely ([&] { return units->setUnitProgramData (listOrUnitId, programIndex, data); });
}

namespace
{
/** A guard's connection point as its peers find it. */
struct Enrolled
{
    // Serves as the key for lookup and removal.
    const GuardedConnection* guard;
    // Not counted: the guard's own connection member keeps the object alive for as long as the
    // entry exists.
    Vst::IConnectionPoint* framework;
    bool isController;
    const void* frameworkController;
};

// Not recursive, so it must not be held while calling into the framework, which could come back
// into a guard.
std::mutex enrolledLock;

// Call only with enrolledLock held, and keep it for as long as the reference is used.
std::vector<Enrolled>& enrolled()
{
    static std::vector<Enrolled> guards;
    return guards;
}

// The int attribute by which the framework's controller tells a component it cannot reach
// directly its own address.
constexpr const char* controllerAddressAttribute = "JuceVST3EditController";

bool isLiveFrameworkController (int64 address)
{
    const std::scoped_lock lock (enrolledLock);
    // The address comes out of a message, so it is only compared as a number and never
    // dereferenced.
    for (const auto& guard : enrolled())
        if (guard.isController
            && reinterpret_cast<std::uintptr_t> (guard.frameworkController) == static_cast<std::uintptr_t> (address))
            return true;
    return false;
}
} // namespace

GuardedConnection::~GuardedConnection()
{
    // This body runs before the connection member is destroyed, so the entry is gone before the
    // framework's object can be released. A guard that never enrolled finds nothing to erase.
    const std::scoped_lock lock (enrolledLock);
    auto& guards = enrolled();
    guards.erase (std::remove_if (guards.begin(), guards.end(), [this] (const Enrolled& e) { return e.guard == this; }),
                  guards.end());
}

void GuardedConnection::enrol (Side guardSide, const void* frameworkController)
{
    side = guardSide;
    // A guard without a connection stays out of the list, so peerFor on another guard would hand
    // it back like a host's object.
    if (! connection)
        return;
    const std::scoped_lock lock (enrolledLock);
    enrolled().push_back ({ this, connection.get(), side == Side::controller, frameworkController });
}

IPtr<Vst::IConnectionPoint> GuardedConnection::peerFor (Vst::IConnectionPoint* other)
{
    const std::scoped_lock lock (enrolledLock);
    // The returned IPtr takes its reference while the lock is held, so the guard found cannot
    // leave the list first. For example, a component asking about a controller's guard compares
    // true with false and gets the framework's object; asking about another component's guard, or
    // its own, compares false with false and gets null.
    for (const auto& guard : enrolled())
        if (static_cast<const Vst::IConnectionPoint*> (guard.guard) == other)
            return guard.isController != (side == Side::controller) ? IPtr<Vst::IConnectionPoint> (guard.framework)
                                                                    : IPtr<Vst::IConnectionPoint>();
    return IPtr<Vst::IConnectionPoint> (other);
}

tresult GuardedConnection::connect (Vst::IConnectionPoint* other)
{
    const HostCall hostCall;
    if (! connection || other == nullptr)
        return kInvalidArgument;
    // The lock is already released when peerFor returns, and peer holds its reference until the
    // forwarded call is over.
    const auto peer = peerFor (other);
    if (! peer)
        return kResultFalse;
    return answerSafely ([&] { return connection->connect (peer); });
}

tresult GuardedConnection::disconnect (Vst::IConnectionPoint* other)
{
    const HostCall hostCall;
    if (! connection || other == nullptr)
        return kInvalidArgument;
    // The same lookup as in connect, so the framework is given the object it was connected to
    // while that peer is still enrolled.
    const auto peer = peerFor (other);
    if (! peer)
        return kResultFalse;
    // The framework lets go of its peer here, which can be the last of an instance.
    const InstanceLifecycle lifecycle;
    return answerSafely ([&] { return connection->disconnect (peer); });
}

tresult GuardedConnection::notify (Vst::IMessage* message)
{
    const HostCall hostCall;
    if (! connection || message == nullptr || message->getAttributes() == nullptr)
        return kInvalidArgument;
    // The framework takes the address in this attribute for its controller and calls it.
    int64 address = 0;
    // A message without the attribute passes straight on, and the list is not searched. One that
    // carries it is refused on the controller side whatever the address, and on the component side
    // unless an enrolled controller has that address.
    if (message->getAttributes()->getInt (controllerAddressAttribute, address) == kResultTrue
        && (side != Side::component || ! isLiveFrameworkController (address)))
        return kResultFalse;
    return answerSafely ([&] { return connection->notify (message); });
}
} // namespace tamp::vst3
