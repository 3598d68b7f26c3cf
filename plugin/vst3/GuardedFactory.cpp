/*
 * Puts a checking layer between the host and the framework's class factory. The entry point
 * returns one shared factory, which answers class queries from the framework's own once pointers
 * and indices have passed, and createInstance wraps each new object in its guard before the host
 * can reach it. The module's pointer to the shared factory and the reference count that ends it
 * change under one lock, so a host asking for the factory while another lets go gets a live one or
 * a new one.
 */
#include "plugin/vst3/GuardedFactory.h"

#include "plugin/vst3/GuardedComponent.h"
#include "plugin/vst3/GuardedController.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cstring>

// The framework's own entry point is renamed for the whole module (CMakeLists.txt), so that
// the module's exported GetPluginFactory below can put the guard in front of it.
#undef GetPluginFactory
extern "C" Steinberg::IPluginFactory* PLUGIN_API fenmoFrameworkPluginFactory();

namespace tamp::vst3
{
using namespace Steinberg;

namespace
{
// Objects whose destructors do nothing, since a host may release the factory after exit began:
// the factory the module's entry point hands out, cleared when it goes, and the lock for both.
GuardedFactory* moduleFactory = nullptr;
std::recursive_mutex moduleLock;
} // namespace

std::recursive_mutex& lifecycleLock() noexcept { return moduleLock; }

// The caller's reference is taken over without adding one; factory2 and factory3 are queried from
// the same object and stay null where the framework lacks them.
GuardedFactory::GuardedFactory (IPluginFactory* framework)
    : factory (owned (framework)), factory2 (framework), factory3 (framework)
{
}

GuardedFactory::~GuardedFactory()
{
    if (moduleFactory == this)
        moduleFactory = nullptr;
}

/** The factory the module's entry point hands out, add-referenced, made on first use. */
IPluginFactory* GuardedFactory::shared()
{
    // Held across the test and the creation, so two threads asking at once cannot make two
    // factories.
    const std::lock_guard<std::recursive_mutex> lock (moduleLock);
    if (moduleFactory != nullptr)
    {
        moduleFactory->addRef();
        return moduleFactory;
    }
    auto* framework = fenmoFrameworkPluginFactory();
    if (framework == nullptr)
        return nullptr;
    // A new factory starts with a count of 1, which is the caller's reference, so unlike the
    // branch above this one adds none.
    moduleFactory = new GuardedFactory (framework);
    return moduleFactory;
}

uint32 GuardedFactory::addRef() { return ++referenceCount; }

uint32 GuardedFactory::release()
{
    // Without the lock, shared() could add a reference between the count reaching zero and the
    // delete. The count is kept in a local because the member is gone after the delete.
    const std::lock_guard<std::recursive_mutex> lock (moduleLock);
    const auto left = --referenceCount;
    if (left == 0)
        delete this;
    return left;
}

tresult GuardedFactory::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    const auto wanted = FUID::fromTUID (iid);
    // One pointer serves all of these, as each factory interface extends the one before. Versions
    // 2 and 3 are offered only if the framework has them.
    if (wanted == FUnknown::iid || wanted == IPluginFactory::iid || (wanted == IPluginFactory2::iid && factory2)
        || (wanted == IPluginFactory3::iid && factory3))
        return handOut (static_cast<IPluginFactory3*> (this), obj);
    *obj = nullptr;
    return kNoInterface;
}

tresult GuardedFactory::getFactoryInfo (PFactoryInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    return answerSafely ([&] { return factory->getFactoryInfo (info); });
}

int32 GuardedFactory::countClasses()
{
    return valueSafely<int32> (0, [&] { return factory->countClasses(); });
}

tresult GuardedFactory::getClassInfo (int32 index, PClassInfo* info)
{
    // With two classes, indices 0 and 1 pass and 2 is refused before the framework sees it.
    if (info == nullptr || ! isIndexBelow (index, countClasses()))
        return kInvalidArgument;
    return answerSafely ([&] { return factory->getClassInfo (index, info); });
}

tresult GuardedFactory::getClassInfo2 (int32 index, PClassInfo2* info)
{
    if (! factory2 || info == nullptr || ! isIndexBelow (index, countClasses()))
        return kInvalidArgument;
    return answerSafely ([&] { return factory2->getClassInfo2 (index, info); });
}

tresult GuardedFactory::getClassInfoUnicode (int32 index, PClassInfoW* info)
{
    if (! factory3 || info == nullptr || ! isIndexBelow (index, countClasses()))
        return kInvalidArgument;
    return answerSafely ([&] { return factory3->getClassInfoUnicode (index, info); });
}

tresult GuardedFactory::setHostContext (FUnknown* context)
{
    if (! factory3)
        return kNotImplemented;
    return answerSafely ([&] { return factory3->setHostContext (context); });
}

FUnknown* GuardedFactory::createGuarded (FIDString cid)
{
    for (int32 i = 0; i < countClasses(); ++i)
    {
        PClassInfo info {};
        // Class ids are 16 raw bytes that may contain zeros, so they are compared with memcmp, not
        // as strings.
        if (factory->getClassInfo (i, &info) != kResultOk || std::memcmp (info.cid, cid, sizeof (TUID)) != 0)
            continue;
        const bool isComponent = std::strcmp (info.category, kVstAudioEffectClass) == 0;
        // Any category but the audio effect class is asked for as an edit controller.
        const auto& primary = isComponent ? Vst::IComponent::iid : Vst::IEditController::iid;
        void* created = nullptr;
        if (factory->createInstance (cid, primary, &created) != kResultOk || created == nullptr)
            return nullptr;
        if (isComponent)
            return static_cast<Vst::IComponent*> (
                new GuardedComponent (owned (static_cast<Vst::IComponent*> (created))));
        // The cast picks one of several FUnknown bases.
        return static_cast<Vst::IEditController*> (
            new GuardedController (owned (static_cast<Vst::IEditController*> (created)), info.cid));
    }
    return nullptr;
}

tresult GuardedFactory::createInstance (FIDString cid, FIDString iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr)
        return kInvalidArgument;
    return answerSafely (
        [&]() -> tresult
        {
            const InstanceLifecycle lifecycle;
            auto* guarded = createGuarded (cid);
            if (guarded == nullptr)
                return kNoInterface;
            TUID wanted;
            std::memcpy (wanted, iid, sizeof (TUID));
            // The query takes the host's reference before the creation reference is dropped; the
            // other order could destroy the guard first.
            const auto result = guarded->queryInterface (wanted, obj);
            guarded->release();
            return result;
        });
}
} // namespace tamp::vst3

// The module's VST3 entry point.
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return tamp::vst3::GuardedFactory::shared();
}
