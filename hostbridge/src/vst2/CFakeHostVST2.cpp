/*
 * Hosts a VST 2 effect. The constructor loads the library, finds an entry point, creates the
 * effect and checks it; mEffect stays null when any of these steps fails. Init opens the effect,
 * prepares the channel map, resumes it and selects program 0; Quit and the destructor close it,
 * suspending it first if it was opened. Parameters go straight through getParameter and
 * setParameter. The state is either the effect's chunk or its parameter values as floats;
 * ReadState hands it to IFakeHost's destination, and RestoreState applies a float state all or
 * nothing.
 */
#include "CFakeHostVST2.h"

#include "LogSource.h"
#include "Vst2SelfCheck.h"
#include "Vst2TextBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

// "V" and the version's bytes in decimal, most significant first, from its highest non-zero byte down.
std::string VendorVersionText(uint32_t version)
{
    // A zero version would leave the loop below without a non-zero byte to stop at, so it gives an
    // empty string instead.
    if (version == 0)
        return {};
    int top = 3;
    while (((version >> (8 * top)) & 0xFF) == 0)
        --top;
    std::string text = "V";
    for (int i = top; i >= 0; --i) {
        text += std::to_string((version >> (8 * i)) & 0xFF);
        if (i > 0)
            text += '.';
    }
    return text;
}

} // namespace

CFakeHostVST2::CFakeHostVST2(AAX_CEffectParameters* owner, const std::string& path)
    : IFakeHost(owner), mChannels(kHostBridge_InputChannels, kHostBridge_OutputChannels)
{
    CLog::Info("bundle", "HOST> Load library...");
    const Vst2Entry entry = LoadVst2Entry(mLibrary, path);
    if (!entry) {
        CLog::Error("bundle", "VST Plugin main entry not found (", path, ")");
        return;
    }
    CLog::Debug("bundle", "HOST> Create effect in progress...");
    AEffect* effect = entry(&staticHostCallback);
    if (effect == nullptr) {
        CLog::Error("bundle", "Failed to create effect instance (", path, ")");
        return;
    }
    // An unusable effect is closed only when its magic and dispatcher make effClose callable;
    // mEffect stays null either way.
    if (!IsUsableEffect(effect, path)) {
        if (effect->magic == kEffectMagic && effect->dispatcher != nullptr)
            effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        return;
    }
    mEffect = effect;
    CLog::Notice("bundle", "Audio Effect ok");
}

CFakeHostVST2::~CFakeHostVST2()
{
    CLog::Info("bundle", "HOST> Unload library...");
    // A host that its owner rejected was never quit: its effect may run threads of the library's.
    if (mEffect != nullptr)
        CloseEffect();
    // The library is released only after the effect is closed, because the effect's code lives in
    // it.
    mLibrary.reset();
}

CFakeHostVST2::Vst2Entry CFakeHostVST2::LoadVst2Entry(std::unique_ptr<CDynamicLibrary>& library,
                                                      const std::string& path)
{
    // The library is replaced even when loading fails; the entry names are tried in order and the
    // first one found is used.
    library = std::make_unique<CDynamicLibrary>();
    if (!library->Load(path)) {
        CLog::Notice("process", "Library not found - Path = ", path);
        return {};
    }
    CLog::Notice("process", "Loaded.");
    for (const char* name : {"VSTPluginMain", "main", "main_macho"})
        if (Vst2Entry entry = library->GetFunction<VstPluginEntry>(name))
            return entry;
    return {};
}

