/*
 * Implements the controller that a plug-in calls back into. Posted packets are copied into fixed
 * 64-byte slots under one lock, and touch, set and release edits are logged under a second lock,
 * with set requests also queued apart. The render thread drains the packets through DeliverPackets
 * and the main thread drains the set requests with TakeSetRequests. Both queues refuse new entries
 * past kMaxWaiting instead of growing.
 */
#include "EffectController.h"

#include <cstring>
#include <utility>

namespace Vantrel::AAXHost {

EffectController::EffectController(float sampleRate) : mSampleRate(sampleRate)
{
    // Room for 256 packets up front; the clear() in DeliverPackets keeps this capacity, so later
    // blocks reuse it.
    mPackets.reserve(256);
}

AAX_Result EffectController::GetSampleRate(float* sampleRate) const
{
    if (sampleRate == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *sampleRate = mSampleRate;
    return AAX_SUCCESS;
}

AAX_Result EffectController::PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size)
{
    if (data == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    // A packet must fit one fixed slot of kMaxPacketSize bytes; zero-sized packets are refused as
    // well.
    if (size == 0 || size > kMaxPacketSize)
        return AAX_ERROR_INVALID_ARGUMENT;
    Packet packet;
    packet.field = field;
    packet.size = size;
    // The copy is made before the lock is taken, so the locked section holds only the size check
    // and the push.
    std::memcpy(packet.data.data(), data, size);
    std::lock_guard lock(mPacketLock);
    if (mPackets.size() >= kMaxWaiting)
        return AAX_ERROR_INVALID_ARGUMENT;
    mPackets.push_back(packet);
    return AAX_SUCCESS;
}

AAX_Result EffectController::Record(const char* kind, AAX_CParamID id, double value)
{
    if (id == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    // The kind is compared by content, so only "set" queues a request; touches and releases are
    // only logged.
    const bool isSet = std::strcmp(kind, "set") == 0;
    std::lock_guard lock(mEditLock);
    // A full request queue refuses the edit before it reaches the log, so the log never shows a
    // set that will not be answered.
    if (isSet && mSetRequests.size() >= kMaxWaiting)
        return AAX_ERROR_INVALID_ARGUMENT;
    // The record keeps the latest edits only.
    if (mEdits.size() >= kMaxWaiting)
        mEdits.erase(mEdits.begin());
    mEdits.push_back({kind, id, value});
    if (isSet)
        mSetRequests.push_back(mEdits.back());
    return AAX_SUCCESS;
}

AAX_Result EffectController::PostSetValueRequest(AAX_CParamID id, double normalizedValue)
{
    return Record("set", id, normalizedValue);
}

AAX_Result EffectController::PostTouchRequest(AAX_CParamID id)
{
    return Record("touch", id, 0.0);
}

AAX_Result EffectController::PostReleaseRequest(AAX_CParamID id)
{
    return Record("release", id, 0.0);
}

std::vector<EffectController::Edit> EffectController::TakeSetRequests()
{
    std::lock_guard lock(mEditLock);
    // Swaps in an empty vector, so the caller gets every waiting request in posting order and the
    // queue starts over empty.
    return std::exchange(mSetRequests, {});
}

std::vector<EffectController::Edit> EffectController::Edits() const
{
    std::lock_guard lock(mEditLock);
    return mEdits;
}

} // namespace Vantrel::AAXHost
