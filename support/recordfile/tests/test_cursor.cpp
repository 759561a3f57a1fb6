// The cursor of a key index between calls: a search followed by runs of
// previous and next, back and forth over leaf boundaries, after walks past
// either end and after changes, answers what an ordered model of the pairs
// says at every step, whatever the node cache; so do the record file's
// reads in key order and its puts by key.
#include "ztest.h"
#include "zindex.h"
#include "zinternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

using namespace zt;
using namespace zentar;

namespace cursor {

using Kind = KeyKind;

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
    // A search of key `k`, checked; leaves the model where the library's
    // cursor must stand.
    auto expectSearch = [&](const std::string& k, int step) {
        const int rc = dBtkey(h, k.c_str(), &rec);
        const size_t first = m.lowerBound(k);
        const int want = first == m.pairs.size() ? 9 : m.compareKeys(m.pairs[first].first, k) == 0 ? 0 : 8;
        if ((rc != want || (rc != 9 && rec != m.pairs[first].second)) && failure.empty())
            failure = "step " + std::to_string(step) + " search " + show(kind, k) + ": rc " + std::to_string(rc) +
                      " record " + std::to_string(rec);
        m.state = first == m.pairs.size() ? Model::After : Model::At;
        m.at = first;
    };
    // A few steps either way with nothing in between: right after a
    // change, a reopening or a search.
    auto stepsStraightAfter = [&](int step, const char* what) {
        const int n = 1 + int(rng() % 4);
        for (int i = 0; i < n && failure.empty(); ++i)
            expectStep(rng() % 2, step, what);
    };
    for (int step = 1; step <= operations && failure.empty(); ++step) {
        const uint32_t what = rng() % 100;
        if (what < 40 || m.pairs.size() < 8) {
            // Insert (a pair that is there changes nothing).
            const std::string k = kindKey(kind, rng() % kind.values);
            const int32_t r = 1 + int32_t(rng() % 5000);
            if (ndxInsert(h, k.c_str(), r) != 0)
                return "step " + std::to_string(step) + " insert: detail " + std::to_string(dBerrno());
            m.insert({k, r});
            m.state = Model::Before;
            if (rng() % 4 == 0)
                stepsStraightAfter(step, "after insert");
        } else if (what < 43) {
            // Delete a pair that is rarely there: equal keys are looked
            // through to their end.
            const Model::Pair pair{kindKey(kind, rng() % kind.values), 1 + int32_t(rng() % 5000)};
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
                    now.first = kindKey(kind, rng() % kind.values);
                else
                    now.second = 1 + int32_t(rng() % 5000);
                if (ndxInsert(h, now.first.c_str(), now.second) != 0)
                    return "step " + std::to_string(step) + " replace: detail " + std::to_string(dBerrno());
                m.insert(now);
            }
            if (rng() % 4 == 0)
                stepsStraightAfter(step, "after delete or replace");
        } else if (what < 85) {
            // A search (sometimes several in a row, only the last one
            // counting), then a run of steps back and forth.
            const int searches = rng() % 4 == 0 ? 2 + int(rng() % 3) : 1;
            for (int i = 0; i < searches; ++i)
                expectSearch(kindKey(kind, rng() % (kind.values + 2)), step);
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
            if (rng() % 2) {
                stepsStraightAfter(step, "after reopening");
            } else if (!m.pairs.empty()) {
                // As a check after reopening does it: walk both ways
                // through every pair, search a few keys that are there,
                // and step on from the last one found.
                ndxFirst(h);
                m.state = Model::Before;
                for (size_t i = 0; i <= m.pairs.size() && failure.empty(); ++i)
                    expectStep(true, step, "walk after reopening");
                ndxLast(h);
                m.state = Model::After;
                for (size_t i = 0; i <= m.pairs.size() && failure.empty(); ++i)
                    expectStep(false, step, "walk back after reopening");
                const int probes = 1 + int(rng() % 5);
                for (int i = 0; i < probes; ++i)
                    expectSearch(m.pairs[rng() % m.pairs.size()].first, step);
                stepsStraightAfter(step, "after searches in a row");
            }
        }
    }
    return failure;
}

