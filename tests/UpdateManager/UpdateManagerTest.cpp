#include "ConfirmFile.h"
#include "EngineConstants.h"
#include "FileDigest.h"
#include "HeldDownloader.h"
#include "InstallThread.h"
#include "support/InstallerScripts.h"
#include "UpdateManager.h"
#include "servers/ResourcesServer.h"
#include "support/LogTestSupport.h"
#include "support/WaitUntil.h"
#include "../platform/FakeExecutable.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <vector>

using namespace Vantrel::Testing;
using namespace Vantrel::UpdateManager;
using Vantrel::Servers::ResourcesServer;

namespace {

// Records every event the manager raises, in order.
struct EventLog : Vantrel::IEventListener<ProductChangedEvent>,
                  Vantrel::IEventListener<DownloadProgressEvent>,
                  Vantrel::IEventListener<InstallFinishedEvent>,
                  Vantrel::IEventListener<ProductListChangedEvent> {
    explicit EventLog(UpdateManager& manager) : manager(manager)
    {
        manager.AddListener<ProductChangedEvent>(this);
        manager.AddListener<DownloadProgressEvent>(this);
        manager.AddListener<InstallFinishedEvent>(this);
        manager.AddListener<ProductListChangedEvent>(this);
    }
    ~EventLog() override
    {
        manager.RemoveListener<ProductChangedEvent>(this);
        manager.RemoveListener<DownloadProgressEvent>(this);
        manager.RemoveListener<InstallFinishedEvent>(this);
        manager.RemoveListener<ProductListChangedEvent>(this);
    }
    void OnEvent(const ProductChangedEvent& e) override
    {
        events.push_back("changed " + e.key.first + " " + ProductStateName(manager.GetProductData(e.key).installer.GetState()));
    }
    void OnEvent(const DownloadProgressEvent& e) override
    {
        if (e.done)
            events.push_back("progress done " + std::to_string(static_cast<int>(e.progress)));
        else
            ++progressEvents;
    }
    void OnEvent(const InstallFinishedEvent& e) override
    {
        events.push_back(std::string("install finished ") + (e.success ? "success" : "failure"));
    }
    void OnEvent(const ProductListChangedEvent&) override { events.push_back("list changed"); }

    UpdateManager& manager;
    std::vector<std::string> events;
    int progressEvents = 0;
};

class UpdateManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        FreshEngine(logFolder, "update_manager debug\ntiming notice\ndownload info\ninstall info\n");
    }
    void TearDown() override
    {
        events.reset();
        manager.reset();
        EndEngine();
    }

    // A release of `sku` whose installer is a script running `body`, named "setup-SKU.exe" unless named.
    std::string Publish(const std::string& sku, const std::string& body, const std::string& extra = "",
                        std::string installerName = "")
    {
        if (installerName.empty())
            installerName = "setup-" + sku + ".exe";
        const std::string folder = "soft/" + sku + "/windows/";
        releases.Write(folder + "release.json", R"({"product_sku": ")" + sku + R"(", "name": "Product )" + sku +
                                                    R"(", "version": "1.2", "resources_site_link": "http://site")" +
                                                    extra + "}");
        return WriteInstallerScript(releases, folder + installerName, body);
    }

    UpdateManager& Manager(const std::string& server, const std::string& scannerDefinition = "")
    {
        events.reset(); // it listens to the manager it replaces
        manager = std::make_unique<UpdateManager>(scannerDefinition, server, "windows");
        events = std::make_unique<EventLog>(*manager);
        return *manager;
    }

    ResourcesServer& Server()
    {
        if (!server)
            server = std::make_unique<ResourcesServer>(releases.Path());
        return *server;
    }

    // Where the manager keeps a download: in the product's folder, inside a folder of its own in Downloads.
    std::string Downloaded(const std::string& name, const std::string& sku = "SKU1") const
    {
        return (std::filesystem::path(downloads.Path()) / kDownloadSubfolder / ("soft_" + sku) / name).string();
    }

    // The folder that earlier updaters shared, empty and the user's own.
    void FreshSharedFolder()
    {
        const std::string shared = downloads / kDownloadSubfolder;
        std::filesystem::remove_all(shared);
        std::filesystem::create_directory(shared);
        std::filesystem::permissions(shared, std::filesystem::perms::owner_all);
    }

    ProductState StateOf(const ProductKey& key) { return manager->GetProductData(key).installer.GetState(); }

    // Drives the manager as the window's timer does, until `done` holds.
    template <class Condition>
    bool PollUntil(Condition done)
    {
        return WaitUntil([&] {
            manager->Poll();
            manager->ProcessCompletedInstall();
            return done();
        });
    }

    CapturedOutput output;
    TempFolder logFolder;
    TempFolder releases;
    TempFolder downloads;
    ScopedEnvironment downloadsFolder{"VANTREL_DOWNLOADS_DIR", downloads.Path().c_str()};
    std::unique_ptr<ResourcesServer> server;
    std::unique_ptr<UpdateManager> manager;
    std::unique_ptr<EventLog> events;
};

