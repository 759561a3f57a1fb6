/*
 * Turns layout text into a tree of FormatNode items, then walks that tree over a list of values to
 * make or read fixed-column records. Parser builds the tree and records the top-level index where
 * reversion restarts. Format::get parses each distinct text once and keeps the result. runFormat
 * walks the tree and calls more, slash, skip, literal and data on one of two objects: WriteOps,
 * which builds strings through the format conversions, or ReadOps, which cuts fields from the
 * records of a RecordSource and parses them into the caller's variables. A data item met with no
 * value left ends the walk; values left over after the whole list start a new record at the
 * reversion point.
 */
#include "records.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace velmar {

// One layout item. A Group holds its items in sub, and rep repeats a group, a slash or a data
// item. X keeps its column count in w and Lit keeps its text in lit.
struct FormatNode {
    enum Kind { I, F, E, A, X, Lit, Slash, Group } kind = Group;
    int rep = 1;
    int w = 0;          // field width; for A, 0 means "the variable's length"
    int d = 0;          // decimals
    // Only A may lack a width, so this flag tells A from Aw; the parser fails when any other data
    // kind has no width.
    bool hasWidth = false;
    std::string lit;
    std::vector<FormatNode> sub;
};

namespace {

bool isDataKind(FormatNode::Kind k)
{
    return k == FormatNode::I || k == FormatNode::F || k == FormatNode::E || k == FormatNode::A;
}

// Recursive-descent reader over t_ with cursor p_. Every error throws RecordError naming the whole
// layout text, so no partial tree ever escapes.
class Parser {
public:
    explicit Parser(std::string_view t) : t_(t) {}

    // The whole text must be one parenthesised list, with blanks allowed around it. Only this call
    // passes reversion down, so nested groups never set it; with no top-level group it is left as
    // the caller set it (0 in Format).
    FormatNode parseAll(int& reversion)
    {
        skipBlanks();
        expect('(');
        FormatNode root;
        root.kind = FormatNode::Group;
        parseList(root, &reversion);
        expect(')');
        skipBlanks();
        if (p_ != t_.size())
            fail("text after the closing parenthesis");
        return root;
    }

private:
    std::string_view t_;
    size_t p_ = 0;

