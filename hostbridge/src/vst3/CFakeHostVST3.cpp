/*
 * Hosts one VST 3 plug-in behind the AAX side. The constructor loads the module, with its run-loop
 * registry, and picks a class; Init hands the factory to a CVST3Loader; the destructor releases
 * the factory, the module entry, the library and the run loops in that order. On the render
 * thread, Process fills the loader's process context from the transport, passes incoming MIDI,
 * binds the context's channels, runs a block and zeroes every output the plug-in did not feed.
 * Main-thread calls read and set parameters through the loader's controller, pass reported values
 * back, host the editor and write or read a state of two length-prefixed blobs.
 */
#include "CFakeHostVST3.h"

#include "CModuleRunLoops.h"
#include "CHandleMidi.h"
#include "CPlugFrame.h"
#include "CVST3Validator.h"
#include "Utf16Text.h"
#include "VST3ModuleEntry.h"

#include "AAX_CEffectParameters.h"
#include "AAX_IMIDINode.h"
#include "AAX_ITransport.h"
#include "AAX_IViewContainer.h"
#include "HostBridge_AlgContext.h"
#include "LogSource.h"

#include "hosting/mainloop.h"
#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <cstring>
#include <map>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Classes are matched against this category, and the first class that matches is the one hosted.
constexpr const char* kAudioClassCategory = kVstAudioEffectClass;
constexpr double kTicksPerQuarterNote = 960000.0;

using FactoryEntryFunction = IPluginFactory*();

// Reads a fixed-size text field that need not end in a zero byte, taking at most capacity
// characters.
std::string TextUpToZero(const char* text, std::size_t capacity)
{
    return std::string(text, strnlen(text, capacity));
}

// Seeking to the end reports how many bytes getState wrote into the stream, and leaves the stream
// positioned at its end.
int64 StreamSize(MemoryStream& stream)
{
    int64 size = 0;
    stream.seek(0, IBStream::kIBSeekEnd, &size);
    return size;
}

// Writes the length little-endian, low byte first: 300 (0x12C) becomes 0x2C, 0x01, 0x00, 0x00.
void PutLength(unsigned char* at, uint32_t length)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(length >> (8 * i));
}

// The blob's length, then its bytes.
void PutBlob(unsigned char* at, MemoryStream& blob, int64 length)
{
    PutLength(at, static_cast<uint32_t>(length));
    // An empty blob writes only its four length bytes.
    if (length > 0)
        std::memcpy(at + 4, blob.getData(), static_cast<size_t>(length));
}

uint32_t GetLength(const unsigned char* at)
{
    // The inverse of PutLength: the bytes 0x10, 0x00, 0x00, 0x00 read back as 16.
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

} // namespace

CFakeHostVST3::CFakeHostVST3(AAX_CEffectParameters* owner, const std::string& path) : IFakeHost(owner)
{
    CLog::Info("fakehost", LOG_TRACE);
    // The validator runs only when the bundle category is logged at debug, and it runs before the
    // module is loaded for hosting.
    if (CLog::Lease()->IsLogged("bundle", kLogDebug))
        CVST3Validator(path).Run();
    CLog::Info("bundle", "Load Bundle ", path);
    LoadModule(path);
    // With no factory (missing library, failed module entry or no GetPluginFactory), no class is
    // chosen.
    if (mFactory != nullptr)
        ChooseClass();
}

void CFakeHostVST3::LoadModule(const std::string& path)
{
    // Held from before the module is loaded until after it is unloaded: the module's clean-up may still
    // release it, also at exit.
    const std::string moduleFile = CDynamicLibrary::ModuleFileFor(path);
    if (!moduleFile.empty())
        mRunLoops = &CModuleRunLoops::Acquire(moduleFile);
    mLibrary = std::make_unique<CDynamicLibrary>();
    // A failed load leaves mFactory null, and every later step checks for that.
    if (!mLibrary->Load(path)) {
        CLog::Notice("process", "Library not found - Path = ", path);
        return;
    }
    CLog::Notice("process", "Loaded.");
    // mModuleEntered records whether the module entry succeeded, so the destructor calls the
    // module exit only in that case.
    if (!EnterVST3Module(*mLibrary, path, mModuleEntered)) {
        CLog::Error("bundle", LOG_TRACE, "ModuleEntry failed ", path);
        return;
    }
    auto getFactory = mLibrary->GetFunction<FactoryEntryFunction>("GetPluginFactory");
    // A missing entry function leaves mFactory null, which is logged below.
    if (getFactory)
        mFactory = getFactory();
    if (mFactory == nullptr)
        CLog::Error("bundle", LOG_TRACE, "Invalid Module ", path);
}

