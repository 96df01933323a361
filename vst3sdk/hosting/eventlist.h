#pragma once

#include "pluginterfaces/vst/ivstevents.h"

#include <vector>

namespace Steinberg::Vst {

// The events of one block in a fixed room made beforehand; adding past it fails.
class EventList : public IEventList {
public:
    static constexpr int32 kDefaultRoom = 2048;

    explicit EventList(int32 room = kDefaultRoom);
    virtual ~EventList() = default;

    void clear() { mCount = 0; }
    int32 getRoom() const { return static_cast<int32>(mEvents.size()); }

    int32 PLUGIN_API getEventCount() override { return mCount; }
    tresult PLUGIN_API getEvent(int32 index, Event& e) override;
    tresult PLUGIN_API addEvent(Event& e) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<Event> mEvents;
    int32 mCount = 0;
};

} // namespace Steinberg::Vst
