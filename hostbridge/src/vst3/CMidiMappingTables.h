#pragma once

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// What the plug-in's MIDI mapping and its program lists make of MIDI controllers and program changes.
// Built on the main thread, read on the render thread. Controller entries are atomic because a plug-in
// may ask for them to be rebuilt while blocks run.
class CMidiMappingTables {
public:
    static constexpr int32_t kChannels = 16;
    // Controller numbers 0 to 127, then channel pressure and pitch bend.
    static constexpr int32_t kControllers = 130;
    static constexpr int32_t kNone = -1;

    using ControllerTable = std::array<std::atomic<int32_t>, kControllers>;

    // The channel's controller table, null until the plug-in's MIDI mapping was read.
    const ControllerTable* Controllers(int32_t channel) const { return mControllers[channel].get(); }
    ControllerTable& ControllersToFill(int32_t channel);

    int32_t ProgramChangeParameter(int32_t channel) const { return mProgramChange[channel].id; }
    int32_t ProgramChangeSteps(int32_t channel) const { return mProgramChange[channel].steps; }
    void SetProgramChange(int32_t channel, int32_t id, int32_t steps) { mProgramChange[channel] = {id, steps}; }

private:
    struct ProgramChange {
        int32_t id = kNone;
        int32_t steps = 0;
    };

    std::array<std::unique_ptr<ControllerTable>, kChannels> mControllers;
    std::array<ProgramChange, kChannels> mProgramChange;
};
