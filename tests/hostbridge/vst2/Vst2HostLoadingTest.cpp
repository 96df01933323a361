// Loading a VST 2 library, creating, opening, identifying and closing its effect.
#include "CFakeHostVST2.h"
#include "Vst2TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

using namespace Vantrel::Testing;

// One library variant: the entry symbol the instrument records as called, the start of the
// expected log line, and whether an effect results.
struct EntryCase {
    const char* library;
    const char* calledEntry;  // "" when no entry is called
    const char* logLine;
    bool hasEffect;
};

class Vst2EntryTest : public testing::TestWithParam<EntryCase> {};

// Constructing the host alone loads the library and calls its entry. The identity queries then
// answer from the effect or, when there is none, with empty strings and -1.
TEST_P(Vst2EntryTest, FindsTheFirstExportedEntryInOrder)
{
    const EntryCase& entry = GetParam();
    TestInstrument instrument(entry.library);
    LogCapture log("bundle debug\nprocess notice\n");
    RecordingOwner owner;
    {
        CFakeHostVST2 host(&owner, instrument.Path());
        EXPECT_STREQ(instrument.Record().entryName, entry.calledEntry);
        EXPECT_EQ(host.GetVendorString(), entry.hasEffect ? "Vantrel" : "");
        EXPECT_EQ(host.GetUniqueID(), entry.hasEffect ? kVstFourCharCode('H', 'V', 'N', '3') : -1);
        EXPECT_EQ(host.GetParameterCount(), entry.hasEffect ? 2 : -1);
        EXPECT_EQ(host.GetVendorVersion(), entry.hasEffect ? "V1.1.4" : "");
    }
    const std::string text = log.Text();
    EXPECT_NE(text.find("| process         | notice | Loaded.\n"), std::string::npos) << text;
    // For a failed load the expected line ends with the library path and a closing parenthesis;
    // for a good load only the prefix is matched.
    EXPECT_NE(text.find(std::string(entry.logLine) + (entry.hasEffect ? "" : instrument.Path() + ")")),
              std::string::npos)
        << text;
}

// Each library exports a different entry symbol. VST2_ENTRY_NONE exports none, so nothing is
// recorded as called. VST2_ENTRY_NULL's entry is called, yet the host logs that no effect instance
// was created.
INSTANTIATE_TEST_SUITE_P(
    Variants, Vst2EntryTest,
    testing::Values(EntryCase{VST2_TEST_INSTRUMENT, "VSTPluginMain", "| bundle          | notice | Audio Effect ok", true},
                    EntryCase{VST2_ENTRY_MAIN, "main", "| bundle          | notice | Audio Effect ok", true},
                    EntryCase{VST2_ENTRY_MAIN_MACHO, "main_macho", "| bundle          | notice | Audio Effect ok", true},
                    EntryCase{VST2_ENTRY_NONE, "", "| bundle          | error  | VST Plugin main entry not found (", false},
                    EntryCase{VST2_ENTRY_NULL, "VSTPluginMain", "| bundle          | error  | Failed to create effect instance (",
                              false}));

TEST(Vst2Loading, MissingLibraryGivesAHostWithoutEffect)
{
    LogCapture log("bundle debug\nprocess notice\n");
    RecordingOwner owner;
    // An empty path and a path to no file both give a host with no effect, and Init and Quit must
    // still run on it without harm.
    for (const std::string path : {"", "/nonexistent/Halvion V3.so"}) {
        CFakeHostVST2 host(&owner, path);
        EXPECT_EQ(host.GetVendorString(), "");
        EXPECT_EQ(host.GetVendorVersion(), "");
        EXPECT_EQ(host.GetParameterCount(), -1);
        // The size starts at 7 so the test can see GetState overwrite it. With no effect the state
        // is only the fixed overhead, and a null buffer still gets the size reported.
        int32_t size = 7;
        host.GetState(&size, nullptr);
        EXPECT_EQ(size, kHostBridge_StateSizeOverhead) << "the empty state";
        host.Init();
        host.Quit();
    }
    const std::string text = log.Text();
    // Only the nonexistent path's lines are matched: the loader's notice, then the host's failure
    // to find an entry, which names the path.
    EXPECT_NE(text.find("| notice | Library not found - Path = /nonexistent/Halvion V3.so\n"), std::string::npos);
    EXPECT_NE(text.find("| error  | VST Plugin main entry not found (/nonexistent/Halvion V3.so)\n"), std::string::npos);
}

