/*
 * Runs the effect through a diagnostic sequence at load. InitCheckSequence logs names, counts,
 * program names, parameters and three capability answers, then resumes the effect, runs five
 * zero-filled blocks of 512 samples and suspends it again. Results reach only the debug log, apart
 * from VerifyPlatform's size check.
 */
#include "Vst2SelfCheck.h"

#include "CLog.h"
#include "Vst2ChannelMap.h"
#include "Vst2TextBuffer.h"

#include <algorithm>
#include <vector>

namespace Vst2SelfCheck {
namespace {

constexpr const char* kCategory = "init";
// Block length of the check; it also spaces the channels in the shared buffer.
constexpr VstInt32 kCheckFrames = 512;
constexpr int kCheckBlocks = 5;

// Forwards with opt fixed at 0.0 and returns the dispatcher's answer.
VstIntPtr Dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
}

const char* CanDoAnswerText(VstIntPtr answer)
{
    switch (answer) {
    case -1:
        return "definitely not!";
    case 0:
        return "don't know";
    case 1:
        return "yes";
    default:
        // Any other answer is shown as question marks.
        return "?????";
    }
}

} // namespace

bool VerifyPlatform()
{
    CLog::Debug(kCategory, "*** This is a 64 Bit Build! ***");
    CLog::Debug(kCategory, "VstIntPtr = ", sizeof(VstIntPtr), " Bytes, VstInt32 = ", sizeof(VstInt32),
                " Bytes, Pointer = ", sizeof(void*), " Bytes, AEffect = ", sizeof(AEffect), " Bytes");
    // The sizes are only logged; the result is whether VstIntPtr can hold a pointer.
    return sizeof(VstIntPtr) == sizeof(void*);
}

void InitCheckSequence(AEffect* effect)
{
    CLog::Debug(kCategory, "HOST> Init check sequence...");
    // Properties come first, because the processing check ends with the effect suspended.
    GatherProperties(effect);
    ProcessingCheck(effect);
    CLog::Debug(kCategory, "HOST> Done...");
}

void GatherProperties(AEffect* effect)
{
    CLog::Debug(kCategory, "HOST> Gathering properties...");
    CVst2TextBuffer name, vendor, product;
    Dispatch(effect, effGetEffectName, 0, 0, name.text);
    Dispatch(effect, effGetVendorString, 0, 0, vendor.text);
    Dispatch(effect, effGetProductString, 0, 0, product.text);
    CLog::Debug(kCategory, "Name = ", name.String());
    CLog::Debug(kCategory, "Vendor = ", vendor.String());
    CLog::Debug(kCategory, "Product = ", product.String());
    CLog::Debug(kCategory, "numPrograms = ", effect->numPrograms);
    CLog::Debug(kCategory, "numParams = ", effect->numParams);
    CLog::Debug(kCategory, "numInputs = ", effect->numInputs);
    CLog::Debug(kCategory, "numOutputs = ", effect->numOutputs);

    for (VstInt32 i = 0; i < effect->numPrograms; ++i) {
        CVst2TextBuffer program;
        // A zero answer is taken as no indexed name: the program is made current and its name read
        // that way, which can leave another program current.
        if (Dispatch(effect, effGetProgramNameIndexed, i, 0, program.text) == 0) {
            Dispatch(effect, effSetProgram, 0, i);
            Dispatch(effect, effGetProgramName, 0, 0, program.text);
        }
        CLog::Debug(kCategory, "Program ", i, ": ", program.String());
    }
    CLog::Debug(kCategory, "Iterate Program OK");

    for (VstInt32 j = 0; j < effect->numParams; ++j) {
        CVst2TextBuffer paramName, label, display;
        Dispatch(effect, effGetParamName, j, 0, paramName.text);
        Dispatch(effect, effGetParamLabel, j, 0, label.text);
        Dispatch(effect, effGetParamDisplay, j, 0, display.text);
        // Called directly rather than through the dispatcher; it gives the normalized value.
        const float value = effect->getParameter(effect, j);
        CLog::Debug(kCategory, "Param ", j, ": ", paramName.String(), "[", display.String(), ",", label.String(),
                    "] normalized = ", value);
    }
    CLog::Debug(kCategory, "Iterate parameters OK");

    // Each capability is asked through effCanDo and its answer logged in words: 1 becomes yes, -1
    // becomes definitely not.
    for (const char* capability : {"receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames"}) {
        CLog::Debug(kCategory, "Can do ", capability);
        CLog::Debug(kCategory, CanDoAnswerText(Dispatch(effect, effCanDo, 0, 0, const_cast<char*>(capability))));
        CLog::Debug(kCategory, "");
    }
    CLog::Debug(kCategory, "Can-Do OK");
}

void ProcessingCheck(AEffect* effect)
{
    // The host checked the counts before; the bound only keeps a lying effect from a huge allocation.
    const auto channels = [](VstInt32 count) {
        // Example: -3 gives 0 channels and 1000 gives 256.
        return static_cast<std::size_t>(std::clamp(count, 0, CVst2ChannelMap::kMaxChannels));
    };
    const std::size_t inputs = channels(effect->numInputs);
    const std::size_t outputs = channels(effect->numOutputs);
    // One zeroed buffer holds every channel: inputs take the first inputs × 512 samples and
    // outputs the rest. With 2 inputs and 2 outputs that is 2048 floats, and output 0 starts at
    // 1024.
    std::vector<float> samples((inputs + outputs) * kCheckFrames, 0.0f);
    std::vector<float*> inputChannels(inputs), outputChannels(outputs);
    for (std::size_t c = 0; c < inputs; ++c)
        inputChannels[c] = samples.data() + c * kCheckFrames;
    for (std::size_t c = 0; c < outputs; ++c)
        outputChannels[c] = samples.data() + (inputs + c) * kCheckFrames;

    CLog::Debug(kCategory, "HOST> Resume effect...");
    // The effect is resumed before the blocks and suspended after them; each block reuses the same
    // arrays.
    Dispatch(effect, effMainsChanged, 0, 1);
    for (int block = 0; block < kCheckBlocks; ++block) {
        CLog::Debug(kCategory, "HOST> Process Replacing...");
        effect->processReplacing(effect, inputChannels.data(), outputChannels.data(), kCheckFrames);
    }
    CLog::Debug(kCategory, "HOST> Suspend effect...");
    Dispatch(effect, effMainsChanged, 0, 0);
}

} // namespace Vst2SelfCheck