void CFakeHostVST3::ChooseClass()
{
    const int32 count = mFactory->countClasses();
    // Stops at the first class whose category matches. When none matches, mClassInfo keeps the
    // last class read.
    for (int32 i = 0; i < count; ++i) {
        if (mFactory->getClassInfo(i, &mClassInfo) == kResultOk &&
            std::strncmp(mClassInfo.category, kAudioClassCategory, PClassInfo::kCategorySize) == 0)
            break;
    }
    void* factory2 = nullptr;
    // The second search needs IPluginFactory2; without it, mClassInfo2 keeps whatever it held, and
    // GetVendorVersion reads that.
    if (mFactory->queryInterface(IPluginFactory2::iid, &factory2) != kResultOk || factory2 == nullptr) {
        CLog::Info("fakehost", "VST3 cast to IPluginFactory2 failed...");
        return;
    }
    auto* info2Factory = static_cast<IPluginFactory2*>(factory2);
    for (int32 i = 0; i < count; ++i) {
        if (info2Factory->getClassInfo2(i, &mClassInfo2) == kResultOk &&
            std::strncmp(mClassInfo2.category, kAudioClassCategory, PClassInfo::kCategorySize) == 0)
            break;
    }
    // Gives back the reference that queryInterface added.
    info2Factory->release();
}

CFakeHostVST3::~CFakeHostVST3()
{
    // The log call is wrapped so that the destructor throws nothing and every release step below
    // runs.
    try {
        CLog::Info("fakehost", LOG_TRACE);
    } catch (...) {
    }
    if (mFactory != nullptr)
        mFactory->release();
    mFactory = nullptr;
    // The module exit runs before the library is unloaded, and the run loops are released only
    // after both.
    if (mModuleEntered)
        ExitVST3Module(*mLibrary);
    mLibrary.reset();
    if (mRunLoops != nullptr)
        CModuleRunLoops::Release(*mRunLoops);
}

void CFakeHostVST3::Init()
{
    // The loader's constructor gives this reference back; a host rejected before Init takes none.
    if (mFactory != nullptr)
        mFactory->addRef();
    // The loader is created even when mFactory is null; LOG_ASSERT only reports a null loader.
    mVst3Loader = new CVST3Loader(mFactory, mClassInfo, mOwner);
    LOG_ASSERT("bundle", mVst3Loader != 0);
}

void CFakeHostVST3::SetupProcessing()
{
    if (mVst3Loader != nullptr)
        mVst3Loader->setupProcessing();
}

void CFakeHostVST3::Quit()
{
    CLog::Info("fakehost", LOG_TRACE);
    delete mVst3Loader;
    // After Quit, every loader-based method below sees null and either does nothing or returns its
    // empty value.
    mVst3Loader = nullptr;
}

std::string CFakeHostVST3::GetVendorString()
{
    PFactoryInfo info{};
    if (mFactory == nullptr)
        return {};
    mFactory->getFactoryInfo(&info);
    return TextUpToZero(info.vendor, PFactoryInfo::kNameSize);
}

std::string CFakeHostVST3::GetVendorVersion()
{
    if (mFactory == nullptr)
        return {};
    return TextUpToZero(mClassInfo2.version, PClassInfo2::kVersionSize);
}

int32_t CFakeHostVST3::GetUniqueID()
{
    // No identifier is derived from the VST 3 class, so this returns 0.
    return 0;
}

