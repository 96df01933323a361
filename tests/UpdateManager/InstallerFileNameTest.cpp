#include "InstallerFileName.h"

#include <gtest/gtest.h>

using Vantrel::UpdateManager::InstallerFileName;

namespace {

TEST(InstallerFileName, LastSegmentOfTheLinkDecoded)
{
    EXPECT_EQ(InstallerFileName("http://host/files/setup-1.2.exe"), "setup-1.2.exe");
    EXPECT_EQ(InstallerFileName("https://host:8080/a/b/My%20Setup.exe?token=x/y#part"), "My Setup.exe");
    EXPECT_EQ(InstallerFileName("host/path/setup.exe"), "setup.exe");
}

// Refused: names that could leave the folder, and names that could pose as the updater's own files
// (its hidden folders, a confirm file).
TEST(InstallerFileName, NamesThatCouldLeaveTheFolderOrPoseAsTheUpdatersOwnAreRefused)
{
    for (const char* link : {"http://host/", "http://host", "http://host/files/..", "http://host/files/.",
                             "http://host/files/%2E%2E", "http://host/files/..%2Fetc%2Fpasswd",
                             "http://host/files/a%5Cb.exe", "http://host/files/bad%0Aname.exe",
                             "http://host/files/%00.exe", "http://host/files/%zz", "",
                             "http://host/files/.run", "http://host/files/.locks", "http://host/files/%2Erun",
                             "http://host/files/.setup.exe", "http://host/files/setup.exe.confirm"})
        EXPECT_FALSE(InstallerFileName(link).has_value()) << link;
}

} // namespace