// The same cursor with a record file beside the index, driven the ways a
// caller changes and reads them: records appended with their pair, put by
// key (an update where the key is there), a record replaced and its pair
// moved to a new key, a pair moved to another record of the same key,
// deletes of single pairs and of runs; searches of keys that are there,
// that are absent (between two keys, below and above all of them) and
// reads by key; steps of the index and of the record file in key order,
// back and forth, after walks past either end, after first and last, and
// after reopening. Every record holds its own number, so a record read in
// key order shows which it is.
struct Session {
    const Kind& kind;
    std::string dbf, ndx;
    DBHANDLE db = nullptr, h = nullptr;
    int32_t size = 0;   // records in the record file
    Model m;
    std::string where;   // the operation under way, for the message
    std::string failure;

    Session(const Kind& k, const std::string& name) : kind(k), m{k.type == 'N', {}}
    {
        dbf = path(name + ".dbf");
        ndx = path(name + ".ndx");
        std::remove(dbf.c_str());
        std::remove(ndx.c_str());
        FieldDesc f[1] = {field("NUMBER", 'C', 10)};
        if (dBcreat(dbf.c_str(), 1, f) != 0 || dBopen(dbf.c_str(), &db) != 0)
            fault("record file: detail " + std::to_string(dBerrno()));
        else if (ndxCreate(ndx.c_str(), "KEY", kind.keyLen, kind.type) != 0 || ndxOpen(ndx.c_str(), &h) != 0)
            fault("index: detail " + std::to_string(dBerrno()));
    }
    ~Session()
    {
        if (h)
            ndxClose(h);
        if (db)
            dBclose(db);
    }
    bool ok() const { return failure.empty(); }
    void fault(const std::string& what)
    {
        if (failure.empty())
            failure = where + ": " + what;
    }
    std::string place(const Model::Pair& p) const { return show(kind, p.first) + "/" + std::to_string(p.second); }
    static std::string text(int32_t n)
    {
        char t[16];
        std::snprintf(t, sizeof t, "%010d", int(n));
        return t;
    }

    // The cursor as the model has it, against ndxCurrent.
    void checkCurrent()
    {
        std::string key(size_t(kind.keyLen), '\0');
        int32_t rec = 0;
        const int rc = ndxCurrent(h, &key[0], &rec);
        const int want = m.state == Model::Before ? 11 : m.state == Model::After ? 9 : 0;
        if (rc != want)
            fault("current: rc " + std::to_string(rc) + ", expected " + std::to_string(want));
        else if (rc == 0 && std::make_pair(key, rec) != m.pairs[m.at])
            fault("current: " + place({key, rec}) + ", expected " + place(m.pairs[m.at]));
    }

