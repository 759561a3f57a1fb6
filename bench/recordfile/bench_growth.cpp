// A record file grown a hundredfold: 1,000,000 records of 100 bytes
// (101 MB). Updating every record in order beside the same windows read
// and written back with pread and pwrite; one record removed from the
// front (every record after it moves) beside a copy of the same bytes;
// a cycle of appends, deletions, removals, inserts and updates; zapping
// the table and indexing its records again; a memo rewritten 10,000
// times. The counts are the system calls and file sizes of the last pass.
#include "benchsummary.h"
#include "zinternal.h"

#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The table is 1,000,000 records of 101 bytes each (100 text bytes after one leading byte per
// record) behind a 66-byte header, which is where the 101 MB in the summary comes from.
constexpr int kRecords = 1000000;
constexpr int kWidth = 100;
constexpr int kWindow = 1024;   // the record window of 100-byte records: 10 records
constexpr int kPerWindow = 10;

// "%-*d" left-justifies the number in kWidth columns, so 42 gives "42" and 98 spaces; the
// terminating NUL fits in t but is left out of the 100-byte string.
std::string recordText(int i)
{
    char t[kWidth + 1];
    std::snprintf(t, sizeof t, "%-*d", kWidth, i);
    return std::string(t, kWidth);
}

// Returns -1 when stat fails, so BM_Zap's size check fails and the counters show -1 rather than a
// stale size.
int64_t fileSize(const std::string& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// The table every pass starts from, made once and copied.
const std::string& table()
{
    // The path doubles as the made-once flag: the first call writes all records 1..kRecords in
    // order, and later calls only return it; any failure aborts, since every pass copies this
    // table.
    static std::string p;
    if (!p.empty())
        return p;
    p = ksbench::benchPath("zentar32_bench_growth.dbf");
    FieldDesc f{};
    std::strcpy(f.name, "TEXT");
    f.type = 'C';
    f.length = kWidth;
    DBHANDLE h = nullptr;
    if (dBcreat(p.c_str(), 1, &f) != 0 || dBopen(p.c_str(), &h) != 0)
        std::abort();
    for (int i = 1; i <= kRecords; ++i)
        if (dBputr(h, i, recordText(i).c_str()) != 0)
            std::abort();
    if (dBclose(h) != 0)
        std::abort();
    return p;
}

// Each pass changes its own copy, so the shared table stays as table() wrote it; a failing cp
// aborts the whole benchmark.
std::string copyOfTable(const char* name)
{
    const std::string to = ksbench::benchPath(name);
    std::string cmd = "cp '" + table() + "' '" + to + "'";
    if (std::system(cmd.c_str()) != 0)
        std::abort();
    return to;
}

void countCalls(benchmark::State& state, uint64_t reads, uint64_t writes)
{
    state.counters["read_calls"] = double(reads);
    state.counters["write_calls"] = double(writes);
}

// Times `pass` (false: it failed) on a fresh copy of the table.
template <class Fn>
void timeOnCopy(benchmark::State& state, const char* name, Fn pass)
{
    // The copy is made outside ksbench::timed, so only pass(p) counts toward the manual iteration
    // time; the call counters are deltas around the pass, and only the last iteration's are
    // reported.
    uint64_t reads = 0, writes = 0;
    for (auto _ : state) {
        const std::string p = copyOfTable(name);
        const uint64_t r0 = zentar::zReadCalls(), w0 = zentar::zWriteCalls();
        bool ok = false;
        state.SetIterationTime(ksbench::timed([&] { ok = pass(p); }));
        reads = zentar::zReadCalls() - r0;
        writes = zentar::zWriteCalls() - w0;
        std::remove(p.c_str());
        if (!ok)
            return state.SkipWithError("the pass failed");
    }
    countCalls(state, reads, writes);
}

void BM_UpdateEveryRecord(benchmark::State& state)
{
    // Every record is written with the same 100 'u's, from 1 to kRecords in order; the loop stops
    // at the first failure, but dBclose still runs.
    const std::string text(kWidth, 'u');
    timeOnCopy(state, "zentar32_bench_update.dbf", [&](const std::string& p) {
        DBHANDLE h = nullptr;
        if (dBopen(p.c_str(), &h) != 0)
            return false;
        bool ok = true;
        for (int i = 1; i <= kRecords && ok; ++i)
            ok = dBupdr(h, i, text.c_str()) == 0;
        return dBclose(h) == 0 && ok;
    });
}

// The floor of that pass without reading ahead: each window read and
// written back once, in order.
void BM_WindowsReadAndWritten(benchmark::State& state)
{
    timeOnCopy(state, "zentar32_bench_windows.dbf", [&](const std::string& p) {
        const int fd = ::open(p.c_str(), O_RDWR);
        if (fd < 0)
            return false;
        uint8_t window[kWindow];
        // Record i begins at 66 + 101 × (i − 1): with first = 11, at = 66 + 1,010 = 1,076.
        const int64_t headerLen = 34 + 32, recLen = kWidth + 1;
        bool ok = true;
        for (int first = 1; first <= kRecords && ok; first += kPerWindow) {
            const int64_t at = headerLen + recLen * (first - 1);
            // Because 1,000,000 is a multiple of 10, min() always picks 10 here and n is always
            // 1,010 bytes; the min only matters if kRecords changes.
            const size_t n = size_t(std::min(kPerWindow, kRecords - first + 1) * recLen);
            ok = ::pread(fd, window, n, at) == ssize_t(n);
            std::memset(window + 1, 'u', kWidth);
            ok = ok && ::pwrite(fd, window, n, at) == ssize_t(n);
        }
        return ::close(fd) == 0 && ok;
    });
}

void BM_RemoveFirstRecord(benchmark::State& state)
{
    timeOnCopy(state, "zentar32_bench_remove.dbf", [&](const std::string& p) {
        DBHANDLE h = nullptr;
        if (dBopen(p.c_str(), &h) != 0)
            return false;
        const bool ok = dBrmvr(h, 1) == 0;
        return dBclose(h) == 0 && ok;
    });
}

// The bytes that removal moves, copied once: read and written back one
// record length earlier, 1 MiB at a time.
void BM_CopyTheRecords(benchmark::State& state)
{
    timeOnCopy(state, "zentar32_bench_copy.dbf", [&](const std::string& p) {
        const int fd = ::open(p.c_str(), O_RDWR);
        if (fd < 0)
            return false;
        std::vector<uint8_t> piece(size_t(1) << 20);
        // Reading starts at the second record, and each piece lands one record length (101 bytes)
        // earlier; going forward is required, since each write ends before the next read begins
        // and so never clobbers bytes not yet read.
        const int64_t start = 66 + kWidth + 1, end = fileSize(p);
        bool ok = true;
        for (int64_t at = start; at < end && ok;) {
            const size_t n = size_t(std::min<int64_t>(end - at, int64_t(piece.size())));
            ok = ::pread(fd, piece.data(), n, at) == ssize_t(n) &&
                 ::pwrite(fd, piece.data(), n, at - (kWidth + 1)) == ssize_t(n);
            at += int64_t(n);
        }
        return ::close(fd) == 0 && ok;
    });
}

// One cycle on the full table: 100,000 records appended, every seventh
// flagged deleted, 100 removed and 100 inserted within its last 5,000,
// 10,000 updated at random.
void BM_Cycle(benchmark::State& state)
{
    timeOnCopy(state, "zentar32_bench_cycle.dbf", [&](const std::string& p) {
        DBHANDLE h = nullptr;
        if (dBopen(p.c_str(), &h) != 0)
            return false;
        // A fixed seed makes every iteration remove, insert and update the same record numbers.
        std::mt19937 rng(5);
        int32_t n = kRecords;
        bool ok = true;
        // n tracks the record count: after the appends it is 1,100,000.
        for (int i = 0; i < 100000 && ok; ++i, ++n)
            ok = dBputr(h, n + 1, recordText(n + 1).c_str()) == 0;
        // Flags records 1, 8, 15, …; n does not change, so flagged records stay in the file.
        for (int32_t i = 1; i <= n && ok; i += 7)
            ok = zentar::dbDelete(h, i) == 0;
        // Each removal picks one of the last 5,000 records counted from the current n, then n
        // drops by one, to 1,099,900 after 100.
        for (int k = 0; k < 100 && ok; ++k, --n)
            ok = dBrmvr(h, n - int32_t(rng() % 5000)) == 0;
        // With rng() % 5000 equal to 0 the position is n + 1, an append; n returns to 1,100,000.
        for (int k = 0; k < 100 && ok; ++k, ++n)
            ok = dBputr(h, n + 1 - int32_t(rng() % 5000), recordText(k).c_str()) == 0;
        // rng() % n gives 0..n−1, so the +1 keeps every update within records 1..n.
        for (int k = 0; k < 10000 && ok; ++k)
            ok = dBupdr(h, 1 + int32_t(rng() % uint32_t(n)), recordText(k).c_str()) == 0;
        return dBclose(h) == 0 && ok;
    });
}

void BM_Reindex(benchmark::State& state)
{
    // The index lives outside the copied table, so it is created anew in each iteration; its size
    // after the last pass is reported, then it is removed.
    const std::string index = ksbench::benchPath("zentar32_bench_reindex.ndx");
    timeOnCopy(state, "zentar32_bench_reindex.dbf", [&](const std::string& p) {
        DBHANDLE h = nullptr, x = nullptr;
        if (dBopen(p.c_str(), &h) != 0 || zentar::ndxCreate(index.c_str(), "TEXT", 10, 'C') != 0 ||
            zentar::ndxOpen(index.c_str(), &x) != 0)
            return false;
        char rec[kWidth];
        // dBgetr fills del for each record, but the loop inserts every record whatever its flag.
        char del = 0;
        bool ok = true;
        for (int32_t i = 1; i <= kRecords && ok; ++i)
            ok = dBgetr(h, i, rec, &del) == 0 && zentar::ndxInsert(x, rec, i) == 0;
        ok = zentar::ndxClose(x) == 0 && ok;
        return dBclose(h) == 0 && ok;
    });
    state.counters["index_bytes"] = double(fileSize(index));
    std::remove(index.c_str());
}

void BM_Zap(benchmark::State& state)
{
    // The pass counts only if dBcreat leaves a 67-byte file: the 66-byte header of one field plus
    // one byte.
    timeOnCopy(state, "zentar32_bench_zap.dbf", [&](const std::string& p) {
        FieldDesc f{};
        std::strcpy(f.name, "TEXT");
        f.type = 'C';
        f.length = kWidth;
        return dBcreat(p.c_str(), 1, &f) == 0 && fileSize(p) == 67;
    });
}

// A memo of 1,000 characters written anew 10,000 times (a memo is never
// written over: each text takes new blocks), the last one read back.
void BM_MemoRewrites(benchmark::State& state)
{
    const std::string p = ksbench::benchPath("zentar32_bench_growth.dbt");
    int64_t size = 0;
    for (auto _ : state) {
        // Removed first, so each iteration's memo file starts empty and the final size reflects
        // one run of 10,000 writes.
        std::remove(p.c_str());
        DBHANDLE m = nullptr;
        if (zentar::memoCreate(p.c_str()) != 0 || zentar::memoOpen(p.c_str(), &m) != 0)
            return state.SkipWithError("no memo file");
        std::string text(1000, 'm');
        char field[11] = {};
        bool ok = true;
        state.SetIterationTime(ksbench::timed([&] {
            for (int i = 0; i < 10000 && ok; ++i) {
                const std::string serial = std::to_string(i);
                text.replace(0, serial.size(), serial);
                ok = zentar::memoWrite(m, text.c_str(), field) == 0;
            }
        }));
        static char back[zentar::kMemoMaxText + 2];
        ok = ok && zentar::memoRead(m, field, back) == 0 && std::strncmp(back, "9999m", 5) == 0;
        ok = zentar::memoClose(m) == 0 && ok;
        if (!ok)
            return state.SkipWithError("a memo was not written or read back");
        // Only the last iteration's file size is kept; dividing it by 10,000 gives the bytes each
        // rewrite added.
        size = fileSize(p);
    }
    std::remove(p.c_str());
    state.counters["memo_bytes"] = double(size);
    state.counters["bytes_per_rewrite"] = double(size) / 10000;
}

}  // namespace

