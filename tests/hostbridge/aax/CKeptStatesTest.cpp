// The states size queries keep: each thread's own, taken once, bounded in number and in time.
#include "CKeptStates.h"

#include "support/ThreadOfItsOwn.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>

namespace {

using Vantrel::Testing::ThreadOfItsOwn;
using State = CKeptStates::State;

std::optional<State> TakeOn(ThreadOfItsOwn& thread, CKeptStates& kept)
{
    std::optional<State> state;
    thread.Run([&] { state = kept.Take(); });
    return state;
}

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

TEST(CKeptStates, AStatePastItsLifetimeOrClearedIsNotTaken)
{
    ThreadOfItsOwn thread;
    {
        CKeptStates expiring(std::chrono::milliseconds(0));
        thread.Run([&] { expiring.Keep(State{1}); });
        EXPECT_EQ(TakeOn(thread, expiring), std::nullopt);
        // Kept again once its sweeper may have ended, and dropped with the object while one runs.
        thread.Run([&] { expiring.Keep(State{2}); });
    }
    CKeptStates kept;
    thread.Run([&] { kept.Keep(State{1}); });
    kept.Clear();
    EXPECT_EQ(TakeOn(thread, kept), std::nullopt);
}

} // namespace
