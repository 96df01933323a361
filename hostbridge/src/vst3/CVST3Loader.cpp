/*
 * Hosts one VST 3 plug-in for the AAX side. It makes the component, processor and controller from
 * a factory, initializes and connects them, and builds the parameter and MIDI tables from what the
 * controller presents. Parameter edits from any thread are queued for the processor. ProcessBlock
 * moves them in, splits long blocks into pieces, and collects the changes the processor reports,
 * which the main thread passes back to the controller. RenderScope and ProcessorTaken let a
 * non-render thread keep render blocks out while it sets state, rebuilds buses or runs a block
 * that carries waiting changes. The object also serves the plug-in as its host application and
 * component handler.
 */
#include "CVST3Loader.h"

#include "CParameterIdText.h"
#include "IPluginValueSink.h"

#include "AAX_CEffectParameters.h"
#include "AAX_IController.h"
#include "LogSource.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The name the plug-in reads through getName.
constexpr const char* kHostName = "Vantrel Host Bridge";
// How long a thread that takes the processor waits for a running block to end.
constexpr auto kBlockWaitLimit = std::chrono::seconds(2);
// How long a save waits for a render block to carry the waiting changes: this many of the latest render
// block's length, and at least the floor.
constexpr int32_t kRenderBlocksAwaited = 4;
constexpr auto kRenderWaitFloor = std::chrono::milliseconds(100);
// Tempo is in beats per minute, so turning a sample count into quarter notes divides by 60 times
// the sample rate.
constexpr double kSecondsPerMinute = 60.0;

