#include "BackgroundMd5.h"
#include "FileDigest.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

using namespace Vantrel::Testing;
using namespace Vantrel::UpdateManager;

namespace {

TEST(FileDigest, Md5AndSizeOfFilesAroundTheBlockSize)
{
    struct Case {
        std::string content;
        std::string md5;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {std::string(8192, 'a'), "221994040b14294bdf7fbc128e66633c"},
        {std::string(8193, 'a'), "b7652d9bca37038c342cc0c492dd70f9"},
        {std::string(3 * 8192 + 17, '\0'), "1a789fb76a13a234e40f30e1e576348e"},
    };
    TempFolder folder;
    for (const auto& test : cases) {
        const std::string path = folder.Write("installer.exe", test.content);
        EXPECT_EQ(FileMd5Hex(path), test.md5) << test.content.size() << " bytes";
        EXPECT_EQ(FileSize(path), static_cast<int64_t>(test.content.size()));
    }
}

TEST(FileDigest, MissingOrUnreadablePaths)
{
    TempFolder folder;
    EXPECT_EQ(FileMd5Hex(folder / "missing.exe"), "");
    EXPECT_EQ(FileSize(folder / "missing.exe"), 0);
    EXPECT_EQ(FileSize(folder.Path()), 0) << "a folder has no file size";
    EXPECT_EQ(FileMd5Hex(folder.Path()), "") << "a folder has no digest";
}

// A FIFO or a device under the installer's name would keep a reader waiting, or reading, forever.
TEST(FileDigest, OnlyRegularFilesAreHashed)
{
    TempFolder folder;
    const std::string fifo = folder / "installer.exe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(FileMd5Hex(fifo), "");
    EXPECT_EQ(FileMd5Hex("/dev/zero"), "");
}

TEST(FileDigest, CopyWithMd5HashesExactlyTheBytesItCopies)
{
    TempFolder folder;
    const std::string content(3 * 256 * 1024 + 5, 'x');
    const std::string source = folder.Write("installer.exe", content);
    const auto md5 = CopyWithMd5(source, folder / "copy.exe");
    ASSERT_TRUE(md5);
    EXPECT_EQ(*md5, FileMd5Hex(source));
    EXPECT_EQ(ReadFile(folder / "copy.exe"), content);
    EXPECT_EQ(std::filesystem::status(folder / "copy.exe").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    EXPECT_FALSE(CopyWithMd5(source, folder / "copy.exe")) << "an existing file is never overwritten";
    EXPECT_EQ(ReadFile(folder / "copy.exe"), content);
    EXPECT_FALSE(CopyWithMd5(folder / "missing.exe", folder / "other.exe"));
    EXPECT_FALSE(std::filesystem::exists(folder / "other.exe"));
}

// More blocks than the queue holds, a reset half-way: the digest is that of the blocks since the reset,
// in their order.
TEST(FileDigest, BackgroundMd5DigestsTheBlocksInOrder)
{
    BackgroundMd5 background;
    Md5 direct;
    background.Update("thrown away");
    background.Reset();
    EXPECT_EQ(background.HexDigest(), "d41d8cd98f00b204e9800998ecf8427e");
    for (std::size_t block = 0; block < 3 * BackgroundMd5::kQueuedBlocks; ++block) {
        const std::string bytes(1000 + block, static_cast<char>('a' + block % 26));
        background.Update(bytes);
        direct.Update(bytes);
    }
    EXPECT_EQ(background.HexDigest(), direct.HexDigest());
}

} // namespace
