/*
 * Builds and frees HostProcessData's bus records so that they match a component's audio buses.
 * prepare first frees what an earlier prepare built, then asks the component for each direction's
 * bus count and each bus's channel count, clamped to kMaxBuses and kMaxBusChannels. Each record
 * gets an array of null 32-bit channel pointers. unprepare zeroes the counts, so it and the
 * destructor can both run.
 */
#include "processdata.h"

namespace Steinberg::Vst {

void HostProcessData::prepare(IComponent& component, int32 symbolicSampleSize)
{
    unprepare();
    this->symbolicSampleSize = symbolicSampleSize;
    inputs = createBuffers(component, kInput, numInputs);
    outputs = createBuffers(component, kOutput, numOutputs);
}

void HostProcessData::unprepare()
{
    destroyBuffers(inputs, numInputs);
    destroyBuffers(outputs, numOutputs);
}

AudioBusBuffers* HostProcessData::createBuffers(IComponent& component, BusDirection direction, int32& count)
{
    count = component.getBusCount(kAudio, direction);
    if (count > kMaxBuses)
        count = kMaxBuses;
    // A negative bus count from the component is treated as no buses.
    if (count <= 0) {
        count = 0;
        return nullptr;
    }
    auto* buffers = new AudioBusBuffers[static_cast<size_t>(count)];
    for (int32 i = 0; i < count; ++i) {
        BusInfo info{};
        int32 channels = 0;
        // A bus whose info can't be read, or which reports no channels, gets zero channels and no
        // pointer array; a bus that reports 80 channels gets 64.
        if (component.getBusInfo(kAudio, direction, i, info) == kResultTrue && info.channelCount > 0)
            channels = info.channelCount < kMaxBusChannels ? info.channelCount : kMaxBusChannels;
        buffers[i].numChannels = channels;
        buffers[i].silenceFlags = 0;
        buffers[i].channelBuffers32 = channels > 0 ? new Sample32*[static_cast<size_t>(channels)]() : nullptr;
    }
    return buffers;
}

void HostProcessData::destroyBuffers(AudioBusBuffers*& buffers, int32& count)
{
    // The count limits the loop to the records that were built, and delete[] of a null pointer
    // array does nothing.
    for (int32 i = 0; i < count; ++i)
        delete[] buffers[i].channelBuffers32;
    delete[] buffers;
    buffers = nullptr;
    count = 0;
}

} // namespace Steinberg::Vst