int32_t CFakeHostVST3::GetParameterCount()
{
    // -1 signals that there is no controller; ControllerOfParameter clamps it to 0.
    if (mVst3Loader == nullptr || mVst3Loader->Controller() == nullptr)
        return -1;
    // What the tables were made for, so that the AAX side publishes no parameter whose changes they drop.
    return mVst3Loader->ParameterCount();
}

IEditController* CFakeHostVST3::ControllerOfParameter(uint32_t index)
{
    // The parameters the AAX side publishes: those the tables were made for.
    if (mVst3Loader == nullptr || index >= static_cast<uint32_t>(std::max(GetParameterCount(), 0)))
        return nullptr;
    return mVst3Loader->Controller();
}

bool CFakeHostVST3::ReadParameterInfo(uint32_t index, ParameterInfo& info)
{
    IEditController* controller = ControllerOfParameter(index);
    // The index is passed as the parameter's position in the controller's list.
    return controller != nullptr && controller->getParameterInfo(static_cast<int32>(index), info) == kResultOk;
}

bool CFakeHostVST3::GetParameterInfo(uint32_t inParamIndex, std::string* outName, float* outValue)
{
    ParameterInfo info{};
    if (!ReadParameterInfo(inParamIndex, info))
        return false;
    *outValue = static_cast<float>(info.defaultNormalizedValue);
    *outName = Utf16ToUtf8(info.title, std::size(info.title));
    // Checks that position and id agree, because the value getters and setters address parameters
    // by id = index.
    LOG_ASSERT("fakehost", inParamIndex == info.id, "Bad access to parameters info", LOG_WATCH(inParamIndex),
               LOG_WATCH(info.id), LOG_WATCH(*outName));
    // A parameter is published only when it is neither read-only nor hidden; the name and default
    // value are filled either way.
    return (info.flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden)) == 0;
}

bool CFakeHostVST3::IsParameterReadOnly(uint32_t index)
{
    // Only the read-only mark: a hidden parameter that is not marked read-only takes the host's values.
    ParameterInfo info{};
    return ReadParameterInfo(index, info) && (info.flags & ParameterInfo::kIsReadOnly) != 0;
}

bool CFakeHostVST3::GetParameterValue(uint32_t index, double* value)
{
    IEditController* controller = ControllerOfParameter(index);
    if (value == nullptr || controller == nullptr)
        return false;
    // Parameter ids equal their index.
    *value = controller->getParamNormalized(static_cast<ParamID>(index));
    return true;
}

void CFakeHostVST3::FillProcessContext(const HostBridge_AlgContext& context)
{
    // Called only when the loader has a process context, which ProcessInstance checks.
    ProcessContext& process = mVst3Loader->ProcessContext();
    // The state flags are rebuilt each block, so kPlaying drops as soon as the transport stops.
    process.state = ProcessContext::kProjectTimeMusicValid | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
    if (context.mSampleRate != nullptr)
        process.sampleRate = static_cast<double>(*context.mSampleRate);
    AAX_ITransport* transport = context.mTransport != nullptr ? context.mTransport->GetTransport() : nullptr;
    if (transport == nullptr)
        return;
    double tempo = 0;
    // Each transport field is taken only when its call succeeds; otherwise the field keeps the
    // value from an earlier block.
    if (transport->GetCurrentTempo(&tempo) == AAX_SUCCESS)
        process.tempo = tempo;
    int32_t numerator = 0;
    int32_t denominator = 0;
    if (transport->GetCurrentMeter(&numerator, &denominator) == AAX_SUCCESS) {
        process.timeSigNumerator = numerator;
        process.timeSigDenominator = denominator;
    }
    int64_t ticks = 0;
    if (transport->GetCurrentTickPosition(&ticks) == AAX_SUCCESS)
        process.projectTimeMusic = static_cast<double>(ticks) / kTicksPerQuarterNote;
    int64_t samples = 0;
    if (transport->GetCurrentNativeSampleLocation(&samples) == AAX_SUCCESS)
        process.projectTimeSamples = samples;
    bool playing = false;
    if (transport->IsTransportPlaying(&playing) == AAX_SUCCESS && playing)
        process.state |= ProcessContext::kPlaying;
}

