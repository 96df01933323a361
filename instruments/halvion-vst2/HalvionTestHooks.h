#pragma once

// What a test build of the instrument (HALVION_TEST_HOOKS) can be told to be and to do, and what it
// records of the host's calls. A test opens the same library, takes the block from the exported
// "HalvionTestControl" and fills the setup before the host creates the effect.

#include "Vst2Interface.h"

struct HalvionOutEvent {
    VstInt32 type = kVstMidiType;  // kVstSysExType sends a three-byte sysex dump instead
    VstInt32 byteSize = sizeof(VstMidiEvent);
    VstInt32 deltaFrames = 0;
    unsigned char midiData[4] = {};
};

struct HalvionTestSetup {
    char vendor[64] = "Vantrel";
    VstInt32 uniqueID = kVstFourCharCode('H', 'V', 'N', '3');
    VstInt32 vendorVersion = 0x010104;
    VstInt32 numInputs = 0;
    VstInt32 numOutputs = 2;
    VstInt32 numPrograms = 1;
    VstInt32 numParams = 2;  // at most kHalvionMaxParams
    bool indexedProgramNames = true;
    bool hasEditor = true;
    ERect editorRect{0, 0, 300, 400};
    VstInt32 otherCanDoAnswer = 0;  // for capabilities other than receiving MIDI and time
    VstInt32 chunkSize = 16;        // bytes of the chunk at least (padded after the parameter values)
    VstInt32 chunkGrowth = 0;       // bytes the chunk grows (or shrinks) by at every effGetChunk
    bool chunkIsNull = false;       // effGetChunk leaves the address null
    bool chunkLengthLies = false;   // effGetChunk answers chunkLengthAnswer instead of the length
    VstInt32 chunkLengthAnswer = 0;

    // Calls made to the host from inside processReplacing, every block.
    bool askTime = false;
    bool askSampleRate = false;
    VstInt32 automateIndex = -1;  // none when negative
    float automateValue = 0.0f;
    VstInt32 sizeWindowWidth = 0;  // audioMasterSizeWindow when either is not 0
    VstInt32 sizeWindowHeight = 0;
    HalvionOutEvent outEvents[8];
    VstInt32 numOutEvents = 0;
    bool outListHasNull = false;    // a null pointer after the events
    bool sendFromOtherThread = false;  // the events go out from a helper thread while the block runs
    // From effOpen to effClose a thread of the effect's own automates parameter 0 without pause;
    // effOpen returns once it has automated once.
    bool automateFromOwnThread = false;
};

// The opcode under which the call log records a processReplacing call (its frames as the value).
inline constexpr VstInt32 kHalvionProcessCall = -1;

struct HalvionDispatchRecord {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

struct HalvionEventRecord {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    unsigned char midiData[4];
    unsigned char noteOffVelocity;
};

struct HalvionTestRecord {
    char entryName[16] = {};
    audioMasterCallback host = nullptr;
    AEffect* effect = nullptr;
    // The host's answers while the entry function ran, before the host had the effect.
    VstIntPtr versionAtEntry = 0;
    VstIntPtr idleAtEntry = 0;
    char vendorAtEntry[64] = {};
    char productAtEntry[64] = {};

    static constexpr int kMaxCalls = 4096;
    HalvionDispatchRecord calls[kMaxCalls] = {};
    int numCalls = 0;
    static constexpr int kMaxEvents = 64;
    HalvionEventRecord events[kMaxEvents] = {};
    int numEvents = 0;
    VstInt32 lastEventListSize = 0;  // numEvents of the latest effProcessEvents list

    void* editorParent = nullptr;
    int numProcessCalls = 0;
    VstInt32 lastFrames = 0;
    VstTimeInfo time = {};
    bool timeAnswered = false;
    VstIntPtr sampleRateAnswer = -1;
    VstIntPtr sizeWindowAnswer = -1;
    int numSetParameter = 0;
    VstInt32 lastSetParameterIndex = -1;
    float lastSetParameterValue = 0.0f;
    VstInt32 setChunkLength = -1;
    unsigned char setChunkBytes[512] = {};
};

struct HalvionTestControl {
    HalvionTestSetup setup;
    HalvionTestRecord record;
};

using HalvionTestControlProc = HalvionTestControl* (*)();