TEST_F(UpdateManagerTest, UnreachableServerLeavesAnEmptyRecord)
{
    const ProductKey key{"SKU1", "soft"};
    UpdateManager& m = Manager("127.0.0.1:1");
    m.CheckProduct(key, "0.0");
    EXPECT_EQ(StateOf(key), ProductState::Unknown);
    EXPECT_EQ(m.GetProductData(key).description.sku, "SKU1");
    EXPECT_TRUE(m.GetProductData(key).description.name.empty());
    EXPECT_EQ(events->events, (std::vector<std::string>{"changed SKU1 unknown", "list changed"}));
    EXPECT_THROW(m.GetProductData({"never", "soft"}), std::out_of_range);
    EXPECT_FALSE(m.LaunchDownload({"never", "soft"}, true));
    EXPECT_FALSE(m.StopDownload({"never", "soft"}, true));
    EndEngine();
    const std::string log = output.Text();
    EXPECT_EQ(CountOf(log, " Could not connect to resources server.\n"), 1u);
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\| timing +\| notice \| ProcessProductInfo : \d+ ms\n)")));
    EXPECT_NE(log.find("Could not find product info for never while launching download\n"), std::string::npos);
}

TEST_F(UpdateManagerTest, MalformedServerAddressFailsTheQueryWithALogLine)
{
    const ProductKey key{"SKU1", "soft"};
    Manager("http://127.0.0.1:99999999").CheckProduct(key, "0.0");
    EXPECT_EQ(StateOf(key), ProductState::Unknown);
    EndEngine();
    EXPECT_NE(output.Text().find(" Could not get product information for SKU1"), std::string::npos);
}

// A name that could leave the download folder, or pose as the updater's own run folder, is a bad link.
TEST_F(UpdateManagerTest, InstallerNameThatIsNoFileOfItsOwnIsAnUnusableDescription)
{
    for (const char* link : {"http://127.0.0.1:1/files/..%2F..%2Fescape.sh", "http://127.0.0.1:1/files/.run"}) {
        SCOPED_TRACE(link);
        Publish("SKU1", "exit 0", std::string(R"(, "permalink": ")") + link + "\"");
        const ProductKey key{"SKU1", "soft"};
        Manager(Server().BaseAddress()).CheckProduct(key, "0.0");
        EXPECT_TRUE(manager->GetProductData(key).description.permalink.empty());
        EXPECT_EQ(StateOf(key), ProductState::Unknown);
    }
    EndEngine();
    EXPECT_EQ(CountOf(output.Text(), " Could not get product information for SKU1: invalid description data\n"), 2u);
}

