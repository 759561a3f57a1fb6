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
// the data is only checked); an empty error means success. `scratch` holds
// quoted data on its way to bytes, kept between lines.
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
        // A name of printable ASCII without escapes is its own bytes: the
        // caller takes them as they are.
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

namespace {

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

// The line at `pos` (without its line end, "\r\n" or "\n") up to `end`;
// `pos` moves to the next line.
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

// The names of a key line's path as written (`inner` is the text between
// the brackets; none for the root).
void splitKeyPath(std::string_view inner, std::vector<std::string_view>& raw)
{
    raw.clear();
    for (size_t from = 0; !inner.empty();) {
        const size_t slash = inner.find('\\', from);
        raw.push_back(inner.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
        if (slash == std::string_view::npos)
            break;
        from = slash + 1;
    }
}

// The key line met last, its names as written and the keys they led to:
// keys written by the registry follow each other in order, so most of a
// key line repeats the one before, and only the names after the common
// part are decoded, folded and looked up.
struct LastKeyLine {
    std::vector<std::string_view> raw;
    std::vector<Key*> keys;
    // Kept from line to line, so that their memory is too.
    std::vector<std::string_view> nextRaw;
    std::vector<std::wstring> names;
};

// The key a key line names (`inner` is the text between the brackets),
// made where missing; null when the line is damaged (nothing is made).
Key* keyOfLine(std::string_view inner, Key& root, LastKeyLine& last, UnorderedParents& unordered)
{
    if (inner.empty()) {
        last.raw.clear();
        last.keys.clear();
        return &root;
    }
    std::vector<std::string_view>& raw = last.nextRaw;
    splitKeyPath(inner, raw);
    if (raw.size() > kMaxKeyDepth)
        return nullptr;
    size_t same = 0;
    while (same < raw.size() && same < last.raw.size() && raw[same] == last.raw[same])
        ++same;
    // The names after the common part, checked whole before a key is made.
    std::vector<std::wstring>& names = last.names;
    if (names.size() < raw.size() - same)
        names.resize(raw.size() - same);
    for (size_t k = same; k < raw.size(); ++k)
        if (!parseKeyName(raw[k], names[k - same]))
            return nullptr;
    last.keys.resize(raw.size());
    Key* current = same ? last.keys[same - 1] : &root;
    for (size_t k = same; k < raw.size(); ++k)
        last.keys[k] = current = childWhileParsing(current, names[k - same], unordered);
    std::swap(last.raw, raw);
    return current;
}

// Whether `folded` names a value of `key` already. Keys of a few values
// look through them; a key of many keeps the set of its names.
struct ValueNames {
    const Key* key = nullptr;
    std::unordered_set<std::wstring> names;

    bool listed(const Key* k, const std::wstring& folded)
    {
        constexpr size_t kLookThrough = 16;
        if (k->values.size() < kLookThrough) {
            for (const auto& v : k->values)
                if (v.folded == folded)
                    return true;
            return false;
        }
        if (key != k || names.size() != k->values.size()) {
            key = k;
            names.clear();
            for (const auto& v : k->values)
                names.insert(v.folded);
        }
        return names.count(folded) != 0;
    }
    void added(const Key* k, const std::wstring& folded)
    {
        if (key == k)
            names.insert(folded);
    }
};

}  // namespace

ParseStatus parseHive(const std::string& text, Key& root)
{
    ++g_parses;
    ParseStatus st;
    UnorderedParents unordered;
    LastKeyLine last;
    ValueNames valueNames;
    std::wstring scratch;
    Key* current = nullptr;
    // After a damaged key line its values have no key to go to: they are
    // skipped up to the next key line.
    bool skippingKey = false;
    bool ended = false;
    size_t pos = 0, lineNo = 0;
    // A damaged line loses only itself: the first one is reported, every
    // one is counted, and reading goes on.
    auto damage = [&](const std::string& why) {
        if (st.complete) {
            st.complete = false;
            st.line = lineNo;
            st.reason = why;
        }
        ++st.damagedLines;
    };
    const std::string_view all(text);
    while (pos < all.size()) {
        ++lineNo;
        const std::string_view line = nextLine(all, pos, all.size());
        if (line.empty())
            continue;
        if (ended) {
            // Whatever follows the end line is read as well, but the file
            // as a whole is damaged.
            damage("text after the end line");
            ended = false;
        }
        if (line[0] == ';') {
            if (line == kEndLine)
                ended = true;
            continue;
        }
        if (line[0] == '[') {
            Key* k = line.back() == ']' ? keyOfLine(line.substr(1, line.size() - 2), root, last, unordered) : nullptr;
            if (!k) {
                damage(line.back() != ']' ? "bad key line" : "bad key name");
                current = nullptr;
                skippingKey = true;
                last.raw.clear();
                last.keys.clear();
                continue;
            }
            skippingKey = false;
            current = k;
            continue;
        }
        if (!current) {
            if (skippingKey)
                ++st.damagedLines;
            else
                damage("value outside a key");
            continue;
        }
        Value v;
        if (const char* why = parseValueLine(line, v, scratch)) {
            damage(why);
            continue;
        }
        if (valueNames.listed(current, v.folded)) {
            damage("value listed twice");
            continue;
        }
        valueNames.added(current, v.folded);
        current->values.push_back(std::move(v));
    }
    // A file of no bytes lacks its end line too: what a crash between
    // creating a file and writing it leaves, never an empty registry.
    if (!ended) {
        ++lineNo;
        damage(text.empty() ? "the file is empty" : "the file ends early");
    }
    for (auto& entry : unordered)
        std::sort(entry.first->subkeys.begin(), entry.first->subkeys.end(),
                  [](const std::unique_ptr<Key>& a, const std::unique_ptr<Key>& b) { return a->folded < b->folded; });
    return st;
}

namespace {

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

// Whether `all` is a hive as the registry writes it: no damaged line (as
// parseHive reads them) and every key line after the one before in the
// order of folded paths, so that each key has one line and the lines of
// the keys below a key follow it together. Names are decoded only after
// the part a key line shares with the one before, into buffers kept from
// line to line: nothing is allocated per key.
bool inWrittenOrder(std::string_view all)
{
    std::vector<size_t> slashes, lastSlashes;  // where a key line's names end
    std::string_view lastInner;                // the last key line's path
    // The last key line's names as written, and which are plain.
    std::vector<std::string_view> lastNames;
    std::vector<char> lastPlain;
    std::wstring name, other, scratch;
    // The current key's value names: plain ones as written, others folded;
    // looked through while few, a set of folded names beyond (as parseHive
    // does).
    constexpr size_t kLookThrough = 16;
    struct ValueName {
        std::string_view plain;
        std::wstring folded;
        bool isPlain = false;
    };
    std::vector<ValueName> valueNames;
    size_t valueCount = 0;
    std::unordered_set<std::wstring> manyNames;
    bool haveKey = false, ended = false;
    size_t pos = 0;
    while (pos < all.size()) {
        if (all[pos] == '\n') {
            ++pos;  // an empty line: one in three the registry writes
            continue;
        }
        const std::string_view line = nextLine(all, pos, all.size());
        if (line.empty())
            continue;
        if (ended)
            return false;
        if (line[0] == ';') {
            if (line == kEndLine)
                ended = true;
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']')
                return false;
            const std::string_view inner = line.substr(1, line.size() - 2);
            // The names this line shares byte for byte with the last key
            // line were checked there: only the rest is looked at. The
            // backslashes before the bytes they share are the last line's.
            const size_t common = commonPrefix(inner, lastInner);
            size_t shared = 0;
            while (shared < lastSlashes.size() && lastSlashes[shared] < common)
                ++shared;
            slashes.assign(lastSlashes.begin(), lastSlashes.begin() + static_cast<std::ptrdiff_t>(shared));
            for (size_t i = common; (i = inner.find('\\', i)) != std::string_view::npos; ++i) {
                if (slashes.size() == kMaxKeyDepth)
                    return false;  // deeper than a key may lie
                slashes.push_back(i);
            }
            const size_t depth = inner.empty() ? 0 : slashes.size() + 1;
            if (depth > kMaxKeyDepth)
                return false;
            // A name that ends where the shared bytes end, in both lines, is
            // shared as well.
            size_t same = shared;
            if (!inner.empty() && !lastInner.empty() && common == std::min(inner.size(), lastInner.size()) &&
                (common == inner.size() || inner[common] == '\\') &&
                (common == lastInner.size() || lastInner[common] == '\\'))
                ++same;
            const size_t lastDepth = lastNames.size();
            bool after = !haveKey;
            for (size_t k = same; k < depth; ++k) {
                const size_t begin = k == 0 ? 0 : slashes[k - 1] + 1;
                const size_t end = k < slashes.size() ? slashes[k] : inner.size();
                const std::string_view raw = inner.substr(begin, end - begin);
                const bool plain = plainKeyName(raw);
                if (plain ? raw.empty() || raw.size() > kMaxKeyName : !parseKeyName(raw, name))
                    return false;
                if (!after) {
                    int c = 1;
                    if (k < lastDepth) {
                        if (plain && lastPlain[k]) {
                            c = compareFoldedAscii(raw, lastNames[k]);
                        } else {
                            foldedName(raw, plain, name);
                            foldedName(lastNames[k], lastPlain[k] != 0, other);
                            c = name.compare(other);
                        }
                    }
                    if (c < 0)
                        return false;
                    after = c > 0;
                }
                if (lastNames.size() <= k) {
                    lastNames.resize(k + 1);
                    lastPlain.resize(k + 1);
                }
                lastNames[k] = raw;
                lastPlain[k] = plain;
            }
            if (!after)
                return false;  // the same key again, or a key above the last
            lastNames.resize(depth);
            lastPlain.resize(depth);
            lastInner = inner;
            lastSlashes.swap(slashes);
            haveKey = true;
            valueCount = 0;
            manyNames.clear();
            continue;
        }
        DWORD type = 0;
        std::string_view plainName;
        if (!haveKey || readValueLine(line, name, type, nullptr, scratch, &plainName))
            return false;
        // '@' and a quoted name of no characters are both the default value.
        const bool plain = !plainName.empty() || name.empty();
        if (!plain)
            foldInPlace(name);
        if (valueCount < kLookThrough) {
            for (size_t k = 0; k < valueCount; ++k) {
                const ValueName& seen = valueNames[k];
                bool equal;
                if (plain && seen.isPlain) {
                    equal = compareFoldedAscii(plainName, seen.plain) == 0;
                } else {
                    if (plain)
                        foldedName(plainName, true, name);
                    if (seen.isPlain)
                        foldedName(seen.plain, true, other);
                    equal = name == (seen.isPlain ? other : seen.folded);
                }
                if (equal)
                    return false;
            }
            if (valueNames.size() <= valueCount)
                valueNames.emplace_back();
            ValueName& v = valueNames[valueCount];
            v.isPlain = plain;
            v.plain = plainName;
            if (!plain)
                v.folded.swap(name);
        } else {
            if (manyNames.empty())
                for (size_t k = 0; k < kLookThrough; ++k) {
                    const ValueName& seen = valueNames[k];
                    if (seen.isPlain)
                        foldedName(seen.plain, true, other);
                    manyNames.insert(seen.isPlain ? other : seen.folded);
                }
            if (plain)
                foldedName(plainName, true, name);
            if (!manyNames.insert(name).second)
                return false;
        }
        ++valueCount;
    }
    return ended;
}

}  // namespace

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