    // One step, of the index or of the record file in key order.
    void step(bool forward, bool records)
    {
        int want = 0;
        if (forward) {
            if (m.state == Model::Before) {
                want = m.pairs.empty() ? 7 : 0;
                if (!m.pairs.empty()) {
                    m.state = Model::At;
                    m.at = 0;
                }
            } else if (m.state == Model::After || m.at + 1 >= m.pairs.size()) {
                m.state = Model::After;
                want = 9;
            } else {
                ++m.at;
            }
        } else {
            if (m.state == Model::After) {
                want = m.pairs.empty() ? 7 : 0;
                if (!m.pairs.empty()) {
                    m.state = Model::At;
                    m.at = m.pairs.size() - 1;
                }
            } else if (m.state == Model::Before || m.at == 0) {
                m.state = Model::Before;
                want = 11;
            } else {
                --m.at;
            }
        }
        std::string key(size_t(kind.keyLen), '\0');
        int32_t rec = 0;
        int rc;
        char record[16] = {};
        char deleted = 0;
        if (records) {
            // The step is made; a record beyond the file is not read (10).
            if (want == 0 && m.pairs[m.at].second > size)
                want = 10;
            rc = forward ? ndxNextRecord(db, h, record, &deleted, &rec) : ndxPreviousRecord(db, h, record, &deleted, &rec);
        } else {
            rc = forward ? ndxNext(h, &key[0], &rec) : ndxPrevious(h, &key[0], &rec);
        }
        const std::string what = std::string(records ? "record " : "") + (forward ? "next" : "previous");
        if (rc != want) {
            fault(what + ": rc " + std::to_string(rc) + " (detail " + std::to_string(dBerrno()) + "), expected " +
                  std::to_string(want));
        } else if (rc == 0) {
            const Model::Pair& w = m.pairs[m.at];
            const bool right = records ? rec == w.second && std::string(record, 10) == text(w.second)
                                       : std::make_pair(key, rec) == w;
            if (!right) {
                // Where the answer lies in the model, when it is a pair at all.
                std::string found = "nowhere";
                for (size_t i = 0; i < m.pairs.size(); ++i)
                    if (records ? m.pairs[i].second == rec : m.pairs[i] == std::make_pair(key, rec))
                        found = std::to_string(i);
                fault(what + ": got " + (records ? "record " + std::to_string(rec) : place({key, rec})) + " (place " +
                      found + "), expected " + place(w) + " (place " + std::to_string(m.at) + " of " +
                      std::to_string(m.pairs.size()) + ")");
            }
        }
        checkCurrent();
    }

    // A search, by dBtkey or by reading the record of the key.
    void search(const std::string& key, bool read)
    {
        const size_t first = m.lowerBound(key);
        int want = m.pairs.empty() ? 7
                   : first == m.pairs.size() ? 9
                   : m.compareKeys(m.pairs[first].first, key) == 0 ? 0 : 8;
        int32_t rec = -1;
        int rc;
        char record[16] = {};
        char deleted = 0;
        if (read) {
            want = want != 0 ? 7 : m.pairs[first].second > size ? 10 : 0;
            rc = ndxReadByKey(db, h, key.c_str(), record, &deleted);
        } else {
            rc = dBtkey(h, key.c_str(), &rec);
        }
        if (rc != want)
            fault(std::string(read ? "read by key " : "search ") + show(kind, key) + ": rc " + std::to_string(rc) +
                  ", expected " + std::to_string(want));
        else if (!read && (rc == 0 || rc == 8) && rec != m.pairs[first].second)
            fault("search " + show(kind, key) + ": record " + std::to_string(rec) + ", expected " +
                  place(m.pairs[first]));
        else if (read && rc == 0 && std::string(record, 10) != text(m.pairs[first].second))
            fault("read by key " + show(kind, key) + ": record " + std::string(record, 10));
        m.state = m.pairs.empty() ? Model::Before : first == m.pairs.size() ? Model::After : Model::At;
        m.at = first;
        checkCurrent();
    }

