/*
 * Base of a plug-in's parameter handling: it owns the parameters through a manager, passes value
 * changes to the host's controller, and keeps the effect's single state chunk. A parameter
 * registered for a packet field has its 32-bit packet value posted to that field once at
 * registration and again whenever its value is updated. Set, touch and release go to the
 * controller when there is one; without one, Set applies the value directly and touch and release
 * do nothing. Every lookup by an unknown identifier returns AAX_ERROR_INVALID_PARAMETER_ID.
 */
#include "AAX_CEffectParameters.h"

#include "AAX_IController.h"
#include "Diagnostics.h"
#include "LiveObjects.h"
#include "ParameterChunk.h"

#include <cstring>
#include <string>

AAX_CEffectParameters::AAX_CEffectParameters()
{
    AAX_LiveObjects::Created();
}

AAX_CEffectParameters::~AAX_CEffectParameters()
{
    AAX_LiveObjects::Destroyed();
}

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller)
{
    // The controller is stored before EffectInit, so the plug-in's own init can already post
    // through it.
    mController = controller;
    return EffectInit();
}

AAX_Result AAX_CEffectParameters::EffectInit()
{
    return AAX_SUCCESS;
}

AAX_IController* AAX_CEffectParameters::Controller() const
{
    return mController;
}

const AAX_CParameterManager& AAX_CEffectParameters::Parameters() const
{
    return mParameterManager;
}

AAX_Result AAX_CEffectParameters::AddParameter(AAX_IParameter* parameter)
{
    return mParameterManager.AddParameter(parameter);
}

AAX_Result AAX_CEffectParameters::RegisterPacket(AAX_CParamID id, AAX_CFieldIndex field)
{
    const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    // A negative field index is refused before anything is stored.
    if (field < 0)
        return AAX_ERROR_INVALID_FIELD_INDEX;
    // Keyed by the identifier, so registering the same parameter again moves it to the new field.
    mPacketFields[parameter->Identifier()] = field;
    // Posts the current value at once, so the field holds it before any change arrives.
    return PostPacket(*parameter);
}

AAX_Result AAX_CEffectParameters::PostPacket(const AAX_IParameter& parameter) const
{
    const auto registered = mPacketFields.find(std::string_view(parameter.Identifier()));
    AAX_IController* controller = Controller();
    // An unregistered parameter or a missing controller is not an error: nothing is sent and the
    // call succeeds.
    if (registered == mPacketFields.end() || controller == nullptr)
        return AAX_SUCCESS;
    // Exactly four bytes go out: the uint32 from GetPacketValue.
    const uint32_t bytes = parameter.GetPacketValue();
    return controller->PostPacket(registered->second, &bytes, sizeof bytes);
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(AAX_CParamID id, double* value) const
{
    const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    if (value == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *value = parameter->GetNormalizedValue();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource)
{
    AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    parameter->SetNormalizedValue(value);
    // Posted after setting, so the packet carries the parameter's value as it now stands.
    return PostPacket(*parameter);
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(AAX_CParamID id, double value)
{
    if (mParameterManager.GetParameterByID(id) == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    // Without a host the change is applied at once, as a host would answer it.
    AAX_IController* controller = Controller();
    if (controller == nullptr)
        return UpdateParameterNormalizedValue(id, value, AAX_eUpdateSource_Parameter);
    return controller->PostSetValueRequest(id, value);
}

AAX_Result AAX_CEffectParameters::TouchParameter(AAX_CParamID id)
{
    if (mParameterManager.GetParameterByID(id) == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    AAX_IController* controller = Controller();
    // With no controller there is nothing to notify, and that counts as success.
    return controller != nullptr ? controller->PostTouchRequest(id) : AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(AAX_CParamID id)
{
    if (mParameterManager.GetParameterByID(id) == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    AAX_IController* controller = Controller();
    return controller != nullptr ? controller->PostReleaseRequest(id) : AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::TimerWakeup()
{
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ResetFieldData(AAX_CFieldIndex, void* data, uint32_t dataSize)
{
    if (data == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    // Zero-fills all dataSize bytes; the field index is not consulted.
    std::memset(data, 0, dataSize);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const
{
    if (count == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *count = 1;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const
{
    if (chunkID == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    if (index != 0)
        return AAX_ERROR_INVALID_CHUNK_INDEX;
    *chunkID = kParameterChunkID;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) const
{
    if (size == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    if (chunkID != kParameterChunkID)
        return AAX_ERROR_INVALID_CHUNK_ID;
    *size = AAX_ParameterChunk::Size(mParameterManager);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const
{
    if (chunk == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    if (chunkID != kParameterChunkID)
        return AAX_ERROR_INVALID_CHUNK_ID;
    AAX_ParameterChunk::Write(mParameterManager, chunk->fData);
    // fSize is the same count Write produced, since Size and Write walk the parameters in the same
    // way.
    chunk->fSize = static_cast<int32_t>(AAX_ParameterChunk::Size(mParameterManager));
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk)
{
    if (chunk == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    if (chunkID != kParameterChunkID)
        return AAX_ERROR_INVALID_CHUNK_ID;
    // A negative fSize is refused without reading the data.
    const auto values = chunk->fSize >= 0
                            ? AAX_ParameterChunk::Read(chunk->fData, static_cast<uint32_t>(chunk->fSize))
                            : std::nullopt;
    // Read fails as a whole, so a refused chunk changes no parameter.
    if (!values) {
        AAX_Diagnostics::Line("parameter chunk refused: its " + std::to_string(chunk->fSize) +
                              " bytes are not a list of parameter values");
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    }
    // Values of parameters this instance does not have are skipped.
    for (const auto& [id, value] : *values)
        if (mParameterManager.GetParameterByID(id.c_str()) != nullptr)
            UpdateParameterNormalizedValue(id.c_str(), value, AAX_eUpdateSource_Chunk);
    // Values are applied in the chunk's order, each through UpdateParameterNormalizedValue, so
    // registered packets are posted as well.
    return AAX_SUCCESS;
}
