// The hostbridge modules end to end, each case in separate aaxhost processes: the hosted instrument is
// installed where the module looks for it, played, automated, saved and loaded, and shown.
#include "InstrumentInstall.h"
#include "support/RunCommand.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Vantrel::Testing::TempFolder;

// The build supplies these paths as macros: the aaxhost program and the two hostbridge modules
// under test.
const std::string kProgram = AAXHOST_PROGRAM;
const std::string kVst3Module = HOSTBRIDGE_VST3_MODULE;
const std::string kVstModule = HOSTBRIDGE_VST_MODULE;

using Vantrel::Testing::ProgramRun;
using Vantrel::Testing::Quoted;
using Vantrel::Testing::RunCommand;

// The largest sample of a 16-bit stereo WAV that aaxhost wrote, in full scale; -1 when it is no such file.
double WavPeak(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file; a missing file gives no bytes and so the -1 below.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Assumes a plain 44-byte header with "RIFF" at byte 0 and the data chunk id at byte 36;
    // anything else is refused.
    if (bytes.size() < 44 || std::string(bytes.data(), 4) != "RIFF" || std::string(bytes.data() + 36, 4) != "data")
        return -1;
    double peak = 0;
    // Reads little-endian 16-bit samples from byte 44 without separating the channels, since only
    // the peak matters. A trailing odd byte is skipped.
    for (size_t at = 44; at + 1 < bytes.size(); at += 2) {
        const int16_t sample = int16_t(uint16_t(uint8_t(bytes[at])) | uint16_t(uint8_t(bytes[at + 1]) << 8));
        // Scales by 32767, so 3277 gives about 0.1 and -32768 slightly more than 1.0.
        peak = std::max(peak, std::abs(sample / 32767.0));
    }
    return peak;
}

// Width, height and number of colours of a picture, as ImageMagick reads it.
std::string PictureFacts(const std::string& path)
{
    // ImageMagick's identify prints "width height colours", e.g. "1200 420 57".
    return RunCommand("identify -format '%w %h %k' " + Quoted(path)).output;
}

// Keeps only the lines that begin with "Parameter ", each ending in a newline. rfind at position 0
// serves as a prefix test.
std::string ParameterLines(const std::string& output)
{
    std::istringstream lines(output);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Parameter ", 0) == 0)
            kept += line + "\n";
    return kept;
}

uint32_t NumberAt(const std::string& bytes, size_t at)
{
    // Little-endian 32-bit read; bytes past the end of the string count as zero.
    uint32_t number = 0;
    for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
        number |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return number;
}

std::string NumberText(uint32_t number)
{
    // The inverse of NumberAt: four little-endian bytes.
    std::string text(4, '\0');
    for (size_t i = 0; i < 4; ++i)
        text[i] = char(number >> (8 * i));
    return text;
}

// A state file of aaxhost ("AAXS", the chunk count, then each chunk's id, length and bytes) with only the
// chunk of that id.
std::string OnlyTheChunk(const std::string& file, uint32_t id)
{
    // Chunks start after the 4-byte "AAXS" tag and the 4-byte chunk count.
    size_t at = 8;
    std::string kept;
    uint32_t count = 0;
    // Stops once the declared count is used up or fewer than 8 header bytes remain. A length that
    // runs past the end makes substr keep only what is there.
    for (uint32_t chunk = NumberAt(file, 4); chunk > 0 && at + 8 <= file.size(); --chunk) {
        const uint32_t length = NumberAt(file, at + 4);
        if (NumberAt(file, at) == id) {
            kept += file.substr(at, 8 + length);
            ++count;
        }
        at += 8 + length;
    }
    // The count is rewritten for the chunks kept. For example, filtering a two-chunk file for one
    // id gives count 1.
    return "AAXS" + NumberText(count) + kept;
}

