// The hosted plug-in's state in the AAX chunk, through the effect object over both real hosts: the VST 2
// host over the test instrument and the VST 3 host over the scripted synth. Every record lies between
// guard bytes, and neither host bounds a copy by anything but the room it is given.
#include "CFakeHostVST2.h"
#include "CFakeHostVST3.h"
#include "GuardedChunkRecord.h"
#include "HostBridge_Defines.h"
#include "HostBridge_Parameters.h"
#include "RecordingOwner.h"
#include "RenderBlock.h"
#include "ScriptedSynthSession.h"
#include "Vst2TestSupport.h"
#include "support/LogTestSupport.h"
#include "support/ThreadOfItsOwn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Vantrel::AAXHost::GuardedChunkRecord;
using Vantrel::Testing::TestInstrument;
using Vantrel::Testing::ThreadOfItsOwn;
constexpr AAX_CTypeID kStateChunk = BuildInfo::cWrapper_ProductID;

using HostMaker = std::function<std::unique_ptr<IFakeHost>(AAX_CEffectParameters*)>;

// The effect object over a host the test makes, initialised as the AAX host does.
class StateParameters : public HostBridge_Parameters {
public:
    explicit StateParameters(const HostMaker& make) : HostBridge_Parameters(make(this))
    {
        Initialize(&mController);
    }

    uint32_t SizeQuery()
    {
        uint32_t size = 0;
        EXPECT_EQ(GetChunkSize(kStateChunk, &size), AAX_SUCCESS);
        return size;
    }

    // A copy into the record, with its whole data area as the room.
    AAX_Result Copy(GuardedChunkRecord& record)
    {
        record.Record()->fSize = static_cast<int32_t>(record.DataSize());
        return GetChunk(kStateChunk, record.Record());
    }

    // A save as an AAX host makes it: a size query, then a copy with that room; the state's bytes, or
    // nothing when the save failed.
    std::optional<std::vector<char>> Save()
    {
        GuardedChunkRecord record(SizeQuery());
        const AAX_Result result = Copy(record);
        EXPECT_TRUE(record.GuardsIntact());
        if (result != AAX_SUCCESS)
            return std::nullopt;
        const char* data = record.Record()->fData;
        return std::vector<char>(data, data + record.Record()->fSize);
    }

    AAX_Result Load(const std::vector<char>& state, AAX_CTypeID id = kStateChunk)
    {
        GuardedChunkRecord record(static_cast<uint32_t>(state.size()));
        record.Record()->fSize = static_cast<int32_t>(state.size());
        record.Record()->fChunkID = id;
        std::copy(state.begin(), state.end(), record.Record()->fData);
        const AAX_Result result = SetChunk(id, record.Record());
        EXPECT_TRUE(record.GuardsIntact());
        return result;
    }

    // Every chunk as an AAX host saves them, in their order: the AAX side's parameters, then the plug-in's.
    std::vector<std::pair<AAX_CTypeID, std::vector<char>>> SaveEveryChunk()
    {
        std::vector<std::pair<AAX_CTypeID, std::vector<char>>> chunks;
        int32_t count = 0;
        EXPECT_EQ(GetNumberOfChunks(&count), AAX_SUCCESS);
        for (int32_t index = 0; index < count; ++index) {
            AAX_CTypeID id = 0;
            uint32_t size = 0;
            EXPECT_EQ(GetChunkIDFromIndex(index, &id), AAX_SUCCESS);
            EXPECT_EQ(GetChunkSize(id, &size), AAX_SUCCESS);
            GuardedChunkRecord record(size);
            record.Record()->fSize = static_cast<int32_t>(size);
            EXPECT_EQ(GetChunk(id, record.Record()), AAX_SUCCESS);
            EXPECT_TRUE(record.GuardsIntact());
            const char* data = record.Record()->fData;
            chunks.emplace_back(id, std::vector<char>(data, data + record.Record()->fSize));
        }
        return chunks;
    }

private:
    FixedRateController mController{48000.0f};
};

uint32_t LengthAt(const std::vector<char>& data, size_t at)
{
    uint32_t length = 0;
    std::memcpy(&length, data.data() + at, sizeof length);
    return length;
}

