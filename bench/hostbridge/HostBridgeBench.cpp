// One render block of Halvion V3 through the whole bridge (test AAX host -> render callback -> VST 3 host
// -> the instrument), beside the same instrument's process call made directly with the same events.
// Arguments: block size, MIDI packets per block, instances.
#include "EffectInstance.h"
#include "PlugInLibrary.h"
#include "hosting/eventlist.h"
#include "hosting/processdata.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
namespace fs = std::filesystem;

constexpr float kRate = 48000.0f;
constexpr int32_t kMaxBlock = 1024;
constexpr int kMaxInstances = 16;

// The block's MIDI: note-ons and note-offs spread over the block, pitches cycling so voices keep sounding.
struct BlockEvent {
    int32_t offset;
    bool on;
    int16_t pitch;
};
std::vector<BlockEvent> BlockEvents(int32_t frames, int count)
{
    std::vector<BlockEvent> events;
    for (int i = 0; i < count; ++i)
        events.push_back({frames * i / std::max(count, 1), i % 2 == 0, int16_t(48 + (i / 2) % 24)});
    return events;
}

// The instrument installed in a Program Files folder of its own, and the bridge's instances of it.
struct Bridge {
    Bridge()
    {
        // A folder per process id, laid out as a VST 3 bundle holding a symlink to the
        // instrument's module.
        const fs::path folder = fs::temp_directory_path() / ("hostbridge-bench-" + std::to_string(getpid()));
        const fs::path bundle = folder / "VstPlugins" / "Halvion V3.vst3" / "Contents" / "x86_64-linux";
        fs::create_directories(bundle);
        fs::create_symlink(HALVION_VST3_MODULE, bundle / "Halvion V3.so");
        // Both variables are set before the library is opened and the instances are created below.
        setenv("VANTREL_PROGRAMFILES_X64_DIR", folder.c_str(), 1);
        setenv("VANTREL_PROGRAMFILES_X86_DIR", folder.c_str(), 1);
        std::string error;
        library = Vantrel::AAXHost::PlugInLibrary::Open(HOSTBRIDGE_VST3_MODULE, error);
        if (library == nullptr) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            std::exit(1);
        }
        for (int i = 0; i < kMaxInstances; ++i) {
            // Every instance uses the first effect the library describes, the shared transport and
            // the maximum block size.
            instances.push_back(Vantrel::AAXHost::EffectInstance::Create(
                library, library->Description().effects.front()->effectID, transport, {kRate, kMaxBlock}, error));
            if (instances.back() == nullptr) {
                std::fprintf(stderr, "bench: %s\n", error.c_str());
                std::exit(1);
            }
        }
        // Removed only after every instance has been created.
        fs::remove_all(folder);
        transport.SetPlaying(true);
    }

    std::shared_ptr<Vantrel::AAXHost::PlugInLibrary> library;
    Vantrel::AAXHost::HostTransport transport;
    std::vector<std::unique_ptr<Vantrel::AAXHost::EffectInstance>> instances;
};

// The instrument's component, driven without the bridge: the calls a plain VST 3 host makes.
struct DirectInstrument {
    explicit DirectInstrument(IPluginFactory& factory, FUnknown* hostContext)
    {
        PClassInfo info;
        // Stops at the first audio-effect class, so info then holds that class's id.
        for (int32 i = 0; i < factory.countClasses(); ++i)
            if (factory.getClassInfo(i, &info) == kResultOk && std::string(info.category) == kVstAudioEffectClass)
                break;
        if (factory.createInstance(info.cid, IComponent::iid, reinterpret_cast<void**>(&component)) != kResultOk)
            std::exit(1);
        component->initialize(hostContext);
        component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
        // Every audio output bus and the first event input bus are activated before setup and
        // before prepare reads the buses.
        for (int32 bus = 0; bus < component->getBusCount(kAudio, kOutput); ++bus)
            component->activateBus(kAudio, kOutput, bus, true);
        if (component->getBusCount(kEvent, kInput) > 0)
            component->activateBus(kEvent, kInput, 0, true);
        ProcessSetup setup{kRealtime, kSample32, kMaxBlock, kRate};
        processor->setupProcessing(setup);
        // The VST 3 order of setupProcessing, setActive, then setProcessing; the destructor undoes
        // them in reverse.
        component->setActive(true);
        processor->setProcessing(true);
        data.prepare(*component, kSample32);
        // One zeroed buffer of the maximum block size per output channel, attached to the prepared
        // bus buffers.
        for (int32 bus = 0; bus < data.numOutputs; ++bus)
            for (int32 channel = 0; channel < data.outputs[bus].numChannels; ++channel) {
                buffers.emplace_back(kMaxBlock, 0.0f);
                data.outputs[bus].channelBuffers32[channel] = buffers.back().data();
            }
        context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid;
        context.sampleRate = kRate;
        context.tempo = 120.0;
        data.processContext = &context;
        data.inputEvents = &events;
    }
    ~DirectInstrument()
    {
        processor->setProcessing(false);
        component->setActive(false);
        data.unprepare();
        processor->release();
        component->terminate();
        component->release();
    }