TEST_F(UpdateManagerTest, ProductDumpShowsTheLinkWithoutItsUserInformation)
{
    Publish("SKU1", "exit 0", R"(, "permalink": "http://ann:Secret7@127.0.0.1:1/files/setup.exe")");
    const ProductKey key{"SKU1", "soft"};
    Manager(Server().BaseAddress()).CheckProduct(key, "0.0");
    EXPECT_EQ(manager->GetProductData(key).description.permalink, "http://ann:Secret7@127.0.0.1:1/files/setup.exe");
    EndEngine();
    const std::string log = output.Text();
    EXPECT_EQ(CountOf(log, "\n  URL:            http://127.0.0.1:1/files/setup.exe\n"), 1u) << log;
    EXPECT_EQ(CountOf(log, "Secret7"), 0u) << log;
}

// The whole road: query, a download cut off three times and resumed, the confirm file, a silent install.
TEST_F(UpdateManagerTest, UpdatesAProductFromQueryToInstall)
{
    // Large enough that a throttled transfer cannot end before a stop, however late the test thread runs.
    const std::string published = Publish("SKU1", "exit 0\n# " + std::string(3000000, 'x'));
    const ProductKey key{"SKU1", "soft"};
    UpdateManager& m = Manager(Server().BaseAddress());
    m.CheckProduct(key, "0.0");
    ASSERT_EQ(StateOf(key), ProductState::UpdateNeeded);
    const std::string installer = Downloaded("setup-SKU1.exe");
    EXPECT_EQ(m.GetProductData(key).installer.GetPath(), installer);

    Server().SetThrottle(200000);
    ASSERT_TRUE(m.LaunchDownload(key, true));
    for (int cut = 0; cut < 3; ++cut) {
        ASSERT_TRUE(WaitUntil([&] { return FileSize(installer) > (cut + 1) * 40000; }));
        m.StopDownload(key, false);
        ASSERT_TRUE(PollUntil([&] { return StateOf(key) == ProductState::DownloadPaused; }));
        if (cut == 2)
            Server().SetThrottle(0); // the last resume runs to the end at full speed
        ASSERT_TRUE(m.LaunchDownload(key, false)) << "resumes from the partial file";
    }
    ASSERT_TRUE(PollUntil([&] { return StateOf(key) == ProductState::InstallerAvailable; }));
    EXPECT_EQ(ReadFile(installer), ReadFile(published));
    EXPECT_EQ(ReadFile(installer + ".confirm"), "{\r\n    \"size\": \"" + std::to_string(FileSize(published)) +
                                                     "\",\r\n    \"checksum\": \"" + FileMd5Hex(published) +
                                                     "\"\r\n}\r\n");
    EXPECT_GT(events->progressEvents, 0);

    ASSERT_TRUE(m.LaunchInstaller(key, true));
    EXPECT_EQ(StateOf(key), ProductState::InstallerStart);
    ASSERT_TRUE(PollUntil([&] { return !events->events.empty() && events->events.back().starts_with("install finished"); }));
    EXPECT_EQ(RecordedArguments(published), "/SILENT\n");

    const std::vector<std::string> expected = {
        "changed SKU1 update needed",
        "list changed",
        "changed SKU1 download paused",
        "changed SKU1 download paused",
        "changed SKU1 download paused",
        "progress done 100",
        "changed SKU1 installer available",
        "changed SKU1 install in progress",
        "changed SKU1 install complete",
        "list changed",
        "install finished failure",  // no scanner here: the installed version stays unknown
    };
    std::vector<std::string> seen;
    for (const std::string& event : events->events)  // the poll repeats "install complete" until it is taken back
        if (seen.empty() || event != seen.back() || event != "changed SKU1 install complete")
            seen.push_back(event);
    EXPECT_EQ(seen, expected);

    EndEngine();
    const std::string log = output.Text();
    EXPECT_NE(log.find("State for product SKU1 (soft) switch from download in progress to installer available\n"),
              std::string::npos);
    EXPECT_NE(log.find("Install of product 'soft/SKU1' failed or was cancelled\n"), std::string::npos);
}

// A release whose installer is installed for real: the scanner finds the version it puts in place, and
// the install is reported a success.
TEST_F(UpdateManagerTest, SuccessfulInstallIsReportedAsSuch)
{
    TempFolder machine;
    ScopedEnvironment programFiles{"VANTREL_PROGRAMFILES_X64_DIR", machine.Path().c_str()};
    const std::string staged = machine.Write("staged/SKU1.exe", FakeExecutable(1, 2, 0, 0));
    const std::string definition = machine.Write(
        "scanner.json", R"json({"scanner": [{"name": "One", "sku": "SKU1", "rules": {"file": "<pf64>/Maker/SKU1.exe"}}]})json");
    Publish("SKU1", "mkdir -p \"" + machine / "Maker" + "\" && cp \"" + staged + "\" \"" + machine / "Maker/SKU1.exe\"");
    const ProductKey key{"SKU1", "soft"};
    UpdateManager& m = Manager(Server().BaseAddress(), definition);
    m.CheckProduct(key, "0.0");
    ASSERT_TRUE(m.LaunchDownload(key, true));
    ASSERT_TRUE(PollUntil([&] { return StateOf(key) == ProductState::InstallerAvailable; }));
    ASSERT_TRUE(m.LaunchInstaller(key, true));
    ASSERT_TRUE(PollUntil([&] { return !events->events.empty() && events->events.back().starts_with("install finished"); }));
    EXPECT_EQ(events->events.back(), "install finished success");
    EXPECT_EQ(StateOf(key), ProductState::UpToDate);
    EXPECT_EQ(m.GetProductData(key).description.localVersion, "1.2.0.0");
    EndEngine();
    EXPECT_NE(output.Text().find("Install of product 'soft/SKU1' succeeded\n"), std::string::npos);
}

// Whatever name the server gives, the manager writes, empties and deletes only files of its own folder:
// a user's file of that name in Downloads is left alone, also when the download fails.
TEST_F(UpdateManagerTest, UsersFilesInDownloadsAreNeverTouched)
{
    Publish("SKU1", "exit 0", R"(, "permalink": ")" + Server().BaseAddress() + R"(/downloads/gone/thesis.pdf")");
    const std::string thesis = downloads.Write("thesis.pdf", "four years of work");
    const ProductKey key{"SKU1", "soft"};
    UpdateManager& m = Manager(Server().BaseAddress());
    m.CheckProduct(key, "0.0");
    EXPECT_EQ(m.GetProductData(key).installer.GetPath(), Downloaded("thesis.pdf"));
    ASSERT_TRUE(m.LaunchDownload(key, true));
    ASSERT_TRUE(PollUntil([&] { return StateOf(key) == ProductState::DownloadError; }));
    ASSERT_TRUE(m.LaunchDownload(key, false));
    ASSERT_TRUE(PollUntil([&] { return StateOf(key) == ProductState::DownloadError; }));
    EXPECT_EQ(ReadFile(thesis), "four years of work");
    struct stat own {};
    ASSERT_EQ(::lstat((downloads / kDownloadSubfolder).c_str(), &own), 0);
    EXPECT_EQ(own.st_mode & 0777, 0700u) << "a folder that nobody else can write";
}

// A fresh account may have no Downloads folder yet: it is made when its parent exists. With no folder
// to be had, the download is refused with a reason for the user, and nothing lands in the working folder.
TEST_F(UpdateManagerTest, DownloadsFolderThatIsMissingOrCannotBeMade)
{
    Publish("SKU1", "exit 0");
    struct Case {
        const char* name;
        std::optional<std::string> folder; // none: no Downloads folder can be determined
        bool launched;
        std::string refusal;
    };
    const Case cases[] = {
        {"missing, parent exists", downloads / "Downloads", true, ""},
        {"parent missing", downloads / "no/Downloads", false,
         "Can't use download dir '" + downloads / "no/Downloads/" + kDownloadSubfolder + "': No such file or directory."},
        {"none", std::nullopt, false, "No Downloads folder: the update of SKU1 cannot be downloaded."},
    };
    const auto workingFolder = std::filesystem::current_path();
    std::filesystem::current_path(downloads.Path());
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScopedEnvironment folder{"VANTREL_DOWNLOADS_DIR", test.folder ? test.folder->c_str() : nullptr};
        ScopedEnvironment xdg{"XDG_DOWNLOAD_DIR", nullptr};
        ScopedEnvironment home{"HOME", nullptr};
        const ProductKey key{"SKU1", "soft"};
        UpdateManager& m = Manager(Server().BaseAddress());
        m.CheckProduct(key, "0.0");
        EXPECT_EQ(m.LaunchDownload(key, true), test.launched);
        EXPECT_EQ(m.GetRefusal(), test.refusal);
        if (test.launched)
            EXPECT_TRUE(PollUntil([&] { return StateOf(key) == ProductState::InstallerAvailable; }));
        events.reset();
        manager.reset();
    }
    std::filesystem::current_path(workingFolder);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(downloads / "Downloads") / kDownloadSubfolder / "soft_SKU1" / "setup-SKU1.exe"));
    EXPECT_FALSE(std::filesystem::exists(downloads / "no"));
    EXPECT_FALSE(std::filesystem::exists(downloads / "setup-SKU1.exe")) << "never the working folder";
}

