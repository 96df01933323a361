// The VST 2 host's editor: the effect's window inside the AAX view container.
#include "CFakeHostVST2.h"

#include "AAX_IViewContainer.h"
#include "LogSource.h"

const ERect* CFakeHostVST2::EditorRect() const
{
    ERect* eRect = nullptr;
    Dispatch(effEditGetRect, 0, 0, &eRect);
    LOG_ASSERT("gui", eRect != 0, LOG_LOCATION);
    return eRect;
}

void CFakeHostVST2::CloseEditor()
{
    if (mEffect != nullptr) {
        CLog::Info("gui", LOG_LOCATION, "HOST> Close editor...");
        Dispatch(effEditClose);
    }
    mViewContainer.store(nullptr);
    resizePending = false;
}

void CFakeHostVST2::CreateGUI(AAX_IViewContainer* container)
{
    resizePending = true;
    // A request still pending belongs to an earlier editor: the effect may have found that editor's
    // container just before it closed, and stored its request after. Dropped before the container is
    // published, so that only requests made while this editor is open count.
    mRequestedSize.store({});
    mViewContainer.store(container);
    if (mEffect == nullptr || container == nullptr)
        return;
    ERect* rect = nullptr;
    Dispatch(effEditGetRect, 0, 0, &rect);
    Dispatch(effCanDo, 0, 0, const_cast<char*>("hasCockosViewAsConfig"));
    Dispatch(effEditOpen, 0, 0, container->GetPtr());
}

void CFakeHostVST2::GetViewSize(float* width, float* height)
{
    if (mEffect == nullptr)
        return;
    CLog::Info("gui", LOG_LOCATION, "Ask Get View Size...");
    const ERect* eRect = EditorRect();
    if (eRect == nullptr)
        return;
    if (height != nullptr)
        *height = static_cast<float>(eRect->bottom - eRect->top);
    if (width != nullptr)
        *width = static_cast<float>(eRect->right - eRect->left);
    CLog::Info("gui", LOG_LOCATION, "VST2 Get View Size Width = ", eRect->right - eRect->left,
               " - Height = ", eRect->bottom - eRect->top);
    CLog::Debug("gui", LOG_LOCATION, LOG_WATCH(eRect->bottom), LOG_WATCH(eRect->top), LOG_WATCH(eRect->right),
                LOG_WATCH(eRect->left));
}

int32_t CFakeHostVST2::TimerWakeup()
{
    if (mEffect == nullptr)
        return 0;
    Dispatch(effEditIdle);
    AAX_IViewContainer* container = mViewContainer.load();
    if (container == nullptr)
        return 0;
    // What the effect asked for last is newer than the rectangle it had when its editor opened.
    if (const EditorSize requested = mRequestedSize.exchange({}); requested.width > 0) {
        ApplyViewSize(*container, requested.width, requested.height);
        return 0;
    }
    if (!resizePending)
        return 0;
    const ERect* eRect = EditorRect();
    if (eRect == nullptr)
        return 0;
    ApplyViewSize(*container, eRect->right - eRect->left, eRect->bottom - eRect->top);
    return 0;
}

void CFakeHostVST2::ApplyViewSize(AAX_IViewContainer& container, int32_t width, int32_t height)
{
    CLog::Info("gui", "VST2 - TimerWakeup set view size to ", height, "x", width);
    container.SetViewSize(static_cast<float>(height), static_cast<float>(width));
    resizePending = false;
}
