// The diagnostic run at Init when "bundle" is logged at "debug".
#include "CFakeHostVST2.h"
#include "Vst2TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Vantrel::Testing;

// The start of every line the init source logs at debug.
constexpr const char* kInit = "| init            | debug  | ";

class Vst2SelfCheck : public testing::Test {
protected:
    // Opens and closes the instrument with `config`; the log's text.
    std::string OpenWith(const std::string& config)
    {
        // The capture lives only for this call, so each run's text is separate.
        LogCapture log(config);
        RecordingOwner owner;
        CFakeHostVST2 host(&owner, instrument.Path());
        host.Init();
        // Taken before Quit, so the opcodes stop at the end of Init.
        opcodesAfterInit = instrument.Opcodes();
        host.Quit();
        return log.Text();
    }
    // A whole line with its prefix and newline, so a search cannot match inside a longer message.
    static std::string Line(const std::string& text) { return kInit + text + "\n"; }

    TestInstrument instrument{VST2_TEST_INSTRUMENT};
    std::vector<VstInt32> opcodesAfterInit;
};

TEST_F(Vst2SelfCheck, EffectWithoutProgramsAndParametersIsDescribedAndProcessedFiveTimes)
{
    instrument.Setup().numPrograms = 0;
    instrument.Setup().numParams = 0;
    instrument.Setup().numInputs = 0;
    // "bundle debug" switches the check on. "init debug" makes its lines visible.
    const std::string text = OpenWith("bundle debug\ninit debug\n");
    for (const char* line :
         {"*** This is a 64 Bit Build! ***",
          "VstIntPtr = 8 Bytes, VstInt32 = 4 Bytes, Pointer = 8 Bytes, AEffect = 192 Bytes",
          "HOST> Init check sequence...", "HOST> Gathering properties...", "Name = Halvion V3", "Vendor = Vantrel",
          "Product = Halvion V3", "numPrograms = 0", "numParams = 0", "numInputs = 0", "numOutputs = 2",
          "Iterate Program OK", "Iterate parameters OK", "Can do receiveVstEvents", "Can do receiveVstMidiEvent",
          "Can do midiProgramNames", "Can-Do OK", "HOST> Resume effect...", "HOST> Suspend effect...", "HOST> Done..."})
        EXPECT_NE(text.find(Line(line)), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(CountOf(text, Line("HOST> Process Replacing...")), 5u);
    // With no programs, no program name is listed.
    EXPECT_EQ(text.find("Program 0"), std::string::npos);
    EXPECT_EQ(text.find("Platform verification failed"), std::string::npos);

    // Resumed, five blocks of 512, suspended; then program 0.
    std::vector<VstInt32> processing(opcodesAfterInit.end() - 8, opcodesAfterInit.end());
    // The last 8 opcodes are resume, five process calls, suspend, then the host setting program 0.
    EXPECT_EQ(processing, (std::vector<VstInt32>{effMainsChanged, kHalvionProcessCall, kHalvionProcessCall,
                                                 kHalvionProcessCall, kHalvionProcessCall, kHalvionProcessCall,
                                                 effMainsChanged, effSetProgram}));
    // Each check block is 512 frames long.
    EXPECT_EQ(instrument.Record().lastFrames, 512);
}

TEST_F(Vst2SelfCheck, ProgramNamesParametersAndCapabilities)
{
    // With three programs, the names of 0 and 2 are listed. The parameter lines show name, value,
    // unit and normalized value.
    instrument.Setup().numPrograms = 3;
    const std::string text = OpenWith("bundle debug\ninit debug\n");
    for (const char* line : {"Program 0: Program 0", "Program 2: Program 2", "Param 0: Gain[0.50,dB] normalized = 0.5",
                             "Param 1: Release[0.30,s] normalized = 0.3", "yes"})
        EXPECT_NE(text.find(Line(line)), std::string::npos) << line << "\n" << text;
    // Indexed names change no program: only the host's own program 0 is set.
    EXPECT_EQ(std::count(opcodesAfterInit.begin(), opcodesAfterInit.end(), effSetProgram), 1);
}

TEST_F(Vst2SelfCheck, ProgramsWithoutIndexedNamesAreVisited)
{
    // Without indexed names, the check has to select each program in turn to read its name.
    instrument.Setup().numPrograms = 3;
    instrument.Setup().indexedProgramNames = false;
    const std::string text = OpenWith("bundle debug\ninit debug\n");
    EXPECT_NE(text.find(Line("Program 1: Program 1")), std::string::npos) << text;
    std::vector<VstIntPtr> programs;
    // Reads the record directly, because Opcodes keeps only opcodes and this test needs each
    // call's value.
    for (int i = 0; i < instrument.Record().numCalls; ++i)
        if (instrument.Record().calls[i].opcode == effSetProgram)
            programs.push_back(instrument.Record().calls[i].value);
    // The check visits programs 0, 1 and 2, then the host sets its own program 0.
    EXPECT_EQ(programs, (std::vector<VstIntPtr>{0, 1, 2, 0}));
}

TEST_F(Vst2SelfCheck, CapabilityAnswerTexts)
{
    for (const auto& [answer, text] : std::vector<std::pair<VstInt32, std::string>>{
             {-1, "definitely not!"}, {0, "don't know"}, {1, "yes"}, {7, "?????"}}) {
        instrument.Setup().otherCanDoAnswer = answer;
        const std::string log = OpenWith("bundle debug\ninit debug\n");
        const std::size_t question = log.find(Line("Can do midiProgramNames"));
        ASSERT_NE(question, std::string::npos);
        // The search starts at the question, so the answer found is the one that follows it.
        EXPECT_NE(log.find(Line(text), question), std::string::npos) << answer;
    }
}

TEST_F(Vst2SelfCheck, NotRunUnlessBundleIsLoggedAtDebug)
{
    // Bundle at info, or not configured at all: the check does not run.
    for (const char* config : {"bundle info\ninit debug\n", "init debug\n"}) {
        // The record outlives each OpenWith, so it is cleared before every run.
        instrument.ClearCalls();
        const std::string text = OpenWith(config);
        EXPECT_EQ(text.find("| init "), std::string::npos) << config;
        // Without the check, Init sends only open, resume and program 0.
        EXPECT_EQ(opcodesAfterInit, (std::vector<VstInt32>{effOpen, effMainsChanged, effSetProgram})) << config;
    }
}

} // namespace
