// The block's event list and the host's main-thread timers and descriptors.
#include "hosting/eventlist.h"
#include "hosting/mainloop.h"
#include "hosting/timer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using namespace Steinberg;
using namespace std::chrono_literals;

TEST(EventList, HoldsItsRoomAndRefusesMore)
{
    Vst::EventList list;
    Vst::Event event{};
    for (int32 i = 0; i < Vst::EventList::kDefaultRoom; ++i) {
        event.sampleOffset = i;
        ASSERT_EQ(list.addEvent(event), kResultTrue);
    }
    EXPECT_EQ(list.addEvent(event), kResultFalse);
    EXPECT_EQ(list.getEventCount(), 2048);
    ASSERT_EQ(list.getEvent(2047, event), kResultTrue);
    EXPECT_EQ(event.sampleOffset, 2047);
    EXPECT_NE(list.getEvent(2048, event), kResultTrue);
    list.clear();
    EXPECT_EQ(list.getEventCount(), 0);
}

struct CountingCallback : ITimerCallback {
    void onTimer(Timer*) override { ++calls; }
    int calls = 0;
};

// Dispatches until the condition holds, at most for the limit.
template <class Condition>
bool DispatchUntil(Condition condition, std::chrono::milliseconds limit = 5s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < end)
        HostMainLoop::instance().dispatch(10ms);
    return condition();
}

TEST(HostMainLoop, FiresATimerOnlyWhenDueAndNeverAfterItStopped)
{
    CountingCallback slow;
    auto notDue = Timer::create(&slow, 60000);
    HostMainLoop::instance().dispatch(0ms);
    EXPECT_EQ(slow.calls, 0) << "not due yet";
    notDue.reset();

    CountingCallback callback;
    auto timer = Timer::create(&callback, 20);
    EXPECT_TRUE(DispatchUntil([&] { return callback.calls >= 2; }));
    timer->stop();
    const int calls = callback.calls;
    std::this_thread::sleep_for(30ms);
    HostMainLoop::instance().dispatch(0ms);
    EXPECT_EQ(callback.calls, calls);
    timer.reset();
    EXPECT_TRUE(HostMainLoop::instance().empty());
}

struct PipeHandler : Linux::IEventHandler, Linux::ITimerHandler {
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override
    {
        char byte = 0;
        if (::read(fd, &byte, 1) == 1)
            ++reads;
        // A handler may unregister itself from inside its callback.
        if (unregisterInCallback)
            HostMainLoop::instance().unregisterEventHandler(this);
    }
    void PLUGIN_API onTimer() override { ++ticks; }
    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int reads = 0;
    int ticks = 0;
    bool unregisterInCallback = false;
};

TEST(HostMainLoop, ServesReadableDescriptorsAndRunLoopTimers)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    PipeHandler handler;
    auto& loop = HostMainLoop::instance();
    ASSERT_EQ(loop.registerEventHandler(&handler, fds[0]), kResultTrue);
    ASSERT_EQ(loop.registerTimer(&handler, 10), kResultTrue);
    EXPECT_EQ(loop.registerTimer(&handler, 0), kInvalidArgument);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_TRUE(DispatchUntil([&] { return handler.reads == 1 && handler.ticks >= 1; }));

    handler.unregisterInCallback = true;
    ASSERT_EQ(::write(fds[1], "yz", 2), 2);
    EXPECT_TRUE(DispatchUntil([&] { return handler.reads == 2; }));
    loop.dispatch(20ms);
    EXPECT_EQ(handler.reads, 2) << "no call after it unregistered";
    EXPECT_EQ(loop.unregisterTimer(&handler), kResultTrue);
    EXPECT_EQ(loop.unregisterTimer(&handler), kInvalidArgument);
    EXPECT_TRUE(loop.empty());
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace
