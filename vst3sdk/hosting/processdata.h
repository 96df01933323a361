#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace Steinberg::Vst {

// Process data whose bus records match a component's audio buses. The channel pointer arrays own no
// sample memory: the host points them at its own buffers before each block.
class HostProcessData : public ProcessData {
public:
    HostProcessData() = default;
    HostProcessData(const HostProcessData&) = delete;
    HostProcessData& operator=(const HostProcessData&) = delete;
    ~HostProcessData() { unprepare(); }

    // Bounds on what a component may announce; a bus past them gets no record, channels past them none.
    static constexpr int32 kMaxBuses = 64;
    static constexpr int32 kMaxBusChannels = 64;

    // One bus record per audio bus of each direction, with as many channel pointers as the bus has.
    void prepare(IComponent& component, int32 symbolicSampleSize);
    void unprepare();

private:
    static AudioBusBuffers* createBuffers(IComponent& component, BusDirection direction, int32& count);
    static void destroyBuffers(AudioBusBuffers*& buffers, int32& count);
};

} // namespace Steinberg::Vst