// Each case runs over both real hosts; a test opens the effect object over one of them.
class RealHostState : public testing::TestWithParam<const char*> {
protected:
    bool Vst3() const { return std::string(GetParam()) == "Vst3"; }

    // A state of about `stateBytes` that grows by `growth` bytes at every read (shrinks, when negative);
    // `afterCreation` sees the VST 2 test instrument before Init.
    // `vst3Script` adds to the scripted synth's script.
    // `Wrapped` is the host class the effect object gets, made of the real one.
    template <template <class> class Wrapped = std::type_identity_t>
    std::unique_ptr<StateParameters> Open(int32_t stateBytes = 1000, int32_t growth = 0,
                                          const std::function<void(TestInstrument&)>& afterCreation = {},
                                          const std::string& vst3Script = "")
    {
        if (Vst3()) {
            synth = std::make_unique<ScriptedSynthSession>("pad=" + std::to_string(stateBytes) + " grow=" +
                                                           std::to_string(growth) + " " + vst3Script);
            return std::make_unique<StateParameters>([&](AAX_CEffectParameters* owner) {
                auto made = std::make_unique<Wrapped<CFakeHostVST3>>(owner, ScriptedSynthSession::BundlePath());
                host = made.get();
                return made;
            });
        }
        instrument = std::make_unique<TestInstrument>(VST2_TEST_INSTRUMENT);
        instrument->Setup().chunkSize = stateBytes;
        instrument->Setup().chunkGrowth = growth;
        return std::make_unique<StateParameters>([&](AAX_CEffectParameters* owner) {
            auto made = std::make_unique<Wrapped<CFakeHostVST2>>(owner, instrument->Path());
            host = made.get();
            if (afterCreation)
                afterCreation(*instrument);
            return made;
        });
    }

    // Whether the bytes are a whole state of the plug-in as a save writes it: the VST 3 blobs, whose lengths
    // add up to its size, or the VST 2 instrument's chunk with its parameter values; zeros past the payload.
    testing::AssertionResult IsAState(const std::vector<char>& saved) const
    {
        const auto size = static_cast<int64_t>(saved.size());
        int64_t payload = size - kHostBridge_StateSizeOverhead;
        if (Vst3()) {
            const int64_t n = size >= 4 ? LengthAt(saved, 0) : size;
            const int64_t m = 8 + n <= size ? LengthAt(saved, 4 + static_cast<size_t>(n)) : size;
            if (n + m + kHostBridge_StateSizeOverhead != size)
                return testing::AssertionFailure() << "blobs of " << n << " and " << m << " in a state of " << size;
            payload = n + m + CFakeHostVST3::kLengthFields;
        } else if (payload < 16 || std::memcmp(saved.data() + 4, "\x02\0\0\0", 4) != 0) {
            return testing::AssertionFailure() << "no chunk of two parameter values in a state of " << size;
        }
        if (!std::all_of(saved.begin() + payload, saved.end(), [](char b) { return b == 0; }))
            return testing::AssertionFailure() << "bytes past the payload of " << payload;
        return testing::AssertionSuccess();
    }

    std::unique_ptr<TestInstrument> instrument;
    std::unique_ptr<ScriptedSynthSession> synth;
    IFakeHost* host = nullptr; // the last one opened
};

TEST_P(RealHostState, ARetriedCopyIntoASmallRecordIsRefusedEachTimeAndWritesNothing)
{
    auto parameters = Open();
    const uint32_t size = parameters->SizeQuery();
    ASSERT_GT(size, 64u + kHostBridge_StateSizeOverhead);
    for (int attempt = 0; attempt < 2; ++attempt) {
        GuardedChunkRecord small(64);
        EXPECT_EQ(parameters->Copy(small), AAX_ERROR_INCORRECT_CHUNK_SIZE) << "attempt " << attempt;
        EXPECT_TRUE(small.GuardsIntact()) << "attempt " << attempt;
        EXPECT_TRUE(small.UntouchedFrom(0)) << "attempt " << attempt;
        EXPECT_EQ(small.Record()->fSize, 64) << "attempt " << attempt;
    }
    GuardedChunkRecord fitting(size);
    EXPECT_EQ(parameters->Copy(fitting), AAX_SUCCESS) << "a record with the room asked for still gets the state";
    EXPECT_TRUE(fitting.GuardsIntact());
    EXPECT_EQ(fitting.Record()->fSize, static_cast<int32_t>(size));
}

