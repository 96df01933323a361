#pragma once

#include "AAX_PlugInLibrary.h"
#include "platform/DynamicLibrary.h"

#include <functional>
#include <memory>
#include <string>

namespace Vantrel::AAXHost {

// One AAX plug-in library, loaded and registered: its seven entry points and its description. Effect
// instances keep it alive through a shared pointer, so it is unloaded only after every instance is gone.
class PlugInLibrary {
public:
    // Loads the module at an absolute path, finds its seven entry points, starts and registers it. Nothing
    // when any step fails; the reason is in `error`.
    static std::shared_ptr<PlugInLibrary> Open(const std::string& path, std::string& error);
    ~PlugInLibrary();
    PlugInLibrary(const PlugInLibrary&) = delete;
    PlugInLibrary& operator=(const PlugInLibrary&) = delete;

    const AAX_CCollectionDescription& Description() const { return *mDescription; }
    // What the library's registration answered (its description may be partial when it failed).
    AAX_Result RegistrationResult() const { return mRegistrationResult; }
    uint64_t SDKVersion() const { return mSDKVersion; }
    // The effect described under that id, with its factory; nothing when there is none.
    const AAX_CEffectDescription* FindEffect(const std::string& effectID) const;
    AAX_IACFClassFactory* ClassFactory(const std::string& effectID) const;
    // Whether the library says it may be unloaded now.
    bool CanUnloadNow() const;

private:
    PlugInLibrary() = default;
    bool Load(const std::string& path, std::string& error);

    Platform::ModuleHandle mModule = nullptr;
    std::function<ACFStartupProc> mStartup;
    std::function<ACFShutdownProc> mShutdown;
    std::function<ACFGetSDKVersionProc> mGetSDKVersion;
    std::function<ACFRegisterPluginProc> mRegisterPlugin;
    std::function<ACFRegisterComponentProc> mRegisterComponent;
    std::function<ACFGetClassFactoryProc> mGetClassFactory;
    std::function<ACFCanUnloadNowProc> mCanUnloadNow;
    bool mStarted = false;
    const AAX_CCollectionDescription* mDescription = nullptr;
    AAX_Result mRegistrationResult = AAX_SUCCESS;
    uint64_t mSDKVersion = 0;
};

} // namespace Vantrel::AAXHost