// A thread other than the render thread: whether the condition came to hold within the limit.
template <class Condition>
bool AwaitWithin(std::chrono::steady_clock::duration limit, Condition&& holds)
{
    // Polls every 200 microseconds. A condition that already holds returns true at once, even with
    // a zero limit.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

template <class Interface>
Interface* QueryOrNull(FUnknown* object)
{
    void* result = nullptr;
    // The interface comes back with the reference queryInterface added, so each non-null result
    // must go through ReleaseAndClear. A null object, or one that does not implement the
    // interface, gives null.
    if (object == nullptr || object->queryInterface(Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*>(result);
}

template <class Interface>
void ReleaseAndClear(Interface*& object)
{
    // Clearing the pointer makes a second call do nothing, which Terminate relies on for pointers
    // Init may have already released.
    if (object != nullptr)
        object->release();
    object = nullptr;
}

// Made as a component and asked for its processor, as VST 3 hosts do; made as a processor and asked for
// its component for a factory that makes nothing else.
void CreatePlugIn(IPluginFactory& factory, const TUID classId, IComponent*& component, IAudioProcessor*& processor)
{
    void* made = nullptr;
    if (factory.createInstance(classId, IComponent::iid, &made) == kResultOk && made != nullptr) {
        component = static_cast<IComponent*>(made);
        // A component that is not also a processor leaves the processor null, and the constructor
        // then makes no controller.
        processor = QueryOrNull<IAudioProcessor>(component);
        return;
    }
    // Reset because a failed createInstance may have written into it.
    made = nullptr;
    if (factory.createInstance(classId, IAudioProcessor::iid, &made) == kResultOk && made != nullptr) {
        processor = static_cast<IAudioProcessor*>(made);
        component = QueryOrNull<IComponent>(processor);
    }
}

} // namespace

// mValueSink is the owner only when the owner implements IPluginValueSink, and null otherwise.
CVST3Loader::CVST3Loader(IPluginFactory* factory, const PClassInfo& classInfo, AAX_CEffectParameters* owner)
    : mOwner(owner), mValueSink(dynamic_cast<IPluginValueSink*>(owner)), mInputChanges(0), mOutputChanges(0),
      mChangesToProcessor(0), mChangesFromProcessor(0), mPieceEvents(EventList::kDefaultRoom), mPieceChanges(0)
{
    // With no factory, nothing is made and Init never runs.
    if (factory == nullptr)
        return;
    CreatePlugIn(*factory, classInfo.cid, mComponent, mProcessor);
    if (mComponent != nullptr && mProcessor != nullptr) {
        // A single-component plug-in implements IEditController on the component itself. Otherwise
        // the controller class the component names is made from the same factory.
        mController = QueryOrNull<IEditController>(mComponent);
        TUID controllerId{};
        void* controller = nullptr;
        if (mController == nullptr && mComponent->getControllerClassId(controllerId) == kResultOk &&
            factory->createInstance(controllerId, IEditController::iid, &controller) == kResultOk)
            mController = static_cast<IEditController*>(controller);
    }
    // Init also runs when creation failed, and then returns false, leaving the loader unusable and
    // silent.
    mUsable = Init();
    if (!mUsable)
        CLog::Error("bundle", LOG_TRACE, "The plug-in could not be started: it stays silent");
    // The constructor consumes one reference to the factory on every path except a null factory.
    factory->release();
}

bool CVST3Loader::Init()
{
    std::printf("Init\n");
    mUnitInfo = QueryOrNull<IUnitInfo>(mController);
    mMidiMapping = QueryOrNull<IMidiMapping>(mController);
    if (mComponent == nullptr || mProcessor == nullptr)
        return false;
    // Set before initialize is called, so Terminate calls terminate even when initialize fails.
    mComponentInitialized = true;
    if (mComponent->initialize(static_cast<IHostApplication*>(this)) != kResultOk)
        return false;
    if (mController != nullptr) {
        // Only the pointer comparison is needed. A component that is its own controller must not
        // be initialized twice, and the extra reference is dropped at once.
        IEditController* componentController = QueryOrNull<IEditController>(mComponent);
        const bool separate = componentController != mController;
        ReleaseAndClear(componentController);
        if (separate) {
            mControllerInitialized = true;
            if (mController->initialize(static_cast<IHostApplication*>(this)) != kResultOk)
                return false;
        }
        IConnectionPoint* componentPoint = QueryOrNull<IConnectionPoint>(mComponent);
        IConnectionPoint* controllerPoint = QueryOrNull<IConnectionPoint>(mController);
        if (componentPoint != nullptr && controllerPoint != nullptr) {
            // Connected both ways so messages flow in each direction. mConnected makes Terminate
            // disconnect them again.
            componentPoint->connect(controllerPoint);
            controllerPoint->connect(componentPoint);
            mConnected = true;
        }
        ReleaseAndClear(componentPoint);
        ReleaseAndClear(controllerPoint);
        MemoryStream state;
        if (mComponent->getState(&state) == kResultOk) {
            // getState leaves the stream at its end, so it is rewound before the controller reads
            // it. This brings the controller's values in line with the processor's.
            state.seek(0, IBStream::kIBSeekSet, nullptr);
            mController->setComponentState(&state);
        }
    }
    SetupBuses();
    // Some plug-ins present their parameters only once connected (JUCE's), given their state or their buses,
    // so the tables are sized from the list read after all of them. The plug-in may edit from the moment it
    // has a handler, on any thread: what its edits go through is made before, and never replaced while the
    // handler is set.
    BuildParameterTables();
    if (mController != nullptr)
        mController->setComponentHandler(this);
    // Built after the tables, because each mapped id is checked against mKnownIds.
    BuildMidiControllerMap();
    return true;
}

void CVST3Loader::BuildParameterTables()
{
    // A negative count is clamped to zero. A count above kMaxParameters hosts only the first
    // kMaxParameters indexes.
    const int32 count = mController != nullptr ? mController->getParameterCount() : 0;
    if (count > kMaxParameters)
        CLog::Error("bundle", LOG_TRACE, "The plug-in presents ", count, " parameters: only the first ",
                    kMaxParameters, " are hosted");
    const int32 parameters = std::clamp(count, int32{0}, kMaxParameters);
    // All five change lists are sized alike, so a change accepted by one fits in each list it is
    // transferred to.
    mChangesToProcessor.setMaxParameters(parameters);
    mChangesFromProcessor.setMaxParameters(parameters);
    mInputChanges.setMaxParameters(parameters);
    mOutputChanges.setMaxParameters(parameters);
    mPieceChanges.setMaxParameters(parameters);

    mParameterCount = parameters;
    // Ids whose getParameterInfo fails are skipped, so mKnownIds may be shorter than
    // mParameterCount.
    mKnownIds.clear();
    mIdsAreIndexes = true;
    std::vector<ParameterInfo> programChanges;
    for (int32 i = 0; i < parameters; ++i) {
        ParameterInfo info{};
        if (mController->getParameterInfo(i, info) != kResultOk)
            continue;
        mKnownIds.push_back(info.id);
        // Stays true only while each presented id equals its index. For example, ids 0,1,2 keep it
        // true, and ids 0,1,7 make it false.
        mIdsAreIndexes = mIdsAreIndexes && info.id == static_cast<ParamID>(i);
        if ((info.flags & ParameterInfo::kIsProgramChange) != 0)
            programChanges.push_back(info);
    }
    // Sorted so that KnownPosition can use a binary search. A position in this vector is the index
    // mEditOrder uses.
    std::sort(mKnownIds.begin(), mKnownIds.end());
    mEditOrder.Resize(static_cast<int32_t>(mKnownIds.size()));

    // For each MIDI channel, the channel of event input bus 0 leads to a unit, and a unit with a
    // program list leads to that unit's first program-change parameter.
    for (int32 channel = 0; channel < CMidiMappingTables::kChannels; ++channel) {
        // Cleared first, so a channel that fails any later step keeps no program-change mapping,
        // even after a rebuild.
        mMidiTables.SetProgramChange(channel, CMidiMappingTables::kNone, 0);
        UnitID unitId = kNoParentUnitId;
        if (mUnitInfo == nullptr || mUnitInfo->getUnitByBus(kEvent, kInput, 0, channel, unitId) != kResultOk)
            continue;
        UnitInfo unit{};
        bool found = false;
        // The unit is looked up by its id with a linear scan of all units.
        for (int32 u = 0; u < mUnitInfo->getUnitCount() && !found; ++u)
            found = mUnitInfo->getUnitInfo(u, unit) == kResultOk && unit.id == unitId;
        if (!found || unit.programListId == kNoProgramListId)
            continue;
        for (const auto& info : programChanges) {
            if (info.unitId == unit.id) {
                // The step count is taken here: the render thread may not ask the controller.
                mMidiTables.SetProgramChange(channel, static_cast<int32_t>(info.id), info.stepCount);
                break;
            }
        }
    }
}

void CVST3Loader::SetupBuses()
{
    if (mComponent == nullptr)
        return;
    // prepare sizes the buffer arrays to the component's buses. Only the main audio buses are
    // activated.
    mProcessData.prepare(*mComponent, kSample32);
    mProcessData.processContext = &mProcessContext;
    mActiveInputBuses = ActivateMainBuses(kInput);
    mActiveOutputBuses = ActivateMainBuses(kOutput);
    if (mComponent->getBusCount(kEvent, kInput) > 0) {
        // An existing list is kept, so a rebuild with event buses reuses it; a component with no
        // event bus gets none.
        if (!mInputEvents)
            mInputEvents = std::make_unique<EventList>(EventList::kDefaultRoom);
    } else {
        mInputEvents.reset();
    }
    if (mComponent->getBusCount(kEvent, kOutput) > 0) {
        if (!mOutputEvents)
            mOutputEvents = std::make_unique<EventList>(EventList::kDefaultRoom);
    } else {
        mOutputEvents.reset();
    }
}

// Returns a bit for each main audio bus, activating it, and deactivates aux buses flagged active
// by default. For example, main, default-active aux and plain aux give mask 0b001 and deactivate
// bus 1.
uint64_t CVST3Loader::ActivateMainBuses(BusDirection direction)
{
    uint64_t mask = 0;
    const int32 count = mComponent->getBusCount(kAudio, direction);
    // Buses beyond HostProcessData::kMaxBuses are left untouched and get no bit.
    for (int32 i = 0; i < count && i < HostProcessData::kMaxBuses; ++i) {
        const uint64_t bit = uint64_t{1} << (i % 64);
        BusInfo info{};
        if (mComponent->getBusInfo(kAudio, direction, i, info) != kResultOk)
            continue;
        if (info.busType == kMain) {
            mask |= bit;
            mComponent->activateBus(kAudio, direction, i, true);
        } else if ((info.flags & BusInfo::kDefaultActive) != 0) {
            mComponent->activateBus(kAudio, direction, i, false);
        }
    }
    return mask;
}

void CVST3Loader::BuildMidiControllerMap()
{
    // A controller without IMidiMapping leaves the controller tables as they are.
    if (mMidiMapping == nullptr)
        return;
    for (int32 channel = 0; channel < CMidiMappingTables::kChannels; ++channel) {
        auto& table = mMidiTables.ControllersToFill(channel);
        for (int32 controller = 0; controller < CMidiMappingTables::kControllers; ++controller) {
            ParamID id = 0;
            // Only event bus 0 is asked.
            bool mapped = mMidiMapping->getMidiControllerAssignment(0, static_cast<int16>(channel),
                                                                   static_cast<CtrlNumber>(controller), id) == kResultOk;
            if (mapped && !IsKnownParameter(id)) {
                DropUnknownParameter(id);
                mapped = false;
            }
            // Each entry is stored atomically and on its own, so a concurrent reader sees either
            // the old or the new value of each entry.
            table[static_cast<size_t>(controller)].store(mapped ? static_cast<int32_t>(id) : CMidiMappingTables::kNone,
                                                         std::memory_order_relaxed);
        }
    }
}

bool CVST3Loader::setupProcessing()
{
    // Refused when no processor exists or Init failed.
    if (mProcessor == nullptr || !mUsable)
        return false;
    ProcessSetup setup{kRealtime, kSample32, kMaxSamplesPerBlock, kFallbackSampleRate};
    float rate = 0;
    AAX_IController* controller = mOwner != nullptr ? mOwner->Controller() : nullptr;
    if (controller != nullptr && controller->GetSampleRate(&rate) == AAX_SUCCESS && rate > 0) {
        setup.sampleRate = static_cast<double>(rate);
    } else {
        CLog::Notice("warning", LOG_TRACE, " Setup hard-coded to 44100");
    }
    // Stored for AwaitRenderBlockCarrying, which turns block lengths into durations.
    mSampleRate.store(setup.sampleRate, std::memory_order_relaxed);
    const bool accepted = mProcessor->setupProcessing(setup) == kResultOk;
    // Plug-ins prepare their processing on activation, after the setup and with the buses in place.
    if (mComponent != nullptr && !mActive)
        mActive = mComponent->setActive(true) == kResultOk;
    return accepted;
}

void CVST3Loader::AssignBusBuffers(float** inputs, int32_t inputCount, float** outputs, int32_t outputCount)
{
    mBlockInputs = inputs;
    // A null array counts as zero channels, whatever count is passed.
    mBlockInputCount = inputs != nullptr ? inputCount : 0;
    mBlockOutputs = outputs;
    mBlockOutputCount = outputs != nullptr ? outputCount : 0;
    PointBuses(0);
}

// Host channels are dealt out in order over the channels of the active buses, and any plug-in
// channel beyond them reads or writes a scratch channel. For example, two active stereo inputs fed
// three host channels take channels 0 to 2 from the host and the fourth from scratch. offset moves
// every host pointer to the start of a piece.
void CVST3Loader::PointBuses(int32_t offset)
{
    int32_t next = 0;
    for (int32 bus = 0; bus < mProcessData.numInputs; ++bus) {
        AudioBusBuffers& buffers = mProcessData.inputs[bus];
        if ((mActiveInputBuses & (uint64_t{1} << (bus % 64))) == 0) {
            // An inactive input bus is marked silent on all channels.
            buffers.silenceFlags = ~uint64{0};
            continue;
        }
        for (int32 c = 0; c < buffers.numChannels; ++c, ++next)
            buffers.channelBuffers32[c] = next < mBlockInputCount ? mBlockInputs[next] + offset : mScratchInput;
    }
    // The scratch input is zeroed whenever some channel reads it, so that channel carries silence.
    if (next > mBlockInputCount)
        std::fill(std::begin(mScratchInput), std::end(mScratchInput), 0.0f);
    next = 0;
    for (int32 bus = 0; bus < mProcessData.numOutputs; ++bus) {
        AudioBusBuffers& buffers = mProcessData.outputs[bus];
        // Output silence flags are cleared on each call, so the flags of one piece do not carry
        // into the next.
        buffers.silenceFlags = 0;
        if ((mActiveOutputBuses & (uint64_t{1} << (bus % 64))) == 0)
            continue;
        for (int32 c = 0; c < buffers.numChannels; ++c, ++next)
            buffers.channelBuffers32[c] = next < mBlockOutputCount ? mBlockOutputs[next] + offset : mScratchOutput;
    }
    // The number of host output channels the plug-in wrote. For example, two host outputs and one
    // mono output bus give 1.
    mFedOutputChannels = next < mBlockOutputCount ? next : mBlockOutputCount;
}

bool CVST3Loader::ProcessBlock(int32_t numSamples)
{
    if (mProcessor == nullptr || !mUsable || numSamples < 0)
        return false;
    // Processing is switched on lazily by the first block, and again after RebuildBuses switched
    // it off.
    if (!mProcessing) {
        mProcessing = true;
        mProcessor->setProcessing(true);
    }
    mEditOrder.StartBlock();
    // Every change counted here is in the transfer by now.
    const uint64_t queued = mChangesQueued.load(std::memory_order_acquire);
    mChangesToProcessor.transferChangesTo(mInputChanges);
    // Longer blocks are split into pieces of at most kMaxSamplesPerBlock, with events and changes
    // retimed to each piece. With a limit of 512, for example, 1200 samples run as 512, 512 and
    // 176, and an event at sample 700 reaches the second piece at 188.
    if (numSamples <= kMaxSamplesPerBlock) {
        mProcessData.inputEvents = mInputEvents.get();
        mProcessData.inputParameterChanges = &mInputChanges;
        ProcessPiece(numSamples);
    } else {
        mProcessData.inputEvents = mInputEvents ? &mPieceEvents : nullptr;
        mProcessData.inputParameterChanges = &mPieceChanges;
        for (int32_t offset = 0; offset < numSamples; offset += kMaxSamplesPerBlock) {
            const int32_t length = std::min(kMaxSamplesPerBlock, numSamples - offset);
            CopyPieceInputs(offset, length);
            // The first piece uses the pointers AssignBusBuffers set and the context as given.
            // Each later piece follows a full-length piece, so the context advances by the limit.
            if (offset > 0) {
                PointBuses(offset);
                AdvanceProcessContext(kMaxSamplesPerBlock);
            }
            ProcessPiece(length);
        }
        mPieceChanges.clearQueue();
        mPieceEvents.clear();
    }
    mInputChanges.clearQueue();
    if (mInputEvents)
        mInputEvents->clear();
    // Published only after the plug-in processed the block, so a waiting save sees its changes as
    // applied.
    mChangesCarried.store(queued, std::memory_order_release);
    // A render block, not a save's own: saves wait for the next one while they keep coming.
    const std::thread::id self = std::this_thread::get_id();
    // Only a block run inside a RenderScope records itself. A carrying block runs on a taking
    // thread with no block thread stored.
    if (mBlockThread.load(std::memory_order_relaxed) == self) {
        mLastRenderThread.store(self, std::memory_order_relaxed);
        mLastRenderSamples.store(numSamples, std::memory_order_relaxed);
        // Stored as a raw steady_clock count, where zero means no render block yet.
        mLastRenderEnd.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_release);
    }
    return true;
}

void CVST3Loader::CopyPieceInputs(int32_t offset, int32_t length)
{
    // The piece's lists are refilled from the whole block's lists. Only events and points inside
    // the piece's range are copied, shifted to start at zero.
    mPieceEvents.clear();
    if (mInputEvents) {
        Event event{};
        for (int32 i = 0; i < mInputEvents->getEventCount(); ++i) {
            if (mInputEvents->getEvent(i, event) != kResultTrue)
                continue;
            if (event.sampleOffset >= offset && event.sampleOffset < offset + length) {
                event.sampleOffset -= offset;
                mPieceEvents.addEvent(event);
            }
        }
    }
    mPieceChanges.clearQueue();
    for (int32 q = 0; q < mInputChanges.getParameterCount(); ++q) {
        IParamValueQueue* queue = mInputChanges.getParameterData(q);
        IParamValueQueue* pieceQueue = nullptr;
        for (int32 p = 0; p < queue->getPointCount(); ++p) {
            int32 sampleOffset = 0;
            ParamValue value = 0;
            if (queue->getPoint(p, sampleOffset, value) != kResultTrue || sampleOffset < offset ||
                sampleOffset >= offset + length)
                continue;
            int32 index = 0;
            // A queue is added to the piece only when it has a point in range, so queues with no
            // point in the piece do not appear there.
            if (pieceQueue == nullptr)
                pieceQueue = mPieceChanges.addParameterData(queue->getParameterId(), index);
            if (pieceQueue != nullptr)
                pieceQueue->addPoint(sampleOffset - offset, value, index);
        }
    }
}

void CVST3Loader::AdvanceProcessContext(int32_t samples)
{
    auto& context = mProcessContext;
    // Only the loader's own context is advanced.
    if (mProcessData.processContext != &context)
        return;
    context.projectTimeSamples += samples;
    if ((context.state & Vst::ProcessContext::kTempoValid) != 0 && context.sampleRate > 0)
        context.projectTimeMusic += samples * context.tempo / (kSecondsPerMinute * context.sampleRate);
}

void CVST3Loader::ProcessPiece(int32_t length)
{
    mProcessData.numSamples = length;
    mProcessData.outputEvents = mOutputEvents.get();
    mProcessData.outputParameterChanges = &mOutputChanges;
    // The output lists are cleared per piece, and each piece's reports are moved on before the
    // next piece runs.
    mOutputChanges.clearQueue();
    if (mOutputEvents)
        mOutputEvents->clear();
    mProcessor->process(mProcessData);
    // Each change carries its block's tag in place of its sample offset, which the main thread does not use.
    mChangesFromProcessor.transferChangesFrom(mOutputChanges, static_cast<int32>(mEditOrder.BlockTag()));
}

// Binary search over the sorted known ids. For ids {0, 5, 9}, id 5 gives 1 and id 6 gives −1.
int32_t CVST3Loader::KnownPosition(ParamID id) const
{
    const auto found = std::lower_bound(mKnownIds.begin(), mKnownIds.end(), id);
    return found != mKnownIds.end() && *found == id ? static_cast<int32_t>(found - mKnownIds.begin()) : -1;
}

void CVST3Loader::DropUnknownParameter(ParamID id)
{
    int64_t none = kNoneDropped;
    // Only the first unknown id is kept. Later ones leave it as it is.
    mFirstUnknownId.compare_exchange_strong(none, id, std::memory_order_relaxed);
    // The block's thread never logs: the main thread's next wakeup tells it then.
    if (mBlockThread.load(std::memory_order_relaxed) != std::this_thread::get_id())
        TellDroppedChanges();
}

// Logs at most once per loader, and only after an unknown id was recorded.
void CVST3Loader::TellDroppedChanges()
{
    const int64_t id = mFirstUnknownId.load(std::memory_order_relaxed);
    if (id == kNoneDropped || mDroppedChangesTold.exchange(true, std::memory_order_relaxed))
        return;
    // The AAX side names a parameter by its index.
    if (!mIdsAreIndexes && id < mParameterCount)
        CLog::Warning("bundle", LOG_TRACE, "Parameter id ", id, " is no id of the plug-in's: its parameter ids are "
                      "not their indexes, which the AAX side's parameters stand for, so changes of them are dropped");
    else
        CLog::Warning("bundle", LOG_TRACE, "Parameter id ", id, " is not among the ", mParameterCount,
                      " parameters the plug-in presented when it was started: changes of it and of any other such "
                      "parameter are dropped");
}

// Takes one edit for the processor from any thread. Ids the plug-in did not present at start are
// dropped.
void CVST3Loader::AddParameterChange(ParamID id, double value, int32_t sampleOffset)
{
    // The tables are sized for the parameters the plug-in presented when it was started.
    const int32_t position = KnownPosition(id);
    if (position < 0) {
        DropUnknownParameter(id);
        return;
    }
    // The block's own thread (a plug-in editing from inside its process call) takes the changes: it adds
    // to a side of its own and never waits for another thread. Only this thread stores its own id there.
    const bool added = mBlockThread.load(std::memory_order_relaxed) == std::this_thread::get_id()
                           ? mChangesToProcessor.addChangeFromConsumer(id, value, sampleOffset)
                           : mChangesToProcessor.addChangeFromAnyThread(id, value, sampleOffset);
    // A change the transfer refuses is not counted, so no save waits for it.
    if (!added)
        return;
    // The edit order is noted before the count rises, so a block that sees the count also sees the
    // edit.
    mEditOrder.EditQueued(position);
    mChangesQueued.fetch_add(1, std::memory_order_release);
}

// The thread id is stored before the suspension is read, both sequentially consistent. Either a
// taker sees this thread and waits, or this thread sees the suspension and mEntered stays false.
CVST3Loader::RenderScope::RenderScope(CVST3Loader& loader) : mLoader(loader)
{
    mLoader.mBlockThread.store(std::this_thread::get_id(), std::memory_order_seq_cst);
    mEntered = !mLoader.mRenderSuspended.load(std::memory_order_seq_cst);
}

CVST3Loader::RenderScope::~RenderScope()
{
    // Clearing the id lets a waiting ProcessorTaken go on.
    mLoader.mBlockThread.store(std::thread::id(), std::memory_order_release);
}

// The same thread may take the processor again inside its own hold without waiting. Other takers
// queue on mTakingTurn, suspend rendering and wait up to kBlockWaitLimit for a running block to
// end.
CVST3Loader::ProcessorTaken::ProcessorTaken(CVST3Loader& loader) : mLoader(loader)
{
    const std::thread::id self = std::this_thread::get_id();
    if (mLoader.mTakingThread.load(std::memory_order_relaxed) == self) {
        mTaken = mHeldAlready = true;
        return;
    }
    mTurn = std::unique_lock(mLoader.mTakingTurn);
    mLoader.mRenderSuspended.store(true, std::memory_order_seq_cst);
    if (!AwaitWithin(kBlockWaitLimit, [this] {
            return mLoader.mBlockThread.load(std::memory_order_seq_cst) == std::thread::id();
        })) {
        // On timeout rendering is no longer suspended and mTaken stays false.
        mLoader.mRenderSuspended.store(false, std::memory_order_seq_cst);
        return;
    }
    mLoader.mTakingThread.store(self, std::memory_order_relaxed);
    mTaken = true;
}

CVST3Loader::ProcessorTaken::~ProcessorTaken()
{
    // Only the outermost hold of a thread lifts the suspension.
    if (!mTaken || mHeldAlready)
        return;
    mLoader.mTakingThread.store(std::thread::id(), std::memory_order_relaxed);
    mLoader.mRenderSuspended.store(false, std::memory_order_seq_cst);
}

// True on the render thread inside its scope, and on the taking thread while its carrying block
// runs. A restart or a carry from there would wait for itself.
bool CVST3Loader::InsideBlock() const
{
    const std::thread::id self = std::this_thread::get_id();
    return mBlockThread.load(std::memory_order_relaxed) == self ||
           (mTakingThread.load(std::memory_order_relaxed) == self && mCarrying);
}

bool CVST3Loader::ChangesWaiting() const
{
    return mChangesCarried.load(std::memory_order_acquire) < mChangesQueued.load(std::memory_order_acquire);
}

void CVST3Loader::CarryWaitingChanges()
{
    // Only changes counted up to this point are awaited.
    const uint64_t seen = mChangesQueued.load(std::memory_order_acquire);
    if (mChangesCarried.load(std::memory_order_acquire) >= seen || mProcessor == nullptr || !mUsable ||
        InsideBlock())
        return;
    // While rendering goes on, its next block carries them: a block of the save's own would skip a render
    // block, its sound and its MIDI.
    if (AwaitRenderBlockCarrying(seen))
        return;
    // Reached only when no render block carried them in time, or rendering has stopped.
    ProcessorTaken taken(*this);
    if (!taken.Taken()) {
        CLog::Error("bundle", LOG_TRACE, "A block did not end: the changes waiting for the plug-in's processor "
                    "are not in its state");
        return;
    }
    // A plug-in is processed only while it is active (a bus rebuild changes that only with the processor
    // taken). The block that ended may have carried them.
    if (mActive && ChangesWaiting())
        ProcessCarryingBlock();
}

bool CVST3Loader::AwaitRenderBlockCarrying(uint64_t queued) const
{
    using Clock = std::chrono::steady_clock;
    // The wait is four of the latest render block's lengths, with kRenderWaitFloor as the least.
    // At 48000 Hz, 512-sample blocks give about 43 ms, so 100 ms applies, and 4096-sample blocks
    // give about 341 ms.
    const double rate = mSampleRate.load(std::memory_order_relaxed);
    const double samples = kRenderBlocksAwaited * mLastRenderSamples.load(std::memory_order_relaxed);
    const std::chrono::duration<double> blocks(samples / (rate > 0 ? rate : kFallbackSampleRate));
    const Clock::duration bound =
        std::max<Clock::duration>(kRenderWaitFloor, std::chrono::duration_cast<Clock::duration>(blocks));
    const Clock::rep lastEnd = mLastRenderEnd.load(std::memory_order_acquire);
    // No render block yet, or none within the bound, means rendering has stopped and waiting would
    // only time out.
    if (lastEnd == 0 || Clock::now() - Clock::time_point(Clock::duration(lastEnd)) > bound)
        return false;
    // The thread that played the latest block plays no other while it saves.
    if (mLastRenderThread.load(std::memory_order_relaxed) == std::this_thread::get_id())
        return false;
    return AwaitWithin(bound, [&] { return mChangesCarried.load(std::memory_order_acquire) >= queued; });
}

void CVST3Loader::ProcessCarryingBlock()
{
    // mCarrying makes InsideBlock true for this thread, so a restart the plug-in asks for from
    // inside the block is refused.
    mCarrying = true;
    // No channels of a block: every bus reads and writes the scratch channels, the inputs silent.
    AssignBusBuffers(nullptr, 0, nullptr, 0);
    // The exception is caught so that mCarrying is always reset.
    try {
        ProcessBlock(kCarryingBlockSamples);
    } catch (...) {
        CLog::Error("bundle", LOG_TRACE, "The plug-in's processing raised an exception: the changes waiting for "
                    "it are not in its state");
    }
    mCarrying = false;
}

tresult CVST3Loader::SetComponentState(IBStream* state)
{
    if (mComponent == nullptr)
        return kResultFalse;
    // No block runs while the state loads. If the processor cannot be taken, the state is still
    // set, but the queued changes are kept.
    ProcessorTaken taken(*this);
    if (!taken.Taken())
        CLog::Error("bundle", LOG_TRACE, "A block did not end: changes made before the state may still override it");
    const tresult result = mComponent->setState(state);
    if (result != kResultOk || !taken.Taken())
        return result;
    // Dropped as the consumer drops them: producers may still add.
    const uint64_t queued = mChangesQueued.load(std::memory_order_acquire);
    ParamID id = 0;
    ParamValue value = 0;
    int32 offset = 0;
    // The queued changes are drained on this thread while the processor is taken, as the render
    // thread would. The changes counted before the snapshot are then marked carried, so no save
    // waits for them.
    while (mChangesToProcessor.getNextChange(id, value, offset))
        continue;
    mChangesCarried.store(queued, std::memory_order_release);
    // What the blocks before reported and the main thread has not passed on yet is older than the state.
    mEditOrder.StateTaken();
    return result;
}

void CVST3Loader::RebuildBuses()
{
    // Buses change only while the component is inactive, and never under a running block.
    const bool wasActive = mActive;
    // Processing off, then inactive, then buses rebuilt, then active again. Processing is switched
    // back on by the next ProcessBlock, since mProcessing is now false.
    if (mProcessing) {
        mProcessor->setProcessing(false);
        mProcessing = false;
    }
    if (mActive) {
        mComponent->setActive(false);
        mActive = false;
    }
    SetupBuses();
    if (wasActive)
        mActive = mComponent->setActive(true) == kResultOk;
}

tresult PLUGIN_API CVST3Loader::restartComponent(int32 flags)
{
    // The values are read again on the main thread, also when the plug-in asks from inside its block.
    if ((flags & kParamValuesChanged) != 0)
        mValuesChanged.store(true, std::memory_order_release);
    tresult result = kResultFalse;
    if ((flags & kIoChanged) != 0) {
        if (mComponent == nullptr || !mUsable)
            return kResultFalse;
        // The block would wait for itself to end.
        if (InsideBlock()) {
            // Only the first refusal is logged.
            if (!mInnerRestartLogged.exchange(true, std::memory_order_relaxed))
                CLog::Error("bundle", LOG_TRACE, "A restart with new buses asked from inside a block is refused");
            return kResultFalse;
        }
        const ProcessorTaken taken(*this);
        if (!taken.Taken()) {
            CLog::Error("bundle", LOG_TRACE, "A block did not end: the buses were not rebuilt");
            return kResultFalse;
        }
        RebuildBuses();
        result = kResultOk;
    }
    // Title changes are accepted with nothing to do here.
    if ((flags & (kParamValuesChanged | kParamTitlesChanged)) != 0)
        result = kResultOk;
    if ((flags & kLatencyChanged) != 0 && mProcessor != nullptr)
        result = kResultOk;
    if ((flags & kMidiCCAssignmentChanged) != 0) {
        // The map is rebuilt on the calling thread, and this returns kResultOk whatever other
        // flags were set.
        BuildMidiControllerMap();
        return kResultOk;
    }
    return result;
}

// Runs on the main thread's wakeup. It logs a recorded drop, passes each change the processor
// reported, then rereads all values once if the plug-in asked for it.
void CVST3Loader::PassReportedChanges()
{
    TellDroppedChanges();
    if (mController == nullptr)
        return;
    ParamID id = 0;
    ParamValue value = 0;
    int32 blockTag = 0;
    while (mChangesFromProcessor.getNextChange(id, value, blockTag))
        PassBlockValue(id, value, static_cast<uint32_t>(blockTag));
    // The exchange lets one request cause one reread, even when it was raised from inside a block.
    if (mValuesChanged.exchange(false, std::memory_order_acq_rel) && mValueSink != nullptr)
        mValueSink->TakeAllPluginValues();
}

void CVST3Loader::PassBlockValue(ParamID id, ParamValue value, uint32_t blockTag)
{
    if (mController == nullptr)
        return;
    const int32_t position = KnownPosition(id);
    // The edit is the plug-in's already, or on its way to the processor.
    if (mEditOrder.IsOlderThanEdit(position, blockTag))
        return;
    mController->setParamNormalized(id, value);
    // Only parameters presented at start reach the AAX side.
    if (mValueSink != nullptr && position >= 0)
        mValueSink->TakePluginValue(id, value);
}

tresult PLUGIN_API CVST3Loader::getName(String128 name)
{
    UString(name, 128).fromAscii(kHostName);
    return kResultOk;
}

// Makes only host messages and attribute lists, when class id and interface id both name that
// interface. The caller owns the new object's reference.
tresult PLUGIN_API CVST3Loader::createInstance(TUID cid, TUID iid, void** obj)
{
    const FUID classId = FUID::fromTUID(cid);
    const FUID interfaceId = FUID::fromTUID(iid);
    if (classId == IMessage::iid && interfaceId == IMessage::iid) {
        *obj = new HostMessage;
        return kResultTrue;
    }
    if (classId == IAttributeList::iid && interfaceId == IAttributeList::iid) {
        *obj = new HostAttributeList;
        return kResultTrue;
    }
    *obj = nullptr;
    return kResultFalse;
}

tresult PLUGIN_API CVST3Loader::beginEdit(ParamID id)
{
    // The AAX side gets the id as signed decimal text, so id 4294967295 becomes "-1".
    if (mOwner != nullptr)
        mOwner->TouchParameter(CParameterIdText(id).Text());
    return kResultOk;
}

tresult PLUGIN_API CVST3Loader::performEdit(ParamID id, ParamValue value)
{
    if (mOwner != nullptr)
        mOwner->SetParameterNormalizedValue(CParameterIdText(id).Text(), value);
    // An edit goes to the AAX parameter and to the processor's queue, always at sample offset 0.
    AddParameterChange(id, value, 0);
    return kResultOk;
}

tresult PLUGIN_API CVST3Loader::endEdit(ParamID id)
{
    if (mOwner != nullptr)
        mOwner->ReleaseParameter(CParameterIdText(id).Text());
    return kResultOk;
}

tresult PLUGIN_API CVST3Loader::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IHostApplication)
    QUERY_INTERFACE(iid, obj, IHostApplication::iid, IHostApplication)
    QUERY_INTERFACE(iid, obj, IComponentHandler::iid, IComponentHandler)
    QUERY_INTERFACE(iid, obj, IUnitHandler::iid, IUnitHandler)
    *obj = nullptr;
    return kNoInterface;
}

