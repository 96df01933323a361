// The block's event list and the host's main-thread timers and descriptors.
#include "hosting/eventlist.h"
#include "hosting/mainloop.h"
#include "hosting/timer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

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
        ++calls;
        char byte = 0;
        if (::read(fd, &byte, 1) == 1)
            ++reads;
        // A handler may unregister itself from inside its callback.
        if (unregisterInCallback)
            HostMainLoop::instance().unregisterEventHandler(this);
    }
    void PLUGIN_API onTimer() override
    {
        ++ticks;
        if (inTimer)
            std::exchange(inTimer, nullptr)();
    }
    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int calls = 0;
    int reads = 0;
    int ticks = 0;
    bool unregisterInCallback = false;
    // Run once, from inside the next timer callback.
    std::function<void()> inTimer;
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

// Stand-ins for the run loops that plug-ins were handed: A, B and K of one module, O of another.
const char kModules[2] = {};
const char kRunLoops[4] = {};
HostMainLoop::Registrant Through(char runLoop)
{
    const std::string names = "ABKO";
    const auto index = names.find(runLoop);
    return {&kRunLoops[index], &kModules[runLoop == 'O' ? 1 : 0]};
}

struct UnregisterCase {
    const char* name;
    const char* registeredThrough; // in this order; a run loop named twice registers again
    char unregisteredThrough;
    tresult result;
    const char* left; // the run loops that still have a registration of the handler
};

