#pragma once

#include "EngineConstants.h"
#include "servers/ResourcesServer.h"
#include "support/InstallerScripts.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <memory>
#include <string>

namespace Vantrel::Testing {

// A product release on the project's resources server, a Downloads folder of the test's own, and a
// product program that records how it was started ("<product>.args", "<product>.pid") and exits with 7.
class ReleaseFixture {
public:
    static constexpr const char* kSku = "VT-SYNTH";
    static constexpr int kProductExitCode = 7;
    static constexpr const char* kPublishedInstaller = "soft/VT-SYNTH/windows/VantrelSynthSetup.sh";

    // `installerBody` is the shell code the installer runs; `releaseExtra` adds members to release.json.
    explicit ReleaseFixture(const std::string& installerBody = "exit 0", const std::string& releaseExtra = "")
    {
        releases.Write(std::string("soft/") + kSku + "/windows/release.json",
                       std::string(R"({"product_sku": ")") + kSku +
                           R"(", "name": "Vantrel Synth", "version": "2.0", "resources_site_link": "http://site")" +
                           releaseExtra + "}");
        WriteInstallerScript(releases, kPublishedInstaller,
                             installerBody + "\n# padding so that a download takes several chunks\n# " +
                                 std::string(60000, 'x'));
        product = folder.Write("bin/product.sh", "#!/bin/sh\necho $$ > \"$0.pid\"\n"
                                                 "for a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\nexit 7\n");
        std::string mode = "chmod +x '" + product + "'";
        static_cast<void>(std::system(mode.c_str()));
        server = std::make_unique<Servers::ResourcesServer>(releases.Path());
    }

    // Where the updater keeps the download: in the product's folder inside a folder of its own in Downloads.
    std::string Installer() const
    {
        return (std::filesystem::path(downloads.Path()) / UpdateManager::kDownloadSubfolder / "soft_VT-SYNTH" /
                "VantrelSynthSetup.sh").string();
    }

    // Where a run of the installer records its arguments.
    std::string InstallerArguments() const { return releases / (std::string(kPublishedInstaller) + ".args"); }

    TempFolder releases;
    TempFolder downloads;
    TempFolder folder;
    ScopedEnvironment downloadsFolder{"VANTREL_DOWNLOADS_DIR", downloads.Path().c_str()};
    std::string product;
    std::unique_ptr<Servers::ResourcesServer> server;
};

} // namespace Vantrel::Testing
