// The memory that saving a large hosted state costs, through the VST 2 kind of the bridge over the test
// instrument with a chunk of the given size (64 MiB by default): resident memory before, at its peak
// during a size query, after it, once the state the query kept has outlived its lifetime with no copy,
// and after a save (a query and a copy). A plain program, not a test: state_memory_bench [MiB].
#include "EffectInstance.h"
#include "HalvionTestHooks.h"
#include "HostTransport.h"
#include "PlugInLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Vantrel::AAXHost::EffectInstance;
using Vantrel::AAXHost::HostTransport;
using Vantrel::AAXHost::PlugInLibrary;

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double StatusMiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    double kib = 0;
    while (status >> name) {
        if (name == field + ":" && status >> kib)
            return kib / 1024.0;
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

// Lets the next VmHWM read show the peak from here on.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void Report(const char* moment, double before)
{
    std::printf("%-44s %8.1f MiB resident (%+.1f), peak %8.1f MiB (%+.1f)\n", moment, StatusMiB("VmRSS"),
                StatusMiB("VmRSS") - before, StatusMiB("VmHWM"), StatusMiB("VmHWM") - before);
}

} // namespace

int main(int argc, char** argv)
{
    const int mebibytes = argc > 1 ? std::atoi(argv[1]) : 64;
    const fs::path folder = fs::temp_directory_path() / ("state-memory-bench-" + std::to_string(getpid()));
    const fs::path installed = folder / "VstPlugins" / "Halvion V3.so";
    fs::create_directories(installed.parent_path());
    fs::create_symlink(VST2_TEST_INSTRUMENT, installed);
    setenv("VANTREL_PROGRAMFILES_X64_DIR", folder.c_str(), 1);
    setenv("VANTREL_PROGRAMFILES_X86_DIR", folder.c_str(), 1);

    void* instrument = dlopen(installed.c_str(), RTLD_NOW);
    const auto control =
        instrument != nullptr ? reinterpret_cast<HalvionTestControlProc>(dlsym(instrument, "HalvionGetTestControl")) : nullptr;
    std::string error;
    std::shared_ptr<PlugInLibrary> library = control != nullptr ? PlugInLibrary::Open(HOSTBRIDGE_VST_MODULE, error) : nullptr;
    if (library == nullptr || library->Description().effects.empty()) {
        std::fprintf(stderr, "no bridge or instrument: %s\n", error.c_str());
        return 1;
    }
    control()->setup.chunkSize = mebibytes * 1024 * 1024;
    HostTransport transport;
    auto instance = EffectInstance::Create(library, library->Description().effects.front()->effectID, transport,
                                           {48000.0f, 1024}, error);
    if (instance == nullptr) {
        std::fprintf(stderr, "no instance: %s\n", error.c_str());
        return 1;
    }
    AAX_IACFEffectParameters& parameters = instance->Parameters();
    int32_t chunks = 0;
    AAX_CTypeID stateID = 0;
    parameters.GetNumberOfChunks(&chunks);
    parameters.GetChunkIDFromIndex(chunks - 1, &stateID);
    uint32_t size = 0;
    // The instrument's own chunk buffer exists from the first read on: it is not the bridge's.
    parameters.GetChunkSize(stateID, &size);
    std::vector<char> record(sizeof(AAX_SPlugInChunk) + size);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
    chunk->fSize = static_cast<int32_t>(size);
    parameters.GetChunk(stateID, chunk);

    std::printf("state of %u bytes\n", size);
    ResetPeak();
    const double before = StatusMiB("VmRSS");
    Report("before", before);
    ResetPeak();
    parameters.GetChunkSize(stateID, &size);
    Report("after a size query", before);
    ResetPeak();
    std::this_thread::sleep_for(std::chrono::seconds(6));
    Report("6 s later, with no copy", before);
    ResetPeak();
    parameters.GetChunkSize(stateID, &size);
    chunk->fSize = static_cast<int32_t>(size);
    parameters.GetChunk(stateID, chunk);
    Report("after a save (a size query and a copy)", before);

    instance.reset();
    library.reset();
    dlclose(instrument);
    fs::remove_all(folder);
    return 0;
}
