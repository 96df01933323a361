/*
 * Opens an AAX plug-in module and keeps it usable. Open builds the object, and Load resolves the
 * seven ACF entry points by name, starts the library, reads its SDK version, registers it and
 * checks that every effect in the returned collection can also be fetched as a component by index.
 * Any failing step leaves a message in error, and Open returns null, which destroys the half-built
 * object. The destructor shuts down only a started library and frees the module only when it was
 * never started or reports it can be unloaded. FindEffect and ClassFactory serve lookups once
 * loading succeeded.
 */
#include "PlugInLibrary.h"

namespace Vantrel::AAXHost {

namespace {

// Stores the module's symbol, cast to the entry-point type F, in entry; on a missing symbol entry
// is left untouched and error names the symbol.
template <class F>
bool FindEntry(Platform::ModuleHandle module, const char* name, std::function<F>& entry, std::string& error)
{
    if (void* address = Platform::FindModuleSymbol(module, name)) {
        entry = reinterpret_cast<F*>(address);
        return true;
    }
    error = std::string("the library does not export ") + name;
    return false;
}

} // namespace

std::shared_ptr<PlugInLibrary> PlugInLibrary::Open(const std::string& path, std::string& error)
{
    // Built with new because the constructor is private, which make_shared cannot reach.
    std::shared_ptr<PlugInLibrary> library(new PlugInLibrary);
    // On failure the only owner goes out of scope here, so the destructor undoes whatever Load had
    // already done.
    if (!library->Load(path, error))
        return nullptr;
    return library;
}

bool PlugInLibrary::Load(const std::string& path, std::string& error)
{
    mModule = Platform::LoadModule(path);
    if (mModule == nullptr) {
        error = "cannot load " + path + ": " + Platform::LastModuleError();
        return false;
    }
    // The || chain stops at the first missing symbol, so error names that one and the later
    // function objects stay empty.
    if (!FindEntry(mModule, "ACFStartup", mStartup, error) || !FindEntry(mModule, "ACFShutdown", mShutdown, error) ||
        !FindEntry(mModule, "ACFGetSDKVersion", mGetSDKVersion, error) ||
        !FindEntry(mModule, "ACFRegisterPlugin", mRegisterPlugin, error) ||
        !FindEntry(mModule, "ACFRegisterComponent", mRegisterComponent, error) ||
        !FindEntry(mModule, "ACFGetClassFactory", mGetClassFactory, error) ||
        !FindEntry(mModule, "ACFCanUnloadNow", mCanUnloadNow, error))
        return false;
    // mStarted is set only after a successful startup, so a failed startup is never followed by
    // ACFShutdown.
    if (const AAX_Result result = mStartup(nullptr); result != AAX_SUCCESS) {
        error = "ACFStartup answered " + std::to_string(result);
        return false;
    }
    mStarted = true;
    mGetSDKVersion(&mSDKVersion);
    // The result is kept, not checked: any non-null description, even a partial one, is accepted,
    // and callers read RegistrationResult.
    mRegistrationResult = mRegisterPlugin(nullptr, &mDescription);
    if (mDescription == nullptr) {
        error = "ACFRegisterPlugin gave no description (" + std::to_string(mRegistrationResult) + ")";
        return false;
    }
    // Each effect the collection holds must be reachable as a component.
    for (uint32_t index = 0; index < mDescription->effects.size(); ++index) {
        const AAX_CEffectDescription* effect = nullptr;
        // A pointer comparison: the component must be the very object the collection lists at that
        // index.
        if (mRegisterComponent(nullptr, index, &effect) != AAX_SUCCESS || effect != mDescription->effects[index]) {
            error = "ACFRegisterComponent does not give effect " + std::to_string(index);
            return false;
        }
    }
    return true;
}

PlugInLibrary::~PlugInLibrary()
{
    if (mStarted)
        mShutdown(nullptr);
    // A library that still has objects of its own (a plug-in that leaked one) stays loaded: unloading it
    // would leave code behind that may still run.
    if (mModule != nullptr && (!mStarted || CanUnloadNow()))
        Platform::FreeModule(mModule);
}

const AAX_CEffectDescription* PlugInLibrary::FindEffect(const std::string& effectID) const
{
    // Linear scan where the first matching id wins; needs a successful Load, since mDescription is
    // dereferenced.
    for (const AAX_CEffectDescription* effect : mDescription->effects)
        if (effect->effectID == effectID)
            return effect;
    return nullptr;
}

AAX_IACFClassFactory* PlugInLibrary::ClassFactory(const std::string& effectID) const
{
    AAX_IACFClassFactory* factory = nullptr;
    // A failed call yields null whatever the library may have written into factory.
    return mGetClassFactory(nullptr, effectID.c_str(), &factory) == AAX_SUCCESS ? factory : nullptr;
}

bool PlugInLibrary::CanUnloadNow() const
{
    return mCanUnloadNow(nullptr) == AAX_SUCCESS;
}

} // namespace Vantrel::AAXHost
