/*
 * Wrappers the host calls instead of the plug-in's objects. Each wrapper checks the pointers the
 * host passes, then forwards to its owned AAX_CEffectParameters or AAX_CEffectGUI inside
 * AAX_Guarded, so a plug-in exception comes back as AAX_ERROR_UNKNOWN_EXCEPTION. The GUI wrapper
 * reaches the parameters only through another EffectParametersObject given to Initialize. Release
 * ends each wrapper's life.
 */
#include "EffectObjects.h"

#include "Guard.h"

EffectParametersObject::EffectParametersObject(std::unique_ptr<AAX_CEffectParameters> effect)
    : mEffect(std::move(effect))
{
}

// Destruction runs under the guard, and the wrapper then deletes itself whatever the result, so no
// call may follow Release.
void EffectParametersObject::Release()
{
    AAX_Guarded("EffectParameters destruction", [this] {
        mEffect.reset();
        return AAX_SUCCESS;
    });
    delete this;
}

AAX_Result EffectParametersObject::Initialize(AAX_IController* controller)
{
    return AAX_Guarded("EffectInit", [&] { return mEffect->Initialize(controller); });
}

AAX_Result EffectParametersObject::UpdateParameterNormalizedValue(AAX_CParamID id, double value,
                                                                  AAX_EUpdateSource source)
{
    // A null id is refused here, before it reaches the parameter lookup.
    if (id == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    return AAX_Guarded("UpdateParameterNormalizedValue",
                       [&] { return mEffect->UpdateParameterNormalizedValue(id, value, source); });
}

AAX_Result EffectParametersObject::ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t dataSize)
{
    return AAX_Guarded("ResetFieldData", [&] { return mEffect->ResetFieldData(field, data, dataSize); });
}

