#pragma once

// The AAX side as the VST 3 host sees it: an effect-parameters object that records the edits it is
// given, with a controller that answers a sample rate.
#include "AAX_CEffectParameters.h"
#include "AAX_IController.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

class FixedRateController : public AAX_IController {
public:
    explicit FixedRateController(float rate) : mRate(rate) {}
    AAX_Result GetSampleRate(float* rate) const override
    {
        *rate = mRate;
        return AAX_SUCCESS;
    }
    AAX_Result PostPacket(AAX_CFieldIndex, const void*, uint32_t) override { return AAX_SUCCESS; }
    AAX_Result PostSetValueRequest(AAX_CParamID, double) override { return AAX_SUCCESS; }
    AAX_Result PostTouchRequest(AAX_CParamID) override { return AAX_SUCCESS; }
    AAX_Result PostReleaseRequest(AAX_CParamID) override { return AAX_SUCCESS; }

private:
    float mRate;
};

class RecordingOwner : public AAX_CEffectParameters {
public:
    struct Edit {
        std::string what;
        std::string id;
        double value;
    };

    explicit RecordingOwner(AAX_IController* controller = nullptr) { Initialize(controller); }

    AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) override
    {
        Record({"set", id, value});
        return AAX_SUCCESS;
    }
    AAX_Result TouchParameter(AAX_CParamID id) override
    {
        Record({"touch", id, 0});
        return AAX_SUCCESS;
    }
    AAX_Result ReleaseParameter(AAX_CParamID id) override
    {
        Record({"release", id, 0});
        return AAX_SUCCESS;
    }

    std::vector<Edit> edits;
    std::set<std::thread::id> editThreads; // every thread an edit came on

private:
    void Record(Edit edit)
    {
        edits.push_back(std::move(edit));
        editThreads.insert(std::this_thread::get_id());
    }
};
