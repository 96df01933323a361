#pragma once

#include "AAX.h"
#include "CKeptStates.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class AAX_CEffectParameters;
class AAX_IViewContainer;
struct HostBridge_AlgContext;

// The hosted plug-in, whatever its kind. Its owner creates it, checks its identity, and drives it from the
// AAX host's main thread; only Process runs on the render thread, and GetState and SetState may come from
// any other thread.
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
    // Whether the plug-in marks the parameter read-only: an output of its own, which the host never sets.
    // VST 2 has no such mark.
    virtual bool IsParameterReadOnly(uint32_t /*index*/) { return false; }
    virtual void Process(HostBridge_AlgContext* context) = 0;
    virtual void AddInputChangeForProcessing(uint32_t index, double value) = 0;
    virtual void SetParameter(uint32_t index, double value) = 0;
    virtual void CloseEditor() = 0;
    virtual void CreateGUI(AAX_IViewContainer* container) = 0;
    // Left unchanged while no editor is open.
    virtual void GetViewSize(float* width, float* height) = 0;
    virtual int32_t TimerWakeup() { return 0; }
    // Main thread, at each wakeup of the AAX side, with or without an editor: what the plug-in changed by
    // itself and has not handed over yet goes to the AAX side. By default there is nothing waiting.
    virtual void ParametersWakeup() {}
    // The state for the AAX chunk, from any thread but the render thread; the calls of all threads take
    // their turns. Its size is the state blobs plus kHostBridge_StateSizeOverhead, the value the chunk's size
    // field holds. size is in and out; the answer is the one rule of the bound: true when the state fits, that
    // is when its size is no more than kHostBridge_MaxStateSize and, on a copy, no more than the room. Callers
    // go by the answer: a size out is at most INT32_MAX, which a room may equal. A state that does not fit is
    // logged.
    // - data null, a size query: *size is not read; out, the state size. The state is read and, when it fits,
    //   kept for the calling thread's next copy (in place of one it kept before) for a short while.
    // - data set, a copy: in, the room: how many bytes data holds. It reads the current state and writes it
    //   when it fits. When that has outgrown the room: the state that the thread's own size query kept, if
    //   that fits; when the thread kept none or its state's lifetime is over, the newest state that any
    //   thread's size query kept and that fits (which stays kept for that thread). Afterwards the thread
    //   keeps nothing; out, the size of the state written (of the current one when none is). Only a state
    //   that fits is written: its payload, then zeros up to its size, so that one state always gives the
    //   same bytes. One that does not fit writes nothing at all.
    // Without a plug-in the state is empty: its size is kHostBridge_StateSizeOverhead, all zeros.
    bool GetState(int32_t* size, void* data);
    // Restores a payload that GetState wrote, with the size it reported, and drops every kept state. False
    // when the host or the plug-in refused it: the state is then as it was. Without a plug-in there is nothing
    // to restore: true.
    bool SetState(int32_t size, const void* data);
    // How long a size query's state is kept for a copy, for the states kept from now on.
    void SetStateLifetime(std::chrono::milliseconds lifetime) { mKeptStates.SetLifetime(lifetime); }

protected:
    // Where a state read writes its payload: given the length of the state's blobs, the start of a zeroed area
    // of the whole state size, or null when that state is not to be written.
    using StateDestination = std::function<unsigned char*(int64_t blobsLength)>;
    // Reads the plug-in's state once: asks destination once with the length of its blobs (0 without a
    // plug-in), then writes the payload where it points, if anywhere. Never called by two threads at once.
    virtual void ReadState(const StateDestination& destination) = 0;
    // SetState's restore, without the kept states; never at once with another restore or read.
    virtual bool RestoreState(int32_t size, const void* data) = 0;
    // A test's look at a state call that finds another inside: called before it waits for its turn.
    virtual void StateCallWaits() {}

    AAX_CEffectParameters* const mOwner; // not owned

private:
    // The state calls' turn, held around every ReadState and RestoreState and what GetState keeps of them.
    std::unique_lock<std::mutex> TakeStateTurn();
    bool KeepState(int32_t& size);
    bool CopyState(int32_t& size, unsigned char* data);

    std::mutex mStateMutex;
    CKeptStates mKeptStates;
};

// What a reported state size adds to the state blobs: the size of an AAX chunk record with one data byte.
inline constexpr int32_t kHostBridge_StateSizeOverhead = static_cast<int32_t>(sizeof(AAX_SPlugInChunk));
// The largest state size saved or restored.
inline constexpr int32_t kHostBridge_MaxStateSize = 256 * 1024 * 1024;
