#pragma once

#include "plugin/vst3/GuardSupport.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>

namespace tamp::vst3
{
/** The module's class factory as the host sees it: the framework's factory, with class indices
    and pointers checked, and every object it makes wrapped in its guard (GuardedComponent,
    GuardedController) before the host gets it. Any thread. */
class GuardedFactory final : public Steinberg::IPluginFactory3
{
public:
    /** Takes over one reference to the framework's factory. */
    explicit GuardedFactory (Steinberg::IPluginFactory* framework);
    ~GuardedFactory();

    /** The module's one factory while any host holds it (add-referenced), made on first use. */
    static Steinberg::IPluginFactory* shared();

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    /** The module's factory goes at zero, under the lifecycleLock, so that shared() never hands
        out one that is going. */
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo (Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::FIDString cid, Steinberg::FIDString iid,
                                                  void** obj) override;
    Steinberg::tresult PLUGIN_API getClassInfo2 (Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    Steinberg::tresult PLUGIN_API getClassInfoUnicode (Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext (Steinberg::FUnknown* context) override;

private:
    /** The framework's object of class cid wrapped in its guard, or null. */
    Steinberg::FUnknown* createGuarded (Steinberg::FIDString cid);

    std::atomic<Steinberg::uint32> referenceCount { 1 };
    Steinberg::IPtr<Steinberg::IPluginFactory> factory;
    Steinberg::FUnknownPtr<Steinberg::IPluginFactory2> factory2;
    Steinberg::FUnknownPtr<Steinberg::IPluginFactory3> factory3;
};
} // namespace tamp::vst3
