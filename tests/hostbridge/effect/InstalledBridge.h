#pragma once

// A hostbridge module loaded into this process as an AAX host loads it, over a real hosted plug-in
// installed where the module looks for it, in Program Files of the test's own.
#include "EffectInstance.h"
#include "InstrumentInstall.h"
#include "PlugInLibrary.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace HostBridgeTesting {

namespace fs = std::filesystem;
using Vantrel::AAXHost::EffectInstance;
using Vantrel::AAXHost::HostTransport;
using Vantrel::AAXHost::PlugInLibrary;
using Vantrel::Testing::ScopedEnvironment;
using Vantrel::Testing::TempFolder;

struct Kind {
    const char* name;
    const char* bridge;     // the hostbridge module of that kind
    const char* instrument; // installed as the hosted "Halvion V3"
};

// Program Files of the test's own, with the instrument installed where the bridge looks for it; the
// instrument's module stays open while the test lasts, so that the test reaches its hooks.
class InstalledBridge {
public:
    explicit InstalledBridge(const Kind& kind) : mKind(kind)
    {
        const fs::path module = InstallInstrument(mFolder.Path(), std::string(kind.name) == "vst3", kind.instrument);
        mInstrument = dlopen(module.c_str(), RTLD_NOW);
    }
    ~InstalledBridge()
    {
        mInstances.clear();
        mLibrary.reset();
        if (mInstrument != nullptr)
            dlclose(mInstrument);
    }

    template <class Function>
    Function Hook(const char* name) const
    {
        return mInstrument != nullptr ? reinterpret_cast<Function>(dlsym(mInstrument, name)) : nullptr;
    }

    // Ends every instance, then unloads the bridge module too.
    void EndInstances() { mInstances.clear(); }
    void UnloadBridge()
    {
        mInstances.clear();
        mLibrary.reset();
    }

    EffectInstance* AddInstance()
    {
        std::string error;
        if (mLibrary == nullptr)
            mLibrary = PlugInLibrary::Open(mKind.bridge, error);
        if (mLibrary == nullptr || mLibrary->Description().effects.empty()) {
            ADD_FAILURE() << mKind.name << ": " << error;
            return nullptr;
        }
        auto instance = EffectInstance::Create(mLibrary, mLibrary->Description().effects.front()->effectID,
                                               mTransport, {48000.0f, 1024}, error);
        EXPECT_NE(instance, nullptr) << mKind.name << ": " << error;
        return instance != nullptr ? mInstances.emplace_back(std::move(instance)).get() : nullptr;
    }

private:
    const Kind mKind;
    TempFolder mFolder;
    ScopedEnvironment mProgramFiles{"VANTREL_PROGRAMFILES_X64_DIR", mFolder.Path().c_str()};
    ScopedEnvironment mProgramFilesX86{"VANTREL_PROGRAMFILES_X86_DIR", mFolder.Path().c_str()};
    void* mInstrument = nullptr;
    HostTransport mTransport;
    std::shared_ptr<PlugInLibrary> mLibrary;
    std::vector<std::unique_ptr<EffectInstance>> mInstances;
};

} // namespace HostBridgeTesting
