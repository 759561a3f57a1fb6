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

namespace ks::reg {

namespace {
std::atomic<size_t> g_parses{0};
}  // namespace

// ---------------------------------------------------------------- names

std::wstring foldName(const std::wstring& name)
{
    // The platform's one fold decides which names are equal; the capital
    // of each folded letter keeps the order subkeys always had ("_" after
    // the letters).
    // ASCII, which nearly every name is, is folded here: every registry
    // call folds the names of its path.
    std::wstring out(name);
    for (auto& c : out) {
        if (c >= 0 && c < 0x80) {
            if (c >= L'a' && c <= L'z')
                c -= L'a' - L'A';
        } else {
            c = ks::upperCase(ks::foldCase(c));
        }
    }
    return out;
}

Key* Key::findSubkey(const std::wstring& f) const
{
    auto it = std::lower_bound(subkeys.begin(), subkeys.end(), f,
                               [](const std::unique_ptr<Key>& k, const std::wstring& x) { return k->folded < x; });
    return (it != subkeys.end() && (*it)->folded == f) ? it->get() : nullptr;
}

Key* Key::ensureSubkey(const std::wstring& n, bool* created)
{
    std::wstring f = foldName(n);
    auto it = std::lower_bound(subkeys.begin(), subkeys.end(), f,
                               [](const std::unique_ptr<Key>& k, const std::wstring& x) { return k->folded < x; });
    if (it != subkeys.end() && (*it)->folded == f) {
        if (created)
            *created = false;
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
    auto it = std::lower_bound(subkeys.begin(), subkeys.end(), f,
                               [](const std::unique_ptr<Key>& k, const std::wstring& x) { return k->folded < x; });
    if (it == subkeys.end() || (*it)->folded != f)
        return false;
    subkeys.erase(it);
    return true;
}

Value* Key::findValue(const std::wstring& f)
{
    for (auto& v : values)
        if (v.folded == f)
            return &v;
    return nullptr;
}

const Value* Key::findValue(const std::wstring& f) const
{
    for (auto& v : values)
        if (v.folded == f)
            return &v;
    return nullptr;
}

void Key::setValue(const std::wstring& n, DWORD type, std::string data)
{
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

// Parses a quoted text starting at s[i] (the opening quote).
bool readQuoted(std::string_view s, size_t& i, std::wstring& out)
{
    if (i >= s.size() || s[i] != '"')
        return false;
    ++i;
    out.clear();
    while (i < s.size()) {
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
            case '\\': out += L'\\'; break;
            case '"': out += L'"'; break;
            case '0': out += L'\0'; break;
            case 'n': out += L'\n'; break;
            case 'r': out += L'\r'; break;
            case 't': out += L'\t'; break;
            case 'x': {
                uint32_t u;
                if (!readBracedHex(s, i, u))
                    return false;
                out += static_cast<wchar_t>(u);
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
        out += static_cast<wchar_t>(u);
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
    cur.clear();
    size_t i = 0;
    while (i < s.size()) {
        uint32_t u;
        if (s[i] == '%') {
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
        cur += static_cast<wchar_t>(u);
    }
    return !cur.empty() && cur.size() <= kMaxKeyName;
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

// Parses `name=type:data`; an empty error means success. `scratch` holds
// quoted data on its way to bytes, kept between lines.
const char* parseValueLine(std::string_view line, Value& v, std::wstring& scratch)
{
    size_t i = 0;
    std::wstring name;
    if (line[0] == '@') {
        i = 1;
    } else if (!readQuoted(line, i, name)) {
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
    DWORD type;
    if (!parseTypeName(line.substr(i, colon - i), type))
        return "unknown value type";
    i = colon + 1;
    std::string data;
    if (i < line.size() && line[i] == '"') {
        if (!readQuoted(line, i, scratch))
            return "bad quoted data";
        if (i != line.size())
            return "text after the data";
        data.assign(reinterpret_cast<const char*>(scratch.data()), scratch.size() * sizeof(wchar_t));
    } else if (line.compare(i, 4, "hex:") == 0) {
        i += 4;
        data.reserve((line.size() - i + 1) / 3);
        while (i < line.size()) {
            if (i + 2 > line.size())
                return "bad hex data";
            const int a = hexDigit(line[i]), b = hexDigit(line[i + 1]);
            if (a < 0 || b < 0)
                return "bad hex data";
            data += static_cast<char>(a * 16 + b);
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
        data.assign(reinterpret_cast<const char*>(&d32), 4);
    } else if (type == 11) {
        uint64_t q;
        if (!parseHexDigits(line.substr(i), 16, q))
            return "bad qword data";
        data.assign(reinterpret_cast<const char*>(&q), 8);
    } else {
        return "bad data";
    }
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
    if (u != unordered.end())
        u->second.emplace(folded, raw);
    raw->folded = std::move(folded);
    return raw;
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
    raw.clear();
    for (size_t from = 0;;) {
        const size_t slash = inner.find('\\', from);
        raw.push_back(inner.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
        if (slash == std::string_view::npos)
            break;
        from = slash + 1;
    }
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
        size_t nl = all.find('\n', pos);
        if (nl == std::string_view::npos)
            nl = all.size();
        std::string_view line = all.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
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

size_t parseCount()
{
    return g_parses;
}

}  // namespace ks::reg
