#include "BackgroundMd5.h"
#include "FileDigest.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The copy holds exactly the hashed bytes and can be changed by nobody: not through its descriptor, not
// by a writable descriptor opened anew.
TEST(FileDigest, SealedCopyHoldsExactlyTheBytesItHashed)
{
    TempFolder folder;
    const std::string content(3 * 256 * 1024 + 5, 'x');
    const std::string source = folder.Write("installer.exe", content);
    const SealedCopy copy = SealedCopyWithMd5(source);
    ASSERT_TRUE(copy.image.IsValid()) << copy.failure;
    EXPECT_EQ(copy.md5, FileMd5Hex(source));
    EXPECT_EQ(copy.size, static_cast<int64_t>(content.size()));
    const std::string self = "/proc/self/fd/" + std::to_string(copy.image.Get());
    EXPECT_EQ(ReadFile(self), content);
    EXPECT_EQ(::write(copy.image.Get(), "y", 1), -1);
    const FileDescriptor writable(::open(self.c_str(), O_WRONLY));
    if (writable.IsValid()) {
        EXPECT_EQ(::pwrite(writable.Get(), "y", 1, 0), -1);
        EXPECT_EQ(::ftruncate(writable.Get(), 0), -1);
    }
    EXPECT_EQ(ReadFile(self), content);
}

// No copy: the reason names what is missing, the source or the /proc through which the copy is handed on.
TEST(FileDigest, SealedCopyThatCannotBeMadeSaysWhy)
{
    TempFolder folder;
    const std::string source = folder.Write("installer.exe", "MZ");
    struct Case {
        std::string source;
        std::string procRoot;
        std::string failure;
    };
    const Case cases[] = {
        {folder / "missing.exe", kProcRoot, "No such file or directory"},
        {source, folder / "proc", folder / "proc" + " is not mounted or not usable (No such file or directory)"},
    };
    for (const Case& c : cases) {
        const SealedCopy copy = SealedCopyWithMd5(c.source, c.procRoot);
        EXPECT_FALSE(copy.image.IsValid()) << c.failure;
        EXPECT_EQ(copy.failure, c.failure);
    }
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