    void Process(int32_t frames, const std::vector<BlockEvent>& blockEvents)
    {
        // Refilled on every call, so each block carries the same events.
        events.clear();
        for (const BlockEvent& e : blockEvents) {
            Event event{};
            event.sampleOffset = e.offset;
            if (e.on) {
                event.type = Event::kNoteOnEvent;
                // Channel 0, the pitch, tuning 0, velocity 0.7, length 0 and note id -1.
                event.noteOn = {0, e.pitch, 0.0f, 0.7f, 0, -1};
            } else {
                event.type = Event::kNoteOffEvent;
                event.noteOff = {0, e.pitch, 0.0f, -1, 0.0f};
            }
            events.addEvent(event);
        }
        data.numSamples = frames;
        processor->process(data);
        // Project time advances by the block, as the bridge's transport does with Advance.
        context.projectTimeSamples += frames;
    }

    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    HostProcessData data;
    ProcessContext context{};
    EventList events{64};
    std::vector<std::vector<float>> buffers;
};

struct Direct {
    Direct()
    {
        // The module is loaded directly; ModuleEntry, when exported, gets the handle before the
        // factory is asked for.
        module = dlopen(HALVION_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
        using EntryFunction = bool (*)(void*);
        if (auto entry = reinterpret_cast<EntryFunction>(dlsym(module, "ModuleEntry")))
            entry(module);
        using FactoryFunction = IPluginFactory* (*)();
        auto getFactory = reinterpret_cast<FactoryFunction>(dlsym(module, "GetPluginFactory"));
        factory = getFactory != nullptr ? getFactory() : nullptr;
        if (factory == nullptr)
            std::exit(1);
        for (int i = 0; i < kMaxInstances; ++i)
            instruments.push_back(std::make_unique<DirectInstrument>(*factory, &hostApplication));
    }

    void* module = nullptr;
    IPluginFactory* factory = nullptr;
    HostApplication hostApplication;
    std::vector<std::unique_ptr<DirectInstrument>> instruments;
};

Bridge& TheBridge()
{
    // Function-local statics: each setup is built by the first benchmark that needs it and reused
    // afterwards, which keeps set-up out of the timed loops.
    static Bridge bridge;
    return bridge;
}

Direct& TheDirect()
{
    static Direct direct;
    return direct;
}

void BM_Bridge(benchmark::State& state)
{
    const auto frames = static_cast<int32_t>(state.range(0));
    const auto blockEvents = BlockEvents(frames, static_cast<int>(state.range(1)));
    const auto count = static_cast<size_t>(state.range(2));
    Bridge& bridge = TheBridge();
    std::vector<AAX_CMidiPacket> packets;
    for (const BlockEvent& e : blockEvents)
        packets.push_back({uint32_t(e.offset), 3, {uint8_t(e.on ? 0x90 : 0x80), uint8_t(e.pitch), 90, 0}, 0});
    std::vector<Vantrel::AAXHost::EffectInstance*> instances;
    // The first count prepared instances; count must not exceed kMaxInstances.
    for (size_t i = 0; i < count; ++i)
        instances.push_back(bridge.instances[i].get());
    for (auto _ : state) {
        for (auto* instance : instances)
            instance->Context().Node(AAX_eMIDINodeType_LocalInput)->SetPackets(packets);
        // One call renders all selected instances for frames samples; the transport then moves on
        // by the same amount.
        Vantrel::AAXHost::EffectInstance::Render(instances, frames);
        bridge.transport.Advance(frames);
    }
    // Items are samples summed over instances, so rates compare directly between the two
    // benchmarks.
    state.SetItemsProcessed(state.iterations() * int64_t(count) * frames);
}

void BM_Direct(benchmark::State& state)
{
    const auto frames = static_cast<int32_t>(state.range(0));
    const auto blockEvents = BlockEvents(frames, static_cast<int>(state.range(1)));
    const auto count = static_cast<size_t>(state.range(2));
    Direct& direct = TheDirect();
    for (auto _ : state)
        for (size_t i = 0; i < count; ++i)
            direct.instruments[i]->Process(frames, blockEvents);
    state.SetItemsProcessed(state.iterations() * int64_t(count) * frames);
}

void Arguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"samples", "packets", "instances"});
    // 16 cases: 1 or 16 instances, 0 or 16 packets, and four block sizes from 32 to 1024.
    for (int64_t instances : {1, 16})
        for (int64_t packets : {0, 16})
            for (int64_t samples : {32, 64, 256, 1024})
                benchmark->Args({samples, packets, instances});
}

BENCHMARK(BM_Direct)->Apply(Arguments);
BENCHMARK(BM_Bridge)->Apply(Arguments);

} // namespace

BENCHMARK_MAIN();
