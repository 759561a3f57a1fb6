// The in-memory form of a hive and its text format.
#include "kshive.h"

#include "ksfiles.h"
#include "kswinerror.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ks::reg {

namespace {
std::atomic<size_t> g_parses{0};
std::atomic<size_t> g_keysLoaded{0};
}  // namespace

// ---------------------------------------------------------------- names

namespace {

// The platform's one fold decides which names are equal; the capital of
// each folded letter keeps the order subkeys always had ("_" after the
// letters).
// ASCII, which nearly every name is, is folded here: every registry call
// folds the names of its path.
void foldInPlace(std::wstring& out)
{
    for (auto& c : out) {
        if (c >= 0 && c < 0x80) {
            if (c >= L'a' && c <= L'z')
                c -= L'a' - L'A';
        } else {
            c = ks::upperCase(ks::foldCase(c));
        }
    }
}

}  // namespace

std::wstring foldName(const std::wstring& name)
{
    std::wstring out(name);
    foldInPlace(out);
    return out;
}

Key* Key::findSubkey(const std::wstring& f) const
{
    load();
    auto it = std::lower_bound(subkeys.begin(), subkeys.end(), f,
                               [](const std::unique_ptr<Key>& k, const std::wstring& x) { return k->folded < x; });
    if (it == subkeys.end() || (*it)->folded != f)
        return nullptr;
    (*it)->load();
    return it->get();
}

Key* Key::ensureSubkey(const std::wstring& n, bool* created)
{
    load();
    std::wstring f = foldName(n);
    auto it = std::lower_bound(subkeys.begin(), subkeys.end(), f,
                               [](const std::unique_ptr<Key>& k, const std::wstring& x) { return k->folded < x; });
    if (it != subkeys.end() && (*it)->folded == f) {
        if (created)
            *created = false;
        (*it)->load();
        return it->get();
    }
    auto k = std::make_unique<Key>();
    k->name = n;
    k->folded = std::move(f);
    Key* raw = k.get();
    subkeys.insert(it, std::move(k));
    if (created)
        *created = true;
    return raw;
}

bool Key::removeSubkey(const std::wstring& f)
{
    load();
    auto it = std::lower_bound(subkeys.begin(), subkeys.end(), f,
                               [](const std::unique_ptr<Key>& k, const std::wstring& x) { return k->folded < x; });
    if (it == subkeys.end() || (*it)->folded != f)
        return false;
    subkeys.erase(it);
    return true;
}

Value* Key::findValue(const std::wstring& f)
{
    load();
    for (auto& v : values)
        if (v.folded == f)
            return &v;
    return nullptr;
}

const Value* Key::findValue(const std::wstring& f) const
{
    load();
    for (auto& v : values)
        if (v.folded == f)
            return &v;
    return nullptr;
}

void Key::setValue(const std::wstring& n, DWORD type, std::string data)
{
    load();
    std::wstring f = foldName(n);
    if (Value* v = findValue(f)) {
        // The name keeps the case it was first written with, like the
        // value keeps its place.
        v->type = type;
        v->data = std::move(data);
        return;
    }
    Value v;
    v.name = n;
    v.folded = std::move(f);
    v.type = type;
    v.data = std::move(data);
    values.push_back(std::move(v));
}

bool Key::removeValue(const std::wstring& f)
{
    load();
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it->folded == f) {
            values.erase(it);
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- text

namespace {

bool validCodePoint(uint32_t u)
{
    return u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
}

void appendUtf8(std::string& out, uint32_t u)
{
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Decodes one UTF-8 character at s[i]; false on an invalid sequence.
bool decodeUtf8(std::string_view s, size_t& i, uint32_t& u)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n;
    uint32_t min;
    if (c < 0x80) {
        u = c;
        ++i;
        return true;
    } else if ((c & 0xE0) == 0xC0) {
        n = 1;
        u = c & 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 2;
        u = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 3;
        u = c & 0x07;
        min = 0x10000;
    } else {
        return false;
    }
    if (i + static_cast<size_t>(n) >= s.size())
        return false;
    for (int k = 1; k <= n; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((d & 0xC0) != 0x80)
            return false;
        u = (u << 6) | (d & 0x3F);
    }
    if (u < min || !validCodePoint(u))
        return false;
    i += static_cast<size_t>(n) + 1;
    return true;
}

void appendHexEscape(std::string& out, char lead, uint32_t u)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%cx{%x}", lead, static_cast<unsigned>(u));
    out += buf;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads "{hex}" at s[i] (1 to 8 digits).
bool readBracedHex(std::string_view s, size_t& i, uint32_t& u)
{
    if (i >= s.size() || s[i] != '{')
        return false;
    ++i;
    u = 0;
    int digits = 0;
    while (i < s.size() && s[i] != '}') {
        const int d = hexDigit(s[i]);
        if (d < 0 || ++digits > 8)
            return false;
        u = (u << 4) | static_cast<uint32_t>(d);
        ++i;
    }
    if (i >= s.size() || digits == 0)
        return false;
    ++i;
    return true;
}

// The end of the run of printable ASCII other than '"' and '\\' at s[i]:
// nearly all of a hive's quoted text, checked sixteen bytes a step.
size_t plainRun(std::string_view s, size_t i)
{
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    while (i + 16 <= s.size()) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        // Bytes from 0x80 are negative: below 0x20 as signed bytes.
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(c, below), _mm_cmpeq_epi8(c, del)),
                                          _mm_or_si128(_mm_cmpeq_epi8(c, quote), _mm_cmpeq_epi8(c, backslash)));
        const int mask = _mm_movemask_epi8(stop);
        if (mask != 0)
            return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
#endif
    while (i < s.size()) {
        const char c = s[i];
        if (!(c >= 0x20 && c < 0x7F && c != '"' && c != '\\'))
            break;
        ++i;
    }
    return i;
}

