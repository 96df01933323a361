#pragma once

#include "CEditorRunLoop.h"

#include <memory>
#include <string>
#include <vector>

// The run loops that the plug-in frames of one module file offer its editors. Main thread only.
//
// Who owns them: an editor may keep the run loop it queried after its frame went and release it as late as
// the module's ModuleExit or unloading (the SDK's GUI library keeps one in a process-wide object, and uses
// it for every editor of the module); others query it again and again and never give it back. So the run
// loops count no references and are owned here: one record per module file, made before the first host
// loads the module, shared by every host of it, and freed with its run loops only when no host holds the
// module, no frame offers one of them and the module is no longer mapped (or when this library's static
// objects go). A module that stays mapped after its last host keeps this library loaded as well, so that
// its own clean-up still reaches their code.
//
// Each open frame offers a run loop that no other open frame offers. A new frame reuses a run loop whose
// frame has gone and through which nothing is registered any more (its editor has closed and let go of
// what it served), so that opening editors one after another makes no new ones. What the editors left
// registered is unregistered when the module's last frame goes, when its last host goes, and when the
// record is freed.
class CModuleRunLoops final {
public:
    // The record of the module file `moduleFile`, held for one more host, which acquires it before it
    // loads the module.
    static CModuleRunLoops& Acquire(const std::string& moduleFile);
    // A host gives back its hold once it has called ModuleExit and unloaded the module.
    static void Release(CModuleRunLoops& module);

    // A frame opens and takes a run loop to offer; it gives it back when it goes.
    CEditorRunLoop& OpenFrame();
    void CloseFrame(CEditorRunLoop& runLoop);

    explicit CModuleRunLoops(std::string moduleFile);
    CModuleRunLoops(const CModuleRunLoops&) = delete;
    CModuleRunLoops& operator=(const CModuleRunLoops&) = delete;

private:
    struct Offered {
        std::unique_ptr<CEditorRunLoop> runLoop;
        bool byOpenFrame;
    };

    // Frees the records whose module can no longer call their run loops.
    static void FreeUnreachable();
    bool Unreachable() const;
    bool AnyFrameOpen() const;
    void UnregisterAll();

    const std::string mModuleFile;
    int mHosts = 0;
    std::vector<Offered> mRunLoops;
};
