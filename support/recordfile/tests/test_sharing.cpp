// Record files used by several programs and threads at once. The library
// locks no file against other programs: their records may overwrite each
// other, but a file they leave always opens. Threads of one program share
// the module's tables behind one lock.
#include "ztest.h"
#include "zprogram.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zt;

namespace {

constexpr int kWidth = 24;   // 20 records to a window: the 20th put writes them

// Another program working on a record file: 'o' opens it, 'p' puts a
// record after the last, 'c' closes it.
struct RecordProgram : Program {
    RecordProgram(const std::string& file, char tag) : Program(serve(file, tag)) {}
    static std::function<int(char)> serve(const std::string& file, char tag)
    {
        return [file, tag, h = DBHANDLE(nullptr), puts = 0](char what) mutable {
            int32_t n = 0;
            switch (what) {
            case 'o': return dBopen(file.c_str(), &h);
            case 'p': {
                const std::string rec = pad(std::string("P") + tag + "-" + std::to_string(puts++), kWidth);
                return dBsize(h, &n) ? -2 : dBputr(h, n + 1, rec.c_str());
            }
            case 'c': return dBclose(h);
            }
            return -3;
        };
    }
};

// A program that opened the file before another appended records (and
// took room for more) puts one of its own and closes; then the other
// closes. Before, the first cut the file back to the length it knew, under
// the other's records, and the other's header then counted records past
// the end: the file no longer opened (206).
TEST(RecordFileSharing, ACloseNeverCutsUnderAnotherProgramsRecords)
{
    FieldDesc f = field("TEXT", 'C', kWidth);
    const std::string p = path("two.dbf");
    ASSERT_EQ(dBcreat(p.c_str(), 1, &f), 0);
    RecordProgram a(p, 'A'), b(p, 'B');
    ASSERT_EQ(a.call('o'), 0);
    ASSERT_EQ(b.call('o'), 0);
    ASSERT_EQ(b.call('p'), 0);
    ASSERT_EQ(b.call('c'), 0);
    ASSERT_EQ(b.call('o'), 0);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(b.call('p'), 0) << i;   // written at the 20th
    ASSERT_EQ(a.call('p'), 0);
    ASSERT_EQ(a.call('c'), 0);
    ASSERT_EQ(b.call('c'), 0);

    DBHANDLE h = nullptr;
    ASSERT_EQ(dBopen(p.c_str(), &h), 0) << "detail " << dBerrno();
    int32_t n = 0;
    EXPECT_EQ(dBsize(h, &n), 0);
    EXPECT_EQ(n, 21);
    // A's record took the place of B's first; its end-of-file byte lies on
    // the flag of B's second. The other twenty are B's.
    char rec[kWidth + 1] = {};
    char deleted = 0;
    const char* want[] = {"PA-0", "PB-1", "PB-2"};
    for (int32_t i = 1; i <= 3; ++i) {
        ASSERT_EQ(dBgetr(h, i, rec, &deleted), 0);
        EXPECT_EQ(std::string(rec, kWidth), pad(want[i - 1], kWidth)) << i;
        EXPECT_EQ(deleted, i == 2 ? 1 : 0) << i;
    }
    ASSERT_EQ(dBgetr(h, 21, rec, &deleted), 0);
    EXPECT_EQ(std::string(rec, kWidth), pad("PB-20", kWidth));
    EXPECT_EQ(dBclose(h), 0);
    EXPECT_EQ(bytes(p).size(), size_t(66 + 21 * (kWidth + 1) + 1)) << "the room taken went again";
}

// Another program cut the file under records this handle wrote (it may,
// when it checked the end of the file just before they came): closing
// makes the file hold what its header counts, so that it opens (the
// records lost read as zeros, flagged deleted).
TEST(RecordFileSharing, AFileCutUnderItsRecordsIsMadeToHoldThemAtClosing)
{
    FieldDesc f = field("TEXT", 'C', kWidth);
    const std::string p = path("cut.dbf");
    ASSERT_EQ(dBcreat(p.c_str(), 1, &f), 0);
    DBHANDLE h = nullptr;
    ASSERT_EQ(dBopen(p.c_str(), &h), 0);
    for (int i = 1; i <= 20; ++i)
        ASSERT_EQ(dBputr(h, i, pad("R" + std::to_string(i), kWidth).c_str()), 0);   // written at the 20th
    ASSERT_EQ(truncate(p.c_str(), 66 + 5 * (kWidth + 1)), 0);
    ASSERT_EQ(dBclose(h), 0);
    const std::string b = bytes(p);
    ASSERT_EQ(b.size(), size_t(66 + 20 * (kWidth + 1) + 1));
    EXPECT_EQ(b.back(), '\x1a');
    ASSERT_EQ(dBopen(p.c_str(), &h), 0) << "detail " << dBerrno();
    char rec[kWidth + 1] = {};
    char deleted = 0;
    ASSERT_EQ(dBgetr(h, 5, rec, &deleted), 0);
    EXPECT_EQ(std::string(rec, kWidth), pad("R5", kWidth));
    EXPECT_EQ(deleted, 0);
    ASSERT_EQ(dBgetr(h, 6, rec, &deleted), 0);
    EXPECT_EQ(std::string(rec, kWidth), std::string(kWidth, '\0'));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(dBclose(h), 0);
}

// Each of two programs, over and over: open, append one record, close.
// Afterwards the file opens, and every record counted holds one the
// programs wrote.
TEST(RecordFileSharing, TwoProgramsAppendingLeaveAFileThatOpens)
{
    constexpr int kRuns = 12, kAppends = 300;
    FieldDesc f = field("TEXT", 'C', kWidth);
    const std::string p = path("shared.dbf");
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_EQ(dBcreat(p.c_str(), 1, &f), 0);
        // Both start when the pipe closes.
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        pid_t children[2];
        for (int c = 0; c < 2; ++c) {
            children[c] = fork();
            ASSERT_NE(children[c], -1);
            if (children[c] == 0) {
                char none;
                close(start[1]);
                if (read(start[0], &none, 1) != 0)
                    _exit(5);
                for (int i = 0; i < kAppends; ++i) {
                    DBHANDLE h = nullptr;
                    int32_t n = 0;
                    const std::string rec = pad("P" + std::to_string(c) + "-" + std::to_string(i), kWidth);
                    if (dBopen(p.c_str(), &h) != 0)
                        _exit(10 + dBerrno() % 100);
                    if (dBsize(h, &n) != 0 || dBputr(h, n + 1, rec.c_str()) != 0)
                        _exit(3);
                    if (dBclose(h) != 0)
                        _exit(4);
                }
                _exit(0);
            }
        }
        close(start[0]);
        close(start[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "a program's own open, put or close failed: exit " << WEXITSTATUS(status)
                << " (10 + detail % 100 for an open)";
        }
        DBHANDLE h = nullptr;
        ASSERT_EQ(dBopen(p.c_str(), &h), 0) << "detail " << dBerrno();
        int32_t n = 0;
        EXPECT_EQ(dBsize(h, &n), 0);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 2 * kAppends);
        char rec[kWidth + 1] = {};
        char deleted = 0;
        for (int32_t i = 1; i <= n; ++i) {
            // The other program may have put its record in the same place,
            // and its end-of-file byte on this one's flag byte.
            ASSERT_EQ(dBgetr(h, i, rec, &deleted), 0) << i;
            EXPECT_EQ(rec[0], 'P') << i;
        }
        EXPECT_EQ(dBclose(h), 0);
        // The file holds the records counted; the room taken for records
        // to come went again (records of the other program past the count
        // may stay).
        const std::string b = bytes(p);
        EXPECT_GE(b.size(), size_t(34 + 32 + (kWidth + 1) * n + 1));
        EXPECT_EQ(b.back(), '\x1a');
    }
}