    [[noreturn]] void fail(const char* what)
    {
        throw RecordError(std::string("bad layout ") + std::string(t_) + ": " + what);
    }
    void skipBlanks()
    {
        while (p_ < t_.size() && t_[p_] == ' ')
            ++p_;
    }
    void expect(char c)
    {
        skipBlanks();
        if (p_ >= t_.size() || t_[p_] != c)
            fail("unexpected character");
        ++p_;
    }
    bool digitAt() const { return p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9'; }
    // Values above 100000 fail, which bounds repeat counts, widths and decimals and keeps v well
    // inside int.
    int number()
    {
        int v = 0;
        if (!digitAt())
            fail("number expected");
        while (digitAt()) {
            v = v * 10 + (t_[p_++] - '0');
            if (v > 100000)
                fail("number too large");
        }
        return v;
    }

    // items of a group up to its ')'; at the top level remembers where
    // reversion restarts (the last group's index, 0 when there is none)
    void parseList(FormatNode& g, int* reversion)
    {
        // Commas are skipped, so ",," or a leading comma is accepted. Blanks may come before an
        // item and between its count and its letter, but not inside it: "I 5" fails with "width
        // expected".
        for (;;) {
            skipBlanks();
            if (p_ >= t_.size())
                fail("missing closing parenthesis");
            char c = t_[p_];
            if (c == ')')
                return;
            if (c == ',') {
                ++p_;
                continue;
            }
            FormatNode n;
            bool hasRep = false;
            if (digitAt()) {
                n.rep = number();
                hasRep = true;
                if (n.rep == 0)
                    fail("zero repeat count");
            }
            skipBlanks();
            if (p_ >= t_.size())
                fail("item expected");
            c = t_[p_];
            char uc = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (c == '(') {
                ++p_;
                n.kind = FormatNode::Group;
                parseList(n, nullptr);
                expect(')');
                // This is the group's index before it is pushed, and a later group overwrites it.
                // For "(1X,6(1X,A2))" the group sits at index 1, so reversion restarts there,
                // repeat count included.
                if (reversion)
                    *reversion = static_cast<int>(g.sub.size());
            } else if (c == '/') {
                ++p_;
                n.kind = FormatNode::Slash;
            } else if (c == '\'' || c == '"') {
                if (hasRep)
                    fail("repeat count before a literal");
                char q = c;
                ++p_;
                n.kind = FormatNode::Lit;
                for (;;) {
                    if (p_ >= t_.size())
                        fail("unterminated literal");
                    if (t_[p_] == q) {
                        if (p_ + 1 < t_.size() && t_[p_ + 1] == q) {
                            n.lit += q;
                            p_ += 2;
                            continue;
                        }
                        ++p_;
                        break;
                    }
                    n.lit += t_[p_++];
                }
            } else if (uc == 'H') {
                if (!hasRep)
                    fail("H without a count");
                ++p_;
                if (p_ + static_cast<size_t>(n.rep) > t_.size())
                    fail("short H literal");
                n.kind = FormatNode::Lit;
                n.lit = std::string(t_.substr(p_, static_cast<size_t>(n.rep)));
                p_ += static_cast<size_t>(n.rep);
                n.rep = 1;
            } else if (uc == 'X') {
                // A bare X has rep 1 and so skips one column.
                ++p_;
                n.kind = FormatNode::X;
                n.w = n.rep;  // nX: n columns
                n.rep = 1;
            } else if (uc == 'I' || uc == 'F' || uc == 'E' || uc == 'A') {
                ++p_;
                n.kind = uc == 'I' ? FormatNode::I
                       : uc == 'F' ? FormatNode::F
                       : uc == 'E' ? FormatNode::E
                                   : FormatNode::A;
                if (digitAt()) {
                    n.w = number();
                    n.hasWidth = true;
                    if (n.w == 0)
                        fail("zero width");
                } else if (n.kind != FormatNode::A) {
                    fail("width expected");
                }
                // Decimals are refused on A, required on F and E, and optional on I.
                if (p_ < t_.size() && t_[p_] == '.') {
                    if (n.kind == FormatNode::A)
                        fail("decimals on A");
                    ++p_;
                    n.d = number();
                } else if (n.kind == FormatNode::F || n.kind == FormatNode::E) {
                    fail("decimals expected");
                }
            } else {
                fail("unknown item");
            }
            g.sub.push_back(std::move(n));
        }
    }
};

}  // namespace

Format::Format(std::string_view text) : text_(text)
{
    Parser p(text);
    // A parse error propagates out of the constructor, so no half-built Format exists.
    root_ = std::make_unique<FormatNode>(p.parseAll(reversion_));
}

Format::~Format() = default;

const Format& Format::get(std::string_view text)
{
    // std::less<> lets find look up a string_view without building a string. Entries are never
    // erased and each Format lives in its own unique_ptr, so the returned reference stays valid
    // for the run. A text that fails to parse throws before insertion and is parsed again on its
    // next use.
    static std::map<std::string, std::unique_ptr<Format>, std::less<>> cache;
    auto it = cache.find(text);
    if (it != cache.end())
        return *it->second;
    auto f = std::make_unique<Format>(text);
    const Format& ref = *f;
    cache.emplace(std::string(text), std::move(f));
    return ref;
}

// ---- field conversions ----

namespace {

int64_t starredCount = 0;

// A field too narrow for its number is filled with asterisks, as the
// layout rules say; the count lets the program say so.
std::string starred(int w)
{
    // Each starred field bumps the program-wide count that starredFields reports.
    ++starredCount;
    return std::string(static_cast<size_t>(w), '*');
}

}  // namespace

int64_t starredFields()
{
    return starredCount;
}

// Right-justified in w columns: 42 in I5 gives "   42", while -1234 in I4 needs 5 characters and
// gives "****".
std::string formatInt(int32_t v, int w)
{
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) > w)
        return starred(w);
    return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