// Two updaters for one product: the second is refused before it touches anything of the product's, also
// while the first holds the product and has no file of its own yet.
TEST_F(UpdateManagerTest, SecondUpdaterOfAProductIsRefused)
{
    Publish("SKU1", "exit 0");
    const ProductKey key{"SKU1", "soft"};
    UpdateManager& first = Manager(Server().BaseAddress());
    first.CheckProduct(key, "0.0");
    HeldDownloader held;
    first.GetProductData(key).downloader = held.Shared();
    ASSERT_TRUE(first.LaunchDownload(key, true));
    ASSERT_FALSE(std::filesystem::exists(Downloaded("setup-SKU1.exe")));
    // An earlier version's download that turns up meanwhile is not the second one's to take.
    const std::string leftover = downloads.Write(std::string(kDownloadSubfolder) + "/setup-SKU1.exe", "partial");
    {
        UpdateManager second("", Server().BaseAddress(), "windows");
        second.CheckProduct(key, "0.0");
        EXPECT_FALSE(second.LaunchDownload(key, true));
        EXPECT_EQ(second.GetRefusal(), "Another update of SKU1 is running.");
    }
    EXPECT_EQ(ReadFile(leftover), "partial");
    EXPECT_FALSE(std::filesystem::exists(Downloaded("setup-SKU1.exe")));
    held.Release();
    ASSERT_TRUE(PollUntil([&] { return StateOf(key) != ProductState::DownloadInProgress; }));
    EXPECT_EQ(StateOf(key), ProductState::InstallerAvailable) << "the first download went on undisturbed";
}