    // Changes: every one leaves the cursor before the first key.
    void insert(const std::string& key, int32_t rec)
    {
        if (ndxInsert(h, key.c_str(), rec) != 0)
            fault("insert " + place({key, rec}) + ": detail " + std::to_string(dBerrno()));
        m.insert({key, rec});
        m.state = Model::Before;
    }
    void append(const std::string& key)
    {
        if (dBputr(db, size + 1, text(size + 1).c_str()) != 0)
            fault("append: detail " + std::to_string(dBerrno()));
        insert(key, ++size);
    }
    void erase(const Model::Pair& p)
    {
        const bool there = std::find(m.pairs.begin(), m.pairs.end(), p) != m.pairs.end();
        const int rc = ndxDelete(h, p.first.c_str(), p.second);
        if (rc != (there ? 0 : 7))
            fault("delete " + place(p) + ": rc " + std::to_string(rc) + " (detail " + std::to_string(dBerrno()) + ")");
        if (there)
            m.erase(p);
        m.state = Model::Before;
    }
    // Put by key: an update of the first record of the key where it is
    // there (the cursor stays on it), else a new record and its pair.
    void putByKey(const std::string& key)
    {
        const size_t first = m.lowerBound(key);
        const bool found = first < m.pairs.size() && m.compareKeys(m.pairs[first].first, key) == 0;
        const int32_t rec = found ? m.pairs[first].second : size + 1;
        const int want = found && rec > size ? 10 : 0;
        const int rc = ndxPutByKey(db, h, key.c_str(), text(rec).c_str());
        if (rc != want)
            fault("put by key " + show(kind, key) + ": rc " + std::to_string(rc) + " (detail " +
                  std::to_string(dBerrno()) + "), expected " + std::to_string(want));
        if (found) {
            m.state = Model::At;
            m.at = first;
        } else {
            ++size;
            m.insert({key, rec});
            m.state = Model::Before;
        }
        checkCurrent();
    }
    // A record rewritten and its pair moved to its new key.
    void replaceKey(const Model::Pair& p, const std::string& key)
    {
        if (p.second <= size && dBupdr(db, p.second, text(p.second).c_str()) != 0)
            fault("update: detail " + std::to_string(dBerrno()));
        erase(p);
        insert(key, p.second);
    }
    void walk(bool forward, bool records)
    {
        forward ? ndxFirst(h) : ndxLast(h);
        m.state = forward ? Model::Before : Model::After;
        checkCurrent();
        for (size_t i = 0; i <= m.pairs.size() && ok(); ++i)
            step(forward, records);
    }
    void reopen()
    {
        const int rc = ndxClose(h);
        h = nullptr;
        if (rc != 0 || ndxOpen(ndx.c_str(), &h) != 0)
            fault("reopen: detail " + std::to_string(dBerrno()));
        m.state = Model::Before;
    }
};

// A key between key value v and the next one, and a key below all of them.
std::string absentKey(const Kind& k, uint32_t v)
{
    if (k.type == 'N') {
        const double d = double(v) / 2 + 0.25;
        return std::string(reinterpret_cast<const char*>(&d), 8);
    }
    std::string key = kindKey(k, v);
    key[5] = '!';   // above "v" padded with blanks, below v + 1
    return key;
}
std::string belowAll(const Kind& k)
{
    if (k.type == 'N') {
        const double d = -1;
        return std::string(reinterpret_cast<const char*>(&d), 8);
    }
    return std::string(size_t(k.keyLen), ' ');
}

