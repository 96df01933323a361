#pragma once

// Basic types, result codes and enumerations shared by AAX plug-ins and hosts.

#include <cstddef>
#include <cstdint>

using AAX_Result = int32_t;
using AAX_CBoolean = uint8_t;
using AAX_CTypeID = uint32_t;       // four-character codes: first character in the most significant byte
using AAX_CParamID = const char*;   // a parameter's identifier text
using AAX_CFieldIndex = int32_t;    // index of a pointer field of an algorithm's render context
using AAX_CSelector = uint32_t;
using AAX_CProcPtrID = int32_t;

enum AAX_EError : AAX_Result {
    AAX_SUCCESS = 0,
    AAX_ERROR_INVALID_PARAMETER_ID = -20001,
    AAX_ERROR_INVALID_STRING_CONVERSION = -20002,
    AAX_ERROR_NULL_OBJECT = -20004,
    AAX_ERROR_INVALID_CHUNK_INDEX = -20006,
    AAX_ERROR_INVALID_CHUNK_ID = -20007,
    AAX_ERROR_INCORRECT_CHUNK_SIZE = -20008,
    AAX_ERROR_UNIMPLEMENTED = -20009,
    AAX_ERROR_INVALID_PARAMETER_INDEX = -20010,
    AAX_ERROR_NOT_INITIALIZED = -20011,
    AAX_ERROR_INVALID_FIELD_INDEX = -20012,
    AAX_ERROR_DUPLICATE_EFFECT_ID = -20013,
    AAX_ERROR_DUPLICATE_PARAMETER_ID = -20014,
    AAX_ERROR_INVALID_ARGUMENT = -20015,
    AAX_ERROR_INSTANCES_ALIVE = -20016,   // the library still has live effect objects
    AAX_ERROR_UNKNOWN_EXCEPTION = -20017, // an exception stopped at the library's boundary
};

// A four-character code as one number: AAX_FourCharCode("HVN3") == 0x48564E33.
constexpr AAX_CTypeID AAX_FourCharCode(const char (&code)[5])
{
    return (AAX_CTypeID(uint8_t(code[0])) << 24) | (AAX_CTypeID(uint8_t(code[1])) << 16) |
           (AAX_CTypeID(uint8_t(code[2])) << 8) | AAX_CTypeID(uint8_t(code[3]));
}

// The index of a pointer field of a render context struct.
#define AAX_FIELD_INDEX(aContextType, aField) \
    static_cast<AAX_CFieldIndex>(offsetof(aContextType, aField) / sizeof(void*))

struct AAX_Point {
    float vert = 0.0f;
    float horz = 0.0f;
};

enum AAX_EUpdateSource : int32_t {
    AAX_eUpdateSource_Unspecified = 0,
    AAX_eUpdateSource_Parameter = 1,
    AAX_eUpdateSource_Chunk = 2,
    AAX_eUpdateSource_Delay = 3,
};

enum AAX_EParameterType : int32_t {
    AAX_eParameterType_Discrete = 0,
    AAX_eParameterType_Continuous = 1,
};

enum AAX_EPlugInCategory : uint32_t {
    AAX_ePlugInCategory_None = 0,
    AAX_ePlugInCategory_SWGenerators = 0x800,
};

enum AAX_EMIDINodeType : int32_t {
    AAX_eMIDINodeType_LocalInput = 0,
    AAX_eMIDINodeType_LocalOutput = 1,
    AAX_eMIDINodeType_Global = 2,
    AAX_eMIDINodeType_Transport = 3,
};

enum AAX_EDataInPortType : int32_t {
    AAX_eDataInPortType_Buffered = 0,
    AAX_eDataInPortType_Unbuffered = 1,
    AAX_eDataInPortType_Incremental = 2,
};

enum AAX_EPrivateDataOptions : uint32_t {
    AAX_ePrivateDataOptions_DefaultOptions = 0,
};

// A stem format: the layout's number in the high 16 bits, its channel count in the low 16 bits.
enum AAX_EStemFormat : int32_t {
    AAX_eStemFormat_Mono = 0x00001,
    AAX_eStemFormat_Stereo = 0x10002,
};
constexpr int32_t AAX_STEM_FORMAT_CHANNEL_COUNT(int32_t stemFormat)
{
    return stemFormat & 0xffff;
}

// Component properties. The ones without a meaning of their own are passed to the host as they are.
enum AAX_EProperty : int32_t {
    AAX_eProperty_ManufacturerID = 11,
    AAX_eProperty_ProductID = 12,
    AAX_eProperty_PlugInID_Native = 13,
    AAX_eProperty_InputStemFormat = 51,
    AAX_eProperty_OutputStemFormat = 52,
    AAX_eProperty_HostOption58 = 58,
    AAX_eProperty_HostOption60 = 60,
    AAX_eProperty_HostOption151 = 151,
};

// Ids of the factories that an effect descriptor registers with AddProcPtr.
enum : AAX_CProcPtrID {
    kAAX_ProcPtrID_Create_EffectParameters = 0,
    kAAX_ProcPtrID_Create_EffectGUI = 1,
};

enum AAX_EComponentInstanceInitAction : int32_t {
    AAX_eComponentInstanceInitAction_AddingNewInstance = 0,
    AAX_eComponentInstanceInitAction_RemovingInstance = 1,
    AAX_eComponentInstanceInitAction_ResetInstance = 2,
};

// The render procedure: called with the render contexts of one or more instances, [begin, end).
using AAX_CProcessProc = void (*)(void* const instancesBegin[], const void* instancesEnd);
using AAX_CInstanceInitProc = int32_t (*)(const void* instanceContext, AAX_EComponentInstanceInitAction action);
using AAX_CBackgroundProc = int32_t (*)();

class AAX_CEffectParameters;
class AAX_CEffectGUI;
// The two factories an effect registers; they answer null when the object cannot be made.
using AAX_CCreateEffectParametersProc = AAX_CEffectParameters* (*)();
using AAX_CCreateEffectGUIProc = AAX_CEffectGUI* (*)();

// A saved chunk of plug-in state: a 56-byte header, then the data. fSize is the size of the data area as
// GetChunkSize reported it.
struct AAX_SPlugInChunk {
    int32_t fSize;
    int32_t fVersion;
    AAX_CTypeID fManufacturerID;
    AAX_CTypeID fProductID;
    AAX_CTypeID fPlugInID;
    AAX_CTypeID fChunkID;
    unsigned char fName[32];
    char fData[1];
};
inline constexpr std::size_t kAAX_ChunkHeaderSize = offsetof(AAX_SPlugInChunk, fData);
static_assert(kAAX_ChunkHeaderSize == 56 && sizeof(AAX_SPlugInChunk) == 60);