namespace {

// The start of the first key line at `from` or after it; `end` when there
// is none before `end`. No data holds a line break, so a line that starts
// with '[' is a key line.
size_t keyLineAt(std::string_view all, size_t from, size_t end)
{
    if (from >= end)
        return end;
    if ((from == 0 || all[from - 1] == '\n') && all[from] == '[')
        return from;
    const size_t q = all.find("\n[", from);
    return q == std::string_view::npos || q + 1 >= end ? end : q + 1;
}

// The name at `depth` of the path of the key line at `start`, as written;
// false when the path has no more names.
bool nameAt(std::string_view all, size_t start, size_t depth, std::string_view& part)
{
    const std::string_view line = nextLine(all, start, all.size());
    const std::string_view inner = line.substr(1, line.size() - 2);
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

}  // namespace

void Key::load() const
{
    if (!pending.text)
        return;
    // Only a key loadHive made has text: never a const object.
    Key& self = const_cast<Key&>(*this);
    const Pending p = std::move(self.pending);
    self.pending = Pending();
    // The text is a hive inWrittenOrder accepted: no line is damaged, the
    // key's own line (when it has one) comes first, then the lines of each
    // subkey's keys together, subkeys in order.
    const std::string_view all(*p.text);
    std::wstring scratch;
    std::string_view part;
    size_t pos = keyLineAt(all, p.begin, p.end);
    if (pos < p.end && !nameAt(all, pos, p.depth, part)) {
        // The key's own values, up to the next key line.
        nextLine(all, pos, p.end);  // the key's own line
        while (pos < p.end && all[pos] != '[') {
            const std::string_view line = nextLine(all, pos, p.end);
            if (line.empty() || line[0] == ';')
                continue;
            Value v;
            if (!parseValueLine(line, v, scratch))
                self.values.push_back(std::move(v));
        }
        pos = std::min(pos, p.end);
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
        self.subkeys.push_back(std::move(made));
        ++g_keysLoaded;
        pos = runEnd;
    }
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
