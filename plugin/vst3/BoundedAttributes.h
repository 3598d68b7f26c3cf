#pragma once

#include "plugin/vst3/GuardSupport.h"

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstattributes.h>

namespace tamp::vst3
{
/** A host's attribute list as the framework reads it: every string it hands out is cut to the
    reader's buffer and terminated, however the host filled it (a host may fill all of a String128
    without a terminator, and the framework reads such text to its terminator). Everything else is
    forwarded. Lives for one call into the framework. Any thread. */
class BoundedAttributes final : public Steinberg::Vst::IAttributeList
{
public:
    /** Wraps the host's list (add-referenced here). */
    explicit BoundedAttributes (Steinberg::Vst::IAttributeList* hostList);
    ~BoundedAttributes();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    TAMP_VST3_GUARD_REFCOUNT

    Steinberg::tresult PLUGIN_API setInt (AttrID id, Steinberg::int64 value) override;
    Steinberg::tresult PLUGIN_API getInt (AttrID id, Steinberg::int64& value) override;
    Steinberg::tresult PLUGIN_API setFloat (AttrID id, double value) override;
    Steinberg::tresult PLUGIN_API getFloat (AttrID id, double& value) override;
    Steinberg::tresult PLUGIN_API setString (AttrID id, const Steinberg::Vst::TChar* string) override;
    Steinberg::tresult PLUGIN_API getString (AttrID id, Steinberg::Vst::TChar* string,
                                             Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API setBinary (AttrID id, const void* data, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API getBinary (AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) override;

private:
    Steinberg::IPtr<Steinberg::Vst::IAttributeList> list;
};
} // namespace tamp::vst3