int main(int argc, char** argv)
{
    // Builds the 101 MB table before any benchmark is registered or run, so writing it is never
    // timed.
    table();
    // Manual time is needed because timeOnCopy and BM_MemoRewrites set each iteration's time
    // themselves.
    for (auto fn : {std::make_pair("BM_UpdateEveryRecord", BM_UpdateEveryRecord),
                    std::make_pair("BM_WindowsReadAndWritten", BM_WindowsReadAndWritten),
                    std::make_pair("BM_RemoveFirstRecord", BM_RemoveFirstRecord),
                    std::make_pair("BM_CopyTheRecords", BM_CopyTheRecords), std::make_pair("BM_Cycle", BM_Cycle),
                    std::make_pair("BM_Zap", BM_Zap), std::make_pair("BM_Reindex", BM_Reindex),
                    std::make_pair("BM_MemoRewrites", BM_MemoRewrites)})
        ksbench::timedOnce(benchmark::RegisterBenchmark(fn.first, fn.second)->UseManualTime());
    // Runs the same pass again under another name; the last summary row sets it against the first
    // run.
    ksbench::timedOnce(ksbench::registerControl("BM_WindowsReadAndWritten_again", BM_WindowsReadAndWritten)
                           ->UseManualTime());
    const int rc = ksbench::runWithSummary(
        argc, argv,
        {{"update 1,000,000 records in order / windows by hand", "BM_UpdateEveryRecord", "BM_WindowsReadAndWritten",
          "dBopen, dBupdr of records 1..n in order, dBclose (101 MB table)",
          "pread each 10-record window, change it, pwrite it back", 1.0},
         {"remove record 1 of 1,000,000 / the same bytes copied", "BM_RemoveFirstRecord", "BM_CopyTheRecords",
          "dBopen, dBrmvr(1), dBclose: every record after it moves",
          "pread and pwrite 1 MiB at a time, one record back"},
         {"a cycle on 1,000,000 records", "BM_Cycle", nullptr,
          "100,000 appended, every 7th flagged, 100 removed and 100 inserted near the end, 10,000 updated"},
         {"zap 1,000,000 records", "BM_Zap", nullptr, "dBcreat over the table"},
         {"index 1,000,000 records again", "BM_Reindex", nullptr,
          "ndxCreate, dBgetr and ndxInsert of every record (10-character key), ndxClose"},
         {"a memo of 1,000 characters rewritten 10,000 times", "BM_MemoRewrites", nullptr,
          "memoWrite of each text (3 blocks), the last read back"},
         {"control: windows by hand / again", "BM_WindowsReadAndWritten", "BM_WindowsReadAndWritten_again"}});
    // The shared table is removed only after every pass has copied it.
    std::remove(table().c_str());
    return rc;
}
