#pragma once

// A plug-in library's description as its registration recorded it: every call in order as text, and what
// a host needs to build render contexts and create instances.

#include "AAX.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Bounds on what one registration may declare: descriptors of each kind (a further New... gives null),
// and the field indices of a render context.
inline constexpr std::size_t kAAX_MaxDescriptors = 64;
inline constexpr AAX_CFieldIndex kAAX_MaxContextFields = 256;

enum class AAX_EFieldKind {
    AudioIn,
    AudioOut,
    AudioBufferLength,
    SampleRate,
    MIDINode,
    DataInPort,
    PrivateData,
};

// One declared field of a render context.
struct AAX_CFieldDescription {
    AAX_EFieldKind kind = AAX_EFieldKind::AudioIn;
    AAX_EMIDINodeType nodeType = AAX_eMIDINodeType_LocalInput; // MIDI nodes
    std::string name;                                          // MIDI nodes
    uint32_t channelMask = 0;                                  // MIDI nodes
    uint32_t size = 0;                                         // data-in ports (packet bytes), private data
    AAX_EDataInPortType portType = AAX_eDataInPortType_Buffered;
    uint32_t options = 0;                                      // private data
};

struct AAX_CStemDescription {
    AAX_CFieldIndex field = 0;
    int32_t stemFormat = 0;
    std::string name;
};

struct AAX_CComponentDescription {
    std::map<AAX_CFieldIndex, AAX_CFieldDescription> fields;
    std::vector<AAX_CStemDescription> auxOutputStems;         // in the order declared
    std::vector<std::pair<AAX_EProperty, int32_t>> properties; // in the order added
    AAX_CProcessProc processProc = nullptr;
    AAX_CInstanceInitProc instanceInitProc = nullptr;
    AAX_CBackgroundProc backgroundProc = nullptr;

    // The number of pointer fields a render context needs: one past the highest declared index.
    int32_t ContextFieldCount() const { return fields.empty() ? 0 : fields.rbegin()->first + 1; }
};

struct AAX_CEffectDescription {
    std::string effectID;
    std::vector<std::string> names;
    uint32_t categories = 0;
    std::vector<const AAX_CComponentDescription*> components;
    AAX_CCreateEffectParametersProc createEffectParameters = nullptr;
    AAX_CCreateEffectGUIProc createEffectGUI = nullptr;
};

struct AAX_CCollectionDescription {
    std::string manufacturerName;
    std::vector<std::string> packageNames;
    uint32_t packageVersion = 0;
    std::vector<const AAX_CEffectDescription*> effects; // those added with AddEffect, in order
    // Every description call, in order: "Effect[0].AddName(Halvion V3) = 0", ...
    std::vector<std::string> calls;
    // What GetEffectDescriptions answered.
    AAX_Result result = AAX_SUCCESS;
};
