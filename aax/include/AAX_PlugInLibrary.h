#pragma once

// What a host sees of an AAX plug-in library: its seven entry points and the objects they hand out. Every
// entry point and every operation of these objects answers an AAX result: no exception crosses.

#include "AAX.h"
#include "AAX_CDescription.h"
#include "AAX_CString.h"

class AAX_IController;
class AAX_IViewContainer;

// One effect instance's parameters object, as the host drives it on its main thread.
class AAX_IACFEffectParameters {
public:
    // Ends the object; the pointer is invalid afterwards.
    virtual void Release() = 0;

    // Once, before anything else: the host's side of this instance; the plug-in's EffectInit runs here.
    virtual AAX_Result Initialize(AAX_IController* controller) = 0;
    virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) = 0;
    virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t dataSize) = 0;

    virtual AAX_Result GetNumberOfParameters(int32_t* count) = 0;
    virtual AAX_Result GetParameterIDFromIndex(int32_t index, AAX_CString* id) = 0;
    virtual AAX_Result GetParameterName(AAX_CParamID id, AAX_CString* name) = 0;
    virtual AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) = 0;
    virtual AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID id, double* value) = 0;
    virtual AAX_Result GetParameterNumberOfSteps(AAX_CParamID id, uint32_t* steps) = 0;
    virtual AAX_Result GetParameterValueString(AAX_CParamID id, AAX_CString* text) = 0;

    virtual AAX_Result GetNumberOfChunks(int32_t* count) = 0;
    virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) = 0;
    virtual AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) = 0;
    // chunk has room for kAAX_ChunkHeaderSize + the size GetChunkSize reported.
    virtual AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) = 0;
    virtual AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) = 0;

    // Called now and then while the instance lives, whether or not its editor is open.
    virtual AAX_Result TimerWakeup() = 0;

protected:
    ~AAX_IACFEffectParameters() = default;
};

// One effect instance's editor object, driven on the host's main thread.
class AAX_IACFEffectGUI {
public:
    virtual void Release() = 0;

    // Once, before anything else: the parameters object of the same instance and library.
    virtual AAX_Result Initialize(AAX_IACFEffectParameters* effectParameters) = 0;
    // A container hands the editor its window; null takes it back.
    virtual AAX_Result SetViewContainer(AAX_IViewContainer* container) = 0;
    virtual AAX_Result GetViewSize(AAX_Point* size) = 0;
    virtual AAX_Result TimerWakeup() = 0;

protected:
    ~AAX_IACFEffectGUI() = default;
};

// Creates the objects of one described effect through the factories it registered.
class AAX_IACFClassFactory {
public:
    virtual AAX_Result CreateEffectParameters(AAX_IACFEffectParameters** object) = 0;
    virtual AAX_Result CreateEffectGUI(AAX_IACFEffectGUI** object) = 0;

protected:
    ~AAX_IACFClassFactory() = default;
};

inline constexpr uint64_t kAAX_SDKVersion = 0x0002'0004'0000ull;

#define AAX_EXPORT extern "C" __attribute__((visibility("default")))

// The order of a host's calls: ACFStartup; ACFRegisterPlugin (the description); ACFRegisterComponent for
// each effect; ACFGetClassFactory and instances; then, once every instance is released, ACFCanUnloadNow
// and ACFShutdown.
AAX_EXPORT AAX_Result ACFStartup(void* host);
AAX_EXPORT AAX_Result ACFShutdown(void* host);
AAX_EXPORT AAX_Result ACFGetSDKVersion(uint64_t* version);
// Runs the library's GetEffectDescriptions once; the description lives until ACFShutdown.
AAX_EXPORT AAX_Result ACFRegisterPlugin(void* host, const AAX_CCollectionDescription** description);
AAX_EXPORT AAX_Result ACFRegisterComponent(void* host, uint32_t effectIndex, const AAX_CEffectDescription** effect);
// The factory of the effect with that id; it lives until ACFShutdown.
AAX_EXPORT AAX_Result ACFGetClassFactory(void* host, const char* effectID, AAX_IACFClassFactory** factory);
// AAX_SUCCESS when no object of the library exists any more, else AAX_ERROR_INSTANCES_ALIVE.
AAX_EXPORT AAX_Result ACFCanUnloadNow(void* host);

// The entry points' signatures, for a host that looks them up.
using ACFStartupProc = AAX_Result(void*);
using ACFShutdownProc = AAX_Result(void*);
using ACFGetSDKVersionProc = AAX_Result(uint64_t*);
using ACFRegisterPluginProc = AAX_Result(void*, const AAX_CCollectionDescription**);
using ACFRegisterComponentProc = AAX_Result(void*, uint32_t, const AAX_CEffectDescription**);
using ACFGetClassFactoryProc = AAX_Result(void*, const char*, AAX_IACFClassFactory**);
using ACFCanUnloadNowProc = AAX_Result(void*);
