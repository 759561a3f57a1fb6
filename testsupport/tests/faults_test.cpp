// The write faults of the test support: a write past the file-size limit
// fails with EFBIG and the process goes on; a filled tmpfs refuses the
// next page with ENOSPC; neither outlives its guard.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "kstest.h"

using namespace ks::test;

TEST(FileSizeLimit, AWritePastItFailsUntilItIsLifted)
{
    const std::string path = tempDir() + "/limited";
    const std::string bytes(8192, 'x');
    {
        FileSizeLimit limit(4096);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), 4096);
        errno = 0;
        EXPECT_EQ(write(fd, bytes.data(), 1), -1);
        EXPECT_EQ(errno, EFBIG);
        close(fd);
    }
    writeFile(path, bytes);
    EXPECT_EQ(readFile(path), bytes);
}

TEST(SmallTmpfs, FilledItRefusesTheNextPage)
{
    const std::string folder = tempDir() + "/disk";
    {
        SmallTmpfs disk(folder, 64 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << disk.whyNot();
        disk.fill("filler", 4096);
        EXPECT_LE(disk.freeBytes(), 4096u);
        const std::string page(4096, 'x');
        const int fd = open((folder + "/last").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, page.data(), page.size()), 4096);
        errno = 0;
        EXPECT_EQ(write(fd, page.data(), page.size()), -1);
        EXPECT_EQ(errno, ENOSPC);
        close(fd);
    }
    // Unmounted: the folder is the case's plain folder again.
    EXPECT_TRUE(readFile(folder + "/filler").empty());
    writeFile(folder + "/after", std::string(128 * 1024, 'y'));
    EXPECT_EQ(readFile(folder + "/after").size(), 128u * 1024u);
}
