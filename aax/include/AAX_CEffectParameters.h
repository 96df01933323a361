#pragma once

#include "AAX.h"
#include "AAX_CParameterManager.h"

#include <map>
#include <string>

class AAX_IController;

// The effect-parameters object of one effect instance: its parameters, the packets that carry parameter
// values into the render context, its state chunks. A plug-in derives from it and overrides the
// operations it needs; the host reaches it only through the library, never directly.
class AAX_CEffectParameters {
public:
    AAX_CEffectParameters();
    virtual ~AAX_CEffectParameters();
    AAX_CEffectParameters(const AAX_CEffectParameters&) = delete;
    AAX_CEffectParameters& operator=(const AAX_CEffectParameters&) = delete;

    // Called once after construction, with the host's controller in place.
    virtual AAX_Result EffectInit();
    // A parameter's new value from the host (automation, a plug-in's edit coming back, a chunk). The base
    // stores it and posts the packet registered for it.
    virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source);
    // Initialises a private-data field of a new render context; the base zeroes it.
    virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t dataSize);

    // State. The base keeps one chunk, kParameterChunkID, with the values of all parameters.
    virtual AAX_Result GetNumberOfChunks(int32_t* count) const;
    virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const;
    virtual AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) const;
    virtual AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const;
    virtual AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk);

    // The host's periodic wakeup on its main thread, with or without an editor; the base does nothing.
    virtual AAX_Result TimerWakeup();

    // Edits made by the plug-in itself: the host is asked to change, touch and release a parameter, and
    // answers with UpdateParameterNormalizedValue. Any thread may call these.
    virtual AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value);
    virtual AAX_Result TouchParameter(AAX_CParamID id);
    virtual AAX_Result ReleaseParameter(AAX_CParamID id);

    // The host's side of this instance; null before Initialize and when the host gave none.
    virtual AAX_IController* Controller() const;

    const AAX_CParameterManager& Parameters() const;
    AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) const;

    // Called by the library when the host creates the instance: keeps the controller, then EffectInit.
    AAX_Result Initialize(AAX_IController* controller);

    static constexpr AAX_CTypeID kParameterChunkID = AAX_FourCharCode("prms");

protected:
    // Takes ownership of the parameter.
    AAX_Result AddParameter(AAX_IParameter* parameter);
    // The parameter's value then reaches the render-context field as 4 bytes before each render block.
    AAX_Result RegisterPacket(AAX_CParamID id, AAX_CFieldIndex field);

private:
    AAX_Result PostPacket(const AAX_IParameter& parameter) const;

    AAX_CParameterManager mParameterManager;
    std::map<std::string, AAX_CFieldIndex, std::less<>> mPacketFields;
    AAX_IController* mController = nullptr;
};