TEST_P(RealHostState, ARecordOneByteShortIsRefusedAndOneWithRoomToSpareKeepsItsSize)
{
    auto parameters = Open();
    const uint32_t size = parameters->SizeQuery();
    GuardedChunkRecord short1(size - 1);
    EXPECT_EQ(parameters->Copy(short1), AAX_ERROR_INCORRECT_CHUNK_SIZE);
    EXPECT_TRUE(short1.GuardsIntact());
    EXPECT_TRUE(short1.UntouchedFrom(0));

    GuardedChunkRecord roomy(size + 100);
    EXPECT_EQ(parameters->Copy(roomy), AAX_SUCCESS);
    EXPECT_TRUE(roomy.GuardsIntact());
    EXPECT_EQ(roomy.Record()->fSize, static_cast<int32_t>(size));
}

TEST_P(RealHostState, ACopySavesTheCurrentStateWhenItFitsAndTheQueriedOneOnlyWhenItHasOutgrownTheRoom)
{
    struct Case {
        int32_t change; // what the state gains at every read
        int32_t spare;  // the copy's room past the size the query reported
        int32_t saved;  // the saved size against the reported one
    };
    for (const Case& c : {Case{200, 0, 0}, Case{-200, 0, -200}, Case{200, 1000, 200}}) {
        const std::string name = std::to_string(c.change) + " spare " + std::to_string(c.spare);
        auto parameters = Open(1000, c.change);
        const uint32_t size = parameters->SizeQuery();
        GuardedChunkRecord record(size + c.spare);
        ASSERT_EQ(parameters->Copy(record), AAX_SUCCESS) << name;
        EXPECT_TRUE(record.GuardsIntact()) << name;
        const int32_t saved = record.Record()->fSize;
        ASSERT_EQ(saved, static_cast<int32_t>(size) + c.saved) << name;
        EXPECT_TRUE(record.UntouchedFrom(static_cast<size_t>(saved))) << name << ": nothing past the size";
        const std::vector<char> state(record.Record()->fData, record.Record()->fData + saved);
        EXPECT_TRUE(IsAState(state)) << name;

        // The state has changed again by now: a copy that no size query went before reads it, within its room.
        GuardedChunkRecord again(size);
        const bool fits = c.change < 0;
        EXPECT_EQ(parameters->Copy(again), fits ? AAX_SUCCESS : AAX_ERROR_INCORRECT_CHUNK_SIZE) << name;
        EXPECT_TRUE(again.GuardsIntact()) << name;
        EXPECT_EQ(again.Record()->fSize, static_cast<int32_t>(fits ? size + 2 * c.change : size)) << name;
        EXPECT_EQ(again.UntouchedFrom(0), !fits) << name;
    }
}

TEST_P(RealHostState, EachThreadsCopySavesTheStateItsOwnSizeQueryRead)
{
    // A state that grows at every read: only the state a thread's own query read fits the room it asked for.
    auto parameters = Open(1000, 200);
    ThreadOfItsOwn first, second;
    uint32_t firstSize = 0, secondSize = 0;
    first.Run([&] { firstSize = parameters->SizeQuery(); });
    second.Run([&] { secondSize = parameters->SizeQuery(); });
    ASSERT_EQ(secondSize, firstSize + 200);
    for (auto [thread, size] : {std::pair{&first, firstSize}, std::pair{&second, secondSize}}) {
        thread->Run([&, size = size] {
            GuardedChunkRecord record(size);
            EXPECT_EQ(parameters->Copy(record), AAX_SUCCESS) << size;
            EXPECT_TRUE(record.GuardsIntact());
            EXPECT_EQ(record.Record()->fSize, static_cast<int32_t>(size));
        });
    }
}