bool CFakeHostVST2::IsUsableEffect(const AEffect* effect, const std::string& path)
{
    if (effect->magic != kEffectMagic || effect->dispatcher == nullptr || effect->processReplacing == nullptr ||
        effect->setParameter == nullptr || effect->getParameter == nullptr) {
        CLog::Error("bundle", "Effect of ", path, " is no VST 2.4 effect with processReplacing");
        return false;
    }
    // Each side's channel count must lie in 0..kMaxChannels.
    const auto countOk = [](VstInt32 count) { return count >= 0 && count <= CVst2ChannelMap::kMaxChannels; };
    if (!countOk(effect->numInputs) || !countOk(effect->numOutputs) || effect->numParams < 0 ||
        effect->numPrograms < 0) {
        CLog::Error("bundle", "Effect of ", path, " declares ", effect->numInputs, " inputs, ", effect->numOutputs,
                    " outputs, ", effect->numParams, " parameters and ", effect->numPrograms,
                    " programs: refused");
        return false;
    }
    return true;
}

VstIntPtr CFakeHostVST2::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) const
{
    return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
}

void CFakeHostVST2::CloseEffect()
{
    // effMainsChanged with 0 suspends the effect, matching the resume with 1 in Init.
    if (mOpened)
        Dispatch(effMainsChanged, 0, 0);
    Dispatch(effClose);
    mEffect = nullptr;
    mOpened = false;
}

void CFakeHostVST2::Init()
{
    if (mEffect == nullptr)
        return;
    CLog::Debug("bundle", "HOST> Create effect done");
    // user is set before effOpen so that staticHostCallback can route the effect's calls to
    // HostCallback; until then only version, idle and the name strings are answered.
    mEffect->user = this;
    Dispatch(effOpen);
    mOpened = true;
    if (!mChannels.Prepare(mEffect->numInputs, mEffect->numOutputs)) {
        CLog::Error("bundle", "Effect opened with ", mEffect->numInputs, " inputs and ", mEffect->numOutputs,
                    " outputs: more than ", CVst2ChannelMap::kMaxChannels, " a side, closed");
        CloseEffect();
        return;
    }
    Dispatch(effMainsChanged, 0, 1);
    // The self checks run only while debug logging is on for "bundle".
    if (CLog::Lease engine; engine->IsLogged("bundle", kLogDebug)) {
        if (!Vst2SelfCheck::VerifyPlatform())
            CLog::Error("fakehost", "Platform verification failed! Please check your Compiler Settings!");
        Vst2SelfCheck::InitCheckSequence(mEffect);
    }
    Dispatch(effSetProgram, 0, 0);
}

void CFakeHostVST2::SetupProcessing()
{
}

void CFakeHostVST2::Quit()
{
    if (mEffect == nullptr)
        return;
    CLog::Info("fakehost", LOG_TRACE);
    CloseEffect();
}

std::string CFakeHostVST2::GetVendorString()
{
    CVst2TextBuffer vendor;
    if (mEffect != nullptr)
        Dispatch(effGetVendorString, 0, 0, vendor.text);
    return vendor.String();
}

std::string CFakeHostVST2::GetVendorVersion()
{
    if (mEffect == nullptr)
        return {};
    const auto version = static_cast<uint32_t>(Dispatch(effGetVendorVersion));
    CLog::Debug("fakehost", "Vendor version = _", static_cast<int32_t>(version), "_");
    return VendorVersionText(version);
}

int32_t CFakeHostVST2::GetUniqueID()
{
    return mEffect != nullptr ? mEffect->uniqueID : -1;
}

int32_t CFakeHostVST2::GetParameterCount()
{
    return mEffect != nullptr ? mEffect->numParams : -1;
}

bool CFakeHostVST2::GetParameterInfo(uint32_t index, std::string* name, float* value)
{
    const int64_t inID = index;
    // The index is widened to 64 bits so that a large uint32 does not turn negative. Without an
    // effect the count is -1, so every index fails.
    LOG_ASSERT("fakehost", 0<=inID && inID<GetParameterCount(), "Bad access to parameters info", LOG_WATCH(inID),
               LOG_WATCH(GetParameterCount()));
    if (!(0 <= inID && inID < GetParameterCount()))
        return false;
    CVst2TextBuffer parameterName;
    Dispatch(effGetParamName, static_cast<VstInt32>(index), 0, parameterName.text);
    if (name != nullptr)
        *name = parameterName.String();
    if (value != nullptr)
        *value = mEffect->getParameter(mEffect, static_cast<VstInt32>(index));
    return true;
}

