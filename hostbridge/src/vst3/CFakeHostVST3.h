#pragma once

#include "CDynamicLibrary.h"
#include "CVST3Loader.h"
#include "IFakeHost.h"
#include "MidiParameterRing.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <memory>
#include <string>

class CModuleRunLoops;
class CPlugFrame;
struct HostBridge_AlgContext;

// The hosted plug-in of the VST 3 build: loads the module, chooses its audio class, and drives one
// instance of it through its CVST3Loader: blocks with MIDI and transport, parameters, state and editor.
class CFakeHostVST3 : public IFakeHost {
public:
    CFakeHostVST3(AAX_CEffectParameters* owner, const std::string& path);
    ~CFakeHostVST3() override;
    CFakeHostVST3(const CFakeHostVST3&) = delete;
    CFakeHostVST3& operator=(const CFakeHostVST3&) = delete;

    void Init() override;
    void SetupProcessing() override;
    void Quit() override;
    std::string GetVendorString() override;
    std::string GetVendorVersion() override;
    int32_t GetUniqueID() override;
    int32_t GetParameterCount() override;
    bool GetParameterInfo(uint32_t inParamIndex, std::string* outName, float* outValue) override;
    bool GetParameterValue(uint32_t index, double* value) override;
    bool IsParameterReadOnly(uint32_t index) override;
    void Process(HostBridge_AlgContext* context) override;
    void AddInputChangeForProcessing(uint32_t index, double value) override;
    void SetParameter(uint32_t index, double value) override;
    void CloseEditor() override;
    void CreateGUI(AAX_IViewContainer* container) override;
    void GetViewSize(float* width, float* height) override;
    int32_t TimerWakeup() override;
    void ParametersWakeup() override;

    // Of the size that a reported state size adds to the blobs, what the payload itself holds: the two
    // length fields.
    static constexpr int32_t kLengthFields = 8;

protected:
    void ReadState(const StateDestination& destination) override;
    bool RestoreState(int32_t size, const void* data) override;

private:
    // The controller, for an index among the published parameters; null for any other.
    Steinberg::Vst::IEditController* ControllerOfParameter(uint32_t index);
    // The controller's information of a published parameter; false when there is none.
    bool ReadParameterInfo(uint32_t index, Steinberg::Vst::ParameterInfo& info);
    void LoadModule(const std::string& path);
    void ChooseClass();
    void FillProcessContext(const HostBridge_AlgContext& context);
    // Main thread: the values MIDI gave the plug-in's blocks, the latest of each, to the controller and the
    // AAX side.
    void PassMidiValues();
    bool ProcessInstance(HostBridge_AlgContext& context, int32_t length);
    static void ZeroOutputs(float** outputs, int32_t from, int32_t length);

    // The run loops of the module for its editors' frames; none when the path names no module file.
    CModuleRunLoops* mRunLoops = nullptr;
    std::unique_ptr<CDynamicLibrary> mLibrary;
    Steinberg::IPluginFactory* mFactory = nullptr;
    CVST3Loader* mVst3Loader = nullptr;
    Steinberg::PClassInfo mClassInfo{};
    Steinberg::PClassInfo2 mClassInfo2{};
    CPlugFrame* mPlugFrame = nullptr;
    Steinberg::IPlugView* mView = nullptr;
    MidiParameterRing mMidiParameters;
    bool mModuleEntered = false;
    std::atomic<bool> mProcessFailing{false};
};
