#pragma once

#include "CDynamicLibrary.h"
#include "HostBridge_AlgContext.h"
#include "IFakeHost.h"
#include "Vst2ChannelMap.h"
#include "Vst2EventList.h"
#include "Vst2Interface.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class AAX_IMIDINode;
class AAX_IViewContainer;

// Hosts a VST 2.4 effect from a plug-in library: the library's entry creates it, the host answers its
// calls (staticHostCallback) and drives it through the dispatcher.
//
// Threads: Process and the effect's calls from inside processReplacing run on the render thread;
// everything else on the main thread, except that the effect may automate parameters, ask for the
// sample rate or resize its window from any thread. The host takes no lock.
class CFakeHostVST2 : public IFakeHost {
public:
    CFakeHostVST2(AAX_CEffectParameters* owner, const std::string& path);
    ~CFakeHostVST2() override;

    void Init() override;
    void SetupProcessing() override;
    void Quit() override;
    std::string GetVendorString() override;
    std::string GetVendorVersion() override;
    int32_t GetUniqueID() override;
    int32_t GetParameterCount() override;
    bool GetParameterInfo(uint32_t index, std::string* name, float* value) override;
    void Process(HostBridge_AlgContext* context) override;
    void AddInputChangeForProcessing(uint32_t index, double value) override;
    void SetParameter(uint32_t index, double value) override;
    void CloseEditor() override;
    void CreateGUI(AAX_IViewContainer* container) override;
    void GetViewSize(float* width, float* height) override;
    int32_t TimerWakeup() override;

    // The audioMaster callback given to the effect.
    static VstIntPtr staticHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                        float opt);

    // The host's identity towards the effect.
    static constexpr VstIntPtr kHostVersion = 2400;
    static constexpr const char* kHostName = "Vantrel Host Bridge";

protected:
    void ReadState(const StateDestination& destination) override;
    bool RestoreState(int32_t size, const void* data) override;
    // Runs on the requesting thread after a window size request took the open editor's number and
    // before it is stored, so that a test can close and open editors at exactly that point.
    virtual void BeforeSizeRequestStored() {}

private:
    using Vst2Entry = std::function<VstPluginEntry>;
    // A window size in pixels that the effect asked for, with the number of the editor it was asked for
    // (0: none). Sides fit 16 bits, as an X11 window's do, so that the whole request is one atomic word.
    struct alignas(8) SizeRequest { // aligned to its size, so that its atomic needs no library call
        uint32_t editor = 0;
        uint16_t width = 0;
        uint16_t height = 0;
    };
    static_assert(std::atomic<SizeRequest>::is_always_lock_free);

    static Vst2Entry LoadVst2Entry(std::unique_ptr<CDynamicLibrary>& library, const std::string& path);
    // False, with the reason logged, for an effect this host cannot drive safely.
    static bool IsUsableEffect(const AEffect* effect, const std::string& path);
    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) const;
    VstIntPtr HostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    // Closes the effect (suspending it first when it was opened); the effect is gone afterwards.
    void CloseEffect();

    void UpdateTimeInfo(const HostBridge_AlgContext& context);
    void PushInputEvents(AAX_IMIDINode* node);
    // The effect's outgoing events, posted to the current block's MIDI output when the effect sends
    // them from inside Process on the render thread; dropped otherwise.
    void PostOutputEvents(const VstEvents* events);
    const ERect* EditorRect() const;
    // Any thread: keeps the size for the open editor, for the GUI's next timer.
    void RequestViewSize(VstInt32 width, VstIntPtr height);
    // Main thread: gives the open editor's container the size.
    void ApplyViewSize(AAX_IViewContainer& container, int32_t width, int32_t height);
    // The effect's state: its chunk when it keeps one, else its parameter values as floats. The
    // bytes stay valid until the next call to the effect.
    VstIntPtr StateBlob(const void*& blob);

    std::unique_ptr<CDynamicLibrary> mLibrary;
    AEffect* mEffect = nullptr;  // the plug-in's; gone once closed
    bool mOpened = false;
    VstTimeInfo mTimeInfo{};
    CVst2EventList mInputEvents;
    AAX_IViewContainer* mViewContainer = nullptr;
    bool resizePending = true;
    // The open editor's number, 0 while none is open; each editor opened takes the next.
    std::atomic<uint32_t> mOpenEditor{0};
    uint32_t mLastEditor = 0;
    // The latest window size that the effect asked for, from any thread; the GUI's timer applies it
    // when it was asked for the editor still open.
    std::atomic<SizeRequest> mRequestedSize{};
    // Set only while Process runs, and then only its thread posts the effect's events.
    std::atomic<HostBridge_AlgContext*> mContext{nullptr};
    std::atomic<std::thread::id> mProcessThread{};
    // The rate of the latest block, read by audioMasterGetSampleRate on any thread.
    std::atomic<double> mSampleRate{0.0};
    CVst2ChannelMap mChannels;
    std::vector<float> mParameterState;
};
