#pragma once

#include "AAX_IController.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace Vantrel::AAXHost {

// The host's side of one effect instance. Packets wait for the render thread; the plug-in's own edits
// wait for the main thread, which answers them with UpdateParameterNormalizedValue.
class EffectController : public AAX_IController {
public:
    static constexpr uint32_t kMaxPacketSize = 64;
    static constexpr size_t kMaxWaiting = 4096;

    struct Packet {
        AAX_CFieldIndex field = 0;
        uint32_t size = 0;
        std::array<unsigned char, kMaxPacketSize> data{};
    };
    // One edit as the plug-in reported it: kind "touch", "set" or "release".
    struct Edit {
        std::string kind;
        std::string id;
        double value = 0.0;
    };

    explicit EffectController(float sampleRate);

    AAX_Result GetSampleRate(float* sampleRate) const override;
    AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) override;
    AAX_Result PostSetValueRequest(AAX_CParamID id, double normalizedValue) override;
    AAX_Result PostTouchRequest(AAX_CParamID id) override;
    AAX_Result PostReleaseRequest(AAX_CParamID id) override;

    // Render thread: hands each waiting packet to `deliver`, unless the main thread is posting just now
    // (they then wait for the next block). Allocates nothing and never waits.
    template <class Deliver>
    void DeliverPackets(Deliver&& deliver)
    {
        std::unique_lock lock(mPacketLock, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        for (const Packet& packet : mPackets)
            deliver(packet);
        mPackets.clear();
    }

    // Main thread: the set-value requests waiting, oldest first, taken off the queue.
    std::vector<Edit> TakeSetRequests();
    // The edits reported so far (the latest kMaxWaiting), in order.
    std::vector<Edit> Edits() const;

private:
    AAX_Result Record(const char* kind, AAX_CParamID id, double value);

    const float mSampleRate;
    std::mutex mPacketLock;
    std::vector<Packet> mPackets;
    mutable std::mutex mEditLock;
    std::vector<Edit> mSetRequests;
    std::vector<Edit> mEdits;
};

} // namespace Vantrel::AAXHost
