#pragma once

#include "CEditOrder.h"
#include "CMidiMappingTables.h"

#include "hosting/eventlist.h"
#include "hosting/parameterchanges.h"
#include "hosting/parameterchangetransfer.h"
#include "hosting/processdata.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class AAX_CEffectParameters;
class IPluginValueSink;

// The host object of one instance of the hosted VST 3 plug-in: creates, connects and starts its processor
// and edit controller, keeps the processing structures, runs its blocks, and answers what the plug-in
// calls back. Main thread except AssignBusBuffers and ProcessBlock, which run on the render thread inside
// a RenderScope, and the state calls, which may come from any other thread.
class CVST3Loader : public Steinberg::Vst::IHostApplication,
                    public Steinberg::Vst::IComponentHandler,
                    public Steinberg::Vst::IUnitHandler {
public:
    // The processor is set up for this many samples; longer blocks are processed in pieces of it.
    static constexpr int32_t kMaxSamplesPerBlock = 256;
    static constexpr double kFallbackSampleRate = 44100.0;
    // Parameters past this many are not hosted: the tables stay within bounds whatever the plug-in says.
    static constexpr int32_t kMaxParameters = 1 << 16;
    // The block that hands waiting changes to the processor while no block runs: some plug-ins take no
    // change from a process call of 0 samples.
    static constexpr int32_t kCarryingBlockSamples = 1;

    CVST3Loader(Steinberg::IPluginFactory* factory, const Steinberg::PClassInfo& classInfo,
                AAX_CEffectParameters* owner);
    virtual ~CVST3Loader();
    CVST3Loader(const CVST3Loader&) = delete;
    CVST3Loader& operator=(const CVST3Loader&) = delete;

    // Sets the processor up for real-time processing and activates the component.
    bool setupProcessing();
    // False when the plug-in could not be started: it gets no block, and its instance is silent.
    bool IsUsable() const { return mUsable; }

    // As ProcessBlock: points the active buses at the block's channels. A bus channel past the available
    // channels gets a scratch buffer.
    void AssignBusBuffers(float** inputs, int32_t inputCount, float** outputs, int32_t outputCount);
    // Render thread, inside a RenderScope (or a thread that has taken the processor from it). False when
    // nothing was processed.
    bool ProcessBlock(int32_t numSamples);
    // How many of the block's output channels the active buses fill.
    int32_t FedOutputChannels() const { return mFedOutputChannels; }

    // Any thread (the main thread forwarding the AAX side's changes, the plug-in's edits from whichever thread
    // it makes them on, the render thread inside a block among them): one change for the next block. The
    // render thread never waits here. A change of a parameter the plug-in did not present when it was
    // started is dropped; the first such drop is logged once.
    void AddParameterChange(Steinberg::Vst::ParamID id, double value, int32_t sampleOffset);
    // How many parameters the plug-in presented when it was started: what the tables are sized for.
    int32_t ParameterCount() const { return mParameterCount; }

    // Main thread: what the plug-in changed by itself (its processor's output changes, values it said it
    // changed with a restart) to the controller and the AAX side.
    void PassReportedChanges();
    // Main thread: a value that the block of that tag produced, to the controller and the AAX side, unless an
    // edit made since is newer.
    void PassBlockValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value, uint32_t blockTag);
    // Render thread: the tag of the block that starts next, which its MIDI values carry.
    uint32_t NextBlockTag() const { return mEditOrder.NextBlockTag(); }

    // Any thread but the render thread, before the component's state is read: sees that the changes that no
    // block has carried to the processor yet reach it, so that a processor that takes values only from its
    // blocks has them in its state. While render blocks come, the next one carries them and the save waits
    // for it, a few blocks' length at most; else the save hands them over in a block of silence of its own,
    // and a render block that comes meanwhile is skipped, silent, rather than waited for.
    void CarryWaitingChanges();
    // Any thread but the render thread: the component's setState, while no block runs. Once the component
    // took the state, the changes that wait for the processor are dropped: they were made before the state
    // and would override it; so are the values that blocks before it reported.
    Steinberg::tresult SetComponentState(Steinberg::IBStream* state);

    // Keeps a block and what takes the processor from the render path apart: a block runs only while
    // nothing has taken it (a bus rebuild, a block that carries waiting changes, a state load). A rebuild
    // asked from inside a block (by the plug-in's process) is refused.
    class RenderScope {
    public:
        explicit RenderScope(CVST3Loader& loader);
        ~RenderScope();
        RenderScope(const RenderScope&) = delete;
        RenderScope& operator=(const RenderScope&) = delete;
        bool Entered() const { return mEntered; }

    private:
        CVST3Loader& mLoader;
        bool mEntered;
    };

    // Read by the VST 3 host and its MIDI conversion.
    Steinberg::Vst::ProcessContext& ProcessContext() { return mProcessContext; }
    bool HasProcessContext() const { return mProcessData.processContext == &mProcessContext; }
    Steinberg::Vst::EventList* InputEvents() { return mInputEvents.get(); }
    Steinberg::Vst::ParameterChanges& InputChanges() { return mInputChanges; }
    const CMidiMappingTables& MidiTables() const { return mMidiTables; }
    Steinberg::Vst::IComponent* Component() const { return mComponent; }
    Steinberg::Vst::IEditController* Controller() const { return mController; }
    bool IsActive() const { return mActive; }

    // IHostApplication
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;
    // IComponentHandler
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
    // IUnitHandler
    Steinberg::tresult PLUGIN_API notifyUnitSelection(Steinberg::Vst::UnitID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API notifyProgramListChange(Steinberg::Vst::ProgramListID, Steinberg::int32) override
    {
        return Steinberg::kResultOk;
    }
    // FUnknown, shared by the faces; the host owns the loader, so nothing is counted.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    bool Init();
    void BuildParameterTables();
    void SetupBuses();
    uint64_t ActivateMainBuses(Steinberg::Vst::BusDirection direction);
    void BuildMidiControllerMap();
    bool IsKnownParameter(Steinberg::Vst::ParamID id) const { return KnownPosition(id) >= 0; }
    // Where the id is among those the plug-in presented when it was started; -1 when it is not.
    int32_t KnownPosition(Steinberg::Vst::ParamID id) const;
    void DropUnknownParameter(Steinberg::Vst::ParamID id);
    // Main thread or any but the block's: logs the first dropped change, once.
    void TellDroppedChanges();
    void RebuildBuses();
    // Any thread but the render thread: takes the processor from the render path, one such thread at a
    // time, once a running block has ended; render blocks that come meanwhile are skipped. Not taken when
    // the block does not end. A thread that holds it already holds it on.
    class ProcessorTaken {
    public:
        explicit ProcessorTaken(CVST3Loader& loader);
        ~ProcessorTaken();
        ProcessorTaken(const ProcessorTaken&) = delete;
        ProcessorTaken& operator=(const ProcessorTaken&) = delete;
        bool Taken() const { return mTaken; }

    private:
        CVST3Loader& mLoader;
        std::unique_lock<std::mutex> mTurn;
        bool mTaken = false;
        bool mHeldAlready = false;
    };
    // Whether the calling thread is inside a process call: the render thread's block, or a block that
    // carries waiting changes.
    bool InsideBlock() const;
    bool ChangesWaiting() const;
    // Whether a render block carried the changes counted up to `queued`, waited for a few render blocks'
    // length at most; false at once when no render block ended that recently or the calling thread played it.
    bool AwaitRenderBlockCarrying(uint64_t queued) const;
    // With the processor taken: one block of silence that carries the waiting changes.
    void ProcessCarryingBlock();
    void PointBuses(int32_t offset);
    void ProcessPiece(int32_t length);
    // A later piece of a long block starts this many samples on; the rest of the block's context holds.
    void AdvanceProcessContext(int32_t samples);
    void CopyPieceInputs(int32_t offset, int32_t length);
    void Terminate();

    AAX_CEffectParameters* mOwner;
    IPluginValueSink* mValueSink; // the owner's, when it takes the plug-in's values
    // The plug-in's objects, one reference each. The component is the object made for the plug-in and is
    // kept for its whole life: every call but the processing goes to it, and the controller is asked of it.
    // The processor may be an object of its own that keeps no reference on the component, so it gets only
    // the IAudioProcessor calls. Released in the reverse order of creation, after terminate: the
    // processor, the controller, the component last.
    Steinberg::Vst::IComponent* mComponent = nullptr;
    Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
    Steinberg::Vst::IEditController* mController = nullptr;
    Steinberg::Vst::IUnitInfo* mUnitInfo = nullptr;
    Steinberg::Vst::IMidiMapping* mMidiMapping = nullptr;
    bool mComponentInitialized = false;
    bool mControllerInitialized = false;
    bool mConnected = false;
    bool mUsable = false;
    bool mActive = false;
    bool mProcessing = false;
    Steinberg::Vst::HostProcessData mProcessData;
    Steinberg::Vst::ProcessContext mProcessContext{};
    Steinberg::Vst::ParameterChanges mInputChanges;
    Steinberg::Vst::ParameterChanges mOutputChanges;
    std::unique_ptr<Steinberg::Vst::EventList> mInputEvents;
    std::unique_ptr<Steinberg::Vst::EventList> mOutputEvents;
    Steinberg::Vst::ParameterChangeTransfer mChangesToProcessor;
    Steinberg::Vst::ParameterChangeTransfer mChangesFromProcessor;
    uint64_t mActiveInputBuses = 0;
    uint64_t mActiveOutputBuses = 0;
    int32_t mFedOutputChannels = 0;
    CMidiMappingTables mMidiTables;
    // What the tables were made for: set before the component handler, read-only while it is set.
    int32_t mParameterCount = 0;
    std::vector<Steinberg::Vst::ParamID> mKnownIds; // sorted
    // Whether each presented parameter's id is its index, as the AAX side's parameters name them.
    bool mIdsAreIndexes = true;
    static constexpr int64_t kNoneDropped = -1;
    std::atomic<int64_t> mFirstUnknownId{kNoneDropped};
    std::atomic<bool> mDroppedChangesTold{false};
    CEditOrder mEditOrder;
    // The plug-in said its values changed (a restart), maybe from inside a block: read again on the main thread.
    std::atomic<bool> mValuesChanged{false};

    // Pieces of a long block: their own events and changes, moved from the block's.
    Steinberg::Vst::EventList mPieceEvents;
    Steinberg::Vst::ParameterChanges mPieceChanges;
    // The block's channels, and where bus channels past them point.
    float** mBlockInputs = nullptr;
    int32_t mBlockInputCount = 0;
    float** mBlockOutputs = nullptr;
    int32_t mBlockOutputCount = 0;
    float mScratchInput[kMaxSamplesPerBlock] = {};
    float mScratchOutput[kMaxSamplesPerBlock] = {};

    std::atomic<bool> mRenderSuspended{false};
    // The thread inside a block; no thread outside one.
    std::atomic<std::thread::id> mBlockThread{};
    static_assert(std::atomic<std::thread::id>::is_always_lock_free);
    // The turn of the threads that take the processor, and the one that holds it.
    std::mutex mTakingTurn;
    std::atomic<std::thread::id> mTakingThread{};
    // Read and written only by the thread that has taken the processor.
    bool mCarrying = false;
    // How many changes were queued for the processor, and how many of them the blocks that ended had taken.
    std::atomic<uint64_t> mChangesQueued{0};
    std::atomic<uint64_t> mChangesCarried{0};
    // The render thread's latest block: when it ended (steady clock ticks; 0 for none), its length and its
    // thread; and the sample rate it plays at.
    std::atomic<std::chrono::steady_clock::rep> mLastRenderEnd{0};
    std::atomic<std::thread::id> mLastRenderThread{};
    std::atomic<int32_t> mLastRenderSamples{0};
    std::atomic<double> mSampleRate{kFallbackSampleRate};
    std::atomic<bool> mInnerRestartLogged{false};
};