// A machine with Program Files folders of its own, where the hosted instrument is installed.
class InstalledInstrument : public ::testing::Test {
public:
    // Installs into this test's own Program Files folder, which Host points both variables at.
    void InstallVst3(const std::string& module) { HostBridgeTesting::InstallInstrument(programFiles, true, module); }
    void InstallVst2(const std::string& module) { HostBridgeTesting::InstallInstrument(programFiles, false, module); }
    // aaxhost VERB with the machine's folders and the scripted synth's settings.
    ProgramRun Host(const std::string& arguments, const std::string& synthConfig = "")
    {
        // Both Program Files variables name the same folder, so the module finds the instrument
        // whichever one it searches. The synth variables reach the scripted synth, which the log
        // and config files are for.
        std::string command = "VANTREL_PROGRAMFILES_X64_DIR=" + Quoted(programFiles) +
                              " VANTREL_PROGRAMFILES_X86_DIR=" + Quoted(programFiles) +
                              " SCRIPTED_SYNTH_LOG=" + Quoted(synthLog) +
                              " SCRIPTED_SYNTH_CONFIG=" + Quoted(synthConfig) + " ";
        return RunCommand(command + Quoted(kProgram) + " " + arguments);
    }

    // Declared first because the two paths below are built from it, and members initialize in
    // declaration order.
    TempFolder folder;
    const std::string programFiles = folder / "Program Files";
    const std::string synthLog = folder / "synth.log";
};

TEST_F(InstalledInstrument, APhraseSoundsAndItsAutomationReachesThePlugin)
{
    InstallVst3(SCRIPTED_SYNTH_MODULE);
    const std::string wav = folder / "take.wav";
    const std::string png = folder / "take.png";
    // The play verb takes the module, then the WAV and PNG paths to write.
    const ProgramRun run = Host("play " + Quoted(kVst3Module) + " " + Quoted(wav) + " " + Quoted(png));
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_NE(run.output.find("WAV: " + wav + "\nPNG: " + png + "\n"), std::string::npos) << run.output;
    EXPECT_GT(WavPeak(wav), 0.05) << "the notes sound";
    // Only the first eight characters, the size "1200 420", are compared, which leaves the colour
    // count free.
    EXPECT_EQ(PictureFacts(png).substr(0, 8), "1200 420");

    // Volume (parameter 0) automated to nothing silences the take.
    const ProgramRun silent = Host("play " + Quoted(kVst3Module) + " " + Quoted(wav) + " " + Quoted(png) +
                                   " --automate 0=0:0");
    ASSERT_EQ(silent.exitCode, 0) << silent;
    // Must be exactly zero, not merely quiet.
    EXPECT_EQ(WavPeak(wav), 0.0);
}

// Some frameworks make the processor an object of its own beside the component: such a plug-in plays and
// offers its parameters like any other, and no call reaches its component after it is gone.
TEST_F(InstalledInstrument, APluginWhoseProcessorIsAnObjectOfItsOwnPlaysAndListsItsParameters)
{
    InstallVst3(SCRIPTED_SYNTH_MODULE);
    // Passed as the scripted synth's config so it builds the separate-processor variant.
    const std::string separate = "processor=separate";
    const std::string wav = folder / "take.wav";
    const ProgramRun run = Host("play " + Quoted(kVst3Module) + " " + Quoted(wav) + " " + Quoted(folder / "take.png"),
                                separate);
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_GT(WavPeak(wav), 0.05) << "the notes sound";
    const ProgramRun listed = Host("parameters " + Quoted(kVst3Module), separate);
    ASSERT_EQ(listed.exitCode, 0) << listed;
    EXPECT_NE(listed.output.find("Parameter 0 \"Volume\""), std::string::npos) << listed.output;
    const std::string log = Vantrel::Testing::ReadFile(synthLog);
    EXPECT_NE(log.find("separate processor created"), std::string::npos) << "the variant was hosted";
    // Any "fault " line in the synth's log means a call reached a component that was already gone.
    EXPECT_EQ(log.find("fault "), std::string::npos) << log;
}

TEST_F(InstalledInstrument, TheVst2KindPlaysItsInstrument)
{
    // The VST 2 kind is installed and hosted through the other module.
    InstallVst2(HALVION_VST2_MODULE);
    const std::string wav = folder / "take.wav";
    const ProgramRun run = Host("play " + Quoted(kVstModule) + " " + Quoted(wav) + " " + Quoted(folder / "take.png"));
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_GT(WavPeak(wav), 0.05);
}

