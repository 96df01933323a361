#pragma once

#include "AAX.h"
#include "AAX_IMIDINode.h"

#include <cstddef>
#include <cstdint>

class HostBridge_Parameters;

// What the effect keeps in its render context: the instance's effect-parameters object.
struct HostBridge_PrivateData {
    HostBridge_Parameters* mParameters;
};
static_assert(sizeof(HostBridge_PrivateData) == 8);

// The render context of one effect instance, filled by the AAX host before each render call. Every field
// is a pointer, at the field index of its position.
struct HostBridge_AlgContext {
    int32_t* mBypass;                     // master bypass, non-zero when on
    float* mSampleRate;
    AAX_IMIDINode* mMidiIn;
    AAX_IMIDINode* mMidiOut;
    AAX_IMIDINode* mTransport;
    float** mAudioIn;                     // kHostBridge_InputChannels channels
    float** mAudioOut;                    // kHostBridge_OutputChannels channels
    int32_t* mBufferLength;               // samples in this block
    HostBridge_PrivateData* mPrivateData;
};

enum HostBridge_AlgFieldIndex : AAX_CFieldIndex {
    eAlgFieldID_Bypass = AAX_FIELD_INDEX(HostBridge_AlgContext, mBypass),
    eAlgFieldID_SampleRate = AAX_FIELD_INDEX(HostBridge_AlgContext, mSampleRate),
    eAlgFieldID_MidiIn = AAX_FIELD_INDEX(HostBridge_AlgContext, mMidiIn),
    eAlgFieldID_MidiOut = AAX_FIELD_INDEX(HostBridge_AlgContext, mMidiOut),
    eAlgFieldID_Transport = AAX_FIELD_INDEX(HostBridge_AlgContext, mTransport),
    eAlgFieldID_AudioIn = AAX_FIELD_INDEX(HostBridge_AlgContext, mAudioIn),
    eAlgFieldID_AudioOut = AAX_FIELD_INDEX(HostBridge_AlgContext, mAudioOut),
    eAlgFieldID_BufferLength = AAX_FIELD_INDEX(HostBridge_AlgContext, mBufferLength),
    eAlgFieldID_PrivateData = AAX_FIELD_INDEX(HostBridge_AlgContext, mPrivateData),
};

static_assert(sizeof(HostBridge_AlgContext) == 9 * sizeof(void*));
static_assert(eAlgFieldID_Bypass == 0 && eAlgFieldID_SampleRate == 1 && eAlgFieldID_MidiIn == 2 &&
              eAlgFieldID_MidiOut == 3 && eAlgFieldID_Transport == 4 && eAlgFieldID_AudioIn == 5 &&
              eAlgFieldID_AudioOut == 6 && eAlgFieldID_BufferLength == 7 && eAlgFieldID_PrivateData == 8);

inline constexpr int32_t kHostBridge_InputChannels = 2;
inline constexpr int32_t kHostBridge_MainOutputChannels = 2;
inline constexpr int32_t kHostBridge_AuxStemCount = 16;
inline constexpr int32_t kHostBridge_OutputChannels = kHostBridge_MainOutputChannels + 2 * kHostBridge_AuxStemCount;
static_assert(kHostBridge_OutputChannels == 34);

// The output channels of auxiliary stem n (0 to 15): left, then right.
constexpr int32_t HostBridge_AuxStemLeftChannel(int32_t stem)
{
    return kHostBridge_MainOutputChannels + 2 * stem;
}
constexpr int32_t HostBridge_AuxStemRightChannel(int32_t stem)
{
    return HostBridge_AuxStemLeftChannel(stem) + 1;
}
static_assert(HostBridge_AuxStemRightChannel(kHostBridge_AuxStemCount - 1) == kHostBridge_OutputChannels - 1);
