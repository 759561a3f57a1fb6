// A raw file written and read by a program started with its standard
// descriptors closed (cron, a service, `>&- 2>&-`) lies above them: what
// the program prints lands nowhere, never in the raw file.
#include "ksclosedstd.h"
#include "rawtest.h"
#include "rawwriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace rawtest;

TEST(RawWriter, StandardDescriptorsClosed)
{
    for (const ks::test::ClosedStandard& c : ks::test::closedStandardCases()) {
        SCOPED_TRACE(c.what);
        const std::string path = tempPath("closed.raw");
        const std::string problems = ks::test::inChildWithout(c, [&] {
            std::string p;
            CVirtualMSWriter w(wide(path));
            CRawfile reading(wide(path));
            p += ks::test::openAmong(c.fds);
            std::printf("stray output\n");
            std::fflush(stdout);
            std::fprintf(stderr, "stray error\n");
            DataPeak peak;
            peak.position = 500;
            peak.intensity = 1;
            w.WriteInstData(&peak, 1);
            ScanIndex x;
            x.startTime = 0.1;
            if (!w.WriteInstScanIndex(x))
                p += "scan index not written; ";
            w.Finish();
            return p;
        });
        EXPECT_EQ("", problems);
        EXPECT_EQ(std::string::npos, ks::test::readFile(path).find("stray"));
        CRawfile f(wide(path));
        ASSERT_FALSE(f.IsError()) << ks::reg::utf8FromWide(f.GetErrorMessage());
        EXPECT_EQ(f.Controller(0).NumSpectra(), 1);
    }
}
