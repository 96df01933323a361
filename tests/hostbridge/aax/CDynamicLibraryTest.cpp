/*
 * Tests CDynamicLibrary, which loads a module from an absolute path or from a .vst3 bundle folder,
 * hands out exported functions as typed callables, and frees the module on Free, on a new Load or
 * on destruction. CallCounter snapshots the platform layer's load and free counters when built, so
 * each case counts only its own calls. MakeBundle copies the fixture module into a bundle layout
 * inside a temporary folder. Together they show that only absolute paths to real modules load, and
 * that each successful load is matched by exactly one free.
 */
#include "CDynamicLibrary.h"

#include "platform/ModulePath.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using Vantrel::Platform::ModuleCalls;
using Vantrel::Testing::TempFolder;

// A small module that exports "LogModuleWrite".
const std::string kModule = LOG_MODULE_FIXTURE;

// Counts the loads and frees of the platform layer while it lives.
class CallCounter {
public:
    // Both counts are differences from the snapshot mStart takes at construction.
    uint64_t Loads() const { return ModuleCalls().loads - mStart.loads; }
    uint64_t Frees() const { return ModuleCalls().frees - mStart.frees; }

private:
    Vantrel::Platform::ModuleCallCounts mStart = ModuleCalls();
};

std::string MakeBundle(const TempFolder& folder, const std::string& name)
{
    // The bundle layout is NAME.vst3/Contents/x86_64-linux/NAME.so, which ModuleFileFor resolves a
    // bundle to.
    const fs::path inner = fs::path(folder.Path()) / (name + ".vst3") / "Contents" / "x86_64-linux";
    fs::create_directories(inner);
    fs::copy_file(kModule, inner / (name + ".so"));
    // Returns the bundle folder, not the module inside it.
    return folder / (name + ".vst3");
}

TEST(CDynamicLibraryTest, LoadsOnlyAbsoluteModulePathsAndPairsEveryLoadWithOneFree)
{
    TempFolder folder;
    const std::string bundle = MakeBundle(folder, "Synth");
    fs::create_directories(folder / "Empty.vst3");
    struct Case {
        std::string label;
        std::string path;
        bool loads;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"missing", folder / "missing.so", false},
        {"not a module", folder.Write("notes.so", "plain text"), false},
        {"a folder", folder.Path(), false},
        {"a .vst3 folder without its module", folder / "Empty.vst3", false},
        {"a bare name from the search path", "libm.so.6", false},
        {"a relative path", "./" + fs::path(kModule).filename().string(), false},
        {"the program itself", Vantrel::Platform::ProgramPath(), false},
        {"a .vst3 bundle", bundle, true},
        {"a .vst3 bundle with a trailing slash", bundle + "/", true},
        {"a plain .so", kModule, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh counter for each case keeps the counts of earlier cases out.
        CallCounter counter;
        {
            CDynamicLibrary library;
            EXPECT_EQ(library.Load(c.path), c.loads);
            EXPECT_EQ(library.IsLoaded(), c.loads);
            EXPECT_EQ(static_cast<bool>(library.GetFunction<void(const char*)>("LogModuleWrite")), c.loads);
            EXPECT_EQ(counter.Loads(), c.loads ? 1u : 0u);
            // Nothing is freed while the holder lives; its destruction at the closing brace does
            // the freeing.
            EXPECT_EQ(counter.Frees(), 0u);
        }
        // After destruction, the frees equal the loads: one each for a loaded case, none for a
        // refused one.
        EXPECT_EQ(counter.Frees(), counter.Loads());
    }
}

TEST(CDynamicLibraryTest, BundleFolderNamesTheModuleInside)
{
    TempFolder folder;
    const std::string bundle = MakeBundle(folder, "Halvion V3");
    // A bundle folder maps to its inner module with the space in the name kept. A plain module
    // path comes back unchanged.
    EXPECT_EQ(CDynamicLibrary::ModuleFileFor(bundle), bundle + "/Contents/x86_64-linux/Halvion V3.so");
    EXPECT_EQ(CDynamicLibrary::ModuleFileFor(kModule), kModule);
}

TEST(CDynamicLibraryTest, MissingEntryGivesEmptyCallableAndFoundEntryCanBeCalled)
{
    CDynamicLibrary library;
    EXPECT_FALSE(library.GetFunction<void()>("LogModuleWrite")) << "nothing loaded yet";
    ASSERT_TRUE(library.Load(kModule));
    // A symbol the module does not export gives an empty callable rather than an error.
    EXPECT_FALSE(library.GetFunction<void()>("VSTPluginMain"));
    EXPECT_FALSE(library.GetFunction<void()>(""));
    auto configure = library.GetFunction<void(const char*)>("LogModuleConfigure");
    ASSERT_TRUE(configure);
    // Shows that a found entry can be called through the typed callable.
    configure("/nonexistent/log.conf");
}

TEST(CDynamicLibraryTest, FreeAndANewHolderReleaseTheOldModuleFirst)
{
    CallCounter counter;
    auto holder = std::make_unique<CDynamicLibrary>();
    ASSERT_TRUE(holder->Load(kModule));
    holder->Free();
    EXPECT_FALSE(holder->IsLoaded());
    EXPECT_FALSE(holder->GetFunction<void(const char*)>("LogModuleWrite"));
    EXPECT_EQ(counter.Frees(), 1u);
    holder->Free();
    EXPECT_EQ(counter.Frees(), 1u) << "a second Free releases nothing";

    ASSERT_TRUE(holder->Load(kModule));
    // Three loads so far: the first, the one after Free and this one. Two frees: the explicit Free
    // and the one this reload made.
    ASSERT_TRUE(holder->Load(kModule)) << "loading again releases the module held before";
    EXPECT_EQ(counter.Loads(), 3u);
    EXPECT_EQ(counter.Frees(), 2u);

    holder = std::make_unique<CDynamicLibrary>();
    // Assigning the unique_ptr destroys the old holder, and its destructor freed the module it
    // held.
    EXPECT_EQ(counter.Frees(), 3u) << "installing a new holder released the old one's module";
    EXPECT_FALSE(holder->Load(""));
    holder.reset();
    // A failed Load leaves nothing held, so destroying the holder adds no free.
    EXPECT_EQ(counter.Frees(), 3u) << "a holder whose Load failed frees nothing";
}

} // namespace
