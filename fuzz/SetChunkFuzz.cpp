// The instrument's chunk driven as an AAX host might, over both hosts and their test instruments: size
// queries, copies into records of any room and loads of arbitrary bytes, as independent steps in any
// order. No copy may write outside its record or report more than its room; a refused copy writes
// nothing; a saved state ends in zeros up to its size; the first copy after a size query, with the room
// it asked for, saves a state (the current one, or the one it sized when the current one has outgrown the
// room); a refused load leaves the plug-in's state as it was.
//
// Input: one byte choosing the host, then steps, each one byte naming it and its arguments:
//   0: size query;
//   1: copy; two bytes (int16, little-endian) added to the size the last query reported give the room;
//   2: load; four bytes of the size field, two bytes of the data length, then that many data bytes;
//   3: parameter change; one byte of the value, on the first hosted parameter.
#include "CFakeHostVST2.h"
#include "CFakeHostVST3.h"
#include "GuardedChunkRecord.h"
#include "HostBridge_Defines.h"
#include "HostBridge_Parameters.h"
#include "RecordingOwner.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Vantrel::AAXHost::GuardedChunkRecord;

constexpr AAX_CTypeID kStateChunk = BuildInfo::cWrapper_ProductID;
constexpr int32_t kLargestArea = 1 << 20;
constexpr int kMaxSteps = 64;

class FuzzedParameters : public HostBridge_Parameters {
public:
    // `spare`: the bytes of a state size past the host's payload.
    template <class Host>
    static std::unique_ptr<FuzzedParameters> Over(const char* path, int32_t spare)
    {
        return std::unique_ptr<FuzzedParameters>(new FuzzedParameters(path, spare, static_cast<Host*>(nullptr)));
    }

    const int32_t spare;

private:
    template <class Host>
    FuzzedParameters(const char* path, int32_t spareBytes, Host*)
        : HostBridge_Parameters(std::make_unique<Host>(this, path)), spare(spareBytes)
    {
        Initialize(&mController);
    }
    FixedRateController mController{48000.0f};
};

// Reads the input front to back; past its end every read gives zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool AtEnd() const { return mAt >= mSize; }
    template <class T>
    T Take()
    {
        T value{};
        const size_t n = std::min(sizeof value, mSize - std::min(mAt, mSize));
        std::memcpy(&value, mData + mAt, n);
        mAt += sizeof value;
        return value;
    }
    std::vector<char> TakeBytes(size_t count)
    {
        const size_t from = std::min(mAt, mSize);
        const size_t n = std::min(count, mSize - from);
        mAt += count;
        return {mData + from, mData + from + n};
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A copy into a record with that room: it answers, keeps inside the record, and writes nothing when refused.
AAX_Result Copy(FuzzedParameters& parameters, uint32_t room, std::vector<char>* state = nullptr)
{
    GuardedChunkRecord record(room);
    const AAX_Result result = parameters.GetChunk(kStateChunk, record.Record());
    Check(record.GuardsIntact());
    const char* data = record.Record()->fData;
    const int32_t size = record.Record()->fSize;
    if (result != AAX_SUCCESS) {
        Check(size == static_cast<int32_t>(room));
        Check(record.UntouchedFrom(0));
        return result;
    }
    Check(size >= kHostBridge_StateSizeOverhead && size <= static_cast<int32_t>(room));
    Check(std::all_of(data + size - parameters.spare, data + size, [](char b) { return b == 0; }));
    if (state != nullptr)
        state->assign(data, data + size);
    return result;
}

uint32_t SizeQuery(FuzzedParameters& parameters)
{
    uint32_t size = 0;
    Check(parameters.GetChunkSize(kStateChunk, &size) == AAX_SUCCESS && size <= kLargestArea);
    return size;
}

// The plug-in's current state, by a query and a copy with the room the query asked for.
std::vector<char> State(FuzzedParameters& parameters)
{
    std::vector<char> state;
    Check(Copy(parameters, SizeQuery(parameters), &state) == AAX_SUCCESS);
    return state;
}

void Load(FuzzedParameters& parameters, int32_t sizeField, const std::vector<char>& bytes)
{
    // The AAX host's record holds as many data bytes as its size field says (when that is plausible).
    if (sizeField > kLargestArea && sizeField <= HostBridge_Parameters::kMaxStateChunkSize)
        sizeField = kLargestArea;
    const size_t area = std::max<size_t>(bytes.size(), size_t(std::clamp(sizeField, 0, kLargestArea)));
    GuardedChunkRecord record(static_cast<uint32_t>(area));
    auto* chunk = record.Record();
    std::copy(bytes.begin(), bytes.end(), chunk->fData);
    chunk->fSize = sizeField;
    chunk->fChunkID = kStateChunk;

    const std::vector<char> before = State(parameters);
    const AAX_Result result = parameters.SetChunk(kStateChunk, chunk);
    Check(record.GuardsIntact());
    if (result != AAX_SUCCESS)
        Check(State(parameters) == before); // a refused chunk changed the state
    Check(!parameters.IsLoadingChunk());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto vst3 = FuzzedParameters::Over<CFakeHostVST3>(
        SCRIPTED_SYNTH_BUNDLE, kHostBridge_StateSizeOverhead - CFakeHostVST3::kLengthFields);
    static auto vst2 = FuzzedParameters::Over<CFakeHostVST2>(VST2_TEST_INSTRUMENT, kHostBridge_StateSizeOverhead);
    if (size < 1 || vst3->GetFakeHost() == nullptr || vst2->GetFakeHost() == nullptr)
        return 0;
    Input input(data, size);
    FuzzedParameters& parameters = (input.Take<uint8_t>() & 1) != 0 ? *vst3 : *vst2;
    int64_t reported = 0;
    bool sized = false; // a size query since the last copy or load
    for (int step = 0; step < kMaxSteps && !input.AtEnd(); ++step) {
        switch (input.Take<uint8_t>() % 4) {
        case 0:
            reported = SizeQuery(parameters);
            sized = true;
            break;
        case 1: {
            const int64_t room = std::clamp<int64_t>(reported + input.Take<int16_t>(), 0, kLargestArea);
            std::vector<char> state;
            const AAX_Result result = Copy(parameters, static_cast<uint32_t>(room), &state);
            if (sized && room >= reported)
                Check(result == AAX_SUCCESS);
            sized = false;
            break;
        }
        case 2: {
            const auto sizeField = input.Take<int32_t>();
            Load(parameters, sizeField, input.TakeBytes(input.Take<uint16_t>()));
            sized = false;
            break;
        }
        default:
            parameters.UpdateParameterNormalizedValue("0", input.Take<uint8_t>() / 255.0, AAX_eUpdateSource_Parameter);
            break;
        }
    }
    return 0;
}
