#pragma once

// An in-process VST 3 plug-in for the loader's tests: one class that plays the processor, the edit
// controller or both, configured by a FakePluginConfig, recording every call and every block it gets.
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace FakeVst3 {

using namespace Steinberg;
using namespace Steinberg::Vst;

struct ParameterSpec {
    ParamID id;
    std::u16string title;
    int32 flags = ParameterInfo::kCanAutomate;
    int32 stepCount = 0;
    ParamValue defaultValue = 0.5;
    UnitID unitId = kRootUnitId;
};

struct BusSpec {
    int32 channels;
    BusType type = kMain;
    int32 flags = BusInfo::kDefaultActive;
};

struct FakePluginConfig {
    bool singleObject = false;
    bool hasController = true;
    bool failInitialize = false;
    // The audio class answers IAudioProcessor; without it, it is a component only.
    bool hasProcessor = true;
    bool unitInfo = false;
    bool midiMapping = false;
    std::vector<BusSpec> audioInputs;
    std::vector<BusSpec> audioOutputs{BusSpec{2}};
    int32 eventInputs = 1;
    int32 eventOutputs = 0;
    std::vector<ParameterSpec> parameters;
    // What getParameterCount answers when set, whatever the parameters are (a plug-in that reports more).
    std::optional<int32> reportedParameterCount;
    // (channel, controller number) to parameter id.
    std::map<std::pair<int16, int16>, ParamID> controllers;
    // The unit of every event input channel, with its program list; kNoProgramListId for none.
    ProgramListID programList = kNoProgramListId;
    // Each block, the processor reports this parameter output: (id, value) at offset 0.
    std::vector<std::pair<ParamID, ParamValue>> outputChanges;
    // Called at the end of each process call, on the render thread: a plug-in's edits from its block.
    std::function<void()> duringProcess;
    std::string componentState = "component";
    std::string controllerState = "controller";
};

struct ParameterPoint {
    ParamID id;
    int32 offset;
    ParamValue value;
};

struct Block {
    int32 numSamples;
    std::vector<Event> events;
    std::vector<ParameterPoint> points;
    bool active;
    bool hasContext;
    ProcessContext context;
    int32 outputBuses;
    int32 outputChannels;
    uint64 firstInputSilence;
};

// What the plug-in saw, shared by its processor and controller objects. The factory, its configuration
// and the record outlive the plug-in's objects.
struct FakePluginRecord {
    std::vector<std::string> calls;
    std::vector<Block> blocks;
    std::map<ParamID, ParamValue> controllerValues;
    ProcessSetup setup{};
    std::string componentStateSet;
    std::string controllerStateSet;
    std::string componentStateGiven;
    std::atomic<int> liveObjects{0};

    int Count(const std::string& call) const;
    // Position of the first call, or -1.
    int IndexOf(const std::string& call) const;
};

class FakePlugin : public IComponent,
                   public IAudioProcessor,
                   public IEditController,
                   public IConnectionPoint,
                   public IMidiMapping,
                   public IUnitInfo {
public:
    enum class Role { Processor, Controller, Both };

    FakePlugin(const FakePluginConfig& config, FakePluginRecord& record, Role role);
    virtual ~FakePlugin();

    // The value that each output channel of an active bus receives in every block.
    static constexpr Sample32 kOutputValue = 0.25f;

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;
    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID classId) override;
    tresult PLUGIN_API setIoMode(IoMode) override { return kResultOk; }
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override;
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult PLUGIN_API setActive(TBool state) override;
    tresult PLUGIN_API setState(IBStream* state) override;
    tresult PLUGIN_API getState(IBStream* state) override;
    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override { return kResultFalse; }
    tresult PLUGIN_API getBusArrangement(BusDirection, int32, SpeakerArrangement&) override { return kResultFalse; }
    tresult PLUGIN_API canProcessSampleSize(int32 size) override { return size == kSample32 ? kResultTrue : kResultFalse; }
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing(TBool state) override;
    tresult PLUGIN_API process(ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples() override { return 0; }
    // IEditController
    tresult PLUGIN_API setComponentState(IBStream* state) override;
    int32 PLUGIN_API getParameterCount() override;
    tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) override;
    tresult PLUGIN_API getParamStringByValue(ParamID, ParamValue, String128) override { return kResultFalse; }
    tresult PLUGIN_API getParamValueByString(ParamID, TChar*, ParamValue&) override { return kResultFalse; }
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID, ParamValue value) override { return value; }
    ParamValue PLUGIN_API plainParamToNormalized(ParamID, ParamValue value) override { return value; }
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override;
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override;
    tresult PLUGIN_API setComponentHandler(IComponentHandler* handler) override;
    IPlugView* PLUGIN_API createView(FIDString) override { return nullptr; }
    // IConnectionPoint
    tresult PLUGIN_API connect(IConnectionPoint* other) override;
    tresult PLUGIN_API disconnect(IConnectionPoint* other) override;
    tresult PLUGIN_API notify(IMessage*) override { return kResultOk; }
    // IMidiMapping
    tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber number, ParamID& id) override;
    // IUnitInfo
    int32 PLUGIN_API getUnitCount() override { return 2; }
    tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) override;
    int32 PLUGIN_API getProgramListCount() override { return 0; }
    tresult PLUGIN_API getProgramListInfo(int32, ProgramListInfo&) override { return kResultFalse; }
    tresult PLUGIN_API getProgramName(ProgramListID, int32, String128) override { return kResultFalse; }
    tresult PLUGIN_API getProgramInfo(ProgramListID, int32, Vst::CString, String128) override { return kResultFalse; }
    tresult PLUGIN_API hasProgramPitchNames(ProgramListID, int32) override { return kResultFalse; }
    tresult PLUGIN_API getProgramPitchName(ProgramListID, int32, int16, String128) override { return kResultFalse; }
    UnitID PLUGIN_API getSelectedUnit() override { return kRootUnitId; }
    tresult PLUGIN_API selectUnit(UnitID) override { return kResultOk; }
    tresult PLUGIN_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId) override;
    tresult PLUGIN_API setUnitProgramData(int32, int32, IBStream*) override { return kResultFalse; }
    // FUnknown
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    // Plug-in side calls into the host, as an editor or the plug-in itself would make them.
    IComponentHandler* Handler() const { return mHandler; }

