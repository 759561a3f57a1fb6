// Key index cases that used to cost far more than their size: a run of
// equal keys (records of one key value, or of a few, loaded in record
// order as a file's records are indexed) beside the same number of
// distinct keys; two handles of one index in one program, one looking
// each key up and the other inserting it, beside one handle doing both;
// and a program's open, one insert and close of a large index, the pair
// joining a run of equal keys beside one of a new key value.
// Every row is a ratio within this run; the counts are the system calls
// of the last pass.
#include "benchsummary.h"
#include "zinternal.h"

#include <numeric>
#include <random>

namespace {

struct Pass {
    bool ok = false;
    int depth = 0;
    uint64_t reads = 0, writes = 0;
};

void countCalls(benchmark::State& state, const Pass& p)
{
    state.counters["depth"] = p.depth;
    state.counters["read_calls"] = double(p.reads);
    state.counters["write_calls"] = double(p.writes);
}

// Record r (1..n) has key value r % values: with one value every record
// has the same key, with n values every key differs.
Pass loadRuns(const std::string& p, int n, int values)
{
    Pass b;
    std::remove(p.c_str());
    const uint64_t r0 = zentar::zReadCalls(), w0 = zentar::zWriteCalls();
    DBHANDLE h = nullptr;
    if (zentar::ndxCreate(p.c_str(), "KEY", 8, 'N') != 0 || zentar::ndxOpen(p.c_str(), &h) != 0)
        return b;
    bool ok = true;
    for (int r = 1; r <= n && ok; ++r) {
        const double key = double(r % values);
        ok = zentar::ndxInsert(h, reinterpret_cast<const char*>(&key), r) == 0;
    }
    b.depth = ok ? zentar::ndxDepth(h) : 0;
    b.ok = zentar::ndxClose(h) == 0 && ok && b.depth > 0;
    b.reads = zentar::zReadCalls() - r0;
    b.writes = zentar::zWriteCalls() - w0;
    return b;
}

// Times `pass` on a new index file at every iteration.
template <class Fn>
void timePasses(benchmark::State& state, const char* file, Fn pass)
{
    const std::string p = ksbench::benchPath(file);
    Pass b;
    for (auto _ : state) {
        state.SetIterationTime(ksbench::timed([&] { b = pass(p); }));
        if (!b.ok)
            return state.SkipWithError("the pass failed");
    }
    std::remove(p.c_str());
    countCalls(state, b);
}

void BM_LoadRuns(benchmark::State& state)
{
    const int n = int(state.range(0)), values = int(state.range(1));
    timePasses(state, "zentar32_bench_runs.ndx", [&](const std::string& p) { return loadRuns(p, n, values); });
}

// n keys in a fixed random order: each looked up (not there yet) and then
// inserted, through two handles of the index or through one.
Pass lookUpAndInsert(const std::string& p, int n, bool two)
{
    Pass b;
    static std::vector<double> keys;
    if (keys.size() != size_t(n)) {
        keys.resize(size_t(n));
        std::iota(keys.begin(), keys.end(), 1.0);
        std::shuffle(keys.begin(), keys.end(), std::mt19937(99));
    }
    std::remove(p.c_str());
    const uint64_t r0 = zentar::zReadCalls(), w0 = zentar::zWriteCalls();
    DBHANDLE reader = nullptr, writer = nullptr;
    if (zentar::ndxCreate(p.c_str(), "KEY", 8, 'N') != 0 || zentar::ndxOpen(p.c_str(), &writer) != 0)
        return b;
    bool ok = !two || zentar::ndxOpen(p.c_str(), &reader) == 0;
    if (!two)
        reader = writer;
    for (int i = 0; i < n && ok; ++i) {
        const char* key = reinterpret_cast<const char*>(&keys[size_t(i)]);
        int32_t rec = 0;
        const int rc = dBtkey(reader, key, &rec);
        ok = (rc == 7 || rc == 8 || rc == 9) && zentar::ndxInsert(writer, key, i + 1) == 0;
    }
    b.depth = ok ? zentar::ndxDepth(writer) : 0;
    if (two)
        ok = zentar::ndxClose(reader) == 0 && ok;
    b.ok = zentar::ndxClose(writer) == 0 && ok && b.depth > 0;
    b.reads = zentar::zReadCalls() - r0;
    b.writes = zentar::zWriteCalls() - w0;
    return b;
}

void BM_Handles(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool two = state.range(1) == 2;
    timePasses(state, "zentar32_bench_handles.ndx", [&](const std::string& p) { return lookUpAndInsert(p, n, two); });
}

// The index of BM_OpenInsertClose: records 1..n, the key of record r
// being r % values, built once per program.
const std::string& builtIndex(int n, int values)
{
    static std::string p;
    static bool built = false;
    if (p.empty()) {
        p = ksbench::benchPath("zentar32_bench_opened.ndx");
        built = loadRuns(p, n, values).ok;
    }
    static const std::string none;
    return built ? p : none;
}

// `cycles` times: the index opened, one pair inserted (the first change
// after the open), the index closed. With `run` the pair joins the run of
// its key value above every record of it, as appending a record does;
// otherwise its key is a value the index does not hold yet.
Pass openInsertClose(const std::string& p, int values, int cycles, bool run)
{
    static int32_t added = 0;
    Pass b;
    const uint64_t r0 = zentar::zReadCalls(), w0 = zentar::zWriteCalls();
    bool ok = !p.empty();
    for (int c = 0; c < cycles && ok; ++c) {
        ++added;
        const double key = run ? double(added % values) : double(added * 7919 % values) + 0.5 + added * 1e-6;
        DBHANDLE h = nullptr;
        ok = zentar::ndxOpen(p.c_str(), &h) == 0;
        ok = ok && zentar::ndxInsert(h, reinterpret_cast<const char*>(&key), INT32_MAX / 2 + added) == 0;
        if (h) {
            if (c + 1 == cycles)
                b.depth = zentar::ndxDepth(h);
            ok = zentar::ndxClose(h) == 0 && ok;
        }
    }
    b.ok = ok && b.depth > 0;
    b.reads = (zentar::zReadCalls() - r0) / uint64_t(cycles);
    b.writes = (zentar::zWriteCalls() - w0) / uint64_t(cycles);
    return b;
}

void BM_OpenInsertClose(benchmark::State& state)
{
    const int n = int(state.range(0)), values = 1000, cycles = 200;
    const bool run = state.range(1) == 1;
    const std::string& p = builtIndex(n, values);
    Pass b;
    for (auto _ : state) {
        state.SetIterationTime(ksbench::timed([&] { b = openInsertClose(p, values, cycles, run); }));
        if (!b.ok)
            return state.SkipWithError("the pass failed");
    }
    state.counters["depth"] = b.depth;
    state.counters["read_calls_per_cycle"] = double(b.reads);
    state.counters["write_calls_per_cycle"] = double(b.writes);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::pair<int, int>> loads = {
        {50000, 1}, {50000, 10}, {50000, 365}, {50000, 50000}, {500000, 1}, {500000, 500000}};
    for (const auto& a : loads)
        ksbench::timedOnce(benchmark::RegisterBenchmark("BM_LoadRuns", BM_LoadRuns)->Args({a.first, a.second}));
    for (int n : {100000, 1000000})
        for (int handles : {1, 2})
            ksbench::timedOnce(benchmark::RegisterBenchmark("BM_Handles", BM_Handles)->Args({n, handles}));
    for (int run : {1, 0})
        ksbench::timedOnce(
            benchmark::RegisterBenchmark("BM_OpenInsertClose", BM_OpenInsertClose)->Args({1000000, run}));
    ksbench::timedOnce(ksbench::registerControl("BM_LoadRuns_again", BM_LoadRuns)->Args({50000, 50000}));

    const char* distinct = "the same number of records, every key distinct, in record order";
    const char* one = "look each key up through the handle that inserts it";
    const int rc = ksbench::runWithSummary(
        argc, argv,
        {{"50,000 records of one key value / distinct keys", "BM_LoadRuns/50000/1", "BM_LoadRuns/50000/50000",
          "create, open, insert records 1..n in order, close (16 MiB node cache)", distinct, 4.0},
         {"50,000 records of ten key values / distinct keys", "BM_LoadRuns/50000/10", "BM_LoadRuns/50000/50000",
          nullptr, distinct, 4.0},
         {"50,000 records of 365 key values / distinct keys", "BM_LoadRuns/50000/365", "BM_LoadRuns/50000/50000",
          nullptr, distinct, 4.0},
         {"500,000 records of one key value / distinct keys", "BM_LoadRuns/500000/1",
          "BM_LoadRuns/500000/500000", nullptr, distinct, 4.0},
         {"100,000 keys: look up through one handle, insert through another / one handle",
          "BM_Handles/100000/2", "BM_Handles/100000/1", "two handles of one index, by turns", one, 4.0},
         {"1,000,000 keys: look up through one handle, insert through another / one handle",
          "BM_Handles/1000000/2", "BM_Handles/1000000/1", "two handles of one index, by turns", one, 4.0},
         {"1,000,000 keys: open, insert into a run of equal keys, close / a new key value",
          "BM_OpenInsertClose/1000000/1", "BM_OpenInsertClose/1000000/0",
          "200 times: open, insert a pair above every record of its key value (1,000 values), close",
          "the same with a key value the index does not hold"},
         {"control: 50,000 distinct keys / again", "BM_LoadRuns/50000/50000", "BM_LoadRuns_again/50000/50000"}},
        ksbench::Clock::Cpu);
    std::remove(builtIndex(0, 1).c_str());
    return rc;
}