TEST_F(InstalledInstrument, TheInstrumentBesideTheLibraryIsFoundFirst)
{
    // A copy of the module with "x64/Halvion V3.vst3" beside it; nothing in Program Files.
    const fs::path library = fs::path(folder.Path()) / "plugins" / "hostbridge.so";
    // Builds the bundle layout in an x64 folder beside the copied library, with nothing installed
    // in Program Files.
    fs::create_directories(library.parent_path() / "x64" / "Halvion V3.vst3" / "Contents" / "x86_64-linux");
    fs::copy_file(kVst3Module, library);
    // A symlink to the scripted synth stands in for the bundle's module file.
    fs::create_symlink(SCRIPTED_SYNTH_MODULE,
                       library.parent_path() / "x64" / "Halvion V3.vst3" / "Contents" / "x86_64-linux" / "Halvion V3.so");
    // Listing the parameters shows the instrument was found from the library's own folder.
    const ProgramRun run = Host("parameters " + Quoted(library.string()));
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_NE(run.output.find("Parameter 0 \"Volume\""), std::string::npos) << run.output;
}

TEST_F(InstalledInstrument, AnotherMakersPluginLeavesTheEffectWithoutHostedPlugin)
{
    InstallVst3(SCRIPTED_SYNTH_MODULE);
    // vendor=Other makes the scripted synth claim another maker.
    const ProgramRun run = Host("parameters " + Quoted(kVst3Module), "vendor=Other");
    ASSERT_EQ(run.exitCode, 0) << run;
    // Only the wrapper's own Master Bypass remains when no plug-in is hosted.
    EXPECT_EQ(ParameterLines(run.output), "Parameter MasterBypassID \"Master Bypass\" = 0.0000 (bypass)\n");
    const std::string wav = folder / "take.wav";
    const ProgramRun played =
        Host("play " + Quoted(kVst3Module) + " " + Quoted(wav) + " " + Quoted(folder / "t.png"), "vendor=Other");
    ASSERT_EQ(played.exitCode, 0) << played;
    // With nothing hosted, the take is silent.
    EXPECT_EQ(WavPeak(wav), 0.0);
}

TEST_F(InstalledInstrument, StateSavedInOneProcessLoadsIntoAnother)
{
    struct Kind {
        const char* module;
        void (InstalledInstrument::*install)(const std::string&);
        const char* instrument;
    } kinds[] = {
        {HOSTBRIDGE_VST3_MODULE, &InstalledInstrument::InstallVst3, SCRIPTED_SYNTH_MODULE},
        {HOSTBRIDGE_VST_MODULE, &InstalledInstrument::InstallVst2, HALVION_VST2_MODULE},
    };
    for (const Kind& kind : kinds) {
        // Cleared for each kind, so only that kind's instrument is installed.
        fs::remove_all(programFiles);
        (this->*kind.install)(kind.instrument);
        const std::string state = folder / "state.aaxs";
        // Sets parameter 1 to 0.25 before saving, so the load can show the value came back.
        const ProgramRun saved = Host("save-state " + Quoted(kind.module) + " " + Quoted(state) + " --set 1=0.25");
        ASSERT_EQ(saved.exitCode, 0) << saved;
        // 1213615667 is the wrapper's product id in decimal, which BuildInfoTest pins.
        EXPECT_NE(saved.output.find("Chunk 1213615667: "), std::string::npos) << "the instrument's own chunk";
        const ProgramRun loaded = Host("load-state " + Quoted(kind.module) + " " + Quoted(state));
        ASSERT_EQ(loaded.exitCode, 0) << loaded;
        // The saved file holds two chunks, one of them the instrument's own.
        EXPECT_NE(loaded.output.find("State loaded from " + state + " (2 chunks)"), std::string::npos);
        EXPECT_NE(loaded.output.find("Parameter 1 \""), std::string::npos);
        EXPECT_NE(loaded.output.find("= 0.2500 (0.25)"), std::string::npos) << loaded.output;
    }
    // Checked after both kinds, since the log belongs to the VST 3 scripted synth.
    EXPECT_NE(Vantrel::Testing::ReadFile(synthLog).find("component setState ok=1"), std::string::npos)
        << "the VST 3 instrument took its state back";
}

