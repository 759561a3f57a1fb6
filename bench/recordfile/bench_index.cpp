// Key index throughput past its cache: 1,000,000, 4,000,000 and 8,000,000
// numeric keys inserted in random order into a new key index, then each
// searched once, beside SQLite doing the same in this process on equal
// terms: a file on the same disk, the same memory for pages (the index's
// node cache holds at most 16 MiB, its table included; SQLite gets
// PRAGMA cache_size = -16384, 16 MiB), the same durability (neither
// syncs: the index never calls fsync, SQLite runs with synchronous = OFF),
// one transaction per pass (the index writes its changes when it closes).
// A last pair searches 1,000,000 keys with 2 MiB on both sides.
//
// SQLite is Debian's libsqlite3 (the version is printed), linked into this
// program alone and not SQLCipher: two SQLite engines never share a
// process. Its table of (key, record) has the pair as primary key, one
// B-tree as the index. Control rows run our two passes twice. Reports the
// tree depth, the node cache's counts and the system calls per pass.
#include "benchsummary.h"
#include "zinternal.h"

#include <sqlite3.h>

#include <map>
#include <memory>
#include <numeric>
#include <random>

namespace {

// Benchmark arguments: keys, then MiB of page memory on both sides.
constexpr int kMiB16 = 16, kMiB2 = 2;

// The keys 1..n in a fixed random order, kept per n.
const std::vector<double>& shuffledKeys(int n)
{
    static std::map<int, std::vector<double>> all;
    auto& k = all[n];
    if (k.empty()) {
        k.resize(size_t(n));
        std::iota(k.begin(), k.end(), 1.0);
        std::shuffle(k.begin(), k.end(), std::mt19937(12345));
    }
    return k;
}

const char* keyOf(const std::vector<double>& keys, int i) { return reinterpret_cast<const char*>(&keys[size_t(i)]); }

// Opens indexes with the node cache of `mib` MiB while it lives.
struct CacheLimit {
    uint32_t old;
    explicit CacheLimit(int mib) : old(zentar::ndxSetCacheLimit(uint32_t(mib) * 2048u)) {}
    ~CacheLimit() { zentar::ndxSetCacheLimit(old); }
};

struct Pass {
    bool ok = false;
    int depth = 0;
    zentar::NdxCacheStats stats;
    uint64_t reads = 0, writes = 0;   // system calls of the pass
};

void countCalls(benchmark::State& state, const Pass& p)
{
    state.counters["depth"] = p.depth;
    state.counters["cache_misses"] = double(p.stats.misses);
    state.counters["cache_evictions"] = double(p.stats.evictions);
    state.counters["cache_refused"] = double(p.stats.refused);
    state.counters["read_calls"] = double(p.reads);
    state.counters["write_calls"] = double(p.writes);
}

// Builds a new index of the first n keys.
Pass buildIndex(const std::string& p, int n, int mib)
{
    Pass b;
    const auto& keys = shuffledKeys(n);
    std::remove(p.c_str());
    CacheLimit limit(mib);
    const uint64_t r0 = zentar::zReadCalls(), w0 = zentar::zWriteCalls();
    DBHANDLE h = nullptr;
    if (zentar::ndxCreate(p.c_str(), "KEY", 8, 'N') != 0 || zentar::ndxOpen(p.c_str(), &h) != 0)
        return b;
    bool ok = true;
    for (int i = 0; i < n && ok; ++i)
        ok = zentar::ndxInsert(h, keyOf(keys, i), i + 1) == 0;
    b.depth = ok ? zentar::ndxDepth(h) : 0;
    uint32_t nodes = 0;
    zentar::ndxCacheInfo(h, &nodes, &b.stats);
    b.ok = zentar::ndxClose(h) == 0 && ok && b.depth > 0;
    b.reads = zentar::zReadCalls() - r0;
    b.writes = zentar::zWriteCalls() - w0;
    return b;
}

// Searches every key once in a fresh handle, checking its record number.
Pass searchIndex(const std::string& p, int n, int mib)
{
    Pass b;
    const auto& keys = shuffledKeys(n);
    CacheLimit limit(mib);
    const uint64_t r0 = zentar::zReadCalls(), w0 = zentar::zWriteCalls();
    DBHANDLE h = nullptr;
    bool ok = zentar::ndxOpen(p.c_str(), &h) == 0;
    for (int i = 0; i < n && ok; ++i) {
        int32_t rec = 0;
        ok = dBtkey(h, keyOf(keys, i), &rec) == 0 && rec == i + 1;
    }
    b.depth = ok ? zentar::ndxDepth(h) : 0;
    uint32_t nodes = 0;
    zentar::ndxCacheInfo(h, &nodes, &b.stats);
    b.ok = zentar::ndxClose(h) == 0 && ok;
    b.reads = zentar::zReadCalls() - r0;
    b.writes = zentar::zWriteCalls() - w0;
    return b;
}

// A file built once per key count for the searches, removed at exit.
class Searched {
public:
    Searched(const char* suffix, bool (*build)(const std::string&, int)) : suffix_(suffix), build_(build) {}
    ~Searched()
    {
        for (auto& f : files_)
            if (!f.second.empty())
                std::remove(f.second.c_str());
    }
    const std::string& file(int n)
    {
        auto it = files_.find(n);
        if (it != files_.end())
            return it->second;
        std::string p = ksbench::benchPath(("zentar32_bench_search_" + std::to_string(n) + suffix_).c_str());
        if (!build_(p, n)) {
            std::remove(p.c_str());
            p.clear();
        }
        return files_[n] = p;
    }

private:
    std::string suffix_;
    bool (*build_)(const std::string&, int);
    std::map<int, std::string> files_;
};

Searched& searchedIndexes()
{
    static Searched s(".ndx", [](const std::string& p, int n) { return buildIndex(p, n, kMiB16).ok; });
    return s;
}

void BM_IndexInsert(benchmark::State& state)
{
    const int n = int(state.range(0)), mib = int(state.range(1));
    shuffledKeys(n);
    const std::string p = ksbench::benchPath("zentar32_bench_insert.ndx");
    Pass b;
    for (auto _ : state) {
        state.SetIterationTime(ksbench::timed([&] { b = buildIndex(p, n, mib); }));
        if (!b.ok)
            return state.SkipWithError("insert failed");
    }
    std::remove(p.c_str());
    countCalls(state, b);
}

void BM_IndexSearch(benchmark::State& state)
{
    const int n = int(state.range(0)), mib = int(state.range(1));
    const std::string& p = searchedIndexes().file(n);
    if (p.empty())
        return state.SkipWithError("the index could not be built");
    Pass b;
    for (auto _ : state) {
        state.SetIterationTime(ksbench::timed([&] { b = searchIndex(p, n, mib); }));
        if (!b.ok)
            return state.SkipWithError("search failed");
    }
    countCalls(state, b);
    state.counters["cache_hit_pct"] = 100.0 * double(b.stats.hits) / double(b.stats.hits + b.stats.misses);
}

// SQLite: one connection to a file, statements prepared once, the same
// page memory as the index and no sync.
struct Sqlite {
    sqlite3* db = nullptr;
    Sqlite(const std::string& p, int mib)
    {
        if (sqlite3_open(p.c_str(), &db) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
        const std::string cache = "PRAGMA cache_size = -" + std::to_string(mib * 1024);
        if (!exec(cache.c_str()) || !exec("PRAGMA synchronous = OFF")) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Sqlite() { sqlite3_close(db); }
    bool exec(const char* sql) { return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        return db && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK ? st : nullptr;
    }
};

bool buildSqlite(const std::string& p, int n, int mib)
{
    const auto& keys = shuffledKeys(n);
    std::remove(p.c_str());
    Sqlite q(p, mib);
    if (!q.exec("CREATE TABLE t(k REAL, r INTEGER, PRIMARY KEY(k, r)) WITHOUT ROWID") || !q.exec("BEGIN"))
        return false;
    sqlite3_stmt* ins = q.prepare("INSERT INTO t VALUES(?, ?)");
    bool ok = ins != nullptr;
    for (int i = 0; i < n && ok; ++i) {
        sqlite3_bind_double(ins, 1, keys[size_t(i)]);
        sqlite3_bind_int(ins, 2, i + 1);
        ok = sqlite3_step(ins) == SQLITE_DONE && sqlite3_reset(ins) == SQLITE_OK;
    }
    sqlite3_finalize(ins);
    return q.exec("COMMIT") && ok;
}

bool searchSqlite(const std::string& p, int n, int mib)
{
    const auto& keys = shuffledKeys(n);
    Sqlite q(p, mib);
    sqlite3_stmt* sel = q.prepare("SELECT r FROM t WHERE k = ?");
    bool ok = sel && q.exec("BEGIN");
    for (int i = 0; i < n && ok; ++i) {
        sqlite3_bind_double(sel, 1, keys[size_t(i)]);
        ok = sqlite3_step(sel) == SQLITE_ROW && sqlite3_column_int(sel, 0) == i + 1 && sqlite3_reset(sel) == SQLITE_OK;
    }
    sqlite3_finalize(sel);
    return q.exec("COMMIT") && ok;
}

Searched& searchedSqlites()
{
    static Searched s(".sqlite", [](const std::string& p, int n) { return buildSqlite(p, n, kMiB16); });
    return s;
}

void BM_SqliteInsert(benchmark::State& state)
{
    const int n = int(state.range(0)), mib = int(state.range(1));
    shuffledKeys(n);
    const std::string p = ksbench::benchPath("zentar32_bench_insert.sqlite");
    for (auto _ : state) {
        bool ok = true;
        state.SetIterationTime(ksbench::timed([&] { ok = buildSqlite(p, n, mib); }));
        if (!ok)
            return state.SkipWithError("SQLite insert failed");
    }
    std::remove(p.c_str());
    std::remove((p + "-journal").c_str());
}

void BM_SqliteSearch(benchmark::State& state)
{
    const int n = int(state.range(0)), mib = int(state.range(1));
    const std::string& p = searchedSqlites().file(n);
    if (p.empty())
        return state.SkipWithError("the SQLite file could not be built");
    for (auto _ : state) {
        bool ok = true;
        state.SetIterationTime(ksbench::timed([&] { ok = searchSqlite(p, n, mib); }));
        if (!ok)
            return state.SkipWithError("SQLite search failed");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::pair<int, int>> inserts = {{1000000, kMiB16}, {4000000, kMiB16}, {8000000, kMiB16}};
    const std::vector<std::pair<int, int>> searches = {
        {1000000, kMiB16}, {4000000, kMiB16}, {8000000, kMiB16}, {1000000, kMiB2}};
    for (const auto& a : inserts) {
        ksbench::timedOnce(benchmark::RegisterBenchmark("BM_IndexInsert", BM_IndexInsert)->Args({a.first, a.second}));
        ksbench::timedOnce(benchmark::RegisterBenchmark("BM_SqliteInsert", BM_SqliteInsert)->Args({a.first, a.second}));
    }
    for (const auto& a : searches) {
        ksbench::timedOnce(benchmark::RegisterBenchmark("BM_IndexSearch", BM_IndexSearch)->Args({a.first, a.second}));
        ksbench::timedOnce(benchmark::RegisterBenchmark("BM_SqliteSearch", BM_SqliteSearch)->Args({a.first, a.second}));
    }
    ksbench::timedOnce(ksbench::registerControl("BM_IndexInsert_again", BM_IndexInsert)->Args({1000000, kMiB16}));
    ksbench::timedOnce(ksbench::registerControl("BM_IndexSearch_again", BM_IndexSearch)->Args({1000000, kMiB16}));

    const std::string version = std::string("SQLite ") + sqlite3_libversion() + " (Debian libsqlite3)";
    std::fprintf(stderr, "reference: %s\n", version.c_str());
    static const std::string insertRef = version +
                                         ": the same keys and record numbers into a WITHOUT ROWID table keyed "
                                         "by (key, record), cache_size as ours, synchronous OFF, one "
                                         "transaction, file on the same disk";
    static const std::string searchRef =
        version + ": open the file, one prepared SELECT per key in one transaction, cache_size as ours";
    const char* insertDid = "create, open, insert every key (record numbers 1..n), close: node cache of 16 MiB, "
                            "no fsync";
    const char* searchDid = "open, dBtkey for every key, check its record number, close";
    // Goals: inserts at most 0.85 of SQLite's time and searches at most
    // 0.9, within the cache and past it. CPU time: the machine is shared,
    // and both sides run in this thread.
    return ksbench::runWithSummary(
        argc, argv,
        {{"insert 1,000,000 random numeric keys, 16 MiB / SQLite", "BM_IndexInsert/1000000/16",
          "BM_SqliteInsert/1000000/16", insertDid, insertRef.c_str(), 0.85},
         {"insert 4,000,000 random numeric keys, 16 MiB / SQLite", "BM_IndexInsert/4000000/16",
          "BM_SqliteInsert/4000000/16", insertDid, insertRef.c_str(), 0.85},
         {"insert 8,000,000 random numeric keys, 16 MiB / SQLite", "BM_IndexInsert/8000000/16",
          "BM_SqliteInsert/8000000/16", insertDid, insertRef.c_str(), 0.85},
         {"search 1,000,000 keys once each, 16 MiB / SQLite", "BM_IndexSearch/1000000/16",
          "BM_SqliteSearch/1000000/16", searchDid, searchRef.c_str(), 0.9},
         {"search 4,000,000 keys once each, 16 MiB / SQLite", "BM_IndexSearch/4000000/16",
          "BM_SqliteSearch/4000000/16", searchDid, searchRef.c_str(), 0.9},
         {"search 8,000,000 keys once each, 16 MiB / SQLite", "BM_IndexSearch/8000000/16",
          "BM_SqliteSearch/8000000/16", searchDid, searchRef.c_str(), 0.9},
         {"search 1,000,000 keys once each, 2 MiB / SQLite", "BM_IndexSearch/1000000/2",
          "BM_SqliteSearch/1000000/2", searchDid, searchRef.c_str(), 1.0},
         {"control: insert 1,000,000 / again", "BM_IndexInsert/1000000/16", "BM_IndexInsert_again/1000000/16"},
         {"control: search 1,000,000 / again", "BM_IndexSearch/1000000/16", "BM_IndexSearch_again/1000000/16"}},
        ksbench::Clock::Cpu);
}