TEST(Vst2Loading, VendorVersionTexts)
{
    TestInstrument instrument(VST2_TEST_INSTRUMENT);
    RecordingOwner owner;
    CFakeHostVST2 host(&owner, instrument.Path());
    // Each byte of the version becomes one dotted field, highest first, and leading zero bytes are
    // left out. For example, 0x010203 gives V1.2.3, while 0x80000001 keeps all four fields because
    // its top byte is set. A version of 0 gives the empty text.
    const std::pair<uint32_t, const char*> cases[] = {
        {0x80000001u, "V128.0.0.1"}, {0x010203u, "V1.2.3"}, {5u, "V5"}, {0x01000000u, "V1.0.0.0"}, {0u, ""},
        {0xFFFFFFFFu, "V255.255.255.255"}};
    for (const auto& [version, text] : cases) {
        // The effect is asked again on every call, so changing the setup between calls is seen
        // without reloading.
        instrument.Setup().vendorVersion = static_cast<VstInt32>(version);
        EXPECT_EQ(host.GetVendorVersion(), text) << std::hex << version;
    }
}

TEST(Vst2Loading, HostAnswersItsIdentityBeforeInit)
{
    TestInstrument instrument(VST2_TEST_INSTRUMENT);
    RecordingOwner owner;
    CFakeHostVST2 host(&owner, instrument.Path());
    const HalvionTestRecord& record = instrument.Record();
    // Asked by the entry, while the host has no effect yet.
    EXPECT_EQ(record.versionAtEntry, 2400);
    EXPECT_EQ(record.idleAtEntry, 1);
    EXPECT_STREQ(record.vendorAtEntry, "Vantrel Host Bridge");
    EXPECT_STREQ(record.productAtEntry, "Vantrel Host Bridge");
    // Opcodes that need the host object answer 0 until Init gives the effect its host.
    EXPECT_EQ(CFakeHostVST2::staticHostCallback(record.effect, audioMasterGetTime, 0, 0, nullptr, 0), 0);
    // With a null effect there is no host object to give a sample rate, so the answer is 0; the
    // vendor string needs no host object and still answers 1.
    EXPECT_EQ(CFakeHostVST2::staticHostCallback(nullptr, audioMasterGetSampleRate, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(CFakeHostVST2::staticHostCallback(nullptr, audioMasterGetVendorString, 0, 0, nullptr, 0), 1);
}

TEST(Vst2Loading, RejectedHostClosesItsEffectBeforeFreeingTheLibrary)
{
    TestInstrument instrument(VST2_TEST_INSTRUMENT);
    RecordingOwner owner;
    {
        // As the owner's identity check does: ask, then delete without Init or Quit.
        CFakeHostVST2 host(&owner, instrument.Path());
        // Only the two string queries reach the effect as opcodes; GetUniqueID adds no call to the
        // log.
        host.GetVendorString();
        host.GetVendorVersion();
        host.GetUniqueID();
    }
    // effClose is the last call recorded, sent on destruction even though Init and Quit never ran.
    EXPECT_EQ(instrument.Opcodes(), (std::vector<VstInt32>{effGetVendorString, effGetVendorVersion, effClose}));
}

TEST(Vst2Loading, OpensAndClosesInOrder)
{
    TestInstrument instrument(VST2_TEST_INSTRUMENT);
    LogCapture log("fakehost info\n");
    RecordingOwner owner;
    {
        CFakeHostVST2 host(&owner, instrument.Path());
        // After Init the effect's user pointer names this host, which is how the static callback
        // finds it.
        host.Init();
        host.SetupProcessing();
        EXPECT_EQ(instrument.Record().effect->user, &host);
        // Init plus SetupProcessing open, resume and select a program; calls 1 and 2 carry the
        // values 1 and 0.
        EXPECT_EQ(instrument.Opcodes(), (std::vector<VstInt32>{effOpen, effMainsChanged, effSetProgram}));
        EXPECT_EQ(instrument.Record().calls[1].value, 1);
        EXPECT_EQ(instrument.Record().calls[2].value, 0);
        // The log is cleared so that Quit's calls start at index 0.
        instrument.ClearCalls();
        host.Quit();
        // Quit suspends with value 0 and then closes.
        EXPECT_EQ(instrument.Opcodes(), (std::vector<VstInt32>{effMainsChanged, effClose}));
        EXPECT_EQ(instrument.Record().calls[0].value, 0);
        // The effect is gone: the host answers as one without an effect.
        EXPECT_EQ(host.GetVendorString(), "");
        EXPECT_EQ(host.GetParameterCount(), -1);
    }
    // The destructor does not close a second time after Quit: one effClose in all.
    EXPECT_EQ(instrument.CountOf(effClose), 1);
    EXPECT_NE(log.Text().find("| fakehost        | info   | CFakeHostVST2.cpp:"), std::string::npos);
}

// Counts an effect reports about itself; each case below puts one of them out of range.
struct LyingCounts {
    VstInt32 inputs;
    VstInt32 outputs;
    VstInt32 params;
    VstInt32 programs;
};

TEST(Vst2Loading, RefusesAnEffectWithImpossibleCounts)
{
    TestInstrument instrument(VST2_TEST_INSTRUMENT);
    LogCapture log("bundle error\n");
    RecordingOwner owner;
    // 300 outputs, -1 inputs, -5 parameters and -1 programs are each refused: the host sends
    // effClose at once and then answers as a host without an effect.
    for (const LyingCounts counts : {LyingCounts{0, 300, 2, 1}, LyingCounts{-1, 2, 2, 1}, LyingCounts{0, 2, -5, 1},
                                     LyingCounts{0, 2, 2, -1}}) {
        instrument.Setup().numInputs = counts.inputs;
        instrument.Setup().numOutputs = counts.outputs;
        instrument.Setup().numParams = counts.params;
        instrument.Setup().numPrograms = counts.programs;
        instrument.ClearCalls();
        CFakeHostVST2 host(&owner, instrument.Path());
        EXPECT_EQ(host.GetVendorString(), "");
        EXPECT_EQ(instrument.Opcodes(), std::vector<VstInt32>{effClose});
    }
    // One error line for each refused effect, four in all.
    EXPECT_EQ(CountOf(log.Text(), "| bundle          | error  | Effect of "), 4u);
}

TEST(Vst2Parameters, InfoNamesAndValuesAndRefusesBadIndices)
{
    TestInstrument instrument(VST2_TEST_INSTRUMENT);
    LogCapture log("");
    RecordingOwner owner;
    CFakeHostVST2 host(&owner, instrument.Path());
    host.Init();
    std::string name;
    float value = -1.0f;
    // Index 1 is the last of the instrument's two parameters, named Release, with a default of
    // 0.3.
    EXPECT_TRUE(host.GetParameterInfo(1, &name, &value));
    EXPECT_EQ(name, "Release");
    EXPECT_FLOAT_EQ(value, 0.3f);
    name = "unchanged";
    // Index 2 is one past the last and 0xFFFFFFFF is the largest unsigned index; both fail and
    // leave `name` as it was.
    EXPECT_FALSE(host.GetParameterInfo(2, &name, &value));
    EXPECT_FALSE(host.GetParameterInfo(0xFFFFFFFFu, &name, &value));
    EXPECT_EQ(name, "unchanged");

    // The queued change reaches the effect without a render block. SetParameter is ignored, and
    // index 7 is out of range and dropped, so exactly one setParameter call is recorded.
    host.AddInputChangeForProcessing(1, 0.75);
    host.SetParameter(1, 0.1);  // the processing side alone sets a VST 2 parameter
    EXPECT_TRUE(host.GetParameterInfo(1, &name, &value));
    EXPECT_FLOAT_EQ(value, 0.75f);
    host.AddInputChangeForProcessing(7, 0.5);
    EXPECT_EQ(instrument.Record().numSetParameter, 1);
    host.Quit();
}

TEST(Vst2HostCallback, OpcodeTable)
{
    TestInstrument instrument(VST2_TEST_INSTRUMENT);
    LogCapture log("fakehost debug\n");
    RecordingOwner owner;
    CFakeHostVST2 host(&owner, instrument.Path());
    host.Init();
    AEffect* effect = instrument.Record().effect;
    // An opcode, its arguments, and the answer the host callback must give.
    struct Row {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        VstIntPtr answer;
    };
    // The sample rate answers 0 here because no block has given one yet. Size window answers 1,
    // and the unknown opcode 9999 answers 0 and is logged.
    for (const Row row : {Row{audioMasterVersion, 0, 0, 2400}, Row{audioMasterIdle, 0, 0, 1},
                          Row{audioMasterSizeWindow, 0, 100, 1}, Row{audioMasterGetSampleRate, 0, 0, 0},
                          Row{audioMasterProcessEvents, 0, 0, 0}, Row{audioMasterCurrentId, 0, 0, 0},
                          Row{audioMasterGetBlockSize, 0, 0, 0}, Row{audioMasterUpdateDisplay, 0, 0, 0},
                          Row{audioMasterCanDo, 0, 0, 0}, Row{9999, 0, 0, 0}})
        EXPECT_EQ(CFakeHostVST2::staticHostCallback(effect, row.opcode, row.index, row.value, nullptr, 0), row.answer)
            << row.opcode;
    // The buffer is filled with 'x' first, so the string check proves that the host wrote a
    // terminated string of its own.
    char text[kVstMaxVendorStrLen];
    for (const VstInt32 opcode : {audioMasterGetVendorString, audioMasterGetProductString}) {
        std::fill(std::begin(text), std::end(text), 'x');
        EXPECT_EQ(CFakeHostVST2::staticHostCallback(effect, opcode, 0, 0, text, 0), 1);
        EXPECT_STREQ(text, "Vantrel Host Bridge");
    }
    // Once the effect has its host, the time query answers with a pointer to the host's time info,
    // not 0.
    EXPECT_NE(CFakeHostVST2::staticHostCallback(effect, audioMasterGetTime, 0, 0, nullptr, 0), 0);
    host.Quit();
    const std::string lines = log.Text();
    EXPECT_NE(lines.find("| fakehost        | debug  | VST2 - staticHostCallback - .. opcode = 9999\n"), std::string::npos);
    EXPECT_NE(lines.find("| fakehost        | warning | VST2 - audioMasterGetSampleRate \n"), std::string::npos);
    // A size window request logs its index and value on the lines that follow.
    EXPECT_NE(lines.find("| fakehost        | info   | VST2 - staticHostCallback - audioMasterSizeWindow \n"
                         "[LOG] ## index = 0\n[LOG] ## value = 100\n"),
              std::string::npos)
        << lines;
}

TEST(Vst2Parameters, AutomationReachesTheOwnerFromAnyThread)
{
    TestInstrument instrument(VST2_TEST_INSTRUMENT);
    LogCapture log("fakehost debug\n");
    RecordingOwner owner;
    CFakeHostVST2 host(&owner, instrument.Path());
    host.Init();
    AEffect* effect = instrument.Record().effect;
    // Automation from a thread that is neither the main thread nor the render thread.
    std::thread editor([effect] { CFakeHostVST2::staticHostCallback(effect, audioMasterAutomate, 1, 0, nullptr, 0.75f); });
    editor.join();
    instrument.Setup().automateIndex = 0;  // and from inside a block, on the render thread
    instrument.Setup().automateValue = 0.5f;
    RenderBlock block(32);
    host.Process(&block.context);
    // Both edits reach the owner in the order they were made, with the parameter index as a
    // decimal string.
    EXPECT_EQ(owner.Edits(), (std::vector<std::pair<std::string, double>>{{"1", 0.75}, {"0", 0.5}}));
    host.Quit();
    EXPECT_NE(log.Text().find("| fakehost        | debug  | Plugin asked us to automate parameter 1 0.75\n"),
              std::string::npos);
}

} // namespace