// Threads, each with its own record file: the open-file table and the
// block table of the module are shared, behind its lock. Before, two
// readers aborted the process ("double free or corruption") in 5 of 5
// runs.
TEST(RecordFileThreads, ThreadsReadingTheirOwnFiles)
{
    constexpr int kThreads = 2, kRounds = 200, kRecords = 500;
    FieldDesc f = field("TEXT", 'C', kWidth);
    std::vector<std::string> files;
    for (int t = 0; t < kThreads; ++t) {
        files.push_back(path("reader" + std::to_string(t) + ".dbf"));
        ASSERT_EQ(dBcreat(files.back().c_str(), 1, &f), 0);
        DBHANDLE h = nullptr;
        ASSERT_EQ(dBopen(files.back().c_str(), &h), 0);
        for (int i = 1; i <= kRecords; ++i)
            ASSERT_EQ(dBputr(h, i, pad(std::to_string(t) + "-" + std::to_string(i), kWidth).c_str()), 0);
        ASSERT_EQ(dBclose(h), 0);
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            char rec[kWidth + 1] = {};
            char deleted = 0;
            for (int round = 0; round < kRounds; ++round) {
                DBHANDLE h = nullptr;
                int32_t n = 0;
                if (dBopen(files[size_t(t)].c_str(), &h) != 0 || dBsize(h, &n) != 0 || n != kRecords) {
                    ++wrong;
                    return;
                }
                for (int i = 1; i <= n; ++i)
                    if (dBgetr(h, i, rec, &deleted) != 0 ||
                        std::string(rec, kWidth) != pad(std::to_string(t) + "-" + std::to_string(i), kWidth))
                        ++wrong;
                if (dBclose(h) != 0)
                    ++wrong;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Three threads writing files of their own: appends, updates, inserts
// and removals; every file holds what its thread wrote.
TEST(RecordFileThreads, ThreadsWritingTheirOwnFiles)
{
    constexpr int kThreads = 3, kRounds = 40, kRecords = 60;
    FieldDesc f = field("TEXT", 'C', kWidth);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string p = path("writer" + std::to_string(t) + ".dbf");
            auto text = [t](int round, int i) { return pad(std::to_string(t) + "/" + std::to_string(round) + "/" + std::to_string(i), kWidth); };
            char rec[kWidth + 1] = {};
            char deleted = 0;
            for (int round = 0; round < kRounds; ++round) {
                DBHANDLE h = nullptr;
                if (dBcreat(p.c_str(), 1, &f) != 0 || dBopen(p.c_str(), &h) != 0) {
                    ++wrong;
                    return;
                }
                for (int i = 1; i <= kRecords; ++i)
                    wrong += dBputr(h, i, text(round, i).c_str()) != 0;
                wrong += dBupdr(h, 7, text(round, 1007).c_str()) != 0;
                wrong += dBputr(h, 1, text(round, 1000).c_str()) != 0;   // before the first
                wrong += dBrmvr(h, 30) != 0;
                wrong += dBclose(h) != 0;
                int32_t n = 0;
                if (dBopen(p.c_str(), &h) != 0 || dBsize(h, &n) != 0 || n != kRecords) {
                    ++wrong;
                    return;
                }
                // 1000, 1 to 5, 1007 (the old 6 moved to 7), 7 to 28, 30 to 60
                for (int i = 1; i <= n; ++i) {
                    const int want = i == 1 ? 1000 : i == 8 ? 1007 : i < 30 ? i - 1 : i;
                    wrong += dBgetr(h, i, rec, &deleted) != 0 || std::string(rec, kWidth) != text(round, want);
                }
                wrong += dBclose(h) != 0;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The detail number is one for the module: a thread's failure is what
// another thread reads next.
TEST(RecordFileThreads, TheDetailNumberIsModuleWide)
{
    DBHANDLE h = nullptr;
    std::thread([&] { EXPECT_EQ(dBopen(path("missing.dbf").c_str(), &h), 1); }).join();
    EXPECT_EQ(dBerrno(), 202);
}

}  // namespace