TEST_P(RealHostState, SavesFromTwoThreadsAtOnceEachSaveTheStateTheirQueryRead)
{
    auto parameters = Open(1000, 1);
    constexpr int kSaves = 1000;
    std::latch start(2);
    const auto saveOften = [&] {
        start.arrive_and_wait();
        for (int i = 0; i < kSaves; ++i) {
            const uint32_t size = parameters->SizeQuery();
            GuardedChunkRecord record(size);
            ASSERT_EQ(parameters->Copy(record), AAX_SUCCESS) << "save " << i;
            ASSERT_TRUE(record.GuardsIntact()) << "save " << i;
            ASSERT_EQ(record.Record()->fSize, static_cast<int32_t>(size)) << "save " << i;
            const char* data = record.Record()->fData;
            ASSERT_TRUE(IsAState(std::vector<char>(data, data + size))) << "save " << i;
        }
    };
    std::thread worker(saveOften);
    saveOften();
    worker.join();
}

TEST_P(RealHostState, ACopyWithoutASizeQueryTakesTheCurrentState)
{
    auto parameters = Open();
    GuardedChunkRecord record(4096);
    ASSERT_EQ(parameters->Copy(record), AAX_SUCCESS);
    EXPECT_TRUE(record.GuardsIntact());
    const auto saved = parameters->Save();
    ASSERT_TRUE(saved);
    const char* data = record.Record()->fData;
    EXPECT_EQ(std::vector<char>(data, data + record.Record()->fSize), *saved)
        << "the state a save with its size query gets";
}

TEST_P(RealHostState, ALoadDropsTheStateASizeQueryKept)
{
    auto parameters = Open(1000, 200);
    const auto saved = parameters->Save();
    ASSERT_TRUE(saved);
    const uint32_t kept = parameters->SizeQuery();
    ASSERT_EQ(parameters->Load(*saved), AAX_SUCCESS);
    // The state read afresh has outgrown the room, and the one from before the load is no more.
    GuardedChunkRecord record(kept);
    EXPECT_EQ(parameters->Copy(record), AAX_ERROR_INCORRECT_CHUNK_SIZE);
    EXPECT_TRUE(record.GuardsIntact());
    EXPECT_TRUE(record.UntouchedFrom(0));
}

TEST_P(RealHostState, AStateThePlugInRefusesIsAnErrorAndTheStateStays)
{
    // The VST 2 effect keeps its parameters as its state, and refuses values outside 0..1.
    auto parameters = Open(16, 0, [](TestInstrument& vst2) { vst2.Record().effect->flags &= ~effFlagsProgramChunks; });
    const auto before = parameters->Save();
    ASSERT_TRUE(before);
    // Bytes that are no state of either plug-in, inside length fields that fit.
    std::vector<char> garbage = *before;
    const size_t from = Vst3() ? 4 : 0;
    const size_t to = Vst3() ? 4 + LengthAt(garbage, 0) : garbage.size() - kHostBridge_StateSizeOverhead;
    std::fill(garbage.begin() + std::ptrdiff_t(from), garbage.begin() + std::ptrdiff_t(to), char(0x7F));
    EXPECT_EQ(parameters->Load(garbage), AAX_ERROR_INVALID_ARGUMENT);
    EXPECT_FALSE(parameters->IsLoadingChunk());
    EXPECT_EQ(parameters->Save(), before);
}