// Random operations on a session; every answer checked. Some pairs name
// records beyond the record file, so that stepping onto them answers 10.
std::string runRecords(const Kind& kind, uint32_t nodes, uint32_t seed, int prefill, int operations)
{
    CacheLimit limit(nodes);
    Session s(kind, "cursor_records");
    std::mt19937 rng(seed);
    auto anyKey = [&] { return kindKey(kind, rng() % kind.values); };
    auto anyPair = [&] { return s.m.pairs[rng() % s.m.pairs.size()]; };
    auto runs = [&] {
        const int count = 1 + int(rng() % 5);
        for (int r = 0; r < count && s.ok(); ++r) {
            bool forward = rng() % 2;
            const bool zigzag = rng() % 2;
            const bool records = rng() % 3 == 0;
            const int length = 1 + int(rng() % 24);
            for (int i = 0; i < length && s.ok(); ++i) {
                s.step(forward, records);
                if (zigzag)
                    forward = !forward;
            }
        }
    };
    for (int i = 0; i < prefill && s.ok(); ++i) {
        s.where = "prefill " + std::to_string(i);
        s.append(anyKey());
    }
    bool emptying = false;
    for (int step = 1; step <= operations && s.ok(); ++step) {
        s.where = "operation " + std::to_string(step);
        // The index grows to its deepest, then shrinks to nothing (trees
        // getting shallower, a root handing over to its child, a root that
        // empties and resets), then grows again.
        if (s.m.pairs.size() >= size_t(prefill))
            emptying = true;
        else if (s.m.pairs.empty())
            emptying = false;
        const uint32_t what = rng() % 100;
        if (s.m.pairs.size() < 4 && !emptying) {
            s.append(anyKey());
        } else if (what < 30) {
            if (!emptying) {
                s.append(anyKey());
            } else if (what < 18) {
                s.erase(anyPair());
            } else {
                // A run of equal keys deleted.
                const std::string k = anyPair().first;
                for (size_t at = s.m.lowerBound(k);
                     at < s.m.pairs.size() && s.m.compareKeys(s.m.pairs[at].first, k) == 0 && s.ok();)
                    s.erase(s.m.pairs[at]);
            }
        } else if (what < 33) {
            const std::string k = anyKey();
            s.insert(k, s.size + 1 + int32_t(rng() % 50));   // beyond the record file
        } else if (what < 40) {
            s.putByKey(rng() % 4 ? anyKey() : absentKey(kind, rng() % kind.values));
            runs();
        } else if (what < 45) {
            if (!s.m.pairs.empty()) {
                const auto p = anyPair();
                s.replaceKey(p, anyKey());
            }
        } else if (what < 48) {
            // The same key, another record.
            if (!s.m.pairs.empty()) {
                const auto p = anyPair();
                s.erase(p);
                s.insert(p.first, 1 + int32_t(rng() % uint32_t(s.size + 1)));
            }
        } else if (what < 51) {
            if (!s.m.pairs.empty())
                s.erase(rng() % 4 ? anyPair() : Model::Pair{anyKey(), 1 + int32_t(rng() % uint32_t(s.size + 1))});
        } else if (what < 74) {
            const uint32_t pick = rng() % 10;
            const std::string k = pick < 5   ? anyKey()
                                  : pick < 8 ? absentKey(kind, rng() % kind.values)
                                  : pick < 9 ? belowAll(kind)
                                             : kindKey(kind, kind.values + 1);
            s.search(k, rng() % 4 == 0);
            runs();
        } else if (what < 82) {
            // A walk past one end, changes or none, then a search and
            // steps.
            const bool forward = rng() % 2;
            s.walk(forward, rng() % 3 == 0);
            const int changes = int(rng() % 4);
            for (int i = 0; i < changes && s.ok() && !s.m.pairs.empty(); ++i) {
                if (rng() % 2) {
                    const auto p = anyPair();
                    s.replaceKey(p, anyKey());
                } else {
                    s.putByKey(anyKey());
                }
            }
            if (rng() % 2 && !s.m.pairs.empty())
                s.erase(anyPair());
            s.search(rng() % 2 ? anyKey() : absentKey(kind, rng() % kind.values), false);
            runs();
        } else if (what < 90) {
            // First or last, steps from there.
            const bool first = rng() % 2;
            first ? ndxFirst(s.h) : ndxLast(s.h);
            s.m.state = first ? Model::Before : Model::After;
            runs();
        } else if (what < 97) {
            runs();
        } else {
            s.reopen();
        }
    }
    return s.failure;
}

