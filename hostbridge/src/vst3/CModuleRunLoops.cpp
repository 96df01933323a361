#include "CModuleRunLoops.h"

#include "hosting/mainloop.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>

using namespace Steinberg;

namespace {

// They go with this library's static objects, after the main loop they serve on goes. Hosts make them
// before they load a module, so that the clean-up of a module still mapped at exit runs before they go.
std::vector<std::unique_ptr<CModuleRunLoops>>& Records()
{
    HostMainLoop::instance();
    static std::vector<std::unique_ptr<CModuleRunLoops>> records;
    return records;
}

bool IsMapped(const std::string& moduleFile)
{
    void* handle = ::dlopen(moduleFile.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    ::dlclose(handle);
    return true;
}

// Keeps the library that holds this code loaded until the process ends, also when its host unloads it:
// a module that stays mapped may still call the run loops it was handed, and their code is here.
void KeepThisLibraryLoaded()
{
    static bool kept = false;
    Dl_info info{};
    link_map* self = nullptr;
    if (kept || ::dladdr1(reinterpret_cast<const void*>(&KeepThisLibraryLoaded), &info,
                          reinterpret_cast<void**>(&self), RTLD_DL_LINKMAP) == 0 || self == nullptr)
        return;
    // The program itself (an empty name) is never unloaded.
    if (self->l_name == nullptr || self->l_name[0] == '\0')
        return;
    if (void* handle = ::dlopen(self->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) {
        ::dlclose(handle);
        kept = true;
    }
}

} // namespace

CModuleRunLoops::CModuleRunLoops(std::string moduleFile) : mModuleFile(std::move(moduleFile)) {}

CModuleRunLoops& CModuleRunLoops::Acquire(const std::string& moduleFile)
{
    FreeUnreachable();
    auto& records = Records();
    auto found = std::find_if(records.begin(), records.end(),
                              [&](const auto& record) { return record->mModuleFile == moduleFile; });
    if (found == records.end())
        found = records.insert(records.end(), std::make_unique<CModuleRunLoops>(moduleFile));
    ++(*found)->mHosts;
    return **found;
}

void CModuleRunLoops::Release(CModuleRunLoops& module)
{
    if (--module.mHosts == 0) {
        module.UnregisterAll();
        if (!module.mRunLoops.empty() && IsMapped(module.mModuleFile))
            KeepThisLibraryLoaded();
    }
    FreeUnreachable();
}

CEditorRunLoop& CModuleRunLoops::OpenFrame()
{
    auto free = std::find_if(mRunLoops.begin(), mRunLoops.end(), [](const Offered& offered) {
        return !offered.byOpenFrame && !offered.runLoop->HasRegistrations();
    });
    if (free == mRunLoops.end())
        free = mRunLoops.insert(mRunLoops.end(), Offered{std::make_unique<CEditorRunLoop>(*this), false});
    free->byOpenFrame = true;
    return *free->runLoop;
}

void CModuleRunLoops::CloseFrame(CEditorRunLoop& runLoop)
{
    for (auto& offered : mRunLoops)
        if (offered.runLoop.get() == &runLoop)
            offered.byOpenFrame = false;
    if (!AnyFrameOpen())
        UnregisterAll();
}

void CModuleRunLoops::FreeUnreachable()
{
    std::erase_if(Records(), [](const auto& record) { return record->Unreachable(); });
}

bool CModuleRunLoops::Unreachable() const
{
    return mHosts == 0 && !AnyFrameOpen() && !IsMapped(mModuleFile);
}

bool CModuleRunLoops::AnyFrameOpen() const
{
    return std::any_of(mRunLoops.begin(), mRunLoops.end(), [](const Offered& offered) { return offered.byOpenFrame; });
}

void CModuleRunLoops::UnregisterAll()
{
    for (auto& offered : mRunLoops)
        offered.runLoop->UnregisterAll();
}