// How many bytes `a` and `b` share from their start.
size_t commonPrefix(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
#if defined(__SSE2__)
    while (i + 16 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data() + i));
        const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & 0xFFFFu;
        if (differ != 0)
            return i + static_cast<size_t>(__builtin_ctz(differ));
        i += 16;
    }
#endif
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Parses a quoted text starting at s[i] (the opening quote); without
// `out`, only checks it.
bool readQuoted(std::string_view s, size_t& i, std::wstring* out)
{
    if (i >= s.size() || s[i] != '"')
        return false;
    ++i;
    if (out)
        out->clear();
    auto put = [out](wchar_t c) {
        if (out)
            *out += c;
    };
    while (i < s.size()) {
        const size_t plain = plainRun(s, i);
        if (plain != i) {
            if (out) {
                // Widened in place: an append from narrow iterators would
                // build a temporary text first.
                const size_t had = out->size();
                out->resize(had + (plain - i));
                std::copy(s.begin() + static_cast<std::ptrdiff_t>(i), s.begin() + static_cast<std::ptrdiff_t>(plain),
                          out->begin() + static_cast<std::ptrdiff_t>(had));
            }
            i = plain;
            continue;
        }
        const char c = s[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c == '\\') {
            ++i;
            if (i >= s.size())
                return false;
            const char e = s[i++];
            switch (e) {
            case '\\': put(L'\\'); break;
            case '"': put(L'"'); break;
            case '0': put(L'\0'); break;
            case 'n': put(L'\n'); break;
            case 'r': put(L'\r'); break;
            case 't': put(L'\t'); break;
            case 'x': {
                uint32_t u;
                if (!readBracedHex(s, i, u))
                    return false;
                put(static_cast<wchar_t>(u));
                break;
            }
            default:
                return false;
            }
            continue;
        }
        uint32_t u;
        if (!decodeUtf8(s, i, u))
            return false;
        if (u < 0x20)
            return false;
        put(static_cast<wchar_t>(u));
    }
    return false;
}

struct TypeName {
    DWORD type;
    const char* name;
};
const TypeName kTypeNames[] = {
    {0, "none"}, {1, "sz"}, {2, "expand_sz"}, {3, "binary"}, {4, "dword"}, {7, "multi_sz"}, {11, "qword"},
};

std::string typeName(DWORD type)
{
    for (const auto& t : kTypeNames)
        if (t.type == type)
            return t.name;
    char buf[32];
    std::snprintf(buf, sizeof buf, "type(%u)", static_cast<unsigned>(type));
    return buf;
}

bool parseTypeName(std::string_view s, DWORD& type)
{
    for (const auto& t : kTypeNames)
        if (s == t.name) {
            type = t.type;
            return true;
        }
    if (s.size() > 6 && s.compare(0, 5, "type(") == 0 && s.back() == ')') {
        uint64_t v = 0;
        for (size_t k = 5; k + 1 < s.size(); ++k) {
            if (s[k] < '0' || s[k] > '9' || k > 15)
                return false;
            v = v * 10 + static_cast<uint64_t>(s[k] - '0');
        }
        if (v > 0xFFFFFFFFu)
            return false;
        type = static_cast<DWORD>(v);
        return true;
    }
    return false;
}

bool isStringType(DWORD t)
{
    return t == 1 || t == 2 || t == 7;
}

}  // namespace

std::string utf8FromWide(const std::wstring& text)
{
    return ks::fileNameFromWide(text);
}

std::wstring wideFromUtf8(const std::string& text)
{
    return ks::wideFromFileName(text);
}

std::string quoteText(const std::wstring& text)
{
    std::string out = "\"";
    for (wchar_t c : text) {
        const uint32_t u = static_cast<uint32_t>(c);
        switch (u) {
        case '\\': out += "\\\\"; continue;
        case '"': out += "\\\""; continue;
        case 0: out += "\\0"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || !validCodePoint(u))
            appendHexEscape(out, '\\', u);
        else
            appendUtf8(out, u);
    }
    out += '"';
    return out;
}

