/*
 * Implements a scripted VST3 plug-in and its factory for host tests: each object answers from a
 * shared FakePluginConfig and writes what the host did into a shared FakePluginRecord. The factory
 * offers one audio class, plus a controller class when the config has a separate controller, and
 * builds a FakePlugin in the Processor, Controller or Both role from the requested class id. Calls
 * are appended to the record's call list in the order they arrive, process blocks are captured
 * whole, and the constructor and destructor keep liveObjects balanced, so a test can check
 * ordering, payloads and leaks after driving the host.
 */
#include "FakePlugin.h"

#include "pluginterfaces/base/ibstream.h"

#include <algorithm>
#include <cstring>

namespace FakeVst3 {

// Fixed class ids that getClassInfo hands out and createInstance compares against to pick a role.
const TUID FakeFactory::kAudioClass = INLINE_UID(0x11111111, 0x22222222, 0x33333333, 0x44444444);
const TUID FakeFactory::kControllerClass = INLINE_UID(0x55555555, 0x66666666, 0x77777777, 0x88888888);

int FakePluginRecord::Count(const std::string& call) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

int FakePluginRecord::IndexOf(const std::string& call) const
{
    const auto found = std::find(calls.begin(), calls.end(), call);
    return found == calls.end() ? -1 : static_cast<int>(found - calls.begin());
}

namespace {

// Collects a stream in 256-byte chunks until a read fails or returns nothing; a null stream yields
// an empty string.
std::string ReadAll(IBStream* stream)
{
    std::string text;
    char buffer[256];
    int32 read = 0;
    while (stream != nullptr && stream->read(buffer, sizeof buffer, &read) == kResultOk && read > 0)
        text.append(buffer, static_cast<size_t>(read));
    return text;
}

} // namespace

FakePlugin::FakePlugin(const FakePluginConfig& config, FakePluginRecord& record, Role role)
    : mConfig(config), mRecord(record), mRole(role)
{
    // Each live object counts once here and is uncounted in the destructor, so a nonzero count
    // after a test means the host kept a reference.
    ++mRecord.liveObjects;
}

FakePlugin::~FakePlugin()
{
    --mRecord.liveObjects;
}

tresult PLUGIN_API FakePlugin::initialize(FUnknown* context)
{
    // The call is recorded before the context check, so it shows up even when initialization is
    // refused.
    mRecord.calls.push_back(IsProcessor() ? "initialize" : "controller initialize");
    Vst::IHostApplication* host = nullptr;
    if (context == nullptr || context->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&host)) != kResultOk)
        return kResultFalse;
    // Drops the reference that queryInterface added; only the presence of the interface matters.
    host->release();
    return mConfig.failInitialize ? kResultFalse : kResultOk;
}

