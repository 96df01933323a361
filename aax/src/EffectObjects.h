/*
 * Declares the two wrappers that the factories hand to the host. Each holds its plug-in object in
 * a unique_ptr and has a private destructor, so it can end only through Release, which deletes the
 * wrapper itself.
 */
#pragma once

#include "AAX_CEffectGUI.h"
#include "AAX_CEffectParameters.h"
#include "AAX_PlugInLibrary.h"

#include <memory>

// The host's handles on a plug-in's effect objects: each owns its object and stops every exception at
// the library's boundary.

class EffectParametersObject final : public AAX_IACFEffectParameters {
public:
    explicit EffectParametersObject(std::unique_ptr<AAX_CEffectParameters> effect);

    // Ends the wrapper: destroys the owned object, then deletes this.
    void Release() override;
    AAX_Result Initialize(AAX_IController* controller) override;
    AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) override;
    AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t dataSize) override;
    AAX_Result GetNumberOfParameters(int32_t* count) override;
    AAX_Result GetParameterIDFromIndex(int32_t index, AAX_CString* id) override;
    AAX_Result GetParameterName(AAX_CParamID id, AAX_CString* name) override;
    AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) override;
    AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID id, double* value) override;
    AAX_Result GetParameterNumberOfSteps(AAX_CParamID id, uint32_t* steps) override;
    AAX_Result GetParameterValueString(AAX_CParamID id, AAX_CString* text) override;
    AAX_Result GetNumberOfChunks(int32_t* count) override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) override;
    AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) override;
    AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) override;
    AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;
    AAX_Result TimerWakeup() override;

    // Lets EffectGUIObject::Initialize reach the effect behind another wrapper; ownership stays
    // here.
    AAX_CEffectParameters* Effect() const { return mEffect.get(); }

private:
    // Private, so no code outside the class can delete the wrapper directly; Release is the only
    // way out.
    ~EffectParametersObject() = default;

    // Checks id and out for null, finds the parameter, then runs query on it under AAX_Guarded.
    template <class Query>
    AAX_Result WithParameter(const char* operation, AAX_CParamID id, void* out, Query&& query);

    // Non-null when the wrapper is made by ClassFactory::Create, which refuses a null plug-in
    // object.
    std::unique_ptr<AAX_CEffectParameters> mEffect;
};

class EffectGUIObject final : public AAX_IACFEffectGUI {
public:
    explicit EffectGUIObject(std::unique_ptr<AAX_CEffectGUI> gui);

    void Release() override;
    AAX_Result Initialize(AAX_IACFEffectParameters* effectParameters) override;
    AAX_Result SetViewContainer(AAX_IViewContainer* container) override;
    AAX_Result GetViewSize(AAX_Point* size) override;
    AAX_Result TimerWakeup() override;

private:
    ~EffectGUIObject() = default;

    // Likewise non-null when the wrapper is made by ClassFactory::Create.
    std::unique_ptr<AAX_CEffectGUI> mGUI;
};
