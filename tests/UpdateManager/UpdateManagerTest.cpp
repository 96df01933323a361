#include "ConfirmFile.h"
#include "EngineConstants.h"
#include "FileDigest.h"
#include "InstallThread.h"
#include "support/InstallerScripts.h"
#include "UpdateManager.h"
#include "servers/ResourcesServer.h"
#include "support/LogTestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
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

    // A release of `sku` whose installer is a script running `body`.
    std::string Publish(const std::string& sku, const std::string& body, const std::string& extra = "")
    {
        const std::string folder = "soft/" + sku + "/windows/";
        releases.Write(folder + "release.json", R"({"product_sku": ")" + sku + R"(", "name": "Product )" + sku +
                                                    R"(", "version": "1.2", "resources_site_link": "http://site")" +
                                                    extra + "}");
        return WriteInstallerScript(releases, folder + "setup-" + sku + ".exe", body);
    }

    UpdateManager& Manager(const std::string& server)
    {
        manager = std::make_unique<UpdateManager>("", server, "windows");
        events = std::make_unique<EventLog>(*manager);
        return *manager;
    }

    ResourcesServer& Server()
    {
        if (!server)
            server = std::make_unique<ResourcesServer>(releases.Path());
        return *server;
    }

    // Where the manager keeps a download: in a folder of its own inside Downloads.
    std::string Downloaded(const std::string& name) const
    {
        return (std::filesystem::path(downloads.Path()) / kDownloadSubfolder / name).string();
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

TEST_F(UpdateManagerTest, InstallerNameThatCouldLeaveTheDownloadFolderIsAnUnusableDescription)
{
    Publish("SKU1", "exit 0", R"(, "permalink": "http://127.0.0.1:1/files/..%2F..%2Fescape.sh")");
    const ProductKey key{"SKU1", "soft"};
    Manager(Server().BaseAddress()).CheckProduct(key, "0.0");
    EXPECT_TRUE(manager->GetProductData(key).description.permalink.empty());
    EXPECT_EQ(StateOf(key), ProductState::Unknown);
    EndEngine();
    EXPECT_NE(output.Text().find(" Could not get product information for SKU1: invalid description data\n"),
              std::string::npos);
}

// The whole road: query, a download cut off three times and resumed, the confirm file, a silent install.
TEST_F(UpdateManagerTest, UpdatesAProductFromQueryToInstall)
{
    const std::string published = Publish("SKU1", "exit 0\n# " + std::string(300000, 'x'));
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
        ASSERT_TRUE(m.LaunchDownload(key, false)) << "resumes from the partial file";
    }
    Server().SetThrottle(0);
    ASSERT_TRUE(PollUntil([&] { return StateOf(key) == ProductState::InstallerAvailable; }));
    EXPECT_EQ(ReadFile(installer), ReadFile(published));
    EXPECT_EQ(ReadFile(installer + ".confirm"), "{\r\n    \"size\": \"" + std::to_string(FileSize(published)) +
                                                     "\",\r\n    \"checksum\": \"" + FileMd5Hex(published) +
                                                     "\"\r\n}\r\n");
    EXPECT_GT(events->progressEvents, 0);

    ASSERT_TRUE(m.LaunchInstaller(key, true));
    EXPECT_EQ(StateOf(key), ProductState::InstallerStart);
    ASSERT_TRUE(PollUntil([&] { return !events->events.empty() && events->events.back().starts_with("install finished"); }));
    EXPECT_EQ(RecordedArguments(installer), "/SILENT\n");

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

TEST_F(UpdateManagerTest, ConfirmFileThatCannotBeWrittenLeavesTheDownloadPaused)
{
    Publish("SKU1", "exit 0");
    const ProductKey key{"SKU1", "soft"};
    UpdateManager& m = Manager(Server().BaseAddress());
    m.CheckProduct(key, "0.0");
    downloads.Write(std::string(kDownloadSubfolder) + "/setup-SKU1.exe.confirm/in-the-way", "");  // a folder where the file should go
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
    const std::string gate = downloads / "gate";
    std::filesystem::create_directory(Downloaded(""));
    std::vector<ProductKey> keys;
    for (size_t i = 0; i <= InstallThread::kQueueCapacity + 1; ++i) {
        const std::string sku = "P" + std::to_string(100 + i);
        const std::string body = i == 0 ? "while [ ! -e \"" + gate + "\" ]; do sleep 0.05; done" : "exit 0";
        const std::string published = Publish(sku, body);
        std::filesystem::copy_file(published, Downloaded("setup-" + sku + ".exe"));
        WriteConfirmFile(Downloaded("setup-" + sku + ".exe.confirm"), FileSize(published), FileMd5Hex(published));
        keys.push_back({sku, "soft"});
    }
    UpdateManager& m = Manager(Server().BaseAddress());
    for (const ProductKey& key : keys)
        m.CheckProduct(key, "0.0");

    ASSERT_TRUE(m.LaunchInstaller(keys[0], true));
    m.Poll();
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(RunCopyOf(Downloaded("setup-P100.exe")) + ".args"); }));
    for (size_t i = 1; i < keys.size(); ++i)
        ASSERT_TRUE(m.LaunchInstaller(keys[i], true));
    m.Poll();
    EXPECT_EQ(StateOf(keys.back()), ProductState::InstallerAvailable) << "the queue was full: not left in progress";
    EXPECT_EQ(StateOf(keys[keys.size() - 2]), ProductState::InstallInProgress);
    downloads.Write("gate", "");
    EndEngine();
    EXPECT_NE(output.Text().find("Install queue is full: installer for Product " + keys.back().first), std::string::npos);
}

} // namespace
