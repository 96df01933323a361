/*
 * Builds the memory an AAX algorithm's render procedure reads: one pointer slot per declared
 * context field, each aimed at channel-pointer arrays, the block length, the sample rate, a MIDI
 * node or zeroed field memory owned here. The constructor lays everything out once from the
 * component description. Afterwards the host finds nodes with Node, fills data-in ports with
 * WritePacket and sets the frame count with SetBlockLength, while the slot pointers stay as the
 * constructor set them.
 */
#include "RenderContext.h"

#include <algorithm>
#include <cstring>

namespace Vantrel::AAXHost {

namespace {

// The channel count of the stem format stored under property; a component without that property
// counts as stereo.
int32_t StemChannels(const AAX_CComponentDescription& component, AAX_EProperty property)
{
    for (const auto& [id, value] : component.properties)
        if (id == property)
            return AAX_STEM_FORMAT_CHANNEL_COUNT(value);
    return AAX_STEM_FORMAT_CHANNEL_COUNT(AAX_eStemFormat_Stereo);
}

// Main output channels plus those of every auxiliary output stem: a 2-channel main output with one
// 1-channel aux stem gives 3.
int32_t OutputChannels(const AAX_CComponentDescription& component)
{
    int32_t channels = StemChannels(component, AAX_eProperty_OutputStemFormat);
    for (const AAX_CStemDescription& stem : component.auxOutputStems)
        channels += AAX_STEM_FORMAT_CHANNEL_COUNT(stem.stemFormat);
    return channels;
}

} // namespace

RenderContext::RenderContext(const AAX_CComponentDescription& component, int32_t maxBlockSize, float sampleRate,
                             AAX_ITransport* transport)
    : mMaxBlockSize(maxBlockSize)
    , mFields(static_cast<size_t>(component.ContextFieldCount()), nullptr)
    , mSampleRate(sampleRate)
{
    const int32_t inputs = StemChannels(component, AAX_eProperty_InputStemFormat);
    const int32_t outputs = OutputChannels(component);
    // One zeroed buffer holds every channel, inputs first and then outputs, each maxBlockSize
    // floats long.
    mAudio.assign(static_cast<size_t>(inputs + outputs) * static_cast<size_t>(maxBlockSize), 0.0f);
    for (int32_t channel = 0; channel < inputs + outputs; ++channel)
        (channel < inputs ? mInputs : mOutputs).push_back(mAudio.data() + size_t(channel) * size_t(maxBlockSize));

    for (const auto& [field, description] : component.fields) {
        // The field index addresses mFields directly, so it must be below ContextFieldCount;
        // fields the description does not list keep a null slot.
        void*& slot = mFields[static_cast<size_t>(field)];
        switch (description.kind) {
        case AAX_EFieldKind::AudioIn:
            slot = mInputs.data();
            break;
        case AAX_EFieldKind::AudioOut:
            slot = mOutputs.data();
            break;
        case AAX_EFieldKind::AudioBufferLength:
            slot = &mBlockLength;
            break;
        case AAX_EFieldKind::SampleRate:
            slot = &mSampleRate;
            break;
        case AAX_EFieldKind::MIDINode:
            // Each MIDI field gets its own node on the shared transport; the slot holds it as its
            // AAX_IMIDINode interface pointer.
            mNodes.emplace_back(description.nodeType, std::make_unique<MidiNode>(transport));
            slot = static_cast<AAX_IMIDINode*>(mNodes.back().second.get());
            break;
        case AAX_EFieldKind::DataInPort:
        case AAX_EFieldKind::PrivateData: {
            // Rounded up to whole 8-byte words, so a 13-byte field takes 2 words (16 bytes),
            // zero-filled; size keeps the declared byte count.
            FieldMemory memory{description.kind, std::vector<uint64_t>((description.size + 7) / 8, 0),
                               description.size};
            mMemory.emplace_back(field, std::move(memory));
            slot = mMemory.back().second.bytes.data();
            break;
        }
        }
    }
}

MidiNode* RenderContext::Node(AAX_EMIDINodeType type)
{
    // When several nodes share a type, the first one declared wins.
    for (auto& [nodeType, node] : mNodes)
        if (nodeType == type)
            return node.get();
    return nullptr;
}

void* RenderContext::FieldData(AAX_CFieldIndex field)
{
    for (auto& [index, memory] : mMemory)
        if (index == field)
            return memory.bytes.data();
    return nullptr;
}

uint32_t RenderContext::FieldSize(AAX_CFieldIndex field) const
{
    for (const auto& [index, memory] : mMemory)
        if (index == field)
            return memory.size;
    return 0;
}

std::vector<AAX_CFieldIndex> RenderContext::PrivateFields() const
{
    std::vector<AAX_CFieldIndex> fields;
    // Indices come in the order the constructor met the fields.
    for (const auto& [index, memory] : mMemory)
        if (memory.kind == AAX_EFieldKind::PrivateData)
            fields.push_back(index);
    return fields;
}

bool RenderContext::WritePacket(AAX_CFieldIndex field, const void* data, uint32_t size)
{
    // Only data-in ports accept packets; a private field or unknown index gives false. A packet
    // shorter than the field overwrites just its first size bytes and leaves the rest as it was.
    for (auto& [index, memory] : mMemory) {
        if (index != field)
            continue;
        if (memory.kind != AAX_EFieldKind::DataInPort || size > memory.size)
            return false;
        std::memcpy(memory.bytes.data(), data, size);
        return true;
    }
    return false;
}

} // namespace Vantrel::AAXHost