// A stop, a discard or a new forced launch that comes between the launch and the start of its download
// is kept: the download it ends transfers nothing and leaves no file behind.
TEST_F(UpdateManagerTest, StopOrDiscardBeforeTheDownloadStartsIsKept)
{
    const std::string published = Publish("SKU1", "exit 0");
    const uint64_t installerSize = static_cast<uint64_t>(FileSize(published));
    const ProductKey key{"SKU1", "soft"};
    struct Case {
        const char* name;
        std::function<bool(UpdateManager&)> act;
        ProductState settled;
        uint64_t bytesSent;
    };
    const Case cases[] = {
        {"stop", [&](UpdateManager& m) { return m.StopDownload(key, false); }, ProductState::DownloadPaused, 0},
        {"discard", [&](UpdateManager& m) { return m.DiscardDownload(key); }, ProductState::DownloadPaused, 0},
        {"forced launch", [&](UpdateManager& m) { return m.LaunchDownload(key, true); }, ProductState::InstallerAvailable,
         installerSize},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        UpdateManager& m = Manager(Server().BaseAddress());
        m.CheckProduct(key, "0.0");
        HeldDownloader held;
        m.GetProductData(key).downloader = held.Shared();
        Server().ResetCounters();
        ASSERT_TRUE(m.LaunchDownload(key, true));
        ASSERT_TRUE(test.act(m));
        held.Release();
        ASSERT_TRUE(PollUntil([&] { return StateOf(key) != ProductState::DownloadInProgress; }));
        EXPECT_EQ(StateOf(key), test.settled);
        EXPECT_EQ(Server().Counters().bytesSent, test.bytesSent);
        EXPECT_EQ(std::filesystem::exists(Downloaded("setup-SKU1.exe")), test.bytesSent > 0);
    }
}

// A download that failed its check is thrown away by the next launch, even without force: resuming it
// would only confirm the same bad bytes.
TEST_F(UpdateManagerTest, FailedDownloadStartsOverAtTheNextLaunch)
{
    const std::string published = Publish("SKU1", "exit 0", R"(, "checksum": "00000000000000000000000000000000")");
    const ProductKey key{"SKU1", "soft"};
    UpdateManager& m = Manager(Server().BaseAddress());
    m.CheckProduct(key, "0.0");
    ASSERT_TRUE(m.LaunchDownload(key, true));
    ASSERT_TRUE(PollUntil([&] { return StateOf(key) == ProductState::DownloadError; }));
    Server().ResetCounters();
    ASSERT_TRUE(m.LaunchDownload(key, false));
    ASSERT_TRUE(PollUntil([&] { return StateOf(key) == ProductState::DownloadError; }));
    EXPECT_EQ(Server().Counters().bytesSent, static_cast<uint64_t>(FileSize(published))) << "the whole file again";
    EXPECT_EQ(FileSize(Downloaded("setup-SKU1.exe")), FileSize(published));
}