std::string formatKeyPath(const std::vector<std::wstring>& path)
{
    std::string out;
    for (size_t k = 0; k < path.size(); ++k) {
        if (k)
            out += '\\';
        for (wchar_t c : path[k]) {
            const uint32_t u = static_cast<uint32_t>(c);
            if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == '%' || !validCodePoint(u))
                appendHexEscape(out, '%', u);
            else
                appendUtf8(out, u);
        }
    }
    return out;
}

std::string formatValueLine(const Value& v)
{
    std::string out = v.name.empty() ? std::string("@") : quoteText(v.name);
    out += '=';
    out += typeName(v.type);
    out += ':';
    char buf[40];
    if (isStringType(v.type) && v.data.size() % sizeof(wchar_t) == 0) {
        std::wstring w(v.data.size() / sizeof(wchar_t), L'\0');
        if (!w.empty())
            std::memcpy(&w[0], v.data.data(), v.data.size());
        out += quoteText(w);
    } else if (v.type == 4 && v.data.size() == 4) {
        uint32_t d;
        std::memcpy(&d, v.data.data(), 4);
        std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(d));
        out += buf;
    } else if (v.type == 11 && v.data.size() == 8) {
        uint64_t q;
        std::memcpy(&q, v.data.data(), 8);
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(q));
        out += buf;
    } else {
        out += "hex:";
        for (size_t k = 0; k < v.data.size(); ++k) {
            std::snprintf(buf, sizeof buf, k ? ",%02x" : "%02x", static_cast<unsigned char>(v.data[k]));
            out += buf;
        }
    }
    return out;
}