// The fixed sequence: an index of some hundred pairs, walked past its last
// key; a few replaces (put by key, a record moved to a new key, a pair to
// another record) and a delete; then from a search of every key and of
// every gap between keys, previous and next in turn and runs both ways,
// and at every place of the index previous and next in turn. Then most
// pairs go (the tree gets shallower), all of them (the root resets), and
// a few come back, each followed by searches and steps.
std::string fixedSequence(const Kind& kind, uint32_t nodes, int pairs)
{
    CacheLimit limit(nodes);
    Session s(kind, "cursor_fixed");
    const uint32_t values = kind.values;
    auto everyKey = [&](int runLength) {
        for (uint32_t v = 0; v <= values && s.ok(); ++v) {
            for (const std::string& k : {kindKey(kind, v), absentKey(kind, v)}) {
                s.search(k, false);
                for (int i = 0; i < 6 && s.ok(); ++i)
                    s.step(i % 2 == 1, false);
                for (int i = 0; i < runLength && s.ok(); ++i)
                    s.step(true, i % 3 == 0);
                for (int i = 0; i < 2 * runLength && s.ok(); ++i)
                    s.step(false, i % 3 == 0);
            }
        }
    };
    s.where = "building";
    for (int i = 0; i < pairs && s.ok(); ++i)
        s.append(kindKey(kind, uint32_t(i) * 7919u % values));
    s.where = "walk past the last key";
    s.walk(true, false);
    s.where = "replaces";
    s.putByKey(kindKey(kind, 3));
    s.putByKey(kindKey(kind, values / 2));
    s.replaceKey(s.m.pairs[s.m.pairs.size() / 3], kindKey(kind, 1));
    s.replaceKey(s.m.pairs[s.m.pairs.size() - 2], kindKey(kind, values - 1));
    const auto moved = s.m.pairs[5];
    s.erase(moved);
    s.insert(moved.first, s.size + 7);
    s.where = "delete";
    s.erase(s.m.pairs[s.m.pairs.size() / 5]);
    s.where = "searches, steps";
    everyKey(12);
    s.where = "every place";
    ndxFirst(s.h);
    s.m.state = Model::Before;
    while (s.ok() && s.m.state != Model::After) {
        s.step(true, false);
        const bool back = s.m.state == Model::At && s.m.at > 0;
        for (int i = 0; i < 4 && s.ok() && back; ++i)
            s.step(i % 2 == 1, false);
    }
    s.where = "walk past the first key";
    s.walk(false, true);
    s.where = "most pairs deleted";
    while (s.ok() && s.m.pairs.size() > 6)
        s.erase(s.m.pairs[s.m.pairs.size() * 3 / 7]);
    everyKey(4);
    s.where = "all deleted";
    while (s.ok() && !s.m.pairs.empty())
        s.erase(s.m.pairs.back());
    everyKey(2);
    s.where = "after the reset";
    for (uint32_t v = 0; v < 9 && s.ok(); ++v)
        s.putByKey(kindKey(kind, v * 5 % values));
    everyKey(4);
    return s.failure;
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
        for (uint32_t nodes : {0u, 4u, 8u, 16u, 64u, kNodeCacheDefault}) {
            for (uint32_t seed = 1; seed <= 3; ++seed) {
                const std::string failure = run(kind, nodes, seed * 7919u + uint32_t(kind.keyLen), 2000);
                EXPECT_EQ(failure, "") << kind.name << ", cache " << nodes << ", seed " << seed;
            }
        }
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}

TEST(IndexCursor, RecordFileAndIndexAgreeWithAnOrderedModel)
{
    // Many equal numbers (runs over several leaves), and 100-byte keys,
    // four to a node (trees six levels deep; runs of equal keys over
    // leaves and the nodes above them).
    const Kind kinds[] = {
        {"numeric keys, long runs of equal ones", 'N', 8, 12},
        {"100-byte character keys, runs of some equal ones", 'C', 100, 100},
    };
    for (const Kind& kind : kinds) {
        for (uint32_t nodes : {0u, 8u, 64u, kNodeCacheDefault}) {
            for (uint32_t seed = 1; seed <= 2; ++seed) {
                const std::string failure = runRecords(kind, nodes, seed * 104729u + nodes, 700, 3600);
                EXPECT_EQ(failure, "") << kind.name << ", cache " << nodes << ", seed " << seed;
            }
        }
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}

TEST(IndexCursor, AfterAWalkPastTheEndChangesAndASearchEveryStepAnswersItsNeighbour)
{
    const struct {
        Kind kind;
        int pairs;
    } cases[] = {
        {{"numeric keys, long runs of equal ones", 'N', 8, 6}, 700},
        {{"100-byte character keys", 'C', 100, 160}, 400},
    };
    for (const auto& c : cases) {
        for (uint32_t nodes : {0u, 8u, 64u, kNodeCacheDefault}) {
            const std::string failure = fixedSequence(c.kind, nodes, c.pairs);
            EXPECT_EQ(failure, "") << c.kind.name << ", cache " << nodes;
        }
    }
    EXPECT_EQ(zLiveBlocks(), 0u);
}