void CFakeHostVST3::Process(HostBridge_AlgContext* context)
{
    if (context == nullptr)
        return;
    // A missing or negative length counts as an empty block: -5 gives 0.
    const int32_t length = context->mBufferLength != nullptr ? std::max(*context->mBufferLength, int32_t{0}) : 0;
    int32_t fed = 0;
    try {
        if (mVst3Loader != nullptr) {
            // When the scope is not entered or the loader is unusable, no block runs, fed stays 0
            // and every output is zeroed below.
            CVST3Loader::RenderScope scope(*mVst3Loader);
            if (scope.Entered() && mVst3Loader->IsUsable() && ProcessInstance(*context, length))
                fed = mVst3Loader->FedOutputChannels();
        }
        // Reached only after a block without an exception, which re-arms the once-per-run failure
        // log.
        mProcessFailing.store(false, std::memory_order_relaxed);
    } catch (...) {
        fed = 0;
        // Once per run of failing blocks, until it plays again.
        if (!mProcessFailing.exchange(true, std::memory_order_relaxed))
            CLog::Error("process", LOG_TRACE, "The plug-in's processing raised an exception");
    }
    // With 2 channels fed, channels 2 up to kHostBridge_OutputChannels are zeroed for length
    // samples. When nothing ran, every output is zeroed.
    ZeroOutputs(context->mAudioOut, fed, length);
}

bool CFakeHostVST3::ProcessInstance(HostBridge_AlgContext& context, int32_t length)
{
    if (mVst3Loader->HasProcessContext())
        FillProcessContext(context);
    // The tag of the block about to run goes with the MIDI-derived values into mMidiParameters, so
    // PassMidiValues can later order them against edits.
    CHandleMidi(mVst3Loader->MidiTables(), mMidiParameters, mVst3Loader->NextBlockTag())
        .PushInputMidiEvents(context.mMidiIn, mVst3Loader->InputEvents(), &mVst3Loader->InputChanges());
    mVst3Loader->AssignBusBuffers(context.mAudioIn, kHostBridge_InputChannels, context.mAudioOut,
                                  kHostBridge_OutputChannels);
    return mVst3Loader->ProcessBlock(length);
}

void CFakeHostVST3::ZeroOutputs(float** outputs, int32_t from, int32_t length)
{
    if (outputs == nullptr)
        return;
    // Null channel pointers are skipped.
    for (int32_t c = from; c < kHostBridge_OutputChannels; ++c)
        if (outputs[c] != nullptr)
            std::fill(outputs[c], outputs[c] + length, 0.0f);
}

void CFakeHostVST3::AddInputChangeForProcessing(uint32_t index, double value)
{
    // Sample offset 0 applies the change from the start of the block.
    if (mVst3Loader != nullptr)
        mVst3Loader->AddParameterChange(index, value, 0);
}

void CFakeHostVST3::SetParameter(uint32_t index, double value)
{
    // Sets the controller's value directly on the calling thread; carrying it to the processor is
    // AddInputChangeForProcessing's job.
    if (mVst3Loader != nullptr && mVst3Loader->Controller() != nullptr)
        mVst3Loader->Controller()->setParamNormalized(index, value);
}

int32_t CFakeHostVST3::TimerWakeup()
{
    // The AAX GUI's timer is the main loop's tick here: the editor's run loop (its descriptors and timers) is
    // served on it. The plug-in's values are the effect's wakeup's, editor or not.
    HostMainLoop::instance().dispatch(std::chrono::milliseconds(0));
    return 0;
}

void CFakeHostVST3::ParametersWakeup()
{
    // Values the processor reported are passed first, then MIDI-derived ones.
    if (mVst3Loader != nullptr)
        mVst3Loader->PassReportedChanges();
    PassMidiValues();
}