TEST_P(RealHostState, ASaveIsTheStateAndZerosUpToItsSizeOrAnErrorThatWritesNothing)
{
    using Setup = std::function<void(TestInstrument&)>;
    struct Case {
        const char* name;
        Setup vst2Setup;        // before the host's Init; only VST 2 cases when vst3Script is null
        const char* vst3Script;
        bool sizeQuery;
        int32_t room;           // the room of the copy; 0: the size the query reported
        AAX_Result result;
        int32_t zeros;          // bytes at the end of the saved size that must be zeros
    };
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const Setup closedInInit = [](TestInstrument& i) { i.Record().effect->numOutputs = 300; };
    const Setup lengthBeyondAnySize = [](TestInstrument& i) {
        i.Setup().chunkLengthLies = true;
        i.Setup().chunkLengthAnswer = kMax;
    };
    // What the payload leaves of the state size: the 60 bytes the size adds, less the VST 3 length fields.
    const int32_t spare = Vst3() ? kHostBridge_StateSizeOverhead - CFakeHostVST3::kLengthFields
                                 : kHostBridge_StateSizeOverhead;
    for (const Case& c : {
             Case{"the bytes past the payload", {}, "", true, 0, AAX_SUCCESS, spare},
             Case{"the bytes past the payload, no size query", {}, "", false, 4096, AAX_SUCCESS, spare},
             Case{"an empty state", closedInInit, "controller=none", true, 0, AAX_SUCCESS,
                  kHostBridge_StateSizeOverhead},
             Case{"a state beyond INT32_MAX, into a room of INT32_MAX", lengthBeyondAnySize, nullptr, false, kMax,
                  AAX_ERROR_INCORRECT_CHUNK_SIZE, 0},
             Case{"a state beyond INT32_MAX, after its size query", lengthBeyondAnySize, nullptr, true, kMax,
                  AAX_ERROR_INCORRECT_CHUNK_SIZE, 0},
         }) {
        if (Vst3() && c.vst3Script == nullptr)
            continue;
        // Two saves of one state into records that held different bytes.
        std::vector<std::vector<char>> saves;
        for (const unsigned char held : {GuardedChunkRecord::kGuardByte, static_cast<unsigned char>(0x5A)}) {
            auto parameters = Open(100, 0, c.vst2Setup, c.vst3Script != nullptr ? c.vst3Script : "");
            const uint32_t reported = c.sizeQuery ? parameters->SizeQuery() : 0;
            GuardedChunkRecord record(c.room == 0 ? reported : 4096);
            std::fill_n(record.Record()->fData, record.DataSize(), static_cast<char>(held));
            record.Record()->fSize = c.room == 0 ? static_cast<int32_t>(reported) : c.room;
            ASSERT_EQ(parameters->GetChunk(kStateChunk, record.Record()), c.result) << c.name;
            EXPECT_TRUE(record.GuardsIntact()) << c.name;
            const int32_t size = record.Record()->fSize;
            if (c.result != AAX_SUCCESS) {
                EXPECT_EQ(size, c.room) << c.name << ": the size field keeps the room";
                if (held == GuardedChunkRecord::kGuardByte)
                    EXPECT_TRUE(record.UntouchedFrom(0)) << c.name << ": nothing written";
                continue;
            }
            ASSERT_GE(size, c.zeros) << c.name;
            const char* data = record.Record()->fData;
            EXPECT_TRUE(std::all_of(data + size - c.zeros, data + size, [](char b) { return b == 0; })) << c.name;
            saves.emplace_back(data, data + size);
        }
        if (c.result == AAX_SUCCESS) {
            ASSERT_EQ(saves.size(), 2u) << c.name;
            EXPECT_EQ(saves[0], saves[1]) << c.name << ": one state, the same bytes";
        }
    }
}

TEST_P(RealHostState, ACopyOnAThreadThatAskedNoSizeSavesTheNewestStateThatAnotherThreadsQueryKeptAndThatFits)
{
    // A state that grows at every read: the copy's own read has outgrown every room the queries reported.
    auto parameters = Open(1000, 200);
    ThreadOfItsOwn first, second, copying;
    uint32_t firstSize = 0, secondSize = 0;
    first.Run([&] { firstSize = parameters->SizeQuery(); });
    second.Run([&] { secondSize = parameters->SizeQuery(); });
    ASSERT_EQ(secondSize, firstSize + 200);
    struct Case {
        uint32_t room;
        AAX_Result result;
        uint32_t saved; // the size written, or the size field's room after a refusal
    };
    for (const Case& c : {Case{secondSize, AAX_SUCCESS, secondSize}, Case{secondSize - 1, AAX_SUCCESS, firstSize},
                          Case{firstSize - 1, AAX_ERROR_INCORRECT_CHUNK_SIZE, firstSize - 1}}) {
        copying.Run([&] {
            GuardedChunkRecord record(c.room);
            ASSERT_EQ(parameters->Copy(record), c.result) << c.room;
            EXPECT_TRUE(record.GuardsIntact()) << c.room;
            ASSERT_EQ(record.Record()->fSize, static_cast<int32_t>(c.saved)) << c.room;
            const char* data = record.Record()->fData;
            if (c.result == AAX_SUCCESS)
                EXPECT_TRUE(IsAState(std::vector<char>(data, data + c.saved))) << c.room;
            else
                EXPECT_TRUE(record.UntouchedFrom(0)) << c.room;
        });
    }
    // The states stay kept for the threads that asked.
    first.Run([&] {
        GuardedChunkRecord record(firstSize);
        EXPECT_EQ(parameters->Copy(record), AAX_SUCCESS);
        EXPECT_EQ(record.Record()->fSize, static_cast<int32_t>(firstSize));
    });
}

