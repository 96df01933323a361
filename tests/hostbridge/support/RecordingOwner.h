#pragma once

// The AAX side as a hosted plug-in's host sees it: an effect-parameters object that records the edits it is
// given, from any thread, with a controller that answers a sample rate.
#include "AAX_CEffectParameters.h"
#include "AAX_IController.h"

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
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
        std::string what;  // "set", "touch" or "release"
        std::string id;
        double value;
    };

    explicit RecordingOwner(AAX_IController* controller = nullptr) { Initialize(controller); }

    AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) override;
    AAX_Result TouchParameter(AAX_CParamID id) override;
    AAX_Result ReleaseParameter(AAX_CParamID id) override;

    // The values set so far, in order, as (id, value); safe while edits still arrive.
    std::vector<std::pair<std::string, double>> Edits() const;

    // Every edit in order; read it directly only once the threads that edit have stopped.
    std::vector<Edit> edits;
    std::set<std::thread::id> editThreads; // every thread an edit came on

private:
    AAX_Result Record(const char* what, AAX_CParamID id, double value);

    mutable std::mutex mMutex;
};