// A query that changes the link while a download runs leaves that download alone; once it is done, the
// product follows the new link.
TEST_F(UpdateManagerTest, PermalinkThatChangesBetweenQueries)
{
    const std::string published = Publish("SKU1", "exit 0\n# " + std::string(200000, 'x'));
    const ProductKey key{"SKU1", "soft"};
    UpdateManager& m = Manager(Server().BaseAddress());
    m.CheckProduct(key, "0.0");
    const std::string firstLink = m.GetProductData(key).description.permalink;
    Server().SetThrottle(400000);
    ASSERT_TRUE(m.LaunchDownload(key, true));
    ASSERT_TRUE(WaitUntil([&] { return FileSize(Downloaded("setup-SKU1.exe")) > 20000; }));
    std::filesystem::rename(published, std::filesystem::path(published).replace_filename("setup-SKU1-v2.exe"));
    m.RefreshProduct(key);
    EXPECT_NE(m.GetProductData(key).description.permalink, firstLink);
    EXPECT_EQ(m.GetProductData(key).installer.GetUrl(), firstLink) << "the running download keeps its link";
    EXPECT_EQ(m.GetProductData(key).installer.GetPath(), Downloaded("setup-SKU1.exe"));
    Server().SetThrottle(0);
    ASSERT_TRUE(PollUntil([&] { return StateOf(key) != ProductState::DownloadInProgress; }));
    EXPECT_EQ(m.GetProductData(key).installer.GetUrl(), m.GetProductData(key).description.permalink);
    EXPECT_EQ(m.GetProductData(key).installer.GetPath(), Downloaded("setup-SKU1-v2.exe"));
    EXPECT_EQ(StateOf(key), ProductState::UpdateNeeded) << "the new installer is not there yet";
}

TEST_F(UpdateManagerTest, ConfirmFileThatCannotBeWrittenLeavesTheDownloadPaused)
{
    Publish("SKU1", "exit 0");
    const ProductKey key{"SKU1", "soft"};
    UpdateManager& m = Manager(Server().BaseAddress());
    m.CheckProduct(key, "0.0");
    downloads.Write(std::string(kDownloadSubfolder) + "/soft_SKU1/setup-SKU1.exe.confirm/in-the-way", "");  // a folder where the file should go
    ASSERT_TRUE(m.LaunchDownload(key, true));
    ASSERT_TRUE(PollUntil([&] { return StateOf(key) != ProductState::DownloadInProgress; }));
    EXPECT_EQ(StateOf(key), ProductState::DownloadPaused);
    EndEngine();
    EXPECT_NE(output.Text().find("| error  | Could not write confirm file "), std::string::npos);
}

TEST_F(UpdateManagerTest, RefusedHandOverLeavesInstallInProgress)
{
    FreshEngine(logFolder, "update_manager error\n");  // 34 products' worth of detail would overrun the ring
    // Products whose installers lie downloaded and confirmed, so that they start "installer available".
    InstallerGate gate(downloads);
    std::vector<ProductKey> keys;
    for (size_t i = 0; i <= InstallThread::kQueueCapacity + 1; ++i) {
        const std::string sku = "P" + std::to_string(100 + i);
        const std::string body = i == 0 ? gate.WaitCode() : "exit 0";
        const std::string published = Publish(sku, body);
        std::filesystem::create_directories(Downloaded("", sku));
        std::filesystem::copy_file(published, Downloaded("setup-" + sku + ".exe", sku));
        WriteConfirmFile(Downloaded("setup-" + sku + ".exe.confirm", sku), FileSize(published), FileMd5Hex(published));
        keys.push_back({sku, "soft"});
    }
    UpdateManager& m = Manager(Server().BaseAddress());
    for (const ProductKey& key : keys)
        m.CheckProduct(key, "0.0");

    ASSERT_TRUE(m.LaunchInstaller(keys[0], true));
    m.Poll();
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(releases / "soft/P100/windows/setup-P100.exe.args"); }));
    for (size_t i = 1; i < keys.size(); ++i)
        ASSERT_TRUE(m.LaunchInstaller(keys[i], true));
    m.Poll();
    EXPECT_EQ(StateOf(keys.back()), ProductState::InstallerAvailable) << "the queue was full: not left in progress";
    EXPECT_EQ(StateOf(keys[keys.size() - 2]), ProductState::InstallInProgress);
    gate.Open();
    EndEngine();
    EXPECT_NE(output.Text().find("Install queue is full: installer for Product " + keys.back().first), std::string::npos);
}

