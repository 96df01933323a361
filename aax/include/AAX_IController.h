#pragma once

#include "AAX.h"

// The host's side of one effect instance, as its effect-parameters object sees it.
class AAX_IController {
public:
    virtual ~AAX_IController() = default;

    virtual AAX_Result GetSampleRate(float* sampleRate) const = 0;
    // A value for a render-context field, delivered before the next render block that follows.
    virtual AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) = 0;
    // Edits that the plug-in makes: the host answers with UpdateParameterNormalizedValue on its main thread.
    // Any thread may call these.
    virtual AAX_Result PostSetValueRequest(AAX_CParamID id, double normalizedValue) = 0;
    virtual AAX_Result PostTouchRequest(AAX_CParamID id) = 0;
    virtual AAX_Result PostReleaseRequest(AAX_CParamID id) = 0;
};