TEST_P(RealHostState, ACopyASecondAfterTheKeptStatesLifetimeIsRefusedAndSaysWhy)
{
    Vantrel::Testing::LogCapture log("fakehost error\n");
    auto parameters = Open(1000, 200);
    constexpr auto kLifetime = std::chrono::milliseconds(100);
    host->SetStateLifetime(kLifetime);
    ThreadOfItsOwn asking, copying;
    uint32_t size = 0;
    asking.Run([&] { size = parameters->SizeQuery(); });
    std::this_thread::sleep_for(kLifetime + std::chrono::seconds(1));
    for (ThreadOfItsOwn* thread : {&copying, &asking}) {
        thread->Run([&] {
            GuardedChunkRecord record(size);
            EXPECT_EQ(parameters->Copy(record), AAX_ERROR_INCORRECT_CHUNK_SIZE);
            EXPECT_TRUE(record.GuardsIntact());
            EXPECT_TRUE(record.UntouchedFrom(0));
        });
    }
    EXPECT_EQ(Vantrel::Testing::CountOf(log.Text(), " does not fit the room of " + std::to_string(size) +
                                                        " (it grew since its size was asked, or none was asked, and "
                                                        "no kept state fits): nothing written"),
              2u);
}

// What a host's state calls tell of their meeting: the first to read holds on until the second call, of
// another thread, has either found the state busy or come in as well.
class Meeting {
public:
    ~Meeting() { AwaitSecondCall(); }
    // Started on a thread of its own by the next read.
    void SecondCallDuringTheNextRead(std::function<void()> call) { mSecondCall = std::move(call); }
    void AwaitSecondCall()
    {
        if (mSecond.joinable())
            mSecond.join();
    }
    int MostInside() const { return mMostInside; }

protected:
    void Read(const std::function<void()>& read)
    {
        std::unique_lock lock(mMutex);
        mMostInside = std::max(mMostInside, ++mInside);
        mChanged.notify_all();
        if (mSecondCall) {
            mSecond = std::thread(std::exchange(mSecondCall, {}));
            mChanged.wait(lock, [&] { return mWaiting || mMostInside > 1; });
        }
        lock.unlock();
        read();
        lock.lock();
        --mInside;
    }

