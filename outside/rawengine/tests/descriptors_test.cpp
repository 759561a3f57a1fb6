// A raw file written and read by a program started with its standard
// descriptors closed (cron, a service, `>&- 2>&-`) lies above them: what
// the program prints lands nowhere, never in the raw file.
#include "rawtest.h"
#include "rawwriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rawtest;

TEST(RawWriter, StandardDescriptorsClosed)
{
    struct Closed {
        const char* what;
        std::vector<int> fds;
    } const cases[] = {{"standard output and error closed", {1, 2}}, {"all three closed", {0, 1, 2}}};
    for (const Closed& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tempPath("closed.raw");
        int report[2];
        ASSERT_EQ(0, ::pipe2(report, O_CLOEXEC));
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(report[0]);
            for (int fd : c.fds)
                ::close(fd);
            std::string problems;
            {
                CVirtualMSWriter w(wide(path));
                CRawfile reading(wide(path));
                for (int fd : c.fds)
                    if (::fcntl(fd, F_GETFD) != -1)
                        problems += "descriptor " + std::to_string(fd) + " is open; ";
                std::printf("stray output\n");
                std::fflush(stdout);
                std::fprintf(stderr, "stray error\n");
                DataPeak p;
                p.position = 500;
                p.intensity = 1;
                w.WriteInstData(&p, 1);
                ScanIndex x;
                x.startTime = 0.1;
                if (!w.WriteInstScanIndex(x))
                    problems += "scan index not written; ";
                w.Finish();
            }
            (void)!::write(report[1], problems.data(), problems.size());
            std::_Exit(0);
        }
        ::close(report[1]);
        std::string problems;
        char buf[1024];
        for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;)
            problems.append(buf, static_cast<size_t>(n));
        ::close(report[0]);
        int status = -1;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ("", problems);
        EXPECT_EQ(std::string::npos, ks::test::readFile(path).find("stray"));
        CRawfile f(wide(path));
        ASSERT_FALSE(f.IsError()) << ks::reg::utf8FromWide(f.GetErrorMessage());
        EXPECT_EQ(f.Controller(0).NumSpectra(), 1);
    }
}