namespace {

// Infinity is spelled out only when it fits (9 columns, or 8 with no sign) and shortened to Inf
// otherwise. So -inf in F6.2 gives "  -Inf", and inf in F2.0 gives "**".
std::string nonFinite(float v, int w)
{
    std::string s;
    if (std::isnan(v))
        s = "NaN";
    else if (w >= 9 || (w >= 8 && !std::signbit(v)))
        s = std::signbit(v) ? "-Infinity" : "Infinity";
    else
        s = std::signbit(v) ? "-Inf" : "Inf";
    if (static_cast<int>(s.size()) > w)
        return starred(w);
    return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

// Example: -0.5 in F4.2 gives digits "0.50", and "-0.50" is 5 wide. Dropping the zero gives
// "-.50", which fits.
std::string fit(bool neg, std::string digits, int w)
{
    // digits has the form "0.xxx" or "nnn.xxx"; the leading zero is
    // optional and goes when it does not fit
    std::string s = (neg ? "-" : "") + digits;
    if (static_cast<int>(s.size()) > w && digits.size() > 1 && digits[0] == '0' && digits[1] == '.')
        s = (neg ? "-" : "") + digits.substr(1);
    if (static_cast<int>(s.size()) > w)
        return starred(w);
    return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

}  // namespace

std::string formatFixed(float v, int w, int d)
{
    if (!std::isfinite(v))
        return nonFinite(v, w);
    // to_chars prints the magnitude with d decimals, and the sign comes from signbit. So -0.0, and
    // negatives that round to zero, keep their minus: -0.001 in F6.2 gives " -0.00".
    char buf[400];
    double a = std::fabs(static_cast<double>(v));
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, d);
    std::string digits(buf, r.ptr);
    // With no decimals a point still follows, so 3.0 in F4.0 gives "  3.".
    if (d == 0)
        digits += '.';
    return fit(std::signbit(v), digits, w);
}

std::string formatExp(float v, int w, int d)
{
    if (!std::isfinite(v))
        return nonFinite(v, w);
    double a = std::fabs(static_cast<double>(v));
    std::string mant;
    int ex = 0;
    // Zero has no exponent to find, so it is d zeros with exponent 0: E9.3 gives "0.000E+00".
    if (a == 0.0) {
        mant = std::string(static_cast<size_t>(d), '0');
    } else {
        char buf[64];
        // Scientific output with d-1 decimals has d significant digits in d.ddd form. Moving the
        // point left raises the exponent by one: 123.45 in E10.3 gives "1.23e+02", then mant
        // "123", ex 3, and " 0.123E+03".
        auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, d > 0 ? d - 1 : 0);
        std::string s(buf, r.ptr);
        size_t e = s.find('e');
        ex = std::atoi(s.c_str() + e + 1) + 1;
        for (size_t k = 0; k < e; ++k)
            if (s[k] != '.')
                mant += s[k];
        if (d == 0)
            mant.clear();
    }
    char eb[16];
    int ae = ex < 0 ? -ex : ex;
    // Above two exponent digits the E letter gives way to the sign and three digits, e.g. "+100".
    if (ae <= 99)
        std::snprintf(eb, sizeof eb, "E%c%02d", ex < 0 ? '-' : '+', ae);
    else
        std::snprintf(eb, sizeof eb, "%c%03d", ex < 0 ? '-' : '+', ae);
    return fit(std::signbit(v), "0." + mant + eb, w);
}

