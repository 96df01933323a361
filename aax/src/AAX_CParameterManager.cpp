/*
 * Owns the effect's parameters in insertion order and indexes them by identifier; a parameter's
 * index is its position in that order.
 */
#include "AAX_CParameterManager.h"

#include <memory>

AAX_Result AAX_CParameterManager::AddParameter(AAX_IParameter* parameter)
{
    // Ownership is taken first, so a rejected parameter, for example one with a duplicate ID, is
    // deleted here.
    std::unique_ptr<AAX_IParameter> owned(parameter);
    if (owned == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    // The new index is the count before push_back, for example 0 for the first parameter.
    const auto [position, added] = mIndexByID.emplace(owned->Identifier(), NumParameters());
    if (!added)
        return AAX_ERROR_DUPLICATE_PARAMETER_ID;
    mParameters.push_back(std::move(owned));
    return AAX_SUCCESS;
}

int32_t AAX_CParameterManager::NumParameters() const
{
    return static_cast<int32_t>(mParameters.size());
}

AAX_IParameter* AAX_CParameterManager::GetParameterByID(AAX_CParamID id) const
{
    return GetParameter(GetParameterIndex(id));
}

AAX_IParameter* AAX_CParameterManager::GetParameter(int32_t index) const
{
    if (index < 0 || index >= NumParameters())
        return nullptr;
    return mParameters[static_cast<size_t>(index)].get();
}

int32_t AAX_CParameterManager::GetParameterIndex(AAX_CParamID id) const
{
    if (id == nullptr)
        return -1;
    const auto found = mIndexByID.find(std::string_view(id));
    return found != mIndexByID.end() ? found->second : -1;
}