void CFakeHostVST3::PassMidiValues()
{
    // Entries collapse per id. If the queue holds 0.2 and then 0.7 for one id, only 0.7 and its
    // block tag are passed. Ids go out in ascending order.
    std::map<ParamID, MidiParameterEntry> latest;
    mMidiParameters.consume_all([&](const MidiParameterEntry& entry) { latest[entry.id] = entry; });
    if (mVst3Loader != nullptr)
        for (const auto& [id, entry] : latest)
            mVst3Loader->PassBlockValue(id, entry.value, entry.blockTag);
}

void CFakeHostVST3::GetViewSize(float* width, float* height)
{
    // Without a view, width and height are left untouched.
    if (mView == nullptr)
        return;
    ViewRect rect{};
    mView->getSize(&rect);
    *width = static_cast<float>(rect.right - rect.left);
    *height = static_cast<float>(rect.bottom - rect.top);
}

void CFakeHostVST3::CreateGUI(AAX_IViewContainer* container)
{
    if (container == nullptr)
        return;
    FIDString platformType = nullptr;
    // Maps the container's kind to a VST 3 platform string. NULL and unknown kinds leave
    // platformType null, so a view may be created but is never attached.
    switch (container->GetType()) {
    case AAX_eViewContainer_Type_X11Window:
        platformType = kPlatformTypeX11EmbedWindowID;
        CLog::Debug("gui", LOG_LOCATION);
        break;
    case AAX_eViewContainer_Type_HWND:
        platformType = kPlatformTypeHWND;
        CLog::Debug("gui", LOG_LOCATION);
        break;
    case AAX_eViewContainer_Type_NSView:
        platformType = kPlatformTypeNSView;
        CLog::Debug("gui", LOG_LOCATION);
        break;
    case AAX_eViewContainer_Type_HIView:
        platformType = kPlatformTypeHIView;
        CLog::Debug("gui", LOG_LOCATION);
        CLog::Error("fakehost", LOG_TRACE);
        break;
    case AAX_eViewContainer_Type_NULL:
        CLog::Error("gui", LOG_LOCATION);
        break;
    default:
        CLog::Error("fakehost", LOG_TRACE);
        break;
    }
    IEditController* controller = mVst3Loader != nullptr ? mVst3Loader->Controller() : nullptr;
    // An existing view is reused, so createView is asked at most once per view.
    if (mView == nullptr && controller != nullptr)
        mView = controller->createView(ViewType::kEditor);
    if (mView == nullptr || container->GetPtr() == nullptr) {
        CLog::Error("gui", "Standard View not created by Controller");
        return;
    }
    // No run loop: the module was loaded from a file that its path no longer named.
    if (platformType == nullptr || mRunLoops == nullptr)
        return;
    // The frame first: an editor looks for the host's run loop while it attaches, and without one it
    // may serve itself on a thread of its own.
    mPlugFrame = new CPlugFrame(container, *mRunLoops);
    mView->setFrame(mPlugFrame);
    // The view is attached to the container's native handle together with the platform string that
    // matches its kind.
    mView->attached(container->GetPtr(), platformType);
}

void CFakeHostVST3::CloseEditor()
{
    try {
        if (mView != nullptr) {
            // Removed while it still has its frame, so that it can leave the frame's run loop; the view
            // goes before the frame, which it may still call while it goes.
            mView->removed();
            mView->setFrame(nullptr);
            const uint32 ret = mView->release();
            mView = nullptr;
            if (mPlugFrame != nullptr)
                mPlugFrame->release();
            mPlugFrame = nullptr;
            // A nonzero count means something else still holds a reference to the view.
            LOG_ASSERT("fakehost", ret == 0, " mView not released");
        }
    } catch (const std::exception&) {
        // The failed check is logged; closing the editor goes on.
    }
    // Cleared again after the catch, so no pointer outlives an exception thrown midway.
    mPlugFrame = nullptr;
    mView = nullptr;
}