    void Waits()
    {
        const std::lock_guard lock(mMutex);
        mWaiting = true;
        mChanged.notify_all();
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::function<void()> mSecondCall;
    std::thread mSecond;
    int mInside = 0;
    int mMostInside = 0;
    bool mWaiting = false;
};

template <class Host>
class MeetingHost : public Host, public Meeting {
public:
    using Host::Host;

protected:
    void ReadState(const IFakeHost::StateDestination& destination) override
    {
        Read([&] { Host::ReadState(destination); });
    }
    void StateCallWaits() override { Waits(); }
};

TEST_P(RealHostState, AStateCallWaitsWhileAnotherThreadsIsInside)
{
    auto parameters = Open<MeetingHost>();
    auto& meeting = dynamic_cast<Meeting&>(*host);
    // A copy on another thread while the size query reads.
    GuardedChunkRecord record(4096);
    AAX_Result copied = AAX_ERROR_NULL_OBJECT;
    meeting.SecondCallDuringTheNextRead([&] { copied = parameters->Copy(record); });
    const uint32_t size = parameters->SizeQuery();
    meeting.AwaitSecondCall();
    EXPECT_EQ(meeting.MostInside(), 1) << "two state calls inside at once";
    EXPECT_EQ(copied, AAX_SUCCESS);
    EXPECT_TRUE(record.GuardsIntact());
    EXPECT_EQ(record.Record()->fSize, static_cast<int32_t>(size));
}

INSTANTIATE_TEST_SUITE_P(BothHosts, RealHostState, testing::Values("Vst2", "Vst3"),
                         [](const auto& info) { return std::string(info.param); });

TEST(Vst2StateChunk, APlugInClosedInInitSavesAndRestoresTheEmptyStateAsARejectedOneDoes)
{
    using Setup = std::function<void(TestInstrument&)>;
    struct Case {
        const char* name;
        Setup beforeCreation;
        Setup afterCreation;
    };
    for (const Case& c : {Case{"rejected", [](TestInstrument& i) { std::strcpy(i.Setup().vendor, "Other"); }, {}},
                          Case{"closed in Init", {}, [](TestInstrument& i) { i.Record().effect->numOutputs = 300; }}}) {
        TestInstrument instrument(VST2_TEST_INSTRUMENT);
        if (c.beforeCreation)
            c.beforeCreation(instrument);
        StateParameters parameters([&](AAX_CEffectParameters* owner) {
            auto host = std::make_unique<CFakeHostVST2>(owner, instrument.Path());
            if (c.afterCreation)
                c.afterCreation(instrument);
            return host;
        });
        const auto saved = parameters.Save();
        ASSERT_TRUE(saved) << c.name;
        EXPECT_LE(saved->size(), size_t(kHostBridge_StateSizeOverhead)) << c.name << ": no state in it";
        EXPECT_EQ(parameters.Load(*saved), AAX_SUCCESS) << c.name;
    }
}

// A plug-in whose processor takes values only from its blocks, and none from a block of 0 samples (as
// DPF-made plug-ins): a change of the AAX side, saved before any block carried it, is what a new instance
// that loads the state plays and its controller shows; loaded with the AAX chunk, what its AAX side shows.
TEST(Vst3StateChunk, AChangeSavedBeforeAnyBlockReachesEverySideOfTheInstanceThatLoadsIt)
{
    ScriptedSynthSession synth("zero_blocks=ignore processor=separate");
    IFakeHost* host = nullptr;
    const auto open = [&] {
        return std::make_unique<StateParameters>([&](AAX_CEffectParameters* owner) {
            auto made = std::make_unique<CFakeHostVST3>(owner, ScriptedSynthSession::BundlePath());
            host = made.get();
            return made;
        });
    };
    constexpr double kVolume = 0.4;
    std::vector<std::pair<AAX_CTypeID, std::vector<char>>> chunks;
    {
        auto saving = open();
        ASSERT_EQ(saving->UpdateParameterNormalizedValue("0", kVolume, AAX_eUpdateSource_Parameter), AAX_SUCCESS);
        chunks = saving->SaveEveryChunk();
    }
    ASSERT_EQ(chunks.size(), 2u);
    ASSERT_EQ(chunks.back().first, kStateChunk) << "the plug-in's chunk after the AAX side's";
    struct Case {
        const char* name;
        bool aaxChunk;
    };
    for (const Case& c : {Case{"every chunk", true}, Case{"the plug-in's chunk alone", false}}) {
        auto loading = open();
        for (const auto& [id, data] : chunks)
            if (c.aaxChunk || id == kStateChunk)
                ASSERT_EQ(loading->Load(data, id), AAX_SUCCESS) << c.name << ": chunk " << id;
        double controller = -1.0;
        EXPECT_TRUE(host->GetParameterValue(0, &controller));
        EXPECT_DOUBLE_EQ(controller, kVolume) << c.name << ": the controller";
        if (c.aaxChunk) {
            double aax = -1.0;
            EXPECT_EQ(loading->GetParameterNormalizedValue("0", &aax), AAX_SUCCESS);
            EXPECT_DOUBLE_EQ(aax, kVolume) << c.name << ": the AAX side";
        }
        RenderBlock block;
        block.midi.Add(5, 0x90, 60, 127);
        host->Process(block.Context());
        EXPECT_NEAR(block.Peak(0), ScriptedSynthSession::NotePeak(kVolume), 0.01f) << c.name << ": the sound";
        const auto saved = loading->Save();
        ASSERT_TRUE(saved);
        EXPECT_DOUBLE_EQ(ScriptedSynthSession::ProcessorValue(saved->data(), saved->size(), 0), kVolume)
            << c.name << ": the processor";
    }
}

}  // namespace
