// The states size queries keep: each thread's own, taken once, bounded in number and in time; the newest
// that fits for a copy of any thread; and the timer that drops those no copy takes.
#include "CKeptStates.h"

#include "support/HeldCalls.h"
#include "support/LogTestSupport.h"
#include "support/ThreadOfItsOwn.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

namespace {

using namespace std::chrono_literals;
using Vantrel::Testing::ThreadOfItsOwn;
using State = CKeptStates::State;
using Clock = CKeptStates::Clock;

std::optional<State> TakeOn(ThreadOfItsOwn& thread, CKeptStates& kept)
{
    std::optional<State> state;
    thread.Run([&] { state = kept.Take(); });
    return state;
}

// A timer on a clock the test moves, and what its passes left kept.
class MovedClockTimer {
public:
    void Move(Clock::duration by) { mNow = mNow.load() + by; }
    // Makes the timer look again now, as a state kept until now does.
    void Wake() { timer.Schedule(mNow.load()); }

    // Whether a pass at the clock's time left that many states kept; false when none did.
    testing::AssertionResult PassLeft(std::size_t kept)
    {
        std::unique_lock lock(mMutex);
        // Only reached when no such pass comes: a bound for the failure, not a timing.
        if (mPassed.wait_for(lock, 10s, [&] { return mLastPass == mNow.load() && mLastKept == kept; }))
            return testing::AssertionSuccess();
        if (!mLastPass)
            return testing::AssertionFailure() << "no pass";
        return testing::AssertionFailure() << "the last pass, " << (mNow.load() - *mLastPass).count()
                                           << " ns before the clock's time, left " << mLastKept;
    }

private:
    std::atomic<Clock::time_point> mNow{Clock::time_point{}};
    std::mutex mMutex;
    std::condition_variable mPassed;
    std::optional<Clock::time_point> mLastPass;
    std::size_t mLastKept = 0;

public:
    // Last: its thread ends before what it reports to.
    CStateTimer timer{[this] { return mNow.load(); }, [this](Clock::time_point now, std::size_t kept) {
                          const std::lock_guard lock(mMutex);
                          mLastPass = now;
                          mLastKept = kept;
                          mPassed.notify_all();
                      }};
};

TEST(CKeptStates, EachThreadTakesItsOwnLatestStateOnce)
{
    CKeptStates kept;
    ThreadOfItsOwn first, second;
    first.Run([&] { kept.Keep(State{1}); });
    second.Run([&] { kept.Keep(State{2}); });
    first.Run([&] { kept.Keep(State{3}); });
    EXPECT_EQ(TakeOn(second, kept), State{2});
    EXPECT_EQ(TakeOn(first, kept), State{3}) << "the later state in place of the earlier one";
    EXPECT_EQ(TakeOn(first, kept), std::nullopt) << "taken once";
    EXPECT_EQ(TakeOn(second, kept), std::nullopt);
}

TEST(CKeptStates, MoreThreadsThanItHoldsDropTheOldestState)
{
    CKeptStates kept;
    std::array<ThreadOfItsOwn, CKeptStates::kMaxStates + 1> threads;
    for (unsigned char i = 0; i < threads.size(); ++i)
        threads[i].Run([&] { kept.Keep(State{i}); });
    EXPECT_EQ(TakeOn(threads[0], kept), std::nullopt);
    for (unsigned char i = 1; i < threads.size(); ++i)
        EXPECT_EQ(TakeOn(threads[i], kept), State{i}) << int(i);
}

TEST(CKeptStates, ACopyOfAnyThreadGetsTheNewestStateThatFitsWithinItsLifetimeAndLeavesItKept)
{
    MovedClockTimer clock;
    CKeptStates kept(clock.timer);
    ThreadOfItsOwn first, second, third;
    first.Run([&] { kept.Keep(State{1, 1, 1}); });
    second.Run([&] { kept.Keep(State{2, 2}); });
    third.Run([&] { kept.Keep(State{3, 3, 3, 3}); });
    struct Case {
        std::size_t room;
        std::optional<State> copied;
    };
    for (const Case& c : {Case{4, State{3, 3, 3, 3}}, Case{3, State{2, 2}}, Case{1, std::nullopt}}) {
        State data(c.room, 0);
        const std::optional<std::size_t> size = kept.CopyNewest(c.room, data.data());
        ASSERT_EQ(size.has_value(), c.copied.has_value()) << c.room;
        if (size) {
            EXPECT_EQ(State(data.begin(), data.begin() + std::ptrdiff_t(*size)), *c.copied) << c.room;
        }
    }
    EXPECT_EQ(TakeOn(second, kept), (State{2, 2})) << "still its own thread's";

    clock.Move(CKeptStates::kLifetime);
    State data(4, 0);
    EXPECT_EQ(kept.CopyNewest(4, data.data()), std::nullopt) << "past its lifetime";
}

TEST(CKeptStates, AStateNoCopyTakesIsDroppedByTheTimerAtTheEndOfItsLifetime)
{
    MovedClockTimer clock;
    CKeptStates kept(clock.timer);
    ThreadOfItsOwn thread;
    thread.Run([&] { kept.Keep(State{1}); });
    ASSERT_TRUE(clock.PassLeft(1)) << "the timer runs once a state is kept";
    clock.Move(CKeptStates::kLifetime - 1ms);
    clock.Wake();
    EXPECT_TRUE(clock.PassLeft(1)) << "kept within its lifetime";
    clock.Move(1ms);
    clock.Wake();
    EXPECT_TRUE(clock.PassLeft(0)) << "dropped at its end, though no copy took it";
}

TEST(CKeptStates, AStatePastItsLifetimeOrClearedIsNotTakenBeforeTheTimerLooks)
{
    MovedClockTimer clock;
    CKeptStates kept(clock.timer);
    ThreadOfItsOwn thread;
    thread.Run([&] { kept.Keep(State{1}); });
    ASSERT_TRUE(clock.PassLeft(1));
    // The timer waits for the state's end on its own clock and is not woken: the take comes first.
    clock.Move(CKeptStates::kLifetime);
    EXPECT_EQ(TakeOn(thread, kept), std::nullopt);
    thread.Run([&] { kept.Keep(State{1}); });
    kept.Clear();
    EXPECT_EQ(TakeOn(thread, kept), std::nullopt);
}

TEST(CKeptStates, AStateIsKeptWhenTheTimersThreadCannotStartAndGoesAtTheNextCallAfterItsLifetime)
{
    // The log engine runs already, as it does in a module by its first state call.
    Vantrel::Testing::LogCapture log("fakehost error\n");
    MovedClockTimer clock;
    CKeptStates kept(clock.timer);
    // Every thread start of the keeping thread fails, as when the process has no room for one more.
    const int refused = Vantrel::Testing::RunWithCallsHeld(
        {SYS_clone3}, [](const Vantrel::Testing::HeldCall&) { return EAGAIN; }, [&] {
            EXPECT_NO_THROW(kept.Keep(State{1}));
            EXPECT_EQ(kept.Take(), State{1});
            EXPECT_NO_THROW(kept.Keep(State{2}));
        });
    EXPECT_GE(refused, 1) << "no thread start was refused";
    clock.Move(CKeptStates::kLifetime);
    State data(1, 0);
    EXPECT_EQ(kept.CopyNewest(1, data.data()), std::nullopt) << "past its lifetime";
    EXPECT_EQ(Vantrel::Testing::CountOf(log.Text(), "No thread to drop the kept states (Resource temporarily "
                                                    "unavailable): each instance drops its own at its next state call"),
              2u);
}

} // namespace
