#pragma once

#include "AAX_CEffectParameters.h"
#include "CLogEngineHold.h"
#include "CPluginValueTakes.h"
#include "IFakeHost.h"
#include "IPluginValueSink.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The effect-parameters object of one effect instance: finds and checks the hosted plug-in, owns its host,
// mirrors its parameters and the master bypass, and carries its state in one extra chunk.
class HostBridge_Parameters : public AAX_CEffectParameters, public IPluginValueSink {
public:
    static AAX_CEffectParameters* Create();

    HostBridge_Parameters();
    ~HostBridge_Parameters() override;

    AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) override;
    AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t dataSize) override;
    AAX_Result GetNumberOfChunks(int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const override;
    AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) const override;
    AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const override;
    AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;
    AAX_Result EffectInit() override;
    AAX_Result TimerWakeup() override;

    // Any thread: the hosted plug-in's own edits. They are dropped (AAX_ERROR_NOT_INITIALIZED) until
    // EffectInit has added every parameter; after it the parameters are only read.
    AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) override;
    AAX_Result TouchParameter(AAX_CParamID id) override;
    AAX_Result ReleaseParameter(AAX_CParamID id) override;

    // Main thread (or a chunk's thread): the plug-in's own values, which the AAX side takes once the AAX host
    // answers their posts; values that arrive before EffectInit has added every parameter are dropped.
    void TakePluginValue(uint32_t index, double value) override;
    void TakeAllPluginValues() override;

    // Render thread and GUI: the hosted plug-in, null when there is none.
    IFakeHost* GetFakeHost() const { return mFakeHost.get(); }
    bool IsLoadingChunk() const { return mLoadingChunk.load(std::memory_order_acquire); }

    // Render thread: whether the last failing block was already logged; a good block clears it.
    bool MarkProcessFailure() { return mProcessFailing.exchange(true, std::memory_order_relaxed); }
    void MarkProcessSuccess() { mProcessFailing.store(false, std::memory_order_relaxed); }

    static constexpr char kMasterBypassID[] = "MasterBypassID";
    // A state chunk beyond this is refused.
    static constexpr int32_t kMaxStateChunkSize = kHostBridge_MaxStateSize;

protected:
    // Takes over a host made elsewhere (tests), and checks it as the constructor checks its own.
    explicit HostBridge_Parameters(std::unique_ptr<IFakeHost> host);

private:
    void AcceptOrReject(std::unique_ptr<IFakeHost> host);
    AAX_Result SetStateChunk(const AAX_SPlugInChunk& chunk);
    bool ParametersPublished(const char* operation, AAX_CParamID id) const;
    void ForwardToHostedPlugin(uint32_t index, double value);
    void PostPluginValue(uint32_t index, double value);

    // First, so that it ends last: the engine outlives every log call of this instance and its threads.
    CLogEngineHold mLogEngineHold;
    std::unique_ptr<IFakeHost> mFakeHost;
    std::atomic<bool> mParametersPublished{false};
    std::atomic<bool> mLoadingChunk{false};
    std::atomic<bool> mProcessFailing{false};
    CPluginValueTakes mPluginValueTakes;
};

// What a plug-in file's search and the host's creation need, apart from the object.
namespace HostBridge {

// The candidate paths of the hosted plug-in's file, in the order they are tried.
std::vector<std::string> PluginCandidatePaths(const std::string& name, const std::string& extension);
// The first candidate that opens for reading; "" when none does.
std::string FindPluginFile(const std::vector<std::string>& candidates);
// The host of that kind ("vst3" or "vst") for the file, or null for another kind.
std::unique_ptr<IFakeHost> CreateFakeHost(const std::string& kind, AAX_CEffectParameters* owner,
                                          const std::string& path);
// Whether a plug-in with that vendor text and unique id is the maker's own.
bool IsMakersPlugin(const std::string& vendor, int32_t uniqueID);
// The hosted index an AAX parameter id names, when it is exactly its decimal text ("0", "1", ...: no
// blanks, signs or leading zeros); -1 for any other id.
int32_t HostedIndexFromID(AAX_CParamID id);

} // namespace HostBridge