int32_t parseIntField(std::string_view field)
{
    // Blanks and tabs are removed anywhere in the field, so " 1 2" reads as 12, and an all-blank
    // field reads as 0.
    std::string s;
    for (char c : field)
        if (c != ' ' && c != '\t')
            s += c;
    if (s.empty())
        return 0;
    size_t p = 0;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        p = 1;
    }
    if (p >= s.size())
        return 0;  // a lone sign reads as 0
    int64_t v = 0;
    for (; p < s.size(); ++p) {
        if (s[p] < '0' || s[p] > '9')
            throw RecordError("bad integer \"" + std::string(field) + "\"");
        v = v * 10 + (s[p] - '0');
        // The bound of 2147483648 lets "-2147483648" through. After the sign is applied, a
        // positive 2147483648 is still rejected below.
        if (v > 2147483648LL)
            throw RecordError("integer overflow \"" + std::string(field) + "\"");
    }
    if (neg)
        v = -v;
    if (v > INT32_MAX)
        throw RecordError("integer overflow \"" + std::string(field) + "\"");
    return static_cast<int32_t>(v);
}

float parseRealField(std::string_view field, int d)
{
    // As with integers, every blank and tab is dropped and an empty field reads as 0.
    std::string s;
    for (char c : field)
        if (c != ' ' && c != '\t')
            s += c;
    if (s.empty())
        return 0.0f;
    auto bad = [&]() -> RecordError { return RecordError("bad real number \"" + std::string(field) + "\""); };
    size_t p = 0;
    bool neg = false;
    if (s[p] == '+' || s[p] == '-') {
        neg = s[p] == '-';
        ++p;
    }
    std::string intDigits, fracDigits;
    bool point = false;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9')
        intDigits += s[p++];
    if (p < s.size() && s[p] == '.') {
        point = true;
        ++p;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9')
            fracDigits += s[p++];
    }
    // A sign or point with no digits reads as zero; anything after them, such as "E5", is an
    // error.
    if (intDigits.empty() && fracDigits.empty()) {
        if (p < s.size())
            throw bad();
        // a lone sign reads as 0, a signed point as a signed 0
        return neg && point ? -0.0f : 0.0f;
    }
    int64_t ex = 0;
    if (p < s.size()) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[p])));
        // The exponent may start with E, D or Q, or directly with its sign, so "1.5-3" reads as
        // 1.5e-3; at least one exponent digit is needed.
        if (c == 'E' || c == 'D' || c == 'Q') {
            ++p;
        } else if (c != '+' && c != '-') {
            throw bad();
        }
        bool eneg = false;
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
            eneg = s[p] == '-';
            ++p;
        }
        if (p >= s.size())
            throw bad();
        for (; p < s.size(); ++p) {
            if (s[p] < '0' || s[p] > '9')
                throw bad();
            ex = ex * 10 + (s[p] - '0');
            if (ex > 100000)
                throw bad();
        }
        if (eneg)
            ex = -ex;
    }
    // Without a point the last d digits are decimals: "125" read with F5.2 gives "125.e-2", that
    // is 1.25. An explicit point overrides d.
    if (!point)
        ex -= d;  // implied decimals
    // The value is rebuilt as one decimal string, so from_chars rounds it to float in a single
    // step.
    std::string num = (intDigits.empty() ? "0" : intDigits) + "." + fracDigits + "e" + std::to_string(ex);
    float v = 0.0f;
    auto r = std::from_chars(num.data(), num.data() + num.size(), v);
    // Only a magnitude above 1 counts as overflow. A tiny value becomes 0, and the sign applied
    // below can make it -0.0.
    if (r.ec == std::errc::result_out_of_range) {
        // underflow reads as zero; overflow does not fit
        double dv = 0.0;
        std::from_chars(num.data(), num.data() + num.size(), dv);
        if (std::fabs(dv) > 1.0)
            throw RecordError("real number out of range \"" + std::string(field) + "\"");
        v = 0.0f;
    } else if (r.ec != std::errc() || r.ptr != num.data() + num.size() || !std::isfinite(v)) {
        throw bad();
    }
    return neg ? -v : v;
}

