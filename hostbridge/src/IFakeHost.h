#pragma once

#include "AAX.h"

#include <cstdint>
#include <string>

class AAX_CEffectParameters;
class AAX_IViewContainer;
struct HostBridge_AlgContext;

// The hosted plug-in, whatever its kind. Its owner creates it, checks its identity, and drives it from the
// AAX host's main thread; only Process runs on the render thread.
class IFakeHost {
public:
    explicit IFakeHost(AAX_CEffectParameters* owner) : mOwner(owner) {}
    virtual ~IFakeHost() = default;
    IFakeHost(const IFakeHost&) = delete;
    IFakeHost& operator=(const IFakeHost&) = delete;

    virtual void Init() = 0;
    virtual void SetupProcessing() = 0;
    virtual void Quit() = 0;
    // Empty when nothing was loaded.
    virtual std::string GetVendorString() = 0;
    virtual std::string GetVendorVersion() = 0;
    virtual int32_t GetUniqueID() = 0;
    // -1 when there is no hosted plug-in or it offers no parameters.
    virtual int32_t GetParameterCount() = 0;
    // The parameter's name and normalized value; false when it is not usable.
    virtual bool GetParameterInfo(uint32_t index, std::string* name, float* value) = 0;
    // The parameter's current normalized value; value unchanged and false when it has none. By default
    // the value GetParameterInfo gives, for hosts where that is the current one.
    virtual bool GetParameterValue(uint32_t index, double* value)
    {
        std::string name;
        float current = 0.0f;
        if (value == nullptr || !GetParameterInfo(index, &name, &current))
            return false;
        *value = current;
        return true;
    }
    virtual void Process(HostBridge_AlgContext* context) = 0;
    virtual void AddInputChangeForProcessing(uint32_t index, double value) = 0;
    virtual void SetParameter(uint32_t index, double value) = 0;
    virtual void CloseEditor() = 0;
    virtual void CreateGUI(AAX_IViewContainer* container) = 0;
    // Left unchanged while no editor is open.
    virtual void GetViewSize(float* width, float* height) = 0;
    virtual int32_t TimerWakeup() { return 0; }
    // The state for the AAX chunk. size is in and out; the state size is the state blobs plus
    // kHostBridge_StateSizeOverhead, the value the chunk's size field holds.
    // - data null, a size query: *size is not read; out, the state size. Nothing is kept for a later copy.
    // - data set, a copy: in, the room: how many bytes data holds. The state is read afresh; out, its size.
    //   Its payload is written only when that size is no more than the room; a state that does not fit is
    //   an error that writes nothing at all, and the size out, larger than the room, tells the caller so.
    // Without a plug-in the state is empty: its size is kHostBridge_StateSizeOverhead and nothing is written.
    virtual void GetState(int32_t* size, void* data) = 0;
    // Restores a payload that GetState wrote, with the size it reported. False when the host or the plug-in
    // refused it: the state is then as it was. Without a plug-in there is nothing to restore: true.
    virtual bool SetState(int32_t size, const void* data) = 0;

protected:
    // The bound of every GetState: sets *size (the room on a copy) to the size of a state whose blobs have
    // that length, and answers whether the payload may be written: only on a copy whose room holds it. A
    // state that does not fit is logged.
    static bool SizeState(int64_t blobsLength, int32_t* size, const void* data);

    AAX_CEffectParameters* const mOwner; // not owned
};

// What a reported state size adds to the state blobs: the size of an AAX chunk record with one data byte.
inline constexpr int32_t kHostBridge_StateSizeOverhead = static_cast<int32_t>(sizeof(AAX_SPlugInChunk));
