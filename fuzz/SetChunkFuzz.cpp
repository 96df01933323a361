// SetChunk of the instrument's chunk with arbitrary bytes and size fields, into both hosts over their test
// instruments. A refused chunk must leave the plug-in's state as it was.
//
// Input: one byte choosing the host, four bytes of the size field (little-endian), then the data area.
#include "CFakeHostVST2.h"
#include "CFakeHostVST3.h"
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

constexpr int32_t kLargestArea = 1 << 20;

class FuzzedParameters : public HostBridge_Parameters {
public:
    template <class Host>
    static std::unique_ptr<FuzzedParameters> Over(const char* path)
    {
        return std::unique_ptr<FuzzedParameters>(new FuzzedParameters(path, static_cast<Host*>(nullptr)));
    }

private:
    template <class Host>
    FuzzedParameters(const char* path, Host*) : HostBridge_Parameters(std::make_unique<Host>(this, path))
    {
        Initialize(&mController);
    }
    FixedRateController mController{48000.0f};
};

std::vector<char> State(FuzzedParameters& parameters)
{
    uint32_t size = 0;
    if (parameters.GetChunkSize(BuildInfo::cWrapper_ProductID, &size) != AAX_SUCCESS || size > kLargestArea)
        std::abort();
    std::vector<char> record(kAAX_ChunkHeaderSize + size + 8, 0);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
    chunk->fSize = static_cast<int32_t>(size);
    if (parameters.GetChunk(BuildInfo::cWrapper_ProductID, chunk) != AAX_SUCCESS)
        std::abort();
    return {chunk->fData, chunk->fData + chunk->fSize - kHostBridge_StateSizeOverhead + 8};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto vst3 = FuzzedParameters::Over<CFakeHostVST3>(SCRIPTED_SYNTH_BUNDLE);
    static auto vst2 = FuzzedParameters::Over<CFakeHostVST2>(VST2_TEST_INSTRUMENT);
    if (size < 5 || vst3->GetFakeHost() == nullptr || vst2->GetFakeHost() == nullptr)
        return 0;
    FuzzedParameters& parameters = (data[0] & 1) != 0 ? *vst3 : *vst2;
    int32_t sizeField = 0;
    std::memcpy(&sizeField, data + 1, sizeof sizeField);
    // The AAX host's record holds as many data bytes as its size field says (when that is plausible).
    if (sizeField > kLargestArea && sizeField <= HostBridge_Parameters::kMaxStateChunkSize)
        sizeField = kLargestArea;
    const size_t payload = size - 5;
    const size_t area = std::max<size_t>(payload, size_t(std::clamp(sizeField, 0, kLargestArea)));
    std::vector<char> record(kAAX_ChunkHeaderSize + std::max<size_t>(area, 1), 0);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
    std::memcpy(chunk->fData, data + 5, payload);
    chunk->fSize = sizeField;
    chunk->fChunkID = BuildInfo::cWrapper_ProductID;

    const std::vector<char> before = State(parameters);
    const AAX_Result result = parameters.SetChunk(BuildInfo::cWrapper_ProductID, chunk);
    if (result != AAX_SUCCESS && State(parameters) != before)
        std::abort(); // a refused chunk changed the state
    if (parameters.IsLoadingChunk())
        std::abort();
    return 0;
}