// Two updaters of two products whose links end in the same name, at once: each download lands in a
// file of its own product, and each install runs its own product's installer.
TEST_F(UpdateManagerTest, TwoProductsWithOneInstallerNameKeepTheirOwnFiles)
{
    const std::string ran = downloads / "ran";
    const std::map<std::string, std::string> published = {
        {"SKU1", Publish("SKU1", "echo SKU1 >> '" + ran + "'\n# " + std::string(200000, '1'), "", "setup.exe")},
        {"SKU2", Publish("SKU2", "echo SKU2 >> '" + ran + "'\n# " + std::string(300000, '2'), "", "setup.exe")},
    };
    Server().SetThrottle(400000);
    std::map<std::string, std::unique_ptr<UpdateManager>> updaters;
    for (const auto& [sku, installer] : published) {
        auto& m = updaters[sku] = std::make_unique<UpdateManager>("", Server().BaseAddress(), "windows");
        m->CheckProduct({sku, "soft"}, "0.0");
        ASSERT_TRUE(m->LaunchDownload({sku, "soft"}, true)) << sku;
    }
    for (const auto& [sku, m] : updaters) {
        const ProductKey key{sku, "soft"};
        ASSERT_TRUE(WaitUntil([&] {
            m->Poll();
            return m->GetProductData(key).installer.GetState() != ProductState::DownloadInProgress;
        }));
        const Installer& installer = m->GetProductData(key).installer;
        EXPECT_EQ(installer.GetState(), ProductState::InstallerAvailable) << sku;
        EXPECT_TRUE(ReadFile(installer.GetPath().string()) == ReadFile(published.at(sku))) << sku << ": another's bytes";
    }
    for (const auto& [sku, m] : updaters) {
        const ProductKey key{sku, "soft"};
        ASSERT_TRUE(m->LaunchInstaller(key, true)) << sku;
        ASSERT_TRUE(WaitUntil([&] {
            m->Poll();
            m->ProcessCompletedInstall();
            return m->GetProductData(key).installer.GetState() != ProductState::InstallInProgress &&
                   m->GetProductData(key).installer.GetState() != ProductState::InstallerStart;
        }));
    }
    EXPECT_EQ(ReadFile(ran), "SKU1\nSKU2\n");
}

