#pragma once

#include "AAX.h"
#include "AAX_IParameter.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The parameters of one effect instance, in the order they were added, found by identifier or index.
class AAX_CParameterManager {
public:
    // Takes ownership. A null parameter or an identifier already present is refused (and deleted).
    AAX_Result AddParameter(AAX_IParameter* parameter);

    int32_t NumParameters() const;
    // Null when there is none.
    AAX_IParameter* GetParameterByID(AAX_CParamID id) const;
    AAX_IParameter* GetParameter(int32_t index) const;
    // -1 when there is none.
    int32_t GetParameterIndex(AAX_CParamID id) const;

private:
    std::vector<std::unique_ptr<AAX_IParameter>> mParameters;
    std::map<std::string, int32_t, std::less<>> mIndexByID;
};