void CFakeHostVST2::AddInputChangeForProcessing(uint32_t index, double value)
{
    CLog::Debug("process", "VST2> AddInputChangeForProcessing... ", index, ' ', value);
    // Indexes beyond numParams are dropped, and the value is narrowed to float.
    if (mEffect != nullptr && index < static_cast<uint32_t>(mEffect->numParams))
        mEffect->setParameter(mEffect, static_cast<VstInt32>(index), static_cast<float>(value));
}

void CFakeHostVST2::SetParameter(uint32_t, double)
{
    // AddInputChangeForProcessing alone sets a VST 2 effect's parameter.
}

VstIntPtr CFakeHostVST2::StateBlob(const void*& blob)
{
    // For a chunk, a null pointer or a non-positive length counts as an empty blob.
    if ((mEffect->flags & effFlagsProgramChunks) != 0) {
        void* chunk = nullptr;
        const VstIntPtr length = Dispatch(effGetChunk, 0, 0, &chunk);
        blob = chunk;
        return chunk == nullptr || length <= 0 ? 0 : length;
    }
    // Otherwise the values go into a member buffer so the pointer outlives this call; for example,
    // 3 parameters give 12 bytes.
    mParameterState.resize(static_cast<std::size_t>(mEffect->numParams));
    for (VstInt32 i = 0; i < mEffect->numParams; ++i)
        mParameterState[static_cast<std::size_t>(i)] = mEffect->getParameter(mEffect, i);
    blob = mParameterState.data();
    return static_cast<VstIntPtr>(mParameterState.size() * sizeof(float));
}

void CFakeHostVST2::ReadState(const StateDestination& destination)
{
    const void* blob = nullptr;
    // Without an effect the destination is still asked once, with length 0.
    const VstIntPtr length = mEffect != nullptr ? StateBlob(blob) : 0;
    unsigned char* const out = destination(length);
    // A null destination means this state is not to be written.
    if (out != nullptr && length > 0)
        std::memcpy(out, blob, static_cast<std::size_t>(length));
}

bool CFakeHostVST2::RestoreState(int32_t size, const void* data)
{
    if (mEffect == nullptr)
        return true;
    if (data == nullptr || size < kHostBridge_StateSizeOverhead) {
        CLog::Error("fakehost", "State of size ", size, " refused: no payload");
        return false;
    }
    // The payload is what remains after the chunk-record overhead; an empty payload is accepted
    // without calling the effect.
    const int32_t length = size - kHostBridge_StateSizeOverhead;
    if (length == 0)
        return true;
    if ((mEffect->flags & effFlagsProgramChunks) != 0) {
        // Effects answer effSetChunk inconsistently: the chunk is theirs to judge.
        Dispatch(effSetChunk, 0, length, const_cast<void*>(data));
        return true;
    }
    // count is the smaller of the whole floats in the payload and numParams; for example, 10 bytes
    // with 5 parameters gives 2, and the trailing bytes are ignored.
    const int32_t count = std::min(length / static_cast<int32_t>(sizeof(float)), mEffect->numParams);
    std::vector<float> values(static_cast<std::size_t>(count));
    // The copy into an owned vector avoids reading floats from data at an unknown alignment.
    std::memcpy(values.data(), data, values.size() * sizeof(float));
    // All or nothing: a refused state leaves every parameter as it was.
    if (!std::all_of(values.begin(), values.end(), [](float value) { return value >= 0.0f && value <= 1.0f; })) {
        CLog::Error("fakehost", "State refused: a parameter value outside 0..1");
        return false;
    }
    // The values are applied only after every one has passed the range check.
    for (int32_t i = 0; i < count; ++i)
        mEffect->setParameter(mEffect, i, values[static_cast<std::size_t>(i)]);
    return true;
}