std::string listDirected(std::string_view text)
{
    return " " + std::string(text);
}

// ---- interpreter ----

namespace {

// Thrown by runNode to unwind the whole walk the moment a data item finds no value left.
struct Stop {};  // the item list is exhausted at a data item

template <class Ops>
void runNodes(const std::vector<FormatNode>& nodes, size_t from, Ops& ops);

template <class Ops>
void runNode(const FormatNode& n, Ops& ops)
{
    // Literals, skips and slashes run even with no values left, so text up to the first unmatched
    // data item is still produced or skipped.
    switch (n.kind) {
    case FormatNode::Group:
        for (int r = 0; r < n.rep; ++r)
            runNodes(n.sub, 0, ops);
        break;
    case FormatNode::Slash:
        for (int r = 0; r < n.rep; ++r)
            ops.slash();
        break;
    case FormatNode::X:
        ops.skip(n.w);
        break;
    case FormatNode::Lit:
        ops.literal(n.lit);
        break;
    default:
        // more is checked before each repetition, so 3I4 with two values left uses two and then
        // stops.
        for (int r = 0; r < n.rep; ++r) {
            if (!ops.more())
                throw Stop{};
            ops.data(n);
        }
        break;
    }
}

template <class Ops>
void runNodes(const std::vector<FormatNode>& nodes, size_t from, Ops& ops)
{
    for (size_t k = from; k < nodes.size(); ++k)
        runNode(nodes[k], ops);
}

bool hasData(const FormatNode& n)
{
    if (isDataKind(n.kind))
        return true;
    for (const auto& s : n.sub)
        if (hasData(s))
            return true;
    return false;
}

template <class Ops>
void runFormat(const Format& f, Ops& ops)
{
    // When the top list ends with values left, some data item must exist from the reversion index
    // on, or the loop would never finish; that case throws instead. Otherwise the walk starts a
    // new record and resumes at that index. A walk that ends exactly with the list returns without
    // a Stop.
    const auto& top = f.root().sub;
    size_t from = 0;
    try {
        for (;;) {
            runNodes(top, from, ops);
            if (!ops.more())
                return;
            bool revData = false;
            for (size_t k = static_cast<size_t>(f.reversionIndex()); k < top.size(); ++k)
                revData = revData || hasData(top[k]);
            if (!revData)
                throw RecordError("layout " + f.text() + " has no data item for the remaining values");
            ops.slash();
            from = static_cast<size_t>(f.reversionIndex());
        }
    } catch (const Stop&) {
    }
}

// Builds output records in cur. pos is the next column, and finished records collect in records.
struct WriteOps {
    explicit WriteOps(const std::vector<OutItem>& i) : items(i) {}
    const std::vector<OutItem>& items;
    size_t next = 0;
    std::vector<std::string> records;
    std::string cur;
    size_t pos = 0;

