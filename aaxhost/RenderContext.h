#pragma once

#include "AAX_CDescription.h"
#include "MidiNode.h"

#include <memory>
#include <vector>

namespace Vantrel::AAXHost {

// The render context of one algorithm instance, laid out as its component description declares: one
// pointer per field, each pointing at memory this object owns.
class RenderContext {
public:
    RenderContext(const AAX_CComponentDescription& component, int32_t maxBlockSize, float sampleRate,
                  AAX_ITransport* transport);
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    // The context as the render procedure receives it.
    void* Context() { return mFields.data(); }

    int32_t InputCount() const { return static_cast<int32_t>(mInputs.size()); }
    int32_t OutputCount() const { return static_cast<int32_t>(mOutputs.size()); }
    int32_t MaxBlockSize() const { return mMaxBlockSize; }
    float* Input(int32_t channel) { return mInputs.at(channel); }
    float* Output(int32_t channel) { return mOutputs.at(channel); }

    // The first MIDI node of that type; null when none is declared.
    MidiNode* Node(AAX_EMIDINodeType type);
    // A data-in port's or private field's bytes; null for any other field.
    void* FieldData(AAX_CFieldIndex field);
    uint32_t FieldSize(AAX_CFieldIndex field) const;
    std::vector<AAX_CFieldIndex> PrivateFields() const;

    // Render thread: a packet for a data-in port; false when the field is none or too small.
    bool WritePacket(AAX_CFieldIndex field, const void* data, uint32_t size);
    void SetBlockLength(int32_t frames) { mBlockLength = frames; }

private:
    struct FieldMemory {
        AAX_EFieldKind kind;
        std::vector<uint64_t> bytes; // 8-byte aligned
        uint32_t size = 0;
    };

    const int32_t mMaxBlockSize;
    std::vector<void*> mFields;
    std::vector<float> mAudio;
    std::vector<float*> mInputs;
    std::vector<float*> mOutputs;
    int32_t mBlockLength = 0;
    float mSampleRate;
    std::vector<std::pair<AAX_EMIDINodeType, std::unique_ptr<MidiNode>>> mNodes;
    std::vector<std::pair<AAX_CFieldIndex, FieldMemory>> mMemory;
};

} // namespace Vantrel::AAXHost