void CFakeHostVST3::ReadState(const StateDestination& destination)
{
    IComponent* component = mVst3Loader != nullptr ? mVst3Loader->Component() : nullptr;
    IEditController* controller = mVst3Loader != nullptr ? mVst3Loader->Controller() : nullptr;
    // Both component and controller are needed; otherwise a state of size 0 is requested and
    // nothing is written.
    const bool hasState = component != nullptr && controller != nullptr;
    MemoryStream componentState;
    MemoryStream controllerState;
    int64 n = 0;
    int64 m = 0;
    if (hasState) {
        // What the AAX side changed is in the state, whether a block has carried it to the processor or not.
        mVst3Loader->CarryWaitingChanges();
        component->getState(&componentState);
        controller->getState(&controllerState);
        n = StreamSize(componentState);
        m = StreamSize(controllerState);
    }
    // The destination is asked once, with the summed blob sizes (0 when there is no state). It may
    // return null, and then nothing is written.
    unsigned char* const out = destination(n + m);
    if (hasState) {
        const void* const outpData = out;
        CLog::Debug("fakehost", "GetState ", LOG_WATCH(outpData));
        if (out != nullptr) {
            PutBlob(out, componentState, n);
            // Layout: 4 length bytes, the component bytes, 4 length bytes, the controller bytes.
            // The second length starts at offset 4 + n.
            PutBlob(out + 4 + n, controllerState, m);
        }
    }
    const int64 controller_size = m;
    const int64 component_size = n;
    CLog::Debug("fakehost", "GetState ", LOG_WATCH(controller_size), LOG_WATCH(component_size));
}

bool CFakeHostVST3::RestoreState(int32_t inSize, const void* inpData)
{
    CLog::Debug("fakehost", "SetState ", LOG_WATCH(inSize), LOG_WATCH(inpData));
    const int32_t size = inSize;
    const void* const data = inpData;
    IComponent* component = mVst3Loader != nullptr ? mVst3Loader->Component() : nullptr;
    IEditController* controller = mVst3Loader != nullptr ? mVst3Loader->Controller() : nullptr;
    // With no plug-in to take the state, it counts as restored.
    if (component == nullptr || controller == nullptr)
        return true;
    if (data == nullptr)
        return false;
    // Every read stays inside the payload: the two length fields and the blobs, the reported size
    // less what the chunk record adds.
    const int64 payload = int64{size} - (kHostBridge_StateSizeOverhead - kLengthFields);
    const auto* in = static_cast<const unsigned char*>(data);
    if (payload < kLengthFields) {
        CLog::Error("fakehost", LOG_TRACE, "State refused: size ", size);
        return false;
    }
    const int64 n = GetLength(in);
    // Each length is checked against the payload before the bytes it covers, or the length after
    // them, are read.
    if (kLengthFields + n > payload) {
        CLog::Error("fakehost", LOG_TRACE, "State refused: component state of ", n, " bytes in ", payload);
        return false;
    }
    const int64 m = GetLength(in + 4 + n);
    if (kLengthFields + n + m > payload) {
        CLog::Error("fakehost", LOG_TRACE, "State refused: controller state of ", m, " bytes in ", payload);
        return false;
    }
    MemoryStream componentState;
    // The component bytes start right after the first length field, and n fits the int32 cast only
    // after the checks above.
    componentState.write(const_cast<unsigned char*>(in + 4), static_cast<int32>(n), nullptr);
    componentState.seek(0, IBStream::kIBSeekSet, nullptr);
    // The component judges the state first: when it refuses, the controller is left as it was too.
    if (mVst3Loader->SetComponentState(&componentState) != kResultOk) {
        CLog::Error("fakehost", LOG_TRACE, "State refused by the component");
        return false;
    }
    // Rewound so the controller reads the same component bytes from their start.
    componentState.seek(0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState(&componentState);
    MemoryStream controllerState;
    // The controller bytes start after both length fields and the component bytes, at offset 8 +
    // n.
    controllerState.write(const_cast<unsigned char*>(in + 8 + n), static_cast<int32>(m), nullptr);
    controllerState.seek(0, IBStream::kIBSeekSet, nullptr);
    // The controller's results are not checked: true follows once the component accepted its part.
    controller->setState(&controllerState);
    const int64 component_size = n;
    const int64 controller_size = m;
    CLog::Debug("fakehost", "SetState ", LOG_WATCH(component_size), LOG_WATCH(controller_size));
    return true;
}
