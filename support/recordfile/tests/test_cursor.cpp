// The cursor of a key index between calls: a search followed by runs of
// previous and next, back and forth over leaf boundaries, after walks past
// either end and after changes, answers what an ordered model of the pairs
// says at every step, whatever the node cache.
#include "ztest.h"
#include "zinternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

using namespace zt;
using namespace zentar;

namespace cursor {

// Opens indexes with the given cache limit while it lives.
struct CacheLimit {
    uint32_t old;
    explicit CacheLimit(uint32_t nodes) : old(ndxSetCacheLimit(nodes)) {}
    ~CacheLimit() { ndxSetCacheLimit(old); }
};

struct Kind {
    const char* name;
    char type;    // 'N' or 'C'
    int keyLen;   // stored key length
    uint32_t values;   // distinct key values: few, so that equal keys fill leaves
};

// The pairs in index order: keys as the index compares them, equal keys
// in record order; and where the cursor stands.
struct Model {
    using Pair = std::pair<std::string, int32_t>;
    bool numeric;
    std::vector<Pair> pairs;
    enum { Before, At, After } state = Before;
    size_t at = 0;

    int compareKeys(const std::string& a, const std::string& b) const
    {
        if (!numeric)
            return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
        double x, y;
        std::memcpy(&x, a.data(), 8);
        std::memcpy(&y, b.data(), 8);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    bool less(const Pair& a, const Pair& b) const
    {
        const int c = compareKeys(a.first, b.first);
        return c < 0 || (c == 0 && a.second < b.second);
    }
    // The first pair whose key is not below `key`.
    size_t lowerBound(const std::string& key) const
    {
        return size_t(std::lower_bound(pairs.begin(), pairs.end(), key,
                                       [&](const Pair& p, const std::string& k) { return compareKeys(p.first, k) < 0; }) -
                      pairs.begin());
    }
    void insert(const Pair& p)
    {
        auto it = std::lower_bound(pairs.begin(), pairs.end(), p, [&](const Pair& a, const Pair& b) { return less(a, b); });
        if (it == pairs.end() || *it != p)
            pairs.insert(it, p);
    }
    void erase(const Pair& p) { pairs.erase(std::find(pairs.begin(), pairs.end(), p)); }
};

std::string keyText(const Kind& k, uint32_t v)
{
    if (k.type == 'N') {
        const double d = double(v) / 2;
        return std::string(reinterpret_cast<const char*>(&d), 8);
    }
    char t[16];
    std::snprintf(t, sizeof t, "%05u", v);
    return pad(t, size_t(k.keyLen));
}

std::string show(const Kind& k, const std::string& key)
{
    if (k.type == 'N') {
        double d;
        std::memcpy(&d, key.data(), 8);
        std::ostringstream os;
        os << d;
        return os.str();
    }
    return key.substr(0, 5);
}

// One run: random changes, searches, steps and walks on a new index
// opened with `nodes` of cache; every answer checked against the model.
// Returns the first disagreement, or an empty text.
std::string run(const Kind& kind, uint32_t nodes, uint32_t seed, int operations)
{
    CacheLimit limit(nodes);
    const std::string p = path("cursor.ndx");
    std::remove(p.c_str());
    if (ndxCreate(p.c_str(), "KEY", kind.keyLen, kind.type) != 0)
        return "create";
    DBHANDLE h = nullptr;
    if (ndxOpen(p.c_str(), &h) != 0)
        return "open";
    struct Closer {
        DBHANDLE* h;
        ~Closer() { ndxClose(*h); }
    } closer{&h};
    const bool numeric = kind.type == 'N';
    const size_t keyLen = size_t(kind.keyLen);
    Model m{numeric, {}};
    std::mt19937 rng(seed);
    std::string key(keyLen, '\0');
    int32_t rec = 0;
    std::string failure;
    auto expectStep = [&](bool forward, int step, const char* what) {
        const int rc = forward ? ndxNext(h, &key[0], &rec) : ndxPrevious(h, &key[0], &rec);
        int want;
        if (forward) {
            if (m.state == Model::Before) {
                m.state = m.pairs.empty() ? Model::Before : Model::At;
                m.at = 0;
                want = m.pairs.empty() ? 7 : 0;
            } else if (m.state == Model::After || m.at + 1 >= m.pairs.size()) {
                m.state = Model::After;
                want = 9;
            } else {
                ++m.at;
                want = 0;
            }
        } else {
            if (m.state == Model::After) {
                m.state = m.pairs.empty() ? Model::After : Model::At;
                m.at = m.pairs.size() - 1;
                want = m.pairs.empty() ? 7 : 0;
            } else if (m.state == Model::Before || m.at == 0) {
                m.state = Model::Before;
                want = 11;
            } else {
                --m.at;
                want = 0;
            }
        }
        std::ostringstream os;
        if (rc != want) {
            os << "step " << step << " " << what << (forward ? " next" : " previous") << ": rc " << rc
               << " (detail " << dBerrno() << "), expected " << want;
        } else if (rc == 0 && std::make_pair(key, rec) != m.pairs[m.at]) {
            const auto w = m.pairs[m.at];
            os << "step " << step << " " << what << (forward ? " next" : " previous") << ": got " << show(kind, key)
               << "/" << rec << ", expected " << show(kind, w.first) << "/" << w.second << " (place " << m.at
               << " of " << m.pairs.size() << ")";
        }
        if (failure.empty())
            failure = os.str();
        return rc;
    };
    for (int step = 1; step <= operations && failure.empty(); ++step) {
        const uint32_t what = rng() % 100;
        if (what < 40 || m.pairs.size() < 8) {
            // Insert (a pair that is there changes nothing).
            const std::string k = keyText(kind, rng() % kind.values);
            const int32_t r = 1 + int32_t(rng() % 5000);
            if (ndxInsert(h, k.c_str(), r) != 0)
                return "step " + std::to_string(step) + " insert: detail " + std::to_string(dBerrno());
            m.insert({k, r});
            m.state = Model::Before;
        } else if (what < 43) {
            // Delete a pair that is rarely there: equal keys are looked
            // through to their end.
            const Model::Pair pair{keyText(kind, rng() % kind.values), 1 + int32_t(rng() % 5000)};
            const bool there = std::find(m.pairs.begin(), m.pairs.end(), pair) != m.pairs.end();
            if (ndxDelete(h, pair.first.c_str(), pair.second) != (there ? 0 : 7))
                return "step " + std::to_string(step) + " delete of any pair: detail " + std::to_string(dBerrno());
            if (there)
                m.erase(pair);
            m.state = Model::Before;
        } else if (what < 55) {
            // Delete a pair, or replace its key or its record (delete,
            // insert).
            const auto victim = m.pairs[rng() % m.pairs.size()];
            if (ndxDelete(h, victim.first.c_str(), victim.second) != 0)
                return "step " + std::to_string(step) + " delete: detail " + std::to_string(dBerrno());
            m.erase(victim);
            m.state = Model::Before;
            if (what < 52) {
                Model::Pair now = victim;
                if (what % 2)
                    now.first = keyText(kind, rng() % kind.values);
                else
                    now.second = 1 + int32_t(rng() % 5000);
                if (ndxInsert(h, now.first.c_str(), now.second) != 0)
                    return "step " + std::to_string(step) + " replace: detail " + std::to_string(dBerrno());
                m.insert(now);
            }
        } else if (what < 85) {
            // A search, then a run of steps back and forth.
            const std::string k = keyText(kind, rng() % (kind.values + 2));
            const int rc = dBtkey(h, k.c_str(), &rec);
            const size_t first = m.lowerBound(k);
            const int want = first == m.pairs.size() ? 9 : m.compareKeys(m.pairs[first].first, k) == 0 ? 0 : 8;
            if (rc != want || (rc != 9 && rec != m.pairs[first].second))
                return "step " + std::to_string(step) + " search " + show(kind, k) + ": rc " + std::to_string(rc) +
                       " record " + std::to_string(rec);
            m.state = first == m.pairs.size() ? Model::After : Model::At;
            m.at = first;
            // Runs one way, and single steps back and forth over the
            // same place.
            const int runs = 1 + int(rng() % 6);
            for (int r = 0; r < runs && failure.empty(); ++r) {
                bool forward = rng() % 2;
                const bool zigzag = rng() % 3 == 0;
                const int length = 1 + int(rng() % 40);
                for (int i = 0; i < length && failure.empty(); ++i) {
                    expectStep(forward, step, zigzag ? "zigzag" : "run");
                    if (zigzag)
                        forward = !forward;
                }
            }
        } else if (what < 95) {
            // A walk past one end, then steps back in.
            const bool forward = rng() % 2;
            forward ? ndxFirst(h) : ndxLast(h);
            m.state = forward ? Model::Before : Model::After;
            for (size_t i = 0; i <= m.pairs.size() && failure.empty(); ++i)
                expectStep(forward, step, "walk");
            const int back = int(rng() % 30);
            for (int i = 0; i < back && failure.empty(); ++i)
                expectStep(!forward, step, "back");
        } else {
            const int closed = ndxClose(h);
            h = nullptr;
            if (closed != 0 || ndxOpen(p.c_str(), &h) != 0)
                return "step " + std::to_string(step) + " reopen: detail " + std::to_string(dBerrno());
            m.state = Model::Before;
        }
    }
    return failure;
}

const Kind kKinds[] = {
    {"numeric keys, many equal", 'N', 8, 40},
    {"100-byte character keys", 'C', 100, 400},
    {"6-byte character keys, many equal", 'C', 6, 25},
};

}  // namespace cursor

using namespace cursor;

TEST(IndexCursor, StepsAgreeWithAnOrderedModel)
{
    for (const Kind& kind : kKinds) {
        for (uint32_t nodes : {0u, 8u, 64u, kNodeCacheDefault}) {
            for (uint32_t seed = 1; seed <= 3; ++seed) {
                const std::string failure = run(kind, nodes, seed * 7919u + uint32_t(kind.keyLen), 2000);
                EXPECT_EQ(failure, "") << kind.name << ", cache " << nodes << ", seed " << seed;
            }
        }
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}
