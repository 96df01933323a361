#include "Vst2TestSupport.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Vantrel::Testing {

int32_t FakeViewContainer::GetType()
{
    return AAX_eViewContainer_Type_X11Window;
}

AAX_Result FakeViewContainer::SetViewSize(float vertical, float horizontal)
{
    sizes.emplace_back(vertical, horizontal);
    return AAX_SUCCESS;
}

RenderBlock::RenderBlock(int32_t frames, float rate, float stale)
    : sampleRate(rate),
      length(frames),
      inputs(kHostBridge_InputChannels, std::vector<float>(static_cast<std::size_t>(frames), 0.0f)),
      outputs(kHostBridge_OutputChannels, std::vector<float>(static_cast<std::size_t>(frames), stale))
{
    for (auto& channel : inputs)
        inputPointers.push_back(channel.data());
    for (auto& channel : outputs)
        outputPointers.push_back(channel.data());
    context.mBypass = &bypass;
    context.mSampleRate = &sampleRate;
    context.mMidiIn = &midiIn;
    context.mMidiOut = &midiOut;
    context.mTransport = &transportNode;
    context.mAudioIn = inputPointers.data();
    context.mAudioOut = outputPointers.data();
    context.mBufferLength = &length;
}

bool RenderBlock::ChannelIs(int channel, float value) const
{
    const auto& samples = outputs.at(static_cast<std::size_t>(channel));
    return std::all_of(samples.begin(), samples.end(), [value](float sample) { return sample == value; });
}

float RenderBlock::Peak(int channel) const
{
    float peak = 0.0f;
    for (float sample : outputs.at(static_cast<std::size_t>(channel)))
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

TestInstrument::TestInstrument(const std::string& path) : mPath(path), mHandle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (mHandle == nullptr)
        throw std::runtime_error("cannot open " + path + ": " + dlerror());
    auto control = reinterpret_cast<HalvionTestControlProc>(dlsym(mHandle, "HalvionGetTestControl"));
    if (control == nullptr)
        throw std::runtime_error(path + " has no test hooks");
    mControl = control();
    mControl->setup = HalvionTestSetup{};
    mControl->record = HalvionTestRecord{};
}

TestInstrument::~TestInstrument()
{
    dlclose(mHandle);
}

std::vector<VstInt32> TestInstrument::Opcodes() const
{
    std::vector<VstInt32> opcodes;
    const HalvionTestRecord& record = mControl->record;
    for (int i = 0; i < std::min(record.numCalls, record.kMaxCalls); ++i)
        if (record.calls[i].opcode != effEditIdle)
            opcodes.push_back(record.calls[i].opcode);
    return opcodes;
}

int TestInstrument::CountOf(VstInt32 opcode) const
{
    const HalvionTestRecord& record = mControl->record;
    const auto* end = record.calls + std::min(record.numCalls, record.kMaxCalls);
    return static_cast<int>(std::count_if(record.calls, end, [opcode](const auto& call) { return call.opcode == opcode; }));
}

} // namespace Vantrel::Testing
