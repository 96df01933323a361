#include "BackgroundMd5.h"
#include "FileDigest.h"
#include "Md5.h"
#include "support/HeldCalls.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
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

// Counts the bytes that this thread reads from its construction on, as the kernel counts them.
class BytesReadByThisThread {
public:
    BytesReadByThisThread()
    {
        const int64_t counted = Counted();
        mStart = counted + mLastRead;
    }
    // Those read since the construction, without the reads of the count itself.
    int64_t Count() { return Counted() - mStart; }

private:
    // The kernel's count before this read of it.
    int64_t Counted()
    {
        const std::string counts = ReadFile("/proc/thread-self/io");
        mLastRead = static_cast<int64_t>(counts.size());
        const std::size_t at = counts.find("rchar: ");
        EXPECT_NE(at, std::string::npos) << counts;
        return at == std::string::npos ? 0 : std::stoll(counts.substr(at + 7));
    }

    int64_t mLastRead = 0;
    int64_t mStart = 0;
};

// The copy holds exactly the hashed bytes and can be changed by nobody: not by a write that comes at the
// last moment before the seal, not through its descriptor, not by a writable descriptor opened anew.
TEST(FileDigest, SealedCopyHoldsExactlyTheBytesItHashed)
{
    TempFolder folder;
    const std::string content(3 * 256 * 1024 + 5, 'x');
    const std::string source = folder.Write("installer.exe", content);
    SealedCopy copy;
    // A program of the same user writes into the copy through /proc while the seal is being asked for.
    bool wrote = false;
    const int held = RunWithCallsHeld(
        {SYS_fcntl, 1, F_ADD_SEALS},
        [&wrote](const HeldCall& call) {
            const std::string copyInMemory = "/proc/" + std::to_string(call.caller) + "/fd/" + std::to_string(call.arguments[0]);
            const FileDescriptor writer(::open(copyInMemory.c_str(), O_WRONLY));
            wrote = ::pwrite(writer.Get(), "y", 1, 0) == 1;
            return 0;
        },
        [&] { copy = SealedCopyWithMd5(source, static_cast<int64_t>(content.size())); });
    ASSERT_EQ(held, 1);
    ASSERT_TRUE(wrote);
    ASSERT_TRUE(copy.image.IsValid()) << copy.failure;
    const std::string self = "/proc/self/fd/" + std::to_string(copy.image.Get());
    const std::string written = "y" + content.substr(1);
    EXPECT_EQ(ReadFile(self), written);
    Md5 md5;
    md5.Update(written);
    EXPECT_EQ(copy.md5, md5.HexDigest()) << "the digest is of the sealed bytes";
    EXPECT_EQ(copy.size, static_cast<int64_t>(content.size()));
    EXPECT_EQ(::write(copy.image.Get(), "z", 1), -1);
    const FileDescriptor writable(::open(self.c_str(), O_WRONLY));
    if (writable.IsValid()) {
        EXPECT_EQ(::pwrite(writable.Get(), "z", 1, 0), -1);
        EXPECT_EQ(::ftruncate(writable.Get(), 0), -1);
    }
    EXPECT_EQ(ReadFile(self), written);
}

// A file of another size than expected is refused before anything is copied, and one that turns out to
// hold more (it grows meanwhile, or says less than it holds) once one byte more is read: a planted file
// of any size never fills memory. A change during the copy comes as the memory file for it is made,
// once the size has been found right.
TEST(FileDigest, FileOfAnotherSizeIsRefusedAfterAtMostOneByteMore)
{
    TempFolder folder;
    constexpr int64_t kMiB = 1 << 20;
    const std::string sparse = folder / "sparse.exe";
    {
        const FileDescriptor file(::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600));
        ASSERT_EQ(::ftruncate(file.Get(), 64 * kMiB), 0);
    }
    const std::string small = folder.Write("small.exe", "MZ");
    const std::string changing = folder / "changing.exe";
    struct Case {
        const char* what;
        std::string source;
        int64_t expectedSize;
        // Done to the source as the memory file for the copy is made.
        std::function<void()> change;
        std::string failure;
        int64_t mostRead;
        // Whether its size is found right at first, so that a memory file is made for the copy.
        bool copyBegun;
    };
    const Case cases[] = {
        {"larger, planted sparse", sparse, 10, {}, "size 67108864, expected 10", 0, false},
        {"smaller", small, 10, {}, "size 2, expected 10", 0, false},
        {"more bytes than its size says", "/proc/self/status", 0, {}, "size above 0, expected 0", 1, true},
        {"grows while copied", changing, kMiB,
         [&changing] { std::ofstream(changing, std::ios::app) << std::string(16 * kMiB, 'g'); },
         "size above 1048576, expected 1048576", kMiB + 1, true},
        {"shrinks while copied", changing, kMiB, [&changing] { std::filesystem::resize_file(changing, 300'000); },
         "size 300000, expected 1048576", kMiB, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("changing.exe", std::string(kMiB, 'c'));
        int memoryFiles = 0;
        SealedCopy copy;
        int64_t read = 0;
        RunWithCallsHeld(
            {SYS_memfd_create},
            [&](const HeldCall&) {
                if (c.change)
                    c.change();
                ++memoryFiles;
                return 0;
            },
            [&] {
                BytesReadByThisThread bytesRead;
                copy = SealedCopyWithMd5(c.source, c.expectedSize);
                read = bytesRead.Count();
            });
        EXPECT_FALSE(copy.image.IsValid());
        EXPECT_TRUE(copy.sizeDiffers);
        EXPECT_EQ(copy.failure, c.failure);
        EXPECT_LE(read, c.mostRead);
        EXPECT_EQ(memoryFiles, c.copyBegun ? 1 : 0);
    }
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
        const SealedCopy copy = SealedCopyWithMd5(c.source, 2, c.procRoot);
        EXPECT_FALSE(copy.image.IsValid()) << c.failure;
        EXPECT_FALSE(copy.sizeDiffers);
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
