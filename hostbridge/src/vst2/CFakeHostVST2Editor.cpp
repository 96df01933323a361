// The VST 2 host's editor: the effect's window inside the AAX view container.
#include "CFakeHostVST2.h"

#include "AAX_IViewContainer.h"
#include "LogSource.h"

#include <limits>

namespace {

// Editor numbers wrap around: the later of two is the one a little ahead.
bool IsLaterEditor(uint32_t editor, uint32_t than)
{
    return static_cast<int32_t>(editor - than) > 0;
}

} // namespace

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
    mViewContainer = nullptr;
    mOpenEditor.store(0);
    resizePending = false;
}

void CFakeHostVST2::CreateGUI(AAX_IViewContainer* container)
{
    resizePending = true;
    mViewContainer = container;
    // A new number, so that requests still on their way for an earlier editor are told apart.
    if (container != nullptr && ++mLastEditor == 0)
        ++mLastEditor;
    mOpenEditor.store(container != nullptr ? mLastEditor : 0);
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
    if (mViewContainer == nullptr)
        return 0;
    // What the effect asked for last is newer than the rectangle it had when its editor opened; a
    // request for an editor closed since is dropped.
    if (const SizeRequest requested = mRequestedSize.exchange({}); requested.editor == mOpenEditor.load()) {
        ApplyViewSize(*mViewContainer, requested.width, requested.height);
        return 0;
    }
    if (!resizePending)
        return 0;
    const ERect* eRect = EditorRect();
    if (eRect == nullptr)
        return 0;
    ApplyViewSize(*mViewContainer, eRect->right - eRect->left, eRect->bottom - eRect->top);
    return 0;
}

void CFakeHostVST2::ApplyViewSize(AAX_IViewContainer& container, int32_t width, int32_t height)
{
    CLog::Info("gui", "VST2 - TimerWakeup set view size to ", height, "x", width);
    container.SetViewSize(static_cast<float>(height), static_cast<float>(width));
    resizePending = false;
}

void CFakeHostVST2::RequestViewSize(VstInt32 width, VstIntPtr height)
{
    constexpr VstIntPtr kMaxSide = std::numeric_limits<uint16_t>::max();
    if (width <= 0 || height <= 0)
        return;
    if (width > kMaxSide || height > kMaxSide) {
        CLog::Warning("gui", "VST2 - window size ", width, "x", height, " refused: a side above ", kMaxSide);
        return;
    }
    const uint32_t editor = mOpenEditor.load();
    if (editor == 0)
        return;
    BeforeSizeRequestStored();
    const SizeRequest request{editor, static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
    // Lock-free for the render thread; a request of a later editor is never replaced by one for an
    // editor that has closed since this one was tagged.
    SizeRequest pending = mRequestedSize.load();
    do {
        if (pending.editor != 0 && IsLaterEditor(pending.editor, editor))
            return;
    } while (!mRequestedSize.compare_exchange_weak(pending, request));
}
