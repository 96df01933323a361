/*
 * Test doubles for the AAX side. RecordingController stands in for the host controller. It stores
 * every packet and every parameter set, touch and release request it is given instead of acting on
 * them. SmallEffect is a minimal effect with a Bypass parameter bound to packet field 0 and two
 * gain parameters named "0" and "1". A test can drive SmallEffect, then compare the recorded
 * packets and edits or read the normalized values through Value.
 */
#pragma once

#include "AAX_CBinaryDisplayDelegate.h"
#include "AAX_CBinaryTaperDelegate.h"
#include "AAX_CEffectParameters.h"
#include "AAX_CLinearTaperDelegate.h"
#include "AAX_CNumberDisplayDelegate.h"
#include "AAX_CParameter.h"
#include "AAX_IController.h"

#include <cstring>
#include <string>
#include <vector>

namespace AAXTesting {

// A controller that records what the effect posts.
class RecordingController : public AAX_IController {
public:
    struct Packet {
        AAX_CFieldIndex field;
        uint32_t value;
    };

    // Always reports 44.1 kHz, so code that asks for the rate gets one fixed value.
    AAX_Result GetSampleRate(float* rate) const override
    {
        *rate = 44100.0f;
        return AAX_SUCCESS;
    }
    AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) override
    {
        uint32_t value = 0;
        // Copies at most four bytes into a zeroed value. A shorter payload leaves the high bytes
        // zero and a longer one is cut off. For example, a one-byte true becomes 1 on a
        // little-endian machine.
        std::memcpy(&value, data, std::min<uint32_t>(size, sizeof value));
        packets.push_back({field, value});
        return AAX_SUCCESS;
    }
    AAX_Result PostSetValueRequest(AAX_CParamID id, double value) override
    {
        // Edits are kept as text so tests compare whole strings, e.g. "set 0 0.250000", since
        // std::to_string prints six decimals.
        edits.push_back("set " + std::string(id) + " " + std::to_string(value));
        return AAX_SUCCESS;
    }
    AAX_Result PostTouchRequest(AAX_CParamID id) override
    {
        edits.push_back("touch " + std::string(id));
        return AAX_SUCCESS;
    }
    AAX_Result PostReleaseRequest(AAX_CParamID id) override
    {
        edits.push_back("release " + std::string(id));
        return AAX_SUCCESS;
    }

    std::vector<Packet> packets;
    std::vector<std::string> edits;
};

// An effect with a bypass sent as a packet to field 0 and two gains.
class SmallEffect : public AAX_CEffectParameters {
public:
    AAX_Result EffectInit() override
    {
        AddParameter(new AAX_CParameter<bool>("Bypass", "Bypass", false, AAX_CBinaryTaperDelegate<bool>(),
                                              AAX_CBinaryDisplayDelegate<bool>("off", "on"), true));
        // Binds Bypass to field 0, so its changes are posted as packets to that field.
        RegisterPacket("Bypass", 0);
        // Both gains are linear over 0..1 and start at 0.5.
        for (const char* id : {"0", "1"})
            AddParameter(new AAX_CParameter<float>(id, id, 0.5f, AAX_CLinearTaperDelegate<float, 0>(0.0f, 1.0f),
                                                   AAX_CNumberDisplayDelegate<float>(), true));
        return AAX_SUCCESS;
    }

    double Value(const char* id) const
    {
        // Starts at -1, outside the normalized 0..1 range, so a lookup that writes nothing stands
        // out.
        double value = -1.0;
        GetParameterNormalizedValue(id, &value);
        return value;
    }
};

} // namespace AAXTesting
