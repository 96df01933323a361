#pragma once

// Holds one producer of a parameter change transfer at a point of its add until the test releases it, so
// that other producers and the consumer run in between; records the threads that waited for another
// producer. Installed for the process while it lives.
#include "hosting/parameterchangetransfer.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

class HeldProducer : public Steinberg::Vst::ParameterChangeTransfer::Probe {
public:
    enum class At { Numbered, KeptUnconfirmed };

    HeldProducer() { Steinberg::Vst::ParameterChangeTransfer::setProbe(this); }
    ~HeldProducer() override
    {
        Release();
        Steinberg::Vst::ParameterChangeTransfer::setProbe(nullptr);
    }
    HeldProducer(const HeldProducer&) = delete;
    HeldProducer& operator=(const HeldProducer&) = delete;

    // The next add of this parameter that reaches the point is held there; once per holder.
    void Arm(At at, Steinberg::Vst::ParamID id)
    {
        mAt = at;
        mId = id;
        mArmed.store(true);
    }
    void WaitUntilHeld() { mHeld.wait(false); }
    // Lets the held producer go on; a thread that finds the held one in its way also lets it go, so that
    // nothing waits for ever.
    void Release()
    {
        mReleased.store(true);
        mReleased.notify_all();
    }
    bool Waited(std::thread::id thread) const
    {
        std::lock_guard lock(mMutex);
        return mWaiters.count(thread) > 0;
    }

    void numbered(Steinberg::Vst::ParamID id, uint64_t) override { HoldIfArmed(At::Numbered, id); }
    void keptUnconfirmed(Steinberg::Vst::ParamID id, uint64_t) override { HoldIfArmed(At::KeptUnconfirmed, id); }
    void waiting() override
    {
        {
            std::lock_guard lock(mMutex);
            mWaiters.insert(std::this_thread::get_id());
        }
        Release();
    }

private:
    void HoldIfArmed(At at, Steinberg::Vst::ParamID id)
    {
        // Where and what are read only once armed: Arm writes them before it arms.
        if (!mArmed.load() || at != mAt || id != mId || !mArmed.exchange(false))
            return;
        mHeld.store(true);
        mHeld.notify_all();
        mReleased.wait(false);
    }

    At mAt = At::Numbered;
    Steinberg::Vst::ParamID mId = 0;
    std::atomic<bool> mArmed{false};
    std::atomic<bool> mHeld{false};
    std::atomic<bool> mReleased{false};
    mutable std::mutex mMutex;
    std::set<std::thread::id> mWaiters;
};