tresult PLUGIN_API FakePlugin::terminate()
{
    mRecord.calls.push_back(IsProcessor() ? "terminate" : "controller terminate");
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::getControllerClassId(TUID classId)
{
    // Mirrors countClasses: with a single object or no controller there is no second class to
    // name.
    if (mConfig.singleObject || !mConfig.hasController)
        return kResultFalse;
    std::memcpy(classId, FakeFactory::kControllerClass, sizeof(TUID));
    return kResultOk;
}

const std::vector<BusSpec>& FakePlugin::Buses(MediaType type, BusDirection dir, int32& eventCount) const
{
    // The media type is ignored here; getBusCount picks the audio list size or the event count by
    // type.
    eventCount = dir == kInput ? mConfig.eventInputs : mConfig.eventOutputs;
    (void)type;
    return dir == kInput ? mConfig.audioInputs : mConfig.audioOutputs;
}

int32 PLUGIN_API FakePlugin::getBusCount(MediaType type, BusDirection dir)
{
    int32 events = 0;
    const auto& audio = Buses(type, dir, events);
    return type == kAudio ? static_cast<int32>(audio.size()) : events;
}

tresult PLUGIN_API FakePlugin::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
    if (index < 0 || index >= getBusCount(type, dir))
        return kInvalidArgument;
    bus = BusInfo{};
    bus.mediaType = type;
    bus.direction = dir;
    if (type == kAudio) {
        int32 events = 0;
        const BusSpec& spec = Buses(type, dir, events)[static_cast<size_t>(index)];
        bus.channelCount = spec.channels;
        bus.busType = spec.type;
        bus.flags = static_cast<uint32>(spec.flags);
    } else {
        // Event buses have no spec of their own and always report 16 channels on a main bus.
        bus.channelCount = 16;
        bus.busType = kMain;
    }
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
    // Builds entries such as "activateBus audio in 0 on while active", the suffix telling whether
    // the bus changed after setActive(true).
    mRecord.calls.push_back(std::string("activateBus ") + (type == kAudio ? "audio " : "event ") +
                            (dir == kInput ? "in " : "out ") + std::to_string(index) + (state ? " on" : " off") +
                            (mActive ? " while active" : ""));
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::setActive(TBool state)
{
    mRecord.calls.push_back(state ? "setActive true" : "setActive false");
    // Read by activateBus and copied into each process block, so tests can see calls made while
    // active.
    mActive = state != 0;
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::setState(IBStream* state)
{
    mRecord.componentStateSet = ReadAll(state);
    mRecord.calls.push_back("setState");
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::getState(IBStream* state)
{
    // A Processor object returns the component state, a Controller object the controller state,
    // and a Both object the component state.
    const std::string& text = IsProcessor() && mRole != Role::Both ? mConfig.componentState
                              : mRole == Role::Controller          ? mConfig.controllerState
                                                                   : mConfig.componentState;
    int32 written = 0;
    return state->write(const_cast<char*>(text.data()), static_cast<int32>(text.size()), &written);
}

tresult PLUGIN_API FakePlugin::setupProcessing(ProcessSetup& setup)
{
    mRecord.calls.push_back("setupProcessing");
    mRecord.setup = setup;
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::setProcessing(TBool state)
{
    mRecord.calls.push_back(state ? "setProcessing true" : "setProcessing false");
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::process(ProcessData& data)
{
    // Snapshots everything the host passed in, so tests inspect input after the call returns.
    Block block{};
    block.numSamples = data.numSamples;
    block.active = mActive;
    block.hasContext = data.processContext != nullptr;
    if (data.processContext != nullptr)
        block.context = *data.processContext;
    if (data.inputEvents != nullptr) {
        for (int32 i = 0; i < data.inputEvents->getEventCount(); ++i) {
            Event event{};
            data.inputEvents->getEvent(i, event);
            block.events.push_back(event);
        }
    }
    if (data.inputParameterChanges != nullptr) {
        for (int32 q = 0; q < data.inputParameterChanges->getParameterCount(); ++q) {
            IParamValueQueue* queue = data.inputParameterChanges->getParameterData(q);
            for (int32 p = 0; p < queue->getPointCount(); ++p) {
                ParameterPoint point{queue->getParameterId(), 0, 0};
                queue->getPoint(p, point.offset, point.value);
                block.points.push_back(point);
            }
        }
    }
    block.outputBuses = data.numOutputs;
    // Silence flags are taken from input bus 0 only; with no inputs the field stays 0.
    block.firstInputSilence = data.numInputs > 0 ? data.inputs[0].silenceFlags : 0;
    for (int32 bus = 0; bus < data.numOutputs; ++bus) {
        for (int32 c = 0; c < data.outputs[bus].numChannels; ++c) {
            Sample32* channel = data.outputs[bus].channelBuffers32[c];
            // Null channel buffers are skipped and not counted, so outputChannels counts only
            // buffers the host supplied.
            if (channel == nullptr)
                continue;
            ++block.outputChannels;
            std::fill(channel, channel + data.numSamples, kOutputValue);
        }
    }
    if (data.outputParameterChanges != nullptr) {
        // Emits one point at offset 0 per configured change, letting tests check how the host
        // forwards output parameters.
        for (const auto& [id, value] : mConfig.outputChanges) {
            int32 index = 0;
            if (IParamValueQueue* queue = data.outputParameterChanges->addParameterData(id, index))
                queue->addPoint(0, value, index);
        }
    }
    mRecord.blocks.push_back(std::move(block));
    // Runs after the block is stored, so the hook can already see this block in the record.
    if (mConfig.duringProcess)
        mConfig.duringProcess();
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::setComponentState(IBStream* state)
{
    // Kept apart from componentStateSet so tests can tell the controller's copy from the
    // processor's.
    mRecord.componentStateGiven = ReadAll(state);
    mRecord.calls.push_back("setComponentState");
    return kResultOk;
}

int32 PLUGIN_API FakePlugin::getParameterCount()
{
    // An override lets the reported count differ from the real list; getParameterInfo still bounds
    // by the real list, so extra indices get kInvalidArgument.
    return mConfig.reportedParameterCount.value_or(static_cast<int32>(mConfig.parameters.size()));
}

tresult PLUGIN_API FakePlugin::getParameterInfo(int32 index, ParameterInfo& info)
{
    if (index < 0 || index >= static_cast<int32>(mConfig.parameters.size()))
        return kInvalidArgument;
    const ParameterSpec& spec = mConfig.parameters[static_cast<size_t>(index)];
    info = ParameterInfo{};
    info.id = spec.id;
    // At most 127 characters are copied into the zeroed title, leaving its last element as the
    // terminator.
    std::copy_n(spec.title.begin(), std::min<size_t>(spec.title.size(), 127), info.title);
    info.flags = spec.flags;
    info.stepCount = spec.stepCount;
    info.defaultNormalizedValue = spec.defaultValue;
    info.unitId = spec.unitId;
    return kResultOk;
}

ParamValue PLUGIN_API FakePlugin::getParamNormalized(ParamID id)
{
    const auto found = mRecord.controllerValues.find(id);
    // Ids never set read back as 0.
    return found == mRecord.controllerValues.end() ? 0 : found->second;
}

tresult PLUGIN_API FakePlugin::setParamNormalized(ParamID id, ParamValue value)
{
    mRecord.controllerValues[id] = value;
    mRecord.calls.push_back("setParamNormalized " + std::to_string(id));
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::setComponentHandler(IComponentHandler* handler)
{
    mRecord.calls.push_back(handler != nullptr ? "setComponentHandler" : "setComponentHandler null");
    mHandler = handler;
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::connect(IConnectionPoint* other)
{
    // A single object connected to itself is recorded as "connect self".
    mRecord.calls.push_back(other == static_cast<IConnectionPoint*>(this) ? "connect self" : "connect");
    mPeer = other;
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::disconnect(IConnectionPoint* other)
{
    mRecord.calls.push_back("disconnect");
    // The peer is cleared only when it is the one being disconnected.
    if (other == mPeer)
        mPeer = nullptr;
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber number, ParamID& id)
{
    const auto found = mConfig.controllers.find({channel, number});
    // Only event bus 0 has assignments; other buses and unknown channel/controller pairs return
    // kResultFalse.
    if (busIndex != 0 || found == mConfig.controllers.end())
        return kResultFalse;
    id = found->second;
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    if (unitIndex < 0 || unitIndex >= getUnitCount())
        return kInvalidArgument;
    info = UnitInfo{};
    info.id = unitIndex;
    // Unit 0 is the root with no parent and no program list; every other unit hangs under the root
    // and uses the configured program list.
    info.parentUnitId = unitIndex == 0 ? kNoParentUnitId : kRootUnitId;
    info.programListId = unitIndex == 0 ? kNoProgramListId : mConfig.programList;
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32, UnitID& unitId)
{
    // Only event input bus 0 belongs to a unit, namely unit 1.
    if (type != kEvent || dir != kInput || busIndex != 0)
        return kResultFalse;
    unitId = 1;
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::queryInterface(const TUID iid, void** obj)
{
    // Each QUERY_INTERFACE returns on a match, so the first matching line decides which base
    // pointer is handed out.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IComponent)
    if (IsProcessor()) {
        // Processor interfaces are answered only when IsProcessor() holds, and IAudioProcessor
        // additionally needs hasProcessor.
        QUERY_INTERFACE(iid, obj, IPluginBase::iid, IComponent)
        QUERY_INTERFACE(iid, obj, IComponent::iid, IComponent)
        if (mConfig.hasProcessor)
            QUERY_INTERFACE(iid, obj, IAudioProcessor::iid, IAudioProcessor)
    }
    if (IsController()) {
        // For a separate controller, IPluginBase goes through IEditController.
        if (mRole == Role::Controller)
            QUERY_INTERFACE(iid, obj, IPluginBase::iid, IEditController)
        QUERY_INTERFACE(iid, obj, IEditController::iid, IEditController)
        if (mConfig.midiMapping)
            QUERY_INTERFACE(iid, obj, IMidiMapping::iid, IMidiMapping)
        if (mConfig.unitInfo)
            QUERY_INTERFACE(iid, obj, IUnitInfo::iid, IUnitInfo)
    }
    // Every role answers IConnectionPoint.
    QUERY_INTERFACE(iid, obj, IConnectionPoint::iid, IConnectionPoint)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API FakePlugin::addRef()
{
    return ++mRefCount;
}

uint32 PLUGIN_API FakePlugin::release()
{
    // The count is taken into a local before a possible delete, so nothing touches members of a
    // freed object.
    const uint32 count = --mRefCount;
    if (count == 0)
        delete this;
    return count;
}

tresult PLUGIN_API FakeFactory::getFactoryInfo(PFactoryInfo* info)
{
    *info = PFactoryInfo("Vantrel", "https://vantrel.example", "", PFactoryInfo::kUnicode);
    return kResultOk;
}

int32 PLUGIN_API FakeFactory::countClasses()
{
    // One class with a single object or without a controller, otherwise two.
    return mConfig.singleObject || !mConfig.hasController ? 1 : 2;
}

tresult PLUGIN_API FakeFactory::getClassInfo(int32 index, PClassInfo* info)
{
    // Index 1 is valid only when the controller class exists.
    if (index == 0)
        *info = PClassInfo(kAudioClass, PClassInfo::kManyInstances, kVstAudioEffectClass, "Fake");
    else if (index == 1 && countClasses() == 2)
        *info = PClassInfo(kControllerClass, PClassInfo::kManyInstances, kVstComponentControllerClass, "Fake");
    else
        return kInvalidArgument;
    return kResultOk;
}

tresult PLUGIN_API FakeFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    PClassInfo plain;
    // Builds on getClassInfo, so invalid indices fail the same way.
    if (getClassInfo(index, &plain) != kResultOk)
        return kInvalidArgument;
    *info = PClassInfo2(plain.cid, plain.cardinality, plain.category, plain.name, 0, "Instrument", "Vantrel",
                        "1.1.4", kVstVersionString);
    return kResultOk;
}

tresult PLUGIN_API FakeFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    *obj = nullptr;
    FakePlugin::Role role;
    // The audio class yields a Both object in single-object mode, otherwise a Processor; the
    // controller class is accepted only when it is listed.
    if (FUnknownPrivate::iidEqual(cid, kAudioClass))
        role = mConfig.singleObject ? FakePlugin::Role::Both : FakePlugin::Role::Processor;
    else if (FUnknownPrivate::iidEqual(cid, kControllerClass) && countClasses() == 2)
        role = FakePlugin::Role::Controller;
    else
        return kNoInterface;
    auto* plugin = new FakePlugin(mConfig, mRecord, role);
    // The result of queryInterface is returned as is, so an unsupported iid leaves obj null and
    // the call fails with it.
    const tresult result = plugin->queryInterface(iid, obj);
    // Gives up this function's own reference; whatever queryInterface handed out through obj is
    // what keeps the object alive.
    plugin->release();
    return result;
}

tresult PLUGIN_API FakeFactory::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPluginFactory)
    QUERY_INTERFACE(iid, obj, IPluginFactory::iid, IPluginFactory)
    QUERY_INTERFACE(iid, obj, IPluginFactory2::iid, IPluginFactory2)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace FakeVst3