    bool more() const { return next < items.size(); }
    // pos never falls behind cur.size(). A gap left by X is filled with blanks only when something
    // is written after it, so an X at the end of a record adds nothing, because slash pushes cur
    // as it stands.
    void put(const std::string& s)
    {
        if (cur.size() < pos)
            cur.resize(pos, ' ');
        cur.replace(pos, std::min(s.size(), cur.size() - pos), s);
        pos += s.size();
    }
    void slash()
    {
        records.push_back(cur);
        cur.clear();
        pos = 0;
    }
    void skip(int n) { pos += static_cast<size_t>(n); }
    void literal(const std::string& s) { put(s); }
    void data(const FormatNode& n)
    {
        const OutItem& it = items[next++];
        switch (n.kind) {
        case FormatNode::I:
            if (it.kind != OutItem::Int)
                throw RecordError("layout " + std::string("I item given a non-integer"));
            put(formatInt(it.i, n.w));
            break;
        case FormatNode::F:
        case FormatNode::E: {
            // F and E also take integer values, converted to float; text is refused.
            float v = it.kind == OutItem::Real ? it.r : it.kind == OutItem::Int ? static_cast<float>(it.i) : 0.0f;
            if (it.kind == OutItem::Text)
                throw RecordError("real item given text");
            put(n.kind == FormatNode::F ? formatFixed(v, n.w, n.d) : formatExp(v, n.w, n.d));
            break;
        }
        case FormatNode::A: {
            if (it.kind != OutItem::Text)
                throw RecordError("A item given a number");
            std::string s(it.s);
            // Aw right-justifies a shorter text with leading blanks and keeps the leftmost w
            // characters of a longer one. Plain A writes the whole text.
            if (n.hasWidth) {
                size_t w = static_cast<size_t>(n.w);
                if (w > s.size())
                    s = std::string(w - s.size(), ' ') + s;
                else
                    s.resize(w);
            }
            put(s);
            break;
        }
        default:
            break;
        }
    }
};

// Reads from cur, the current record, at column pos. A new record comes only from fetch, at the
// start or on a slash.
struct ReadOps {
    ReadOps(RecordSource& s, const std::vector<InItem>& i) : src(s), items(i) {}
    RecordSource& src;
    const std::vector<InItem>& items;
    size_t next = 0;
    std::string cur;
    size_t pos = 0;

    bool more() const { return next < items.size(); }
    void fetch()
    {
        if (!src.nextRecord(cur))
            throw RecordError("end of file");
        pos = 0;
    }
    void slash() { fetch(); }
    void skip(int n) { pos += static_cast<size_t>(n); }
    // On input a literal's columns are skipped, not compared.
    void literal(const std::string& s) { pos += s.size(); }
    std::string field(size_t w)
    {
        // A field that runs past the end of a short record reads as blanks there.
        std::string f = pos < cur.size() ? cur.substr(pos, w) : std::string();
        f.resize(w, ' ');  // short records are padded with blanks
        pos += w;
        return f;
    }
    void data(const FormatNode& n)
    {
        const InItem& it = items[next++];
        switch (n.kind) {
        case FormatNode::I:
            if (it.kind != InItem::Int)
                throw RecordError("I item read into a non-integer");
            *it.i = parseIntField(field(static_cast<size_t>(n.w)));
            break;
        case FormatNode::F:
        case FormatNode::E:
            if (it.kind != InItem::Real)
                throw RecordError("real item read into a non-real");
            *it.r = parseRealField(field(static_cast<size_t>(n.w)), n.d);
            break;
        case FormatNode::A: {
            if (it.kind != InItem::Text)
                throw RecordError("A item read into a number");
            size_t len = static_cast<size_t>(it.len);
            size_t w = n.hasWidth ? static_cast<size_t>(n.w) : len;
            std::string f = field(w);
            // A field at least as wide as the variable gives it the rightmost len characters: A5
            // reading "ABCDE" into 3 characters gives "CDE". A narrower field is padded on the
            // right: A2 into 4 gives "AB  ". No terminating null is written.
            if (w >= len) {
                std::memcpy(it.s, f.data() + (w - len), len);
            } else {
                std::memcpy(it.s, f.data(), w);
                std::memset(it.s + w, ' ', len - w);
            }
            break;
        }
        default:
            break;
        }
    }
};

}  // namespace

std::vector<std::string> writeRecords(const Format& f, const std::vector<OutItem>& items)
{
    WriteOps ops(items);
    runFormat(f, ops);
    // The last record is pushed even if empty, so every call returns at least one record.
    ops.records.push_back(ops.cur);
    return ops.records;
}

void readRecords(const Format& f, RecordSource& src, const std::vector<InItem>& items)
{
    ReadOps ops(src, items);
    // Each call starts on a fresh record, and whatever is left of its last record is never read.
    ops.fetch();
    runFormat(f, ops);
}

}  // namespace velmar