// Answered directly from the manager, without the guard.
AAX_Result EffectParametersObject::GetNumberOfParameters(int32_t* count)
{
    if (count == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *count = mEffect->Parameters().NumParameters();
    return AAX_SUCCESS;
}

AAX_Result EffectParametersObject::GetParameterIDFromIndex(int32_t index, AAX_CString* id)
{
    // The index is checked before the output pointer, so an out-of-range index reports
    // AAX_ERROR_INVALID_PARAMETER_INDEX even when id is null.
    const AAX_IParameter* parameter = mEffect->Parameters().GetParameter(index);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_INDEX;
    if (id == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    id->Set(parameter->Identifier());
    return AAX_SUCCESS;
}

// Shared shape of the per-parameter queries: a null id or output gives AAX_ERROR_NULL_OBJECT, an
// unknown id gives AAX_ERROR_INVALID_PARAMETER_ID, and query runs only on a parameter that was
// found, guarded under the name in operation.
template <class Query>
AAX_Result EffectParametersObject::WithParameter(const char* operation, AAX_CParamID id, void* out, Query&& query)
{
    if (id == nullptr || out == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    const AAX_IParameter* parameter = mEffect->Parameters().GetParameterByID(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    return AAX_Guarded(operation, [&] { return query(*parameter); });
}

AAX_Result EffectParametersObject::GetParameterName(AAX_CParamID id, AAX_CString* name)
{
    return WithParameter("GetParameterName", id, name, [&](const AAX_IParameter& parameter) {
        *name = parameter.Name();
        return AAX_SUCCESS;
    });
}

AAX_Result EffectParametersObject::GetParameterNormalizedValue(AAX_CParamID id, double* value)
{
    // Writes through value only after the parameter is found, so an unknown id leaves *value
    // untouched.
    return WithParameter("GetParameterNormalizedValue", id, value, [&](const AAX_IParameter& parameter) {
        *value = parameter.GetNormalizedValue();
        return AAX_SUCCESS;
    });
}

AAX_Result EffectParametersObject::GetParameterDefaultNormalizedValue(AAX_CParamID id, double* value)
{
    return WithParameter("GetParameterDefaultNormalizedValue", id, value, [&](const AAX_IParameter& parameter) {
        *value = parameter.GetNormalizedDefaultValue();
        return AAX_SUCCESS;
    });
}

AAX_Result EffectParametersObject::GetParameterNumberOfSteps(AAX_CParamID id, uint32_t* steps)
{
    return WithParameter("GetParameterNumberOfSteps", id, steps, [&](const AAX_IParameter& parameter) {
        *steps = parameter.GetNumberOfSteps();
        return AAX_SUCCESS;
    });
}

AAX_Result EffectParametersObject::GetParameterValueString(AAX_CParamID id, AAX_CString* text)
{
    return WithParameter("GetParameterValueString", id, text, [&](const AAX_IParameter& parameter) {
        return parameter.GetValueString(text) ? AAX_SUCCESS : AAX_ERROR_INVALID_STRING_CONVERSION;
    });
}

AAX_Result EffectParametersObject::GetNumberOfChunks(int32_t* count)
{
    // The chunk calls pass the host's pointers on unchanged, and the effect checks them for null.
    return AAX_Guarded("GetNumberOfChunks", [&] { return mEffect->GetNumberOfChunks(count); });
}

AAX_Result EffectParametersObject::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID)
{
    return AAX_Guarded("GetChunkIDFromIndex", [&] { return mEffect->GetChunkIDFromIndex(index, chunkID); });
}

AAX_Result EffectParametersObject::GetChunkSize(AAX_CTypeID chunkID, uint32_t* size)
{
    return AAX_Guarded("GetChunkSize", [&] { return mEffect->GetChunkSize(chunkID, size); });
}

AAX_Result EffectParametersObject::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk)
{
    if (chunk == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    // The chunk ID is stamped before the effect writes, so it is set even if GetChunk then fails.
    chunk->fChunkID = chunkID;
    return AAX_Guarded("GetChunk", [&] { return mEffect->GetChunk(chunkID, chunk); });
}

AAX_Result EffectParametersObject::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk)
{
    // Only null is refused here; a chunk with a wrong size or ID is left to the effect to reject.
    if (chunk == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    return AAX_Guarded("SetChunk", [&] { return mEffect->SetChunk(chunkID, chunk); });
}

AAX_Result EffectParametersObject::TimerWakeup()
{
    return AAX_Guarded("TimerWakeup", [&] { return mEffect->TimerWakeup(); });
}

EffectGUIObject::EffectGUIObject(std::unique_ptr<AAX_CEffectGUI> gui) : mGUI(std::move(gui)) {}

// Same order as the parameters wrapper: the GUI is destroyed under the guard, then the wrapper
// deletes itself.
void EffectGUIObject::Release()
{
    AAX_Guarded("EffectGUI destruction", [this] {
        mGUI.reset();
        return AAX_SUCCESS;
    });
    delete this;
}

AAX_Result EffectGUIObject::Initialize(AAX_IACFEffectParameters* effectParameters)
{
    // Only a parameters object of this library can be joined.
    auto* own = dynamic_cast<EffectParametersObject*>(effectParameters);
    // A null pointer gives AAX_ERROR_NULL_OBJECT; a non-null object of another implementation
    // gives AAX_ERROR_INVALID_ARGUMENT.
    if (own == nullptr)
        return effectParameters == nullptr ? AAX_ERROR_NULL_OBJECT : AAX_ERROR_INVALID_ARGUMENT;
    // The GUI receives the raw AAX_CEffectParameters, which stays owned by that other wrapper.
    return AAX_Guarded("EffectGUI Initialize", [&] { return mGUI->Initialize(own->Effect()); });
}

// A null container is passed through, and the GUI treats it as removing the current one.
AAX_Result EffectGUIObject::SetViewContainer(AAX_IViewContainer* container)
{
    return AAX_Guarded("SetViewContainer", [&] { return mGUI->SetViewContainer(container); });
}

AAX_Result EffectGUIObject::GetViewSize(AAX_Point* size)
{
    if (size == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    return AAX_Guarded("GetViewSize", [&] { return mGUI->GetViewSize(size); });
}

AAX_Result EffectGUIObject::TimerWakeup()
{
    return AAX_Guarded("TimerWakeup", [&] { return mGUI->TimerWakeup(); });
}
