// The aaxhost program and the hostbridge modules, run as separate processes.
#include "support/RunCommand.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

using Vantrel::Testing::ProgramRun;
using Vantrel::Testing::Quoted;
using Vantrel::Testing::RunCommand;

// Built once from the program's build path; every test appends its arguments to it to form a
// command line.
const std::string kProgram = Quoted(AAXHOST_PROGRAM);

TEST(AAXHostProgramTest, DescribePrintsTheWholeDescriptionOfTheTestEffect)
{
    const ProgramRun run = RunCommand(kProgram + " describe " + Quoted(AAX_TEST_GAIN_EFFECT));
    EXPECT_EQ(run.exitCode, 0) << run;
    // Each line is looked for anywhere in the output, in any order. The trailing newline stops a
    // prefix from matching, so "Package version: 3" cannot match a longer version.
    for (const char* line : {"Registration: 0\n", "Manufacturer: Vantrel\n", "Package: TestGain\n",
                             "Package version: 3\n", "Effect: com.vantrel.aax.TestGain (1 component)\n",
                             "  Effect[0].Component[0].AddAuxOutputStem(0, 0x10002, \"Stem_15\") = 0\n",
                             "  Collection.SetPackageVersion(3) = 0\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
}

TEST(AAXHostProgramTest, ExitCodesForUsageAndUnloadableLibraries)
{
    Vantrel::Testing::TempFolder folder;
    // Usage errors (no command, no path, a command not accepted with this argument) exit with 1,
    // and modules that cannot be loaded exit with 2. The output stays empty in every case.
    const struct {
        std::string arguments;
        int exitCode;
    } cases[] = {
        {"", 1},
        {"describe", 1},
        {"play " + Quoted(AAX_TEST_GAIN_EFFECT), 1},
        {"describe " + Quoted(folder / "missing.so"), 2},
        {"describe " + Quoted(folder.Write("text.so", "not a module")), 2},
        {"describe " + Quoted(LOG_MODULE_FIXTURE), 2},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunCommand(kProgram + " " + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run;
        EXPECT_EQ(run.output, "") << c.arguments;
    }
}

TEST(AAXHostProgramTest, HostBridgeModulesOfBothKindsRegisterTheirPackage)
{
    for (const char* module : {HOSTBRIDGE_VST3_MODULE, HOSTBRIDGE_VST_MODULE}) {
        const ProgramRun run = RunCommand(kProgram + " describe " + Quoted(module));
        EXPECT_EQ(run.exitCode, 0) << module << "\n" << run;
        // The three lines are matched as one string, so they must appear together and in this
        // order.
        EXPECT_NE(run.output.find("Manufacturer: Vantrel\nPackage: Halvion V3\nPackage version: 1\n"),
                  std::string::npos)
            << run.output;
    }
}

TEST(AAXHostProgramTest, HostBridgeModulesExportTheSevenEntryPointsAndNothingElse)
{
    const std::set<std::string> expected = {"ACFCanUnloadNow",      "ACFGetClassFactory", "ACFGetSDKVersion",
                                            "ACFRegisterComponent", "ACFRegisterPlugin",  "ACFShutdown",
                                            "ACFStartup"};
    for (const char* module : {HOSTBRIDGE_VST3_MODULE, HOSTBRIDGE_VST_MODULE}) {
        // --defined-only drops imported symbols, so only what the module itself exports is listed.
        const ProgramRun run = RunCommand("nm -D --defined-only " + Quoted(module));
        ASSERT_EQ(run.exitCode, 0) << module << "\n" << run;
        std::set<std::string> exported;
        std::istringstream lines(run.output);
        std::string address, type, name;
        // Each listed symbol gives an address, a type letter and a name, read as three
        // whitespace-separated fields.
        while (lines >> address >> type >> name)
            exported.insert(name);
        // A set comparison, so both a missing and an extra export fail.
        EXPECT_EQ(exported, expected) << module;
    }
}

} // namespace
