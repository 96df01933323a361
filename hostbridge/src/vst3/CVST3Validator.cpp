/*
 * Loads a VST 3 module by itself, enters it when it asks, and walks its factory's classes. For
 * each audio effect class it creates and initializes a component to log its buses and to check
 * that it offers an audio processor and a controller. Every failure goes through Problem, which
 * counts it and logs it, so Run's result is that count. The module is exited and the factory
 * released before Run returns, and nothing found here is kept or passed on.
 */
#include "CVST3Validator.h"

#include "CDynamicLibrary.h"
#include "VST3ModuleEntry.h"

#include "LogSource.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr const char* kCategory = "bundle";

// A minimal context handed to initialize: it names itself and makes no objects for the plug-in. It
// is a stack object, so it counts no references.
class ValidatorContext : public IHostApplication {
public:
    tresult PLUGIN_API getName(String128 name) override
    {
        const char* text = "Vantrel Host Bridge validator";
        size_t i = 0;
        // Stops at 127 units so that the terminator written at index i stays within the 128 units
        // of String128.
        for (; text[i] != 0 && i < 127; ++i)
            name[i] = static_cast<char16>(text[i]);
        name[i] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        QUERY_INTERFACE(iid, obj, FUnknown::iid, IHostApplication)
        QUERY_INTERFACE(iid, obj, IHostApplication::iid, IHostApplication)
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// Logs each bus of one media type and direction. A bus whose info call fails is skipped silently
// and is not counted as a problem.
void LogBuses(IComponent& component, MediaType type, BusDirection direction, const char* what)
{
    const int32 count = component.getBusCount(type, direction);
    CLog::Debug(kCategory, "validator:   ", what, " buses: ", count);
    for (int32 i = 0; i < count; ++i) {
        BusInfo info{};
        if (component.getBusInfo(type, direction, i, info) == kResultOk)
            CLog::Debug(kCategory, "validator:     bus ", i, ": ", info.channelCount, " channels, type ",
                        info.busType == kMain ? "main" : "aux", ", flags ", info.flags);
    }
}

} // namespace

void CVST3Validator::Problem(const char* what)
{
    ++mProblems;
    CLog::Debug(kCategory, "validator: problem: ", what);
}

int CVST3Validator::Run()
{
    CLog::Debug(kCategory, "validator: ", mPath);
    CDynamicLibrary library;
    // A module that cannot be opened is the one case that returns -1 rather than a count.
    if (!library.Load(mPath)) {
        CLog::Debug(kCategory, "validator: the module could not be opened");
        return -1;
    }
    bool entered = false;
    // A refused ModuleEntry is counted, but the walk goes on so the log still shows what the
    // factory offers. ModuleExit is owed only when entry was accepted.
    if (!EnterVST3Module(library, mPath, entered))
        Problem("ModuleEntry failed");
    auto getFactory = library.GetFunction<IPluginFactory*()>("GetPluginFactory");
    IPluginFactory* factory = getFactory ? getFactory() : nullptr;
    if (factory == nullptr) {
        Problem("no plug-in factory");
    } else {
        PFactoryInfo factoryInfo{};
        factory->getFactoryInfo(&factoryInfo);
        CLog::Debug(kCategory, "validator: vendor \"", factoryInfo.vendor, "\", classes ", factory->countClasses());
        int audioClasses = 0;
        for (int32 i = 0; i < factory->countClasses(); ++i) {
            PClassInfo info{};
            if (factory->getClassInfo(i, &info) != kResultOk) {
                Problem("class information missing");
                continue;
            }
            CLog::Debug(kCategory, "validator: class ", i, " \"", info.name, "\" category \"", info.category, "\"");
            // The category field has a fixed size, so the comparison is bounded by that size
            // instead of relying on a terminator.
            if (std::strncmp(info.category, kVstAudioEffectClass, PClassInfo::kCategorySize) == 0) {
                ++audioClasses;
                CheckAudioClass(*factory, info);
            }
        }
        if (audioClasses == 0)
            Problem("no audio class");
        factory->release();
    }
    if (entered)
        ExitVST3Module(library);
    CLog::Debug(kCategory, "validator: ", mProblems, " problem(s)");
    return mProblems;
}

void CVST3Validator::CheckAudioClass(IPluginFactory& factory, const PClassInfo& info)
{
    void* object = nullptr;
    // Both the result and the pointer are checked, because only a non-null component can be
    // initialized and released.
    if (factory.createInstance(info.cid, IComponent::iid, &object) != kResultOk || object == nullptr) {
        Problem("the audio class cannot be created");
        return;
    }
    auto* component = static_cast<IComponent*>(object);
    ValidatorContext context;
    if (component->initialize(&context) != kResultOk) {
        Problem("initialize failed");
    } else {
        LogBuses(*component, kAudio, kInput, "audio input");
        LogBuses(*component, kAudio, kOutput, "audio output");
        LogBuses(*component, kEvent, kInput, "event input");
        LogBuses(*component, kEvent, kOutput, "event output");
        void* processor = nullptr;
        // Only presence is checked: the reference that queryInterface added is given back at once.
        if (component->queryInterface(IAudioProcessor::iid, &processor) != kResultOk || processor == nullptr)
            Problem("no audio processor");
        else
            static_cast<IAudioProcessor*>(processor)->release();
        TUID controllerId{};
        // A component that names no separate controller class is asked whether it is its own
        // controller. Lacking one is only logged, not counted as a problem.
        if (component->getControllerClassId(controllerId) != kResultOk) {
            void* controller = nullptr;
            if (component->queryInterface(IEditController::iid, &controller) == kResultOk && controller != nullptr)
                static_cast<IEditController*>(controller)->release();
            else
                CLog::Debug(kCategory, "validator:   no edit controller");
        }
    }
    // Terminate runs even when initialize failed, and it comes before the single reference from
    // createInstance is released.
    component->terminate();
    component->release();
}