// A download that an earlier updater left directly in the shared folder is taken into the product's own
// folder at the first check, and the product's first state shows it: a partial one is resumed from there,
// a complete one goes with its confirm file and is ready to install. Nothing is left behind.
TEST_F(UpdateManagerTest, DownloadLeftInTheSharedFolderIsTakenInAtTheFirstCheck)
{
    const std::string published = Publish("SKU1", "exit 0\n# " + std::string(100000, 'x'));
    const std::string release = ReadFile(published);
    const std::string shared = downloads / kDownloadSubfolder;
    const std::string leftover = shared + "/setup-SKU1.exe";
    struct Case {
        const char* name;
        std::string onDisk;
        bool confirmed;
        ProductState firstState;
    };
    const Case cases[] = {
        {"partial", release.substr(0, 40000), false, ProductState::DownloadPaused},
        {"complete, with its confirm file", release, true, ProductState::InstallerAvailable},
    };
    const ProductKey key{"SKU1", "soft"};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        FreshSharedFolder();
        downloads.Write(std::string(kDownloadSubfolder) + "/setup-SKU1.exe", test.onDisk);
        if (test.confirmed)
            WriteConfirmFile(leftover + ".confirm", FileSize(published), FileMd5Hex(published));
        UpdateManager& m = Manager(Server().BaseAddress());
        m.CheckProduct(key, "0.0");
        EXPECT_EQ(StateOf(key), test.firstState);
        EXPECT_EQ(events->events.front(), "changed SKU1 " + ProductStateName(test.firstState));
        EXPECT_FALSE(std::filesystem::exists(leftover));
        EXPECT_FALSE(std::filesystem::exists(leftover + ".confirm"));
        EXPECT_EQ(std::filesystem::exists(Downloaded("setup-SKU1.exe.confirm")), test.confirmed);
        if (!test.confirmed) {
            ASSERT_TRUE(m.LaunchDownload(key, false));
            EXPECT_EQ(m.GetProductData(key).installer.GetDownloadedSize(), 40000) << "resumed where it was left";
            ASSERT_TRUE(PollUntil([&] { return StateOf(key) != ProductState::DownloadInProgress; }));
            EXPECT_EQ(StateOf(key), ProductState::InstallerAvailable);
        }
        EXPECT_TRUE(ReadFile(Downloaded("setup-SKU1.exe")) == release);
        events.reset();
        manager.reset();
    }
    EndEngine();
    const std::string log = output.Text();
    EXPECT_EQ(CountOf(log, "Download " + leftover + " moved to " + Downloaded("setup-SKU1.exe") + "\n"), 2u) << log;
    EXPECT_EQ(CountOf(log, "Download " + leftover + ".confirm moved to " + Downloaded("setup-SKU1.exe.confirm") + "\n"), 1u)
        << log;
}

// A download in the shared folder whose confirm file names another size or checksum than the release is
// another product's, whose link ended in the same name: it stays where it is, untouched, and the product
// downloads its own.
TEST_F(UpdateManagerTest, DownloadOfAnotherReleaseStaysInTheSharedFolder)
{
    const std::string published = Publish("SKU1", "exit 0\n# " + std::string(100000, 'x'));
    const std::string release = ReadFile(published);
    const std::string theirs = "exit 0\n# " + std::string(50000, 'y');
    const std::string shared = downloads / kDownloadSubfolder;
    const std::string leftover = shared + "/setup-SKU1.exe";
    struct Case {
        const char* name;
        std::string confirmFile; // the file's text
    };
    const auto confirmText = [&](int64_t size, const std::string& checksum) {
        const std::string scratch = downloads / "scratch.confirm";
        WriteConfirmFile(scratch, size, checksum);
        return ReadFile(scratch);
    };
    const Case cases[] = {
        {"another size", confirmText(FileSize(published) + 1, FileMd5Hex(published))},
        {"another checksum", confirmText(FileSize(published), "0123456789abcdef0123456789abcdef")},
        {"unreadable", "not a confirm file"},
    };
    const ProductKey key{"SKU1", "soft"};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        FreshSharedFolder();
        downloads.Write(std::string(kDownloadSubfolder) + "/setup-SKU1.exe", theirs);
        downloads.Write(std::string(kDownloadSubfolder) + "/setup-SKU1.exe.confirm", test.confirmFile);
        const auto written = std::filesystem::last_write_time(leftover);
        UpdateManager& m = Manager(Server().BaseAddress());
        m.CheckProduct(key, "0.0");
        EXPECT_EQ(StateOf(key), ProductState::UpdateNeeded);
        ASSERT_TRUE(m.LaunchDownload(key, false));
        ASSERT_TRUE(PollUntil([&] { return StateOf(key) != ProductState::DownloadInProgress; }));
        EXPECT_EQ(StateOf(key), ProductState::InstallerAvailable);
        EXPECT_TRUE(ReadFile(Downloaded("setup-SKU1.exe")) == release);
        ASSERT_TRUE(std::filesystem::exists(leftover));
        EXPECT_TRUE(ReadFile(leftover) == theirs);
        EXPECT_EQ(ReadFile(leftover + ".confirm"), test.confirmFile);
        EXPECT_EQ(std::filesystem::last_write_time(leftover), written);
        events.reset();
        manager.reset();
    }
    EndEngine();
    EXPECT_NE(output.Text().find("Download " + leftover + " left where it is: its confirm file is not of this release\n"),
              std::string::npos);
}

} // namespace