private:
    bool IsProcessor() const { return mRole != Role::Controller; }
    bool IsController() const { return mRole != Role::Processor; }
    const std::vector<BusSpec>& Buses(MediaType type, BusDirection dir, int32& eventCount) const;

    const FakePluginConfig& mConfig;
    FakePluginRecord& mRecord;
    Role mRole;
    std::atomic<uint32> mRefCount{1};
    bool mActive = false;
    IComponentHandler* mHandler = nullptr;
    IConnectionPoint* mPeer = nullptr;
};

// The factory of one fake plug-in: an audio class, and a controller class unless single-object.
class FakeFactory : public IPluginFactory2 {
public:
    static const TUID kAudioClass;
    static const TUID kControllerClass;

    FakeFactory(FakePluginConfig config, FakePluginRecord& record) : mConfig(std::move(config)), mRecord(record) {}
    virtual ~FakeFactory() = default;

    // The plug-ins read it live: a test changes it before asking the host for a restart.
    FakePluginConfig& Config() { return mConfig; }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
    int32 PLUGIN_API countClasses() override;
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override;
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return static_cast<uint32>(++mRefCount); }
    uint32 PLUGIN_API release() override { return static_cast<uint32>(--mRefCount); }
    int32 RefCount() const { return mRefCount; }

private:
    FakePluginConfig mConfig;
    FakePluginRecord& mRecord;
    std::atomic<int32> mRefCount{1};
};

} // namespace FakeVst3