// A host that restores the instrument's own chunk alone: the AAX side lists the values of that state, as
// the instrument plays them.
TEST_F(InstalledInstrument, AStateLoadedWithoutItsAaxChunkListsTheInstrumentsValues)
{
    struct Kind {
        const char* module;
        void (InstalledInstrument::*install)(const std::string&);
        const char* instrument;
        const char* settings;
        std::vector<std::string> listed;
    } kinds[] = {
        {HOSTBRIDGE_VST3_MODULE, &InstalledInstrument::InstallVst3, SCRIPTED_SYNTH_MODULE,
         " --set 0=0.25 --set 1=0.5", {"Parameter 0 \"Volume\" = 0.2500", "Parameter 1 \"Mod\" = 0.5000"}},
        {HOSTBRIDGE_VST_MODULE, &InstalledInstrument::InstallVst2, HALVION_VST2_MODULE, " --set 0=0.25 --set 1=0.75",
         {"Parameter 0 \"Gain\" = 0.2500", "Parameter 1 \"Release\" = 0.7500"}},
    };
    for (const Kind& kind : kinds) {
        fs::remove_all(programFiles);
        (this->*kind.install)(kind.instrument);
        const std::string state = folder / "state.aaxs";
        const ProgramRun saved = Host("save-state " + Quoted(kind.module) + " " + Quoted(state) + kind.settings);
        ASSERT_EQ(saved.exitCode, 0) << saved;
        // Keeps only the instrument's chunk, as a host restoring just that chunk would.
        const std::string instrumentOnly =
            folder.Write("instrument.aaxs", OnlyTheChunk(Vantrel::Testing::ReadFile(state), 1213615667));
        const ProgramRun loaded = Host("load-state " + Quoted(kind.module) + " " + Quoted(instrumentOnly));
        ASSERT_EQ(loaded.exitCode, 0) << loaded;
        // Only one chunk was loaded, yet the values listed below must still be those that were
        // saved.
        EXPECT_NE(loaded.output.find("(1 chunks)"), std::string::npos) << loaded.output;
        for (const std::string& line : kind.listed)
            EXPECT_NE(loaded.output.find(line), std::string::npos) << kind.module << ": " << line << "\n" << loaded.output;
    }
}

TEST_F(InstalledInstrument, AMalformedStateFileIsRefused)
{
    InstallVst3(SCRIPTED_SYNTH_MODULE);
    // The header declares one chunk but only four chunk bytes follow, too few for a chunk header.
    const std::string state = folder.Write("bad.aaxs", std::string("AAXS\x01\0\0\0", 8) + "HVN3");
    const ProgramRun run = Host("load-state " + Quoted(kVst3Module) + " " + Quoted(state));
    // The load must fail with exit code 3.
    EXPECT_EQ(run.exitCode, 3) << run;
}

TEST_F(InstalledInstrument, TheEditorOpensAndItsScreenshotShowsIt)
{
    InstallVst3(HALVION_VST3_MODULE);
    const std::string png = folder / "editor.png";
    // No synth variables here: the instrument installed is not the scripted synth.
    const ProgramRun run = RunCommand("VANTREL_PROGRAMFILES_X64_DIR=" + Quoted(programFiles) +
                                      " VANTREL_PROGRAMFILES_X86_DIR=" + Quoted(programFiles) + " " +
                                      Quoted(kProgram) + " editor " + Quoted(kVst3Module) + " 1.5 " + Quoted(png));
    ASSERT_EQ(run.exitCode, 0) << run;
    // aaxhost reports the editor's size, which the screenshot must match.
    EXPECT_NE(run.output.find("Editor open: 480 x 200"), std::string::npos) << run.output;
    std::istringstream facts(PictureFacts(png));
    int width = 0, height = 0, colours = 0;
    facts >> width >> height >> colours;
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 200);
    // At least three colours show the editor painted something more than a blank panel.
    EXPECT_GE(colours, 3) << "the editor painted its panel, title and controls";
}

} // namespace