namespace {

const char kEndLine[] = "; end";

void formatKey(const Key& key, std::vector<std::wstring>& path, std::string& out)
{
    key.load();
    if (!path.empty() || !key.values.empty()) {
        out += "\n[";
        out += formatKeyPath(path);
        out += "]\n";
        for (const auto& v : key.values) {
            out += formatValueLine(v);
            out += '\n';
        }
    }
    for (const auto& sub : key.subkeys) {
        path.push_back(sub->name);
        formatKey(*sub, path, out);
        path.pop_back();
    }
}

// ---------------------------------------------------------------- lines

// What a line of hive text is. Every reader of the text takes its lines
// here: a line that starts with '[' is a key line (no data holds a line
// break), one that starts with ';' a comment, and "; end" the end line.
enum class LineKind { Blank, Comment, End, Key, Value };

struct HiveLine {
    LineKind kind = LineKind::Blank;
    std::string_view text;  // without its line end, "\r\n" or "\n"
    size_t begin = 0;       // where it starts
};

// The line at `pos` (without its line end) up to `end`; `pos` moves to the
// next line.
std::string_view nextLine(std::string_view all, size_t& pos, size_t end)
{
    size_t nl = all.find('\n', pos);
    if (nl == std::string_view::npos || nl > end)
        nl = end;
    std::string_view line = all.substr(pos, nl - pos);
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// The lines of the text from `from` to `end`, in order.
class HiveLines {
public:
    HiveLines(std::string_view all, size_t from, size_t end) : all_(all), pos_(from), end_(end) {}

    bool next(HiveLine& line)
    {
        if (pos_ >= end_)
            return false;
        ++number_;
        line.begin = pos_;
        if (all_[pos_] == '\n') {
            ++pos_;  // an empty line: one in three the registry writes
            line.kind = LineKind::Blank;
            line.text = std::string_view();
            return true;
        }
        line.text = nextLine(all_, pos_, end_);
        if (line.text.empty())
            line.kind = LineKind::Blank;
        else if (line.text[0] == ';')
            line.kind = line.text == kEndLine ? LineKind::End : LineKind::Comment;
        else if (line.text[0] == '[')
            line.kind = LineKind::Key;
        else
            line.kind = LineKind::Value;
        return true;
    }
    // Lines read so far, blank ones included: the number of the last one.
    size_t number() const { return number_; }

private:
    std::string_view all_;
    size_t pos_, end_;
    size_t number_ = 0;
};

// The start of the first key line at `from` or after it (by the rule of
// HiveLines); `end` when there is none before `end`.
size_t keyLineAt(std::string_view all, size_t from, size_t end)
{
    if (from >= end)
        return end;
    if ((from == 0 || all[from - 1] == '\n') && all[from] == '[')
        return from;
    const size_t q = all.find("\n[", from);
    return q == std::string_view::npos || q + 1 >= end ? end : q + 1;
}

// The path of a key line, between its brackets (the text of the line
// without its first and last character). Names are separated by
// backslashes, which no name holds; the root's path is empty.
std::string_view keyPathOf(std::string_view line)
{
    return line.substr(1, line.size() - 2);
}

// The name at `depth` of a key line's path, as written; false when the
// path has no more names.
bool pathName(std::string_view inner, size_t depth, std::string_view& part)
{
    for (size_t from = 0, k = 0; !inner.empty(); ++k) {
        const size_t slash = inner.find('\\', from);
        if (k == depth) {
            part = inner.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
            return true;
        }
        if (slash == std::string_view::npos)
            return false;
        from = slash + 1;
    }
    return false;
}

// One name of a key path, as written (it holds no backslash); false when
// it is damaged: empty, too long, a character that is not allowed.
bool parseKeyName(std::string_view s, std::wstring& cur)
{
    // A character takes one byte at least and 12 at most ("%x{10ffff}"
    // and longer hex): a longer name is damage, whatever it holds.
    constexpr size_t kLongestCharacter = 12;
    if (s.size() > kMaxKeyName * kLongestCharacter)
        return false;
    cur.resize(s.size());
    size_t i = 0, n = 0;
    while (i < s.size()) {
        uint32_t u;
        const char c = s[i];
        if (c >= 0x20 && c < 0x7F && c != '%') {
            u = static_cast<uint32_t>(c);
            ++i;
        } else if (c == '%') {
            ++i;
            if (i >= s.size() || s[i] != 'x')
                return false;
            ++i;
            // No call can make a zero character in a name: it is damage.
            if (!readBracedHex(s, i, u) || u == '\\' || u == 0)
                return false;
        } else if (!decodeUtf8(s, i, u) || u < 0x20) {
            return false;
        }
        cur[n++] = static_cast<wchar_t>(u);
    }
    cur.resize(n);
    return n != 0 && n <= kMaxKeyName;
}

// A name of printable ASCII (no escape) is its bytes, folded by
// upper-casing its letters: two such names compare without being decoded.
bool plainKeyName(std::string_view raw)
{
    for (char c : raw)
        if (!(c >= 0x20 && c < 0x7F && c != '%'))
            return false;
    return true;
}

char foldAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

int compareFoldedAscii(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = foldAscii(a[i]), y = foldAscii(b[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// A name as written, folded: a plain one is its bytes; a key name with
// escapes is decoded (it was checked already).
void foldedName(std::string_view raw, bool plain, std::wstring& out)
{
    if (plain)
        out.assign(raw.begin(), raw.end());
    else
        parseKeyName(raw, out);
    foldInPlace(out);
}

bool parseHexDigits(std::string_view s, size_t count, uint64_t& v)
{
    if (s.size() != count)
        return false;
    v = 0;
    for (char c : s) {
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    return true;
}

// Parses `name=type:data` into `name`, `type` and `data` (without `data`,
// the data is only checked); null when the line is sound, else why it is
// damaged. `scratch` holds quoted data on its way to bytes, kept between
// lines. With `plainName`, a name of printable ASCII without escapes is
// left there as written (`name` stays empty).
const char* readValueLine(std::string_view line, std::wstring& name, DWORD& type, std::string* data,
                          std::wstring& scratch, std::string_view* plainName = nullptr)
{
    size_t i = 0;
    name.clear();
    if (data)
        data->clear();
    if (plainName)
        *plainName = std::string_view();
    if (line[0] == '@') {
        i = 1;
    } else if (size_t end; plainName && line[0] == '"' && (end = plainRun(line, 1)) < line.size() && line[end] == '"') {
        *plainName = line.substr(1, end - 1);
        i = end + 1;
    } else if (!readQuoted(line, i, &name)) {
        return "bad value name";
    } else if (name.find(L'\0') != std::wstring::npos) {
        return "zero character in a value name";
    }
    if (i >= line.size() || line[i] != '=')
        return "'=' expected after the value name";
    ++i;
    const size_t colon = line.find(':', i);
    if (colon == std::string::npos)
        return "value type expected";
    if (!parseTypeName(line.substr(i, colon - i), type))
        return "unknown value type";
    i = colon + 1;
    if (i < line.size() && line[i] == '"') {
        if (!readQuoted(line, i, data ? &scratch : nullptr))
            return "bad quoted data";
        if (i != line.size())
            return "text after the data";
        if (data)
            data->assign(reinterpret_cast<const char*>(scratch.data()), scratch.size() * sizeof(wchar_t));
    } else if (line.compare(i, 4, "hex:") == 0) {
        i += 4;
        if (data)
            data->reserve((line.size() - i + 1) / 3);
        while (i < line.size()) {
            if (i + 2 > line.size())
                return "bad hex data";
            const int a = hexDigit(line[i]), b = hexDigit(line[i + 1]);
            if (a < 0 || b < 0)
                return "bad hex data";
            if (data)
                *data += static_cast<char>(a * 16 + b);
            i += 2;
            if (i < line.size()) {
                if (line[i] != ',' || i + 1 == line.size())
                    return "bad hex data";
                ++i;
            }
        }
    } else if (type == 4) {
        uint64_t d;
        if (!parseHexDigits(line.substr(i), 8, d))
            return "bad dword data";
        const uint32_t d32 = static_cast<uint32_t>(d);
        if (data)
            data->assign(reinterpret_cast<const char*>(&d32), 4);
    } else if (type == 11) {
        uint64_t q;
        if (!parseHexDigits(line.substr(i), 16, q))
            return "bad qword data";
        if (data)
            data->assign(reinterpret_cast<const char*>(&q), 8);
    } else {
        return "bad data";
    }
    return nullptr;
}

const char* parseValueLine(std::string_view line, Value& v, std::wstring& scratch)
{
    std::wstring name;
    std::string data;
    DWORD type = 0;
    if (const char* why = readValueLine(line, name, type, &data, scratch))
        return why;
    v.name = std::move(name);
    v.folded = foldName(v.name);
    v.type = type;
    v.data = std::move(data);
    return nullptr;
}

// ---------------------------------------------------------------- damage

// The names of the key line read last, checked. Keys written by the
// registry follow each other in order, so most of a key line repeats the
// one before: the names it shares byte for byte with the last sound key
// line were checked there, and only the rest is read (decoded where a name
// has escapes). Buffers are kept from line to line: nothing is allocated
// per key.
class KeyLineNames {
public:
    // Checks a key line; null when it is sound, else why it is damaged.
    const char* read(std::string_view line)
    {
        const char* why = check(line);
        if (why) {
            // The next line shares nothing with a damaged one.
            inner_ = std::string_view();
            slashes_.clear();
            depth_ = same_ = 0;
        }
        return why;
    }

    // Of the line read last (sound): its names, how many it shares with
    // the sound key line before it, and each name after those, as written
    // and whether it is plain (printable ASCII, no escape: its bytes are
    // its characters); `decoded` holds one that is not.
    size_t depth() const { return depth_; }
    size_t same() const { return same_; }
    std::string_view raw(size_t k) const { return names_[k].raw; }
    bool plain(size_t k) const { return names_[k].plain; }
    // The name's characters, to keep (what it leaves is empty).
    std::wstring& name(size_t k)
    {
        Name& n = names_[k];
        if (n.plain)
            n.decoded.assign(n.raw.begin(), n.raw.end());
        return n.decoded;
    }

private:
    const char* check(std::string_view line)
    {
        if (line.back() != ']')
            return "bad key line";
        const std::string_view inner = keyPathOf(line);
        // The backslashes before the bytes this line shares with the last
        // are the last line's.
        const size_t common = commonPrefix(inner, inner_);
        size_t shared = 0;
        while (shared < slashes_.size() && slashes_[shared] < common)
            ++shared;
        next_.assign(slashes_.begin(), slashes_.begin() + static_cast<std::ptrdiff_t>(shared));
        for (size_t i = common; (i = inner.find('\\', i)) != std::string_view::npos; ++i) {
            if (next_.size() == kMaxKeyDepth)
                return "bad key name";  // deeper than a key may lie
            next_.push_back(i);
        }
        const size_t depth = inner.empty() ? 0 : next_.size() + 1;
        if (depth > kMaxKeyDepth)
            return "bad key name";
        // A name that ends where the shared bytes end, in both lines, is
        // shared as well.
        size_t same = shared;
        if (!inner.empty() && !inner_.empty() && common == std::min(inner.size(), inner_.size()) &&
            (common == inner.size() || inner[common] == '\\') && (common == inner_.size() || inner_[common] == '\\'))
            ++same;
        if (names_.size() < depth)
            names_.resize(depth);
        for (size_t k = same; k < depth; ++k) {
            const size_t begin = k == 0 ? 0 : next_[k - 1] + 1;
            const size_t end = k < next_.size() ? next_[k] : inner.size();
            Name& n = names_[k];
            n.raw = inner.substr(begin, end - begin);
            n.plain = plainKeyName(n.raw);
            if (n.plain ? n.raw.empty() || n.raw.size() > kMaxKeyName : !parseKeyName(n.raw, n.decoded))
                return "bad key name";
        }
        inner_ = inner;
        slashes_.swap(next_);
        depth_ = depth;
        same_ = same;
        return nullptr;
    }

    struct Name {
        std::string_view raw;
        bool plain = false;
        std::wstring decoded;
    };
    std::string_view inner_;                  // the last sound key line's path
    std::vector<size_t> slashes_, next_;      // where its names end; the next line's
    std::vector<Name> names_;
    size_t depth_ = 0, same_ = 0;
};

// The value names of the key being read, to find one listed twice. A key
// of a few values looks through them; one of many keeps the set of its
// folded names. A plain name (printable ASCII without escapes) is
// compared by its bytes, letters folded; any other by its folded
// characters. Buffers are kept from key to key.
class ValueNames {
public:
    // A key begins, holding `held` already (a key whose lines are apart).
    void start(const std::vector<Value>* held)
    {
        count_ = 0;
        if (!many_.empty())
            many_.clear();
        if (held)
            for (const Value& v : *held)
                add(false, std::string_view(), v.folded, true);
    }
    // False when the key lists the name already; `name` is the decoded
    // name of one that is not plain.
    bool add(bool plain, std::string_view plainName, const std::wstring& name, bool folded = false)
    {
        const std::wstring* foldedName = &name;
        if (!plain && !folded) {
            fold_.assign(name);
            foldInPlace(fold_);
            foldedName = &fold_;
        }
        if (count_ < kLookThrough) {
            for (size_t k = 0; k < count_; ++k) {
                const Seen& seen = few_[k];
                if (plain && seen.plain) {
                    if (compareFoldedAscii(plainName, seen.plainName) == 0)
                        return false;
                    continue;
                }
                if (plain)
                    foldPlain(plainName, other_);
                if ((plain ? other_ : *foldedName) == (seen.plain ? plainFolded(seen) : seen.folded))
                    return false;
            }
            if (few_.size() <= count_)
                few_.emplace_back();
            Seen& s = few_[count_];
            s.plain = plain;
            s.plainName = plainName;
            if (!plain)
                s.folded.assign(*foldedName);
        } else {
            if (many_.empty())
                for (size_t k = 0; k < kLookThrough; ++k)
                    many_.insert(few_[k].plain ? plainFolded(few_[k]) : few_[k].folded);
            if (plain)
                foldPlain(plainName, other_);
            if (!many_.insert(plain ? other_ : *foldedName).second)
                return false;
        }
        ++count_;
        return true;
    }

private:
    static constexpr size_t kLookThrough = 16;
    struct Seen {
        bool plain = false;
        std::string_view plainName;
        std::wstring folded;
    };
    static void foldPlain(std::string_view plainName, std::wstring& out) { foldedName(plainName, true, out); }
    const std::wstring& plainFolded(const Seen& seen)
    {
        foldPlain(seen.plainName, seen_);
        return seen_;
    }

    std::vector<Seen> few_;
    size_t count_ = 0;
    std::unordered_set<std::wstring> many_;
    std::wstring fold_, other_, seen_;
};

// Reads hive text line by line by the one rule of what is damage, handing
// each sound key and value to `reader`:
//   bool key(KeyLineNames& names, const std::vector<Value>*& held)
//     a sound key line; false ends the reading. `held`: the values the key
//     holds already (null for none).
//   std::string* data()   where a value's data go (null: only checked)
//   void value(bool plain, std::string_view plainName, std::wstring& name, DWORD type)
//     a sound value line of the key; `name` is decoded unless plain.
// A damaged line loses only itself when Reader::kPastDamage (after a
// damaged key line, its values up to the next key line, which have no key
// to go to: they are counted, not told); otherwise the first one ends the
// reading. Answers whether the text was read to its end; `st` tells the
// first damaged line, why, and how many were skipped.
template <class Reader>
bool readHive(std::string_view all, Reader& reader, ParseStatus& st)
{
    HiveLines lines(all, 0, all.size());
    KeyLineNames keyNames;
    ValueNames valueNames;
    std::wstring name, scratch;
    bool inKey = false, skippingKey = false, ended = false;
    // The first damaged line is told, every one is counted.
    auto damage = [&](size_t line, const char* why) {
        if (st.complete) {
            st.complete = false;
            st.line = line;
            st.reason = why;
        }
        ++st.damagedLines;
        return Reader::kPastDamage;
    };
    HiveLine line;
    while (lines.next(line)) {
        if (line.kind == LineKind::Blank)
            continue;
        if (ended) {
            // Whatever follows the end line is read as well, but the file
            // as a whole is damaged.
            if (!damage(lines.number(), "text after the end line"))
                return false;
            ended = false;
        }
        switch (line.kind) {
        case LineKind::Blank:
        case LineKind::Comment:
            continue;
        case LineKind::End:
            ended = true;
            continue;
        case LineKind::Key: {
            if (const char* why = keyNames.read(line.text)) {
                inKey = false;
                skippingKey = true;
                if (!damage(lines.number(), why))
                    return false;
                continue;
            }
            const std::vector<Value>* held = nullptr;
            if (!reader.key(keyNames, held))
                return false;
            valueNames.start(held);
            inKey = true;
            skippingKey = false;
            continue;
        }
        case LineKind::Value:
            break;
        }
        if (!inKey) {
            if (skippingKey)
                ++st.damagedLines;
            else if (!damage(lines.number(), "value outside a key"))
                return false;
            continue;
        }
        DWORD type = 0;
        std::string_view plainName;
        if (const char* why = readValueLine(line.text, name, type, reader.data(), scratch, &plainName)) {
            if (!damage(lines.number(), why))
                return false;
            continue;
        }
        // '@' and a quoted name of no characters are both the default value.
        const bool plain = !plainName.empty() || name.empty();
        if (!valueNames.add(plain, plainName, name)) {
            if (!damage(lines.number(), "value listed twice"))
                return false;
            continue;
        }
        reader.value(plain, plainName, name, type);
    }
    // A file of no bytes lacks its end line too: what a crash between
    // creating a file and writing it leaves, never an empty registry.
    if (!ended && !damage(lines.number() + 1, all.empty() ? "the file is empty" : "the file ends early"))
        return false;
    return true;
}

// ---------------------------------------------------------------- the whole tree

// Subkeys met while parsing. Keys written by the registry come in order,
// so a parent's subkeys stay sorted while each new name sorts after the
// last: found by binary search, appended at the end. The first name that
// does not gives that parent a hash index of its subkeys, used from then
// on, and its subkeys are sorted once at the end: keys in any order load
// in one pass, and keys in order cost no more than they always did.
using NameIndex = std::unordered_map<std::wstring, Key*>;
using UnorderedParents = std::unordered_map<Key*, NameIndex>;

Key* childWhileParsing(Key* parent, std::wstring& name, UnorderedParents& unordered)
{
    std::wstring folded = foldName(name);
    auto& subs = parent->subkeys;
    if (!subs.empty() && subs.back()->folded == folded)
        return subs.back().get();
    auto u = unordered.find(parent);
    if (u == unordered.end() && !subs.empty() && folded < subs.back()->folded) {
        const auto it = std::lower_bound(
            subs.begin(), subs.end(), folded,
            [](const std::unique_ptr<Key>& k, const std::wstring& x) { return k->folded < x; });
        if ((*it)->folded == folded)
            return it->get();
        u = unordered.emplace(parent, NameIndex()).first;
        for (const auto& k : subs)
            u->second.emplace(k->folded, k.get());
    } else if (u != unordered.end()) {
        const auto found = u->second.find(folded);
        if (found != u->second.end())
            return found->second;
    }
    auto k = std::make_unique<Key>();
    k->name = std::move(name);
    Key* raw = k.get();
    subs.push_back(std::move(k));
    ++g_keysLoaded;
    if (u != unordered.end())
        u->second.emplace(folded, raw);
    raw->folded = std::move(folded);
    return raw;
}

// Builds every key and value of the text, keys in any order.
class TreeReader {
public:
    static constexpr bool kPastDamage = true;

    explicit TreeReader(Key& root) : root_(root) {}

    bool key(KeyLineNames& names, const std::vector<Value>*& held)
    {
        Key* k = names.same() ? keys_[names.same() - 1] : &root_;
        keys_.resize(names.depth());
        for (size_t d = names.same(); d < names.depth(); ++d)
            keys_[d] = k = childWhileParsing(k, names.name(d), unordered_);
        current_ = k;
        held = k->values.empty() ? nullptr : &k->values;
        return true;
    }
    std::string* data() { return &data_; }
    void value(bool plain, std::string_view plainName, std::wstring& name, DWORD type)
    {
        Value v;
        if (plain)
            v.name.assign(plainName.begin(), plainName.end());
        else
            v.name = std::move(name);
        v.folded = foldName(v.name);
        v.type = type;
        v.data = std::move(data_);
        current_->values.push_back(std::move(v));
    }
    // Subkeys that came out of order are sorted.
    void finish()
    {
        for (auto& entry : unordered_)
            std::sort(entry.first->subkeys.begin(), entry.first->subkeys.end(),
                      [](const std::unique_ptr<Key>& a, const std::unique_ptr<Key>& b) { return a->folded < b->folded; });
    }

private:
    Key& root_;
    Key* current_ = nullptr;
    std::vector<Key*> keys_;  // the keys of the last sound key line's path
    UnorderedParents unordered_;
    std::string data_;
};

// ---------------------------------------------------------------- keys as calls reach them

// Whether hive text is as the registry writes it: no damaged line and
// every key line after the one before in the order of folded paths, so
// that each key has one line and the lines of the keys below a key follow
// it together. Nothing is allocated per key.
class WrittenOrder {
public:
    static constexpr bool kPastDamage = false;

    bool key(KeyLineNames& names, const std::vector<Value>*& held)
    {
        held = nullptr;
        bool after = !haveKey_;
        const size_t lastDepth = lastNames_.size();
        if (lastNames_.size() < names.depth()) {
            lastNames_.resize(names.depth());
            lastPlain_.resize(names.depth());
        }
        for (size_t k = names.same(); k < names.depth(); ++k) {
            const std::string_view raw = names.raw(k);
            const bool plain = names.plain(k);
            if (!after) {
                int c = 1;
                if (k < lastDepth) {
                    if (plain && lastPlain_[k]) {
                        c = compareFoldedAscii(raw, lastNames_[k]);
                    } else {
                        foldedName(raw, plain, name_);
                        foldedName(lastNames_[k], lastPlain_[k] != 0, other_);
                        c = name_.compare(other_);
                    }
                }
                if (c < 0)
                    return false;
                after = c > 0;
            }
            lastNames_[k] = raw;
            lastPlain_[k] = plain;
        }
        if (!after)
            return false;  // the same key again, or a key above the last
        lastNames_.resize(names.depth());
        lastPlain_.resize(names.depth());
        haveKey_ = true;
        return true;
    }
    std::string* data() { return nullptr; }
    void value(bool, std::string_view, std::wstring&, DWORD) {}

private:
    bool haveKey_ = false;
    std::vector<std::string_view> lastNames_;  // the last key line's names as written
    std::vector<char> lastPlain_;
    std::wstring name_, other_;
};

bool inWrittenOrder(std::string_view all)
{
    WrittenOrder order;
    ParseStatus st;
    return readHive(all, order, st) && st.complete;
}

// The name at `depth` of the path of the key line at `start`, as written;
// false when the path has no more names.
bool nameAt(std::string_view all, size_t start, size_t depth, std::string_view& part)
{
    return pathName(keyPathOf(nextLine(all, start, all.size())), depth, part);
}

}  // namespace

std::string formatHive(const Key& root, const std::string& hiveName)
{
    std::string out = "; Kestrom registry hive " + hiveName + "\n";
    std::vector<std::wstring> path;
    formatKey(root, path, out);
    out += '\n';
    out += kEndLine;
    out += '\n';
    return out;
}

ParseStatus parseHive(const std::string& text, Key& root)
{
    ++g_parses;
    ParseStatus st;
    TreeReader reader(root);
    readHive(text, reader, st);
    reader.finish();
    return st;
}

ParseStatus loadHive(const std::shared_ptr<const std::string>& text, Key& root)
{
    const bool fresh = root.values.empty() && root.subkeys.empty() && !root.pending.text;
    if (!text || !fresh || !inWrittenOrder(*text))
        return parseHive(text ? *text : std::string(), root);
    ++g_parses;
    root.pending.text = text;
    root.pending.begin = 0;
    root.pending.end = text->size();
    root.pending.depth = 0;
    root.load();
    return ParseStatus();
}

void Key::load() const
{
    if (!pending.text)
        return;
    // Only a key loadHive made has text: never a const object.
    Key& self = const_cast<Key&>(*this);
    const Pending& p = self.pending;
    // The text is a hive inWrittenOrder accepted: no line is damaged, the
    // key's own line (when it has one) comes first, then the lines of each
    // subkey's keys together, subkeys in order. What is read goes in place
    // only once all of it is: a load cut short (memory ran out) leaves the
    // key as it was, to be read at the next call.
    const std::string_view all(*p.text);
    std::vector<Value> values;
    std::vector<std::unique_ptr<Key>> subkeys;
    std::wstring scratch;
    std::string_view part;
    size_t pos = keyLineAt(all, p.begin, p.end);
    if (pos < p.end && !nameAt(all, pos, p.depth, part)) {
        // The key's own line, then its values up to the next key line.
        HiveLines lines(all, pos, p.end);
        HiveLine line;
        lines.next(line);
        pos = p.end;
        while (lines.next(line)) {
            if (line.kind == LineKind::Key) {
                pos = line.begin;
                break;
            }
            Value v;
            if (line.kind == LineKind::Value && !parseValueLine(line.text, v, scratch))
                values.push_back(std::move(v));
        }
    }
    // Each subkey: its first line names it; the end of its lines is found
    // by galloping, then halving, over the text (the lines are in order),
    // so a key of few subkeys is read without going through the lines of
    // all the keys below it.
    std::wstring name, probeName;
    while (pos < p.end) {
        if (!nameAt(all, pos, p.depth, part) || !parseKeyName(part, name))
            break;  // cannot be: the text was checked
        auto made = std::make_unique<Key>();
        made->folded = name;
        foldInPlace(made->folded);
        made->name = std::move(name);
        const std::wstring& folded = made->folded;
        const std::string_view raw = part;
        // Whether the first key line at `x` or after it still belongs to this subkey.
        auto within = [&](size_t x) {
            const size_t at = keyLineAt(all, x, p.end);
            std::string_view q;
            if (at >= p.end || !nameAt(all, at, p.depth, q))
                return false;
            if (q == raw)
                return true;
            if (!parseKeyName(q, probeName))
                return false;
            foldInPlace(probeName);
            return probeName == folded;
        };
        size_t good = pos, bad = p.end;
        for (size_t step = 32; good + step < p.end; step *= 2) {
            if (!within(good + step)) {
                bad = good + step;
                break;
            }
            good += step;
        }
        while (bad - good > 1) {
            const size_t mid = good + (bad - good) / 2;
            (within(mid) ? good : bad) = mid;
        }
        const size_t runEnd = keyLineAt(all, bad, p.end);
        made->pending.text = p.text;
        made->pending.begin = pos;
        made->pending.end = runEnd;
        made->pending.depth = p.depth + 1;
        subkeys.push_back(std::move(made));
        pos = runEnd;
    }
    self.values = std::move(values);
    self.subkeys = std::move(subkeys);
    g_keysLoaded += self.subkeys.size();
    self.pending = Pending();
}

size_t parseCount()
{
    return g_parses;
}

size_t keysLoaded()
{
    return g_keysLoaded;
}

}  // namespace ks::reg
