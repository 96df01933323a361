/*
 * Implements the effect-parameters object that stands between the AAX host and one hosted VST
 * plug-in. The constructor searches the candidate paths for the plug-in file, creates a fake host
 * of the build's kind and keeps it only when its vendor and unique id are the maker's. EffectInit
 * then adds the master bypass and one 0..1 float parameter per hosted parameter, whose id is its
 * index as decimal text, and publishes them. AAX updates reach the plug-in through
 * ForwardToHostedPlugin, the plug-in's own values come back through TakePluginValue and
 * PostPluginValue, and CPluginValueTakes decides which update is an edit, which is stale and what
 * to post. The plug-in's state travels as one extra chunk whose id is the product id.
 */
#include "HostBridge_Parameters.h"

#include "AAX_CBinaryDisplayDelegate.h"
#include "AAX_CBinaryTaperDelegate.h"
#include "AAX_CLinearTaperDelegate.h"
#include "AAX_CNumberDisplayDelegate.h"
#include "AAX_CParameter.h"
#include "CFakeHostVST2.h"
#include "CFakeHostVST3.h"
#include "CLog.h"
#include "HostBridge_AlgContext.h"
#include "HostBridge_Defines.h"
#include "HostBridge_Guard.h"
#include "LogSource.h"
#include "PathFunctions.h"
#include "Resources.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>