CVST3Loader::~CVST3Loader()
{
    // Exceptions from the plug-in's end are caught, because a destructor must not let them out.
    try {
        Terminate();
    } catch (...) {
        CLog::Error("bundle", LOG_TRACE, "The plug-in's end raised an exception");
    }
}

void CVST3Loader::Terminate()
{
    // A drop in the last blocks, which no wakeup told.
    TellDroppedChanges();
    // Processing stops and the component deactivates before the buffers are freed.
    if (mProcessor != nullptr && mUsable)
        mProcessor->setProcessing(false);
    if (mComponent != nullptr && mUsable)
        mComponent->setActive(false);
    std::printf("Delete\n");
    mProcessData.unprepare();
    if (mConnected) {
        IConnectionPoint* componentPoint = QueryOrNull<IConnectionPoint>(mComponent);
        IConnectionPoint* controllerPoint = QueryOrNull<IConnectionPoint>(mController);
        if (componentPoint != nullptr && controllerPoint != nullptr) {
            componentPoint->disconnect(controllerPoint);
            controllerPoint->disconnect(componentPoint);
        }
        ReleaseAndClear(componentPoint);
        ReleaseAndClear(controllerPoint);
        mConnected = false;
    }
    if (mController != nullptr) {
        // The handler is cleared before terminate, so the plug-in no longer calls back into this
        // loader.
        mController->setComponentHandler(nullptr);
        // A controller that is the component itself is terminated only through the component.
        if (mControllerInitialized) {
            mController->terminate();
            mControllerInitialized = false;
        }
    }
    if (mComponent != nullptr && mComponentInitialized) {
        mComponent->terminate();
        mComponentInitialized = false;
    }
    // The interfaces are released after both terminate calls, with the component last.
    ReleaseAndClear(mUnitInfo);
    ReleaseAndClear(mMidiMapping);
    ReleaseAndClear(mProcessor);
    ReleaseAndClear(mController);
    ReleaseAndClear(mComponent);
    mInputEvents.reset();
    mOutputEvents.reset();
}
