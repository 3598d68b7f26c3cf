#include "plugin/vst3/SharedInterfaces.h"

#include "plugin/vst3/GuardSupport.h"

#include <base/source/fobject.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <initializer_list>

namespace tamp::vst3
{
using namespace Steinberg;

int32 GuardedUnitInfo::getUnitCount()
{
    return units ? valueSafely<int32> (0, [&] { return units->getUnitCount(); }) : 0;
}

tresult GuardedUnitInfo::getUnitInfo (int32 unitIndex, Vst::UnitInfo& info)
{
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
    if (! units || name == nullptr || programIndex < 0 || midiPitch < 0 || midiPitch > 127)
        return kInvalidArgument;
    return answerSafely ([&] { return units->getProgramPitchName (listId, programIndex, midiPitch, name); });
}

Vst::UnitID GuardedUnitInfo::getSelectedUnit()
{
    return units ? valueSafely<Vst::UnitID> (Vst::kRootUnitId, [&] { return units->getSelectedUnit(); })
                 : Vst::kRootUnitId;
}

tresult GuardedUnitInfo::selectUnit (Vst::UnitID unitId)
{
    if (! units)
        return kInvalidArgument;
    return answerSafely ([&] { return units->selectUnit (unitId); });
}

tresult GuardedUnitInfo::getUnitByBus (Vst::MediaType type, Vst::BusDirection dir, int32 busIndex, int32 channel,
                                       Vst::UnitID& unitId)
{
    if (! units || busIndex < 0 || channel < 0)
        return kInvalidArgument;
    return answerSafely ([&] { return units->getUnitByBus (type, dir, busIndex, channel, unitId); });
}

tresult GuardedUnitInfo::setUnitProgramData (int32 listOrUnitId, int32 programIndex, IBStream* data)
{
    if (! units || data == nullptr)
        return kInvalidArgument;
    return answerSafely ([&] { return units->setUnitProgramData (listOrUnitId, programIndex, data); });
}

tresult GuardedConnection::connect (Vst::IConnectionPoint* other)
{
    if (! connection || other == nullptr)
        return kInvalidArgument;
    return answerSafely ([&] { return connection->connect (other); });
}

tresult GuardedConnection::disconnect (Vst::IConnectionPoint* other)
{
    if (! connection || other == nullptr)
        return kInvalidArgument;
    // The framework lets go of its peer here, which can be the last of an instance.
    const InstanceLifecycle lifecycle;
    return answerSafely ([&] { return connection->disconnect (other); });
}

tresult GuardedConnection::notify (Vst::IMessage* message)
{
    if (! connection || message == nullptr || message->getAttributes() == nullptr)
        return kInvalidArgument;
    return answerSafely ([&] { return connection->notify (message); });
}

tresult forwardPrivateInterface (FUnknown& wrapped, const TUID iid, void** obj)
{
    *obj = nullptr;
    // Public interfaces the framework's objects carry but the guard does not check.
    const auto wanted = FUID::fromTUID (iid);
    for (const auto* refused : { &FObject::iid, &IDependent::iid })
        if (wanted == *refused)
            return kNoInterface;
    return wrapped.queryInterface (iid, obj);
}
} // namespace tamp::vst3