namespace HostBridge {

namespace {

// Lower-cases byte by byte through unsigned char, so tolower never receives a negative value; used
// for the case-blind vendor comparison.
std::string LowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// The order of the list is the search order: the copy that Resources finds under x64 comes first,
// then the maker's folder in the x86 program files, then three VST folders in the 64-bit program
// files. For name Synth and extension vst3, each entry ends in Synth.vst3. A known folder that
// fails or comes back empty adds nothing.
std::vector<std::string> PluginCandidatePaths(const std::string& name, const std::string& extension)
{
    const std::string file = name + "." + extension;
    std::vector<std::string> candidates;
    std::string found;
    if (Vantrel::Resources::GetInstance()->FindFile("x64/" + file, found))
        candidates.push_back(found);
    std::string folder;
    if (Vantrel::GetKnownFolderPath(Vantrel::KnownFolder::ProgramFilesX86, folder) && !folder.empty())
        candidates.push_back(folder + "/Vantrel/" + name + "/x64/" + file);
    // Emptied so that nothing from the first folder lookup carries into the second.
    folder.clear();
    if (Vantrel::GetKnownFolderPath(Vantrel::KnownFolder::ProgramFilesX64, folder) && !folder.empty()) {
        candidates.push_back(folder + "/VstPlugins/" + file);
        candidates.push_back(folder + "/Common Files/" + file);
        candidates.push_back(folder + "/Steinberg/VstPlugins/" + file);
    }
    return candidates;
}

std::string FindPluginFile(const std::vector<std::string>& candidates)
{
    for (const std::string& candidate : candidates) {
        // A VST 3 bundle is a folder: what opens is the module inside it.
        const std::string module = CDynamicLibrary::ModuleFileFor(candidate);
        // A candidate counts when its module, or the candidate itself when ModuleFileFor gives an
        // empty string, opens for reading; the stream is closed at once.
        if (std::ifstream(module.empty() ? candidate : module))
            return candidate;
        CLog::Warning("fakehost", "VST file not found on ", candidate);
    }
    return {};
}

std::unique_ptr<IFakeHost> CreateFakeHost(const std::string& kind, AAX_CEffectParameters* owner,
                                          const std::string& path)
{
    // Only the exact texts vst and vst3 make a host; any other kind gives null, which the
    // constructor logs and AcceptOrReject turns away.
    if (kind == "vst")
        return std::make_unique<CFakeHostVST2>(owner, path);
    if (kind == "vst3")
        return std::make_unique<CFakeHostVST3>(owner, path);
    return nullptr;
}

bool IsMakersPlugin(const std::string& vendor, int32_t uniqueID)
{
    const std::string lowerVendor = LowerCase(vendor);
    // The vendor is compared case-blind with the build's manufacturer name; a mismatch rejects the
    // plug-in whatever its id.
    if (lowerVendor != LowerCase(BuildInfo::MANUFACTURER_NAME)) {
        CLog::Error("fakehost", "WARNING !!! Plugins not enabled, coming from ", lowerVendor);
        return false;
    }
    // An id of 0 passes; any other id must equal the product id after conversion to AAX_CTypeID,
    // so a negative id is compared by its unsigned bit pattern.
    if (uniqueID != 0 && static_cast<AAX_CTypeID>(uniqueID) != BuildInfo::cWrapper_ProductID) {
        const int32_t VSTUniqueID = uniqueID;
        const AAX_CTypeID cWrapper_ProductID = BuildInfo::cWrapper_ProductID;
        CLog::Error("fakehost", "WARNING !!! AAX Plugins product ID different of VST unique id ", LOG_WATCH(VSTUniqueID),
                    LOG_WATCH(cWrapper_ProductID));
        return false;
    }
    return true;
}

int32_t HostedIndexFromID(AAX_CParamID id)
{
    // A null id names no index.
    if (id == nullptr)
        return -1;
    const std::string_view text(id);
    const bool digitsOnly = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    // Only digits, and no leading zero except for 0 itself: 7 gives 7, while 07, -1, 1a or an
    // empty id give -1, so each index has exactly one id text.
    if (!digitsOnly || (text.size() > 1 && text.front() == '0'))
        return -1;
    int32_t index = -1;
    // from_chars also reports an overflow, so an id such as 99999999999 gives -1 as well.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    return error == std::errc() && end == text.data() + text.size() ? index : -1;
}

} // namespace HostBridge

namespace {
// A 40-character line of # that frames the bundle and plug-in banners in the log.
const std::string kBannerRule(40, '#');
} // namespace

// The factory the AAX host calls; an exception from construction is logged and the host receives
// null instead.
AAX_CEffectParameters* HostBridge_Parameters::Create()
{
    CLog::Error("parameters", "HostBridge_Parameters::Create");
    try {
        return new HostBridge_Parameters();
    } catch (const std::exception& exception) {
        CLog::Error("parameters", "HostBridge_Parameters::Create failed - ", exception.what());
    } catch (...) {
        CLog::Error("parameters", "HostBridge_Parameters::Create failed - unknown exception");
    }
    return nullptr;
}

HostBridge_Parameters::HostBridge_Parameters()
{
    std::string config;
    // The log configuration is loaded before the banner, so the banner already follows its
    // settings.
    if (Vantrel::Resources::GetInstance()->FindFile("log.conf", config)) {
        CLog::GetInstance()->LoadConfig(config);
        CLog::Info("fakehost", "Config file : ", config);
    }
    const std::string extension = BuildInfo::VST_FILE_EXTENSION;
    CLog::Notice("fakehost", kBannerRule);
    CLog::Notice("fakehost", "###########   Bundle Info   ############");
    CLog::Notice("fakehost", kBannerRule);
    CLog::Notice("fakehost", "## Bundle id           : ", BuildInfo::BUNDLE_ID);
    CLog::Notice("fakehost", "## Host Bridge Version : ", BuildInfo::PRODUCT_VERSION);
    CLog::Notice("fakehost", "## VST Plugin          : ", BuildInfo::PRODUCT_NAME);
    CLog::Notice("fakehost", "## File extension      : ", extension);
    CLog::Notice("fakehost", "## AAX Unique ID       : ", BuildInfo::cWrapper_ProductID);
    CLog::Notice("fakehost", "## Git Revision        : ", BuildInfo::GIT_REVISION);
    CLog::Notice("fakehost", kBannerRule);

    // An empty path from a failed search still goes to CreateFakeHost; only the kind decides
    // whether a host object is made.
    const std::string path =
        HostBridge::FindPluginFile(HostBridge::PluginCandidatePaths(BuildInfo::PRODUCT_NAME, extension));
    std::unique_ptr<IFakeHost> host = HostBridge::CreateFakeHost(BuildInfo::VST_PLUGIN_KIND, this, path);
    if (host == nullptr) {
        const char* VST_PLUGIN_NAME = BuildInfo::PRODUCT_NAME;
        const std::string& file_extension = extension;
        CLog::Error("fakehost", "Extension not well defined ", LOG_WATCH(VST_PLUGIN_NAME), LOG_WATCH(file_extension));
    }
    // Every path of the constructor ends here; with a null host, mFakeHost stays null and
    // EffectInit later adds only the bypass parameter.
    AcceptOrReject(std::move(host));
}

HostBridge_Parameters::HostBridge_Parameters(std::unique_ptr<IFakeHost> host)
{
    AcceptOrReject(std::move(host));
}

void HostBridge_Parameters::AcceptOrReject(std::unique_ptr<IFakeHost> host)
{
    if (host == nullptr) {
        CLog::Error("fakehost", "Fakehost null.");
        return;
    }
    // Vendor and id are read before the check, so the banner is logged even for a plug-in that is
    // then rejected.
    const std::string vendor = host->GetVendorString();
    const int32_t uniqueID = host->GetUniqueID();
    CLog::Notice("fakehost", "###########   Plugins Info   ###########");
    CLog::Notice("fakehost", "## Vendor   : ", vendor);
    CLog::Notice("fakehost", "## Version  : ", host->GetVendorVersion());
    CLog::Notice("fakehost", "## Unique ID: ", uniqueID);
    CLog::Notice("fakehost", kBannerRule);
    // A rejected host goes without Init and without Quit.
    if (!HostBridge::IsMakersPlugin(vendor, uniqueID))
        return;
    // Init runs before the host is stored, so mFakeHost only ever holds an accepted host that has
    // had its Init.
    host->Init();
    mFakeHost = std::move(host);
}

HostBridge_Parameters::~HostBridge_Parameters()
{
    // Quit runs before the host is destroyed, and only for an accepted host, pairing with the Init
    // in AcceptOrReject.
    try {
        CLog::Info("parameters", LOG_TRACE);
        if (mFakeHost != nullptr) {
            mFakeHost->Quit();
            CLog::Info("parameters", LOG_TRACE, " QUIT OK");
            mFakeHost.reset();
            CLog::Info("parameters", LOG_TRACE, " DELETE  OK");
            CLog::Info("parameters", LOG_TRACE, " NULL  OK");
        }
    } catch (...) {
        // The host is gone either way; nothing may leave a destructor.
        mFakeHost.release();
    }
}

AAX_Result HostBridge_Parameters::EffectInit()
{
    // The bypass parameter is added first and in every case, even with no hosted plug-in.
    const AAX_Result result = HostBridge::Guarded("parameters", "EffectInit", [this]() -> AAX_Result {
        auto* bypass = new AAX_CParameter<bool>(kMasterBypassID, AAX_CString("Master Bypass"), false,
                                                AAX_CBinaryTaperDelegate<bool>(),
                                                AAX_CBinaryDisplayDelegate<bool>("bypass", "on"), true);
        bypass->SetNumberOfSteps(2);
        bypass->SetType(AAX_eParameterType_Discrete);
        AddParameter(bypass);
        // Binds the bypass parameter to the component's bypass port, declared under
        // eAlgFieldID_Bypass.
        RegisterPacket(kMasterBypassID, eAlgFieldID_Bypass);
        if (mFakeHost == nullptr)
            return AAX_SUCCESS;

        const int32_t count = mFakeHost->GetParameterCount();
        // Each hosted parameter becomes a float parameter whose id is its index as decimal text,
        // the form HostedIndexFromID reads back: index 3 becomes id 3.
        for (int32_t i = 0; i < count; ++i) {
            std::string name;
            float value = 0.0f;
            mFakeHost->GetParameterInfo(static_cast<uint32_t>(i), &name, &value);
            const std::string id = std::to_string(i);
            // A NaN default is replaced by 0 and logged, so every parameter starts from a number.
            if (std::isnan(value)) {
                CLog::Error("parameters", "HostBridge_Parameters::EffectInit", " parameter ", id, " name:", name,
                            " has no numeric value: its default is 0");
                value = 0.0f;
            }
            // Linear taper over 0..1, shown with two decimals and divided into 50 steps below.
            auto* parameter = new AAX_CParameter<float>(id.c_str(), AAX_CString(name.c_str()), value,
                                                        AAX_CLinearTaperDelegate<float, 0>(0.0f, 1.0f),
                                                        AAX_CNumberDisplayDelegate<float, 2, 0>(), true);
            parameter->SetNumberOfSteps(50);
            AddParameter(parameter);
            CLog::Debug("parameters", "HostBridge_Parameters::EffectInit", " Add Parameter id:", id, " name:", name,
                        " value:", value, " uid=", parameter->Identifier());
        }
        // Reached only when every parameter was added without an exception.
        mFakeHost->SetupProcessing();
        return AAX_SUCCESS;
    });
    // Whatever EffectInit added, nothing adds parameters after it.
    mParametersPublished.store(true, std::memory_order_release);
    return result;
}

bool HostBridge_Parameters::ParametersPublished(const char* operation, AAX_CParamID id) const
{
    // The acquire load pairs with EffectInit's release store, so a thread that sees true also sees
    // every parameter it added.
    if (mParametersPublished.load(std::memory_order_acquire))
        return true;
    CLog::Debug("parameters", "HostBridge_Parameters::", operation, " ", id != nullptr ? id : "(null)",
                " dropped: the parameters are not published yet");
    return false;
}

AAX_Result HostBridge_Parameters::SetParameterNormalizedValue(AAX_CParamID id, double value)
{
    return ParametersPublished("SetParameterNormalizedValue", id)
               ? AAX_CEffectParameters::SetParameterNormalizedValue(id, value)
               : AAX_ERROR_NOT_INITIALIZED;
}

AAX_Result HostBridge_Parameters::TouchParameter(AAX_CParamID id)
{
    return ParametersPublished("TouchParameter", id) ? AAX_CEffectParameters::TouchParameter(id)
                                                     : AAX_ERROR_NOT_INITIALIZED;
}

AAX_Result HostBridge_Parameters::ReleaseParameter(AAX_CParamID id)
{
    return ParametersPublished("ReleaseParameter", id) ? AAX_CEffectParameters::ReleaseParameter(id)
                                                       : AAX_ERROR_NOT_INITIALIZED;
}

AAX_Result HostBridge_Parameters::UpdateParameterNormalizedValue(AAX_CParamID id, double value,
                                                                AAX_EUpdateSource source)
{
    return HostBridge::Guarded("parameters", "UpdateParameterNormalizedValue", [&]() -> AAX_Result {
        using Kind = CPluginValueTakes::Kind;
        // -1 for the bypass id or any other id that is not an index, which makes hosted false.
        const int32_t index = HostBridge::HostedIndexFromID(id);
        double held = 0.0;
        // A NaN changes nothing.
        const bool hosted = mFakeHost != nullptr && index >= 0 && index < mFakeHost->GetParameterCount() &&
                            !std::isnan(value) && GetParameterNormalizedValue(id, &held) == AAX_SUCCESS;
        // An unhosted id is a plain edit with nothing to post; a hosted one is classified against
        // the value the AAX parameter held before this update, which may mark it stale and may
        // give a value to post back.
        const CPluginValueTakes::Update update = hosted ? mPluginValueTakes.Classify(index, value, held)
                                                        : CPluginValueTakes::Update{Kind::Edit, std::nullopt};
        // The AAX parameter takes the change first: a change it refuses never reaches the hosted plug-in,
        // and what reaches it is the value the parameter holds, within 0..1. The answer to a value that the
        // plug-in reported is the plug-in's already.
        AAX_Result result = AAX_SUCCESS;
        if (update.kind != Kind::Stale)
            result = AAX_CEffectParameters::UpdateParameterNormalizedValue(id, value, source);
        // held is read again after the update, so the plug-in receives what the parameter stored
        // rather than the raw argument.
        if (hosted && update.kind == Kind::Edit && result == AAX_SUCCESS &&
            GetParameterNormalizedValue(id, &held) == AAX_SUCCESS)
            ForwardToHostedPlugin(static_cast<uint32_t>(index), held);
        // The post is made even for a stale update, which brings the AAX side back to the
        // plug-in's value.
        if (update.post)
            PostPluginValue(static_cast<uint32_t>(index), *update.post);
        return result;
    });
}

AAX_Result HostBridge_Parameters::TimerWakeup()
{
    return HostBridge::Guarded("parameters", "TimerWakeup", [this]() -> AAX_Result {
        // Passes the host's timer on to the fake host; with no hosted plug-in the call does
        // nothing.
        if (mFakeHost != nullptr)
            mFakeHost->ParametersWakeup();
        return AAX_SUCCESS;
    });
}

void HostBridge_Parameters::TakePluginValue(uint32_t index, double value)
{
    // Dropped before publication, without a host, on NaN, or for an index at or past the count; a
    // negative count counts as 0, so the unsigned comparison cannot wrap around.
    if (!mParametersPublished.load(std::memory_order_acquire) || mFakeHost == nullptr || std::isnan(value) ||
        index >= static_cast<uint32_t>(std::max(mFakeHost->GetParameterCount(), 0)))
        return;
    double held = 0.0;
    // The AAX parameter whose id is the index's text must exist; otherwise the value is dropped.
    if (GetParameterNormalizedValue(std::to_string(index).c_str(), &held) != AAX_SUCCESS)
        return;
    // Clamped to 0..1 before Report, so 1.3 is reported as 1.0; Report decides whether a post back
    // is needed.
    if (const std::optional<double> post =
            mPluginValueTakes.Report(static_cast<int32_t>(index), std::clamp(value, 0.0, 1.0), held))
        PostPluginValue(index, *post);
}

void HostBridge_Parameters::TakeAllPluginValues()
{
    if (!mParametersPublished.load(std::memory_order_acquire) || mFakeHost == nullptr)
        return;
    // Walks every hosted index; an index whose value the host cannot read is skipped and the rest
    // still go.
    const int32_t count = mFakeHost->GetParameterCount();
    for (int32_t index = 0; index < count; ++index) {
        double value = 0.0;
        if (mFakeHost->GetParameterValue(static_cast<uint32_t>(index), &value))
            TakePluginValue(static_cast<uint32_t>(index), value);
    }
}

// Calls the base class directly, past this class's override and its publication check.
void HostBridge_Parameters::PostPluginValue(uint32_t index, double value)
{
    // A value, not an edit: no touch, no release. The AAX host answers with an update.
    AAX_CEffectParameters::SetParameterNormalizedValue(std::to_string(index).c_str(), value);
}

void HostBridge_Parameters::ForwardToHostedPlugin(uint32_t index, double value)
{
    // Compared with the hosted plug-in's current value, so that a change back to the default is
    // forwarded and the echo of the plug-in's own edit is not; a NaN there equals nothing, so the
    // change is forwarded and gives the parameter a value again.
    std::string name;
    float described = 0.0f;
    double current = 0.0;
    // GetParameterInfo fills both outputs; only name is used here, for the logs.
    mFakeHost->GetParameterInfo(index, &name, &described);
    // When the plug-in's current value cannot be read, nothing is forwarded.
    if (!mFakeHost->GetParameterValue(index, &current))
        return;
    if (mFakeHost->IsParameterReadOnly(index)) {
        // The plug-in's output: no change of it goes to the plug-in, whether an edit, automation or a
        // loaded AAX chunk, and the AAX side takes the plug-in's value back.
        CLog::Debug("parameters", "HostBridge_Parameters::UpdateParameterNormalizedValue", " parameter ", name,
                    " is read-only: ", value, " not forwarded, the plug-in's ", current, " kept");
        // Posts the plug-in's own value back, so the AAX parameter returns to it.
        TakePluginValue(index, current);
        return;
    }
    if (value == current)
        return;
    CLog::Debug("parameters", "HostBridge_Parameters::UpdateParameterNormalizedValue", " Update parameter ", name,
                " from ", current, " to ", value);
    // SetParameter changes the plug-in's value, and AddInputChangeForProcessing queues the same
    // index and value for its processing.
    mFakeHost->SetParameter(index, value);
    mFakeHost->AddInputChangeForProcessing(index, value);
}

AAX_Result HostBridge_Parameters::ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t dataSize)
{
    CLog::Info("parameters", "HostBridge_Parameters::ResetFieldData");
    // Fields other than the private data go to the base class unchanged.
    if (field != eAlgFieldID_PrivateData)
        return AAX_CEffectParameters::ResetFieldData(field, data, dataSize);
    if (data == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    if (dataSize < sizeof(HostBridge_PrivateData)) {
        CLog::Error("parameters", "Private data of ", dataSize, " bytes refused: ", sizeof(HostBridge_PrivateData),
                    " needed");
        return AAX_ERROR_INVALID_ARGUMENT;
    }
    // The whole area is zeroed, including any bytes past the structure, and then only the
    // parameters pointer is set, so the render callback finds this object through it.
    std::memset(data, 0, dataSize);
    static_cast<HostBridge_PrivateData*>(data)->mParameters = this;
    return AAX_SUCCESS;
}

AAX_Result HostBridge_Parameters::GetNumberOfChunks(int32_t* count) const
{
    // The state chunk counts after the base class's own chunks; when the base fails, count is left
    // as the base set it.
    const AAX_Result result = AAX_CEffectParameters::GetNumberOfChunks(count);
    if (result == AAX_SUCCESS)
        ++*count;
    return result;
}

AAX_Result HostBridge_Parameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) const
{
    // The state chunk's index is the one just past the base chunks: with 2 base chunks, index 2 is
    // the state and indices 0 and 1 go to the base.
    int32_t baseCount = 0;
    AAX_CEffectParameters::GetNumberOfChunks(&baseCount);
    if (index != baseCount)
        return AAX_CEffectParameters::GetChunkIDFromIndex(index, chunkID);
    if (chunkID == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *chunkID = BuildInfo::cWrapper_ProductID;
    return AAX_SUCCESS;
}

AAX_Result HostBridge_Parameters::GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) const
{
    // Only the product-id chunk is the plug-in's state; any other id belongs to the base class.
    if (chunkID != BuildInfo::cWrapper_ProductID)
        return AAX_CEffectParameters::GetChunkSize(chunkID, size);
    if (size == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    return HostBridge::Guarded("parameters", "GetChunkSize", [&]() -> AAX_Result {
        // With no hosted plug-in, size is not written and the call still succeeds.
        if (mFakeHost != nullptr) {
            // The host keeps the state it reads here for this thread's next GetChunk (or one of a thread that
            // asked no size), which saves it only when the plug-in's own has outgrown the room since.
            int32_t stateSize = 0;
            // Called with no buffer, GetState reports only the size it needs; a negative answer
            // reports 0.
            mFakeHost->GetState(&stateSize, nullptr);
            *size = static_cast<uint32_t>(std::max(stateSize, 0));
        }
        return AAX_SUCCESS;
    });
}

AAX_Result HostBridge_Parameters::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const
{
    if (chunk == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    // The incoming fSize is logged before the id check, for any chunk.
    CLog::Info("parameters", "HostBridge_Parameters::GetChunk", " IN ", chunkID, " size = ", chunk->fSize);
    if (chunkID != BuildInfo::cWrapper_ProductID)
        return AAX_CEffectParameters::GetChunk(chunkID, chunk);
    return HostBridge::Guarded("parameters", "GetChunk", [&]() -> AAX_Result {
        if (mFakeHost == nullptr)
            return AAX_SUCCESS;
        // The room is what the AAX host made for the data area: the host writes nothing beyond it.
        const int32_t room = chunk->fSize;
        // size goes in as the room and comes back as the state's length; on failure it holds the
        // size the state needed, which the log shows.
        int32_t size = room;
        if (!mFakeHost->GetState(&size, chunk->fData)) {
            CLog::Error("parameters", "HostBridge_Parameters::GetChunk", " state of size ", size,
                        " does not fit the chunk's ", room, ": nothing written");
            return AAX_ERROR_INCORRECT_CHUNK_SIZE;
        }
        // fSize becomes the written length: a room of 4096 with 1200 bytes written leaves 1200.
        chunk->fSize = size;
        CLog::Info("parameters", "HostBridge_Parameters::GetChunk", " OUT ", chunkID, " size = ", chunk->fSize);
        return AAX_SUCCESS;
    });
}

AAX_Result HostBridge_Parameters::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk)
{
    // Set before any check and cleared by the guard on every return, so IsLoadingChunk is true for
    // the whole call, the base class's chunks included.
    mLoadingChunk.store(true, std::memory_order_release);
    struct ClearOnReturn {
        std::atomic<bool>& flag;
        ~ClearOnReturn() { flag.store(false, std::memory_order_release); }
    } clear{mLoadingChunk};

    if (chunk == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    CLog::Info("parameters", "HostBridge_Parameters::SetChunk", " IN ", chunkID, " size = ", chunk->fSize);
    if (chunkID != BuildInfo::cWrapper_ProductID)
        return AAX_CEffectParameters::SetChunk(chunkID, chunk);
    return HostBridge::Guarded("parameters", "SetChunk", [&]() -> AAX_Result { return SetStateChunk(*chunk); });
}

AAX_Result HostBridge_Parameters::SetStateChunk(const AAX_SPlugInChunk& chunk)
{
    if (mFakeHost == nullptr)
        return AAX_SUCCESS;
    // The size field bounds every read of the data area: it must at least hold what the state size adds.
    const int32_t size = chunk.fSize;
    // Sizes below kHostBridge_StateSizeOverhead or above kMaxStateChunkSize are refused before the
    // plug-in sees any data.
    if (size < kHostBridge_StateSizeOverhead || size > kMaxStateChunkSize) {
        CLog::Error("parameters", "HostBridge_Parameters::SetChunk", " chunk of size ", size,
                    " refused: the plug-in's state is unchanged");
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    }
    // A refusal by the plug-in returns before TakeAllPluginValues, so nothing is taken back into
    // the AAX parameters.
    if (!mFakeHost->SetState(size, chunk.fData)) {
        CLog::Error("parameters", "HostBridge_Parameters::SetChunk", " chunk of size ", size,
                    " refused by the plug-in: its state is unchanged");
        return AAX_ERROR_INVALID_ARGUMENT;
    }
    // The state brought the plug-in's values: the AAX side takes them.
    TakeAllPluginValues();
    CLog::Info("parameters", "HostBridge_Parameters::SetChunk", " OUT ", BuildInfo::cWrapper_ProductID, " size = ", size);
    return AAX_SUCCESS;
}
