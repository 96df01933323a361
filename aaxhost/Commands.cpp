/*
 * Implements the verbs of the aaxhost program on top of a Session. The Session opens the plug-in
 * library and instantiates the first effect it describes with the options' sample rate and block
 * size. It then applies the --set values and, if asked, restores a state file. ListParameters and
 * LoadState then print the parameters, and Play renders a Phrase block by block, feeding MIDI
 * packets and automation, then writes a WAV and its waveform picture. SaveState writes the
 * instance's chunks to a file, and ShowEditor idles the editor for the given seconds and captures
 * its X window to a PNG. Failures are printed on standard error and mapped to exit codes.
 */
#include "Commands.h"

#include "AudioFiles.h"
#include "EffectEditor.h"
#include "EffectInstance.h"
#include "Phrase.h"
#include "StateFile.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace Vantrel::AAXHost {

namespace {

constexpr int kPictureWidth = 1200;
constexpr int kPictureHeight = 420;

// The library, the first effect it describes and one instance of it.
struct Session {
    // Passed as a shared_ptr to EffectInstance::Create together with the effect id.
    std::shared_ptr<PlugInLibrary> library;
    // Lent to the instance; Play sets its playing flag and moves its position before each block.
    HostTransport transport;
    std::unique_ptr<EffectInstance> instance;

    bool Open(const CommandOptions& options)
    {
        std::error_code ignored;
        const std::string path = std::filesystem::absolute(options.library, ignored).string();
        std::string error;
        library = PlugInLibrary::Open(path, error);
        // If library is null, error keeps whatever PlugInLibrary::Open wrote. Since instance then
        // stays null, that text is what gets printed below.
        if (library != nullptr && library->Description().effects.empty())
            error = "the library describes no effect";
        else if (library != nullptr)
            instance = EffectInstance::Create(library, library->Description().effects.front()->effectID, transport,
                                              {options.sampleRate, options.blockSize}, error);
        if (instance == nullptr) {
            std::fprintf(stderr, "aaxhost: %s\n", error.c_str());
            return false;
        }
        // Settings are applied first, and a requested state file is restored after them.
        return ApplySettings(options) && (!options.stateToLoad || Load(*options.stateToLoad));
    }

    bool ApplySettings(const CommandOptions& options)
    {
        for (const std::string& setting : options.settings) {
            const size_t equals = setting.find('=');
            const std::string id = setting.substr(0, equals);
            // A setting without '=' gives -1, which the range check rejects. strtod without an end
            // pointer ignores trailing text, so "gain=0.5x" sets 0.5, and a value that is not a
            // number reads as 0.
            const double value = equals == std::string::npos ? -1.0 : std::strtod(setting.c_str() + equals + 1, nullptr);
            // The range test is negated so that NaN fails it too.
            if (!(value >= 0.0 && value <= 1.0) || instance->SetParameter(id, value) != AAX_SUCCESS) {
                std::fprintf(stderr, "aaxhost: cannot set %s\n", setting.c_str());
                return false;
            }
        }
        // Idle runs once after all the settings, not once per setting.
        instance->Idle();
        return true;
    }

