/*
 * Implements the frame that hosts a plug-in editor inside an AAX view container. Resize requests
 * from the plug-in go to the container. While the frame lives it holds one run loop of its module,
 * taken from the module when the frame is built and given back when the last reference is
 * released.
 */
#include "CPlugFrame.h"

#include "AAX_IViewContainer.h"
#include "LogSource.h"

using namespace Steinberg;

CPlugFrame::CPlugFrame(AAX_IViewContainer* container, CModuleRunLoops& module)
    : mContainer(container), mModule(module), mRunLoop(module.OpenFrame())
{
}

CPlugFrame::~CPlugFrame()
{
    // Gives the run loop back so a later frame of the same module can reuse it, while an editor
    // that still holds it can go on using it.
    mModule.CloseFrame(mRunLoop);
}

tresult PLUGIN_API CPlugFrame::resizeView(IPlugView*, ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;
    const int32 width = newSize->right - newSize->left;
    const int32 height = newSize->bottom - newSize->top;
    CLog::Info("gui", "Plugin ask to resize width=", width, " height=", height);
    if (mContainer != nullptr)
        mContainer->SetViewSize(static_cast<float>(height), static_cast<float>(width));
    return kResultOk;
}

tresult PLUGIN_API CPlugFrame::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugFrame)
    QUERY_INTERFACE(iid, obj, IPlugFrame::iid, IPlugFrame)
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(&mRunLoop);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API CPlugFrame::addRef()
{
    return static_cast<uint32>(++mRefCount);
}

uint32 PLUGIN_API CPlugFrame::release()
{
    const int32 count = --mRefCount;
    if (count == 0)
        delete this;
    return static_cast<uint32>(count);
}