void PrintTo(const UnregisterCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostMainLoopUnregister : public testing::TestWithParam<UnregisterCase> {};

// The same rule for timers and for descriptors; a run loop registers the event handler for two descriptors.
TEST_P(HostMainLoopUnregister, RemovesTheCallingRunLoopsOwnElseTheFirstOfItsModule)
{
    const UnregisterCase& c = GetParam();
    auto& loop = HostMainLoop::instance();
    PipeHandler handler;
    for (const bool timer : {true, false}) {
        SCOPED_TRACE(timer ? "timer" : "descriptors");
        for (const char* name = c.registeredThrough; *name != '\0'; ++name) {
            if (timer) {
                ASSERT_EQ(loop.registerTimer(&handler, 60000, Through(*name)), kResultTrue);
            } else {
                ASSERT_EQ(loop.registerEventHandler(&handler, 1000, Through(*name)), kResultTrue);
                ASSERT_EQ(loop.registerEventHandler(&handler, 1001, Through(*name)), kResultTrue);
            }
        }
        const HostMainLoop::Registrant by = Through(c.unregisteredThrough);
        EXPECT_EQ(timer ? loop.unregisterTimer(&handler, by) : loop.unregisterEventHandler(&handler, by), c.result);
        for (const char runLoop : std::string("ABKO")) {
            const bool left = std::string(c.left).find(runLoop) != std::string::npos;
            EXPECT_EQ(loop.registeredBy(Through(runLoop).runLoop), left) << "run loop " << runLoop;
            loop.unregisterAll(Through(runLoop).runLoop);
        }
        EXPECT_TRUE(loop.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostMainLoopUnregister,
    testing::Values(UnregisterCase{"OwnOfTwo", "AB", 'A', kResultTrue, "B"},
                    UnregisterCase{"OwnOfTwoRegisteredLater", "AB", 'B', kResultTrue, "A"},
                    UnregisterCase{"OwnRegisteredTwice", "ABA", 'A', kResultTrue, "B"},
                    UnregisterCase{"NoneOwnOneOfTheModule", "B", 'A', kResultTrue, ""},
                    UnregisterCase{"NoneOwnTheFirstOfTheModule", "KB", 'A', kResultTrue, "B"},
                    UnregisterCase{"NoneOwnNeverAnotherModules", "OB", 'A', kResultTrue, "O"},
                    UnregisterCase{"OnlyAnotherModules", "O", 'A', kInvalidArgument, "O"},
                    UnregisterCase{"NotRegistered", "", 'A', kInvalidArgument, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// One handler through two run loops of a module: unregistered through one, also from inside its own callback,
// it is still served through the other; a descriptor is served once, however many run loops registered it.
TEST(HostMainLoop, AHandlerUnregisteredThroughOneRunLoopIsStillServedThroughTheOther)
{
    auto& loop = HostMainLoop::instance();
    PipeHandler handler;
    ASSERT_EQ(loop.registerTimer(&handler, 10, Through('A')), kResultTrue);
    ASSERT_EQ(loop.registerTimer(&handler, 10, Through('B')), kResultTrue);
    EXPECT_TRUE(DispatchUntil([&] { return handler.ticks >= 2; }));
    ASSERT_EQ(loop.unregisterTimer(&handler, Through('A')), kResultTrue);
    const int ticks = handler.ticks;
    EXPECT_TRUE(DispatchUntil([&] { return handler.ticks > ticks; }, 500ms)) << "still served through B";
    EXPECT_EQ(loop.unregisterTimer(&handler, Through('B')), kResultTrue);
    EXPECT_TRUE(loop.empty());

    // Both due in one dispatch: A's call unregisters through A, B's call still comes; another handler that
    // A's call unregisters (through A, which has none of it: B's goes) is not called.
    PipeHandler other;
    ASSERT_EQ(loop.registerTimer(&handler, 10, Through('A')), kResultTrue);
    ASSERT_EQ(loop.registerTimer(&handler, 10, Through('B')), kResultTrue);
    ASSERT_EQ(loop.registerTimer(&other, 10, Through('B')), kResultTrue);
    handler.inTimer = [&] {
        EXPECT_EQ(loop.unregisterTimer(&handler, Through('A')), kResultTrue);
        EXPECT_EQ(loop.unregisterTimer(&other, Through('A')), kResultTrue);
    };
    handler.ticks = 0;
    std::this_thread::sleep_for(15ms);
    loop.dispatch(0ms);
    EXPECT_EQ(handler.ticks, 2) << "once through each run loop";
    EXPECT_EQ(other.ticks, 0) << "unregistered before its turn";
    EXPECT_EQ(loop.unregisterTimer(&handler, Through('B')), kResultTrue);
    EXPECT_TRUE(loop.empty());

    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    ASSERT_EQ(loop.registerEventHandler(&handler, fds[0], Through('A')), kResultTrue);
    ASSERT_EQ(loop.registerEventHandler(&handler, fds[0], Through('B')), kResultTrue);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_EQ(loop.dispatch(100ms), 1);
    EXPECT_EQ(handler.calls, 1) << "one call for one readable descriptor";
    ASSERT_EQ(loop.unregisterEventHandler(&handler, Through('A')), kResultTrue);
    ASSERT_EQ(::write(fds[1], "y", 1), 1);
    EXPECT_EQ(loop.dispatch(100ms), 1);
    EXPECT_EQ(handler.reads, 2) << "still served through B";
    EXPECT_EQ(loop.unregisterEventHandler(&handler, Through('A')), kResultTrue) << "B's, as A has none";
    EXPECT_TRUE(loop.empty());
    ::close(fds[0]);
    ::close(fds[1]);
}

struct IntervalCase {
    Linux::TimerInterval first;
    Linux::TimerInterval again;
    bool firesWithin20ms;
};

// Registering a timer again through the same run loop sets its new interval: it fires by that one alone,
// and one unregistration takes it away. The longest interval never fires.
TEST(HostMainLoop, ATimerRegisteredAgainThroughOneRunLoopTakesTheNewInterval)
{
    auto& loop = HostMainLoop::instance();
    constexpr auto kLongest = std::numeric_limits<Linux::TimerInterval>::max();
    for (const IntervalCase& c :
         {IntervalCase{60000, 10, true}, IntervalCase{10, 60000, false}, IntervalCase{kLongest, kLongest, false}}) {
        SCOPED_TRACE(testing::Message() << c.first << " ms, then " << c.again << " ms");
        PipeHandler handler;
        ASSERT_EQ(loop.registerTimer(&handler, c.first, Through('A')), kResultTrue);
        ASSERT_EQ(loop.registerTimer(&handler, c.again, Through('A')), kResultTrue);
        std::this_thread::sleep_for(20ms);
        loop.dispatch(0ms);
        EXPECT_EQ(handler.ticks, c.firesWithin20ms ? 1 : 0);
        EXPECT_EQ(loop.unregisterTimer(&handler, Through('A')), kResultTrue);
        EXPECT_TRUE(loop.empty());
    }
}

} // namespace