    bool Load(const std::string& file)
    {
        std::vector<SavedChunk> chunks;
        std::string error;
        if (!ReadStateFile(file, chunks, error) || !RestoreChunks(instance->Parameters(), chunks, error)) {
            std::fprintf(stderr, "aaxhost: state not loaded: %s\n", error.c_str());
            return false;
        }
        // One Idle pass after restoring, as after applying settings.
        instance->Idle();
        std::printf("State loaded from %s (%zu chunks)\n", file.c_str(), chunks.size());
        return true;
    }
};

void PrintParameters(EffectInstance& instance)
{
    for (const ParameterInfo& parameter : instance.ListParameters())
        std::printf("Parameter %s \"%s\" = %.4f (%s)\n", parameter.id.c_str(), parameter.name.c_str(), parameter.value,
                    parameter.valueText.c_str());
}

// The progress of a long render in steps of 10 %, on one line of standard error rewritten in place.
class ProgressLine {
public:
    // Clamped to at least 1 so Show never divides by zero.
    explicit ProgressLine(int64_t total) : mTotal(std::max<int64_t>(total, 1)) {}
    void Show(int64_t done)
    {
        // Rounds down to whole tens of percent: with a total of 480000 and done at 250000, 2500000
        // / 480000 = 5, shown as 50 %.
        const int percent = static_cast<int>(done * 10 / mTotal) * 10;
        // Prints only when the tens digit changes, so most calls return here.
        if (percent == mShown)
            return;
        mShown = percent;
        std::fprintf(stderr, "\rRendering: %3d%%", percent);
        if (done >= mTotal)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    const int64_t mTotal;
    int mShown = -1;
};

bool SaveScreenshot(EffectEditor& editor, const std::string& path, std::string& error)
{
    int width = 0;
    int height = 0;
    if (!editor.WindowSize(width, height) || width <= 0 || height <= 0) {
        error = "the editor has no window";
        return false;
    }
    XImage* capture = XGetImage(editor.XDisplay(), editor.Window(), 0, 0, unsigned(width), unsigned(height),
                                AllPlanes, ZPixmap);
    if (capture == nullptr) {
        error = "the window could not be read";
        return false;
    }
    RgbImage image(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.Set(x, y, uint32_t(XGetPixel(capture, x, y) & 0xffffff));
    XDestroyImage(capture);
    return WritePng(image, path, error);
}

} // namespace

int ListParameters(const CommandOptions& options)
{
    Session session;
    if (!session.Open(options))
        return kLibraryError;
    PrintParameters(*session.instance);
    return 0;
}

int Play(const CommandOptions& options)
{
    std::vector<AutomationLane> lanes;
    // Automation is parsed before the library is opened, so a malformed lane ends with exit code 1
    // without loading anything.
    for (const std::string& text : options.automations) {
        const auto lane = AutomationLane::Parse(text);
        if (!lane) {
            std::fprintf(stderr, "aaxhost: automation \"%s\" is not ID=FROM:TO with values from 0 to 1\n", text.c_str());
            return 1;
        }
        lanes.push_back(*lane);
    }
    Session session;
    if (!session.Open(options))
        return kLibraryError;
    EffectInstance& instance = *session.instance;
    // This is null when the instance has no local MIDI input; the phrase's packets are then
    // computed but never passed on.
    MidiNode* midiIn = instance.Context().Node(AAX_eMIDINodeType_LocalInput);
    const Phrase phrase(options.sampleRate);
    StereoTake take;
    take.sampleRate = options.sampleRate;
    std::vector<AAX_CMidiPacket> packets;
    ProgressLine progress(phrase.LengthInSamples());
    session.transport.SetPlaying(true);
    // Render takes a list of instances; here the list holds just this one.
    EffectInstance* const instances[] = {&instance};
    for (int64_t start = 0; start < phrase.LengthInSamples(); start += options.blockSize) {
        // The last block may be short: a length of 100000 with blocks of 256 leaves 100000 - 390 *
        // 256 = 160 frames.
        const int32_t frames = static_cast<int32_t>(std::min<int64_t>(options.blockSize, phrase.LengthInSamples() - start));
        // Automation is evaluated once per block at the block's start, so the parameter moves in
        // steps of one block.
        const double position = double(start) / double(phrase.LengthInSamples());
        for (const AutomationLane& lane : lanes)
            instance.SetParameter(lane.parameterID, lane.ValueAt(position));
        if (!lanes.empty())
            take.automation.insert(take.automation.end(), size_t(frames), float(lanes.front().ValueAt(position)));
        phrase.PacketsIn(start, frames, packets);
        if (midiIn != nullptr)
            midiIn->SetPackets(packets);
        // The transport is moved to the block's first sample before the block is rendered.
        session.transport.Locate(start);
        EffectInstance::Render(instances, frames);
        RenderContext& context = instance.Context();
        take.left.insert(take.left.end(), context.Output(0), context.Output(0) + frames);
        take.right.insert(take.right.end(), context.Output(1), context.Output(1) + frames);
        // Idle runs after each block, before the next block's parameters and MIDI are set.
        instance.Idle();
        progress.Show(start + frames);
    }
    float peak = 0.0f;
    for (const auto* channel : {&take.left, &take.right})
        for (float sample : *channel)
            peak = std::max(peak, std::abs(sample));
    std::string error;
    const std::string& wav = options.arguments.at(0);
    const std::string& png = options.arguments.at(1);
    if (!WriteWav(take, wav, error) || !WritePng(DrawWaveform(take, kPictureWidth, kPictureHeight), png, error)) {
        std::fprintf(stderr, "aaxhost: %s\n", error.c_str());
        return kFileError;
    }
    // The seconds come from the left channel's length, which equals the number of rendered frames.
    std::printf("Played %.2f s at %.0f Hz in blocks of %d, peak %.3f\n", double(take.left.size()) / options.sampleRate,
                double(options.sampleRate), options.blockSize, double(peak));
    std::printf("WAV: %s\nPNG: %s\n", std::filesystem::absolute(wav).c_str(), std::filesystem::absolute(png).c_str());
    return 0;
}

int SaveState(const CommandOptions& options)
{
    Session session;
    if (!session.Open(options))
        return kLibraryError;
    std::vector<SavedChunk> chunks;
    std::string error;
    if (!SaveChunks(session.instance->Parameters(), chunks, error)) {
        std::fprintf(stderr, "aaxhost: state not saved: %s\n", error.c_str());
        return kLibraryError;
    }
    if (!WriteStateFile(options.arguments.at(0), chunks, error)) {
        std::fprintf(stderr, "aaxhost: %s\n", error.c_str());
        return kFileError;
    }
    for (const SavedChunk& chunk : chunks)
        std::printf("Chunk %u: %zu bytes\n", unsigned(chunk.id), chunk.data.size());
    std::printf("State saved to %s\n", options.arguments.at(0).c_str());
    return 0;
}

int LoadState(const CommandOptions& options)
{
    // This copy, with stateToLoad set, makes Session::Open restore the file. Any failure in Open,
    // including the library's, answers kFileError here.
    CommandOptions loading = options;
    loading.stateToLoad = options.arguments.at(0);
    Session session;
    if (!session.Open(loading))
        return kFileError;
    PrintParameters(*session.instance);
    return 0;
}

int ShowEditor(const CommandOptions& options)
{
    char* end = nullptr;
    const double seconds = std::strtod(options.arguments.at(0).c_str(), &end);
    // Trailing text is rejected, and the range test also rejects NaN. An empty argument leaves end
    // at its terminator and passes as 0 seconds.
    if (*end != '\0' || !(seconds >= 0.0 && seconds <= 3600.0)) {
        std::fprintf(stderr, "aaxhost: %s is no time in seconds\n", options.arguments.at(0).c_str());
        return 1;
    }
    Session session;
    if (!session.Open(options))
        return kLibraryError;
    EffectEditor editor(*session.instance);
    std::string error;
    if (!editor.Open(error)) {
        std::fprintf(stderr, "aaxhost: %s\n", error.c_str());
        return kLibraryError;
    }
    // The window takes the editor's size, as a host's view would.
    const AAX_Point size = editor.ViewSize();
    if (size.horz >= 1.0f && size.vert >= 1.0f)
        editor.SetViewSize(size.vert, size.horz);
    std::printf("Editor open: %.0f x %.0f\n", double(size.horz), double(size.vert));
    std::fflush(stdout);
    const auto end_time = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The do-while runs at least one pass even for 0 seconds. With the 20 ms sleep, that is about
    // 50 passes a second, each idling the editor and the instance.
    do {
        editor.Idle();
        session.instance->Idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end_time);
    // One last editor Idle right before the window is read.
    editor.Idle();
    if (!SaveScreenshot(editor, options.arguments.at(1), error)) {
        std::fprintf(stderr, "aaxhost: %s\n", error.c_str());
        return kFileError;
    }
    // Closed only after the screenshot, since the capture reads the open window.
    editor.Close();
    std::printf("Screenshot: %s\n", std::filesystem::absolute(options.arguments.at(1)).c_str());
    return 0;
}

} // namespace Vantrel::AAXHost
