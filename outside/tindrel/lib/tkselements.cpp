/*
 * Reads a text table of chemical elements and answers questions about it by index. Lines are
 * "[Symbol]" section headers and key=value lines (number, valence, isotopes), with blank lines and
 * lines starting with ";" or "#" ignored. parseElementTable checks each line, fills one Element
 * per section, and completes it with finishElement when the next section or the end arrives.
 * TKSElementTable::initialize reads the file with a size cap and keeps the parsed table, or none
 * with a message in m_error. All getters take an element index and return 0, -1 or empty text when
 * the table is missing or the index is out of range.
 */
#include "tkselements.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "ksfiles.h"
#include "tkschem.h"

namespace tindrel {

namespace {

// 1 MiB (1048576 bytes). initialize stops reading once the text passes this.
constexpr size_t kMaxTableBytes = 1 << 20;
// At most 16 isotopes per element; a seventeenth fails the line.
constexpr size_t kMaxIsotopes = 16;
// Abundances of one element must add up to 100 within this (catches a
// mistyped digit; the published compositions add up exactly).
constexpr double kAbundanceSumTolerance = 0.01;

// Byte to wide character one for one. Bytes of 0x80 and above become '?', so messages built from
// non-ASCII input stay printable.
std::wstring widen(const std::string& s)
{
    std::wstring out;
    for (unsigned char c : s)
        out += static_cast<wchar_t>(c < 0x80 ? c : L'?');
    return out;
}

// The whole string must be a decimal integer: empty text, a leading "+" or trailing characters
// fail.
bool parseInt(const std::string& s, int& v)
{
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, v);
    return !s.empty() && r.ec == std::errc() && r.ptr == end;
}

// Like parseInt, and infinities or NaN are also rejected.
bool parseDouble(const std::string& s, double& v)
{
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, v);
    return !s.empty() && r.ec == std::errc() && r.ptr == end && std::isfinite(v);
}

// One upper-case letter then up to two lower-case ones: "C", "Cl" and "Uue" pass, while "CL", "c"
// and "Clxx" fail.
bool validSymbol(const std::string& s)
{
    if (s.empty() || s.size() > 3 || s[0] < 'A' || s[0] > 'Z')
        return false;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i] < 'a' || s[i] > 'z')
            return false;
    return true;
}

// Parses "mass:percent" items separated by commas, for example "12:98.9, 13:1.1". Masses must rise
// strictly, so each isotope is listed once and in order.
bool parseIsotopes(const std::string& value, std::vector<Isotope>& out)
{
    out.clear();
    double sum = 0;
    size_t start = 0;
    // The loop runs once more after the last comma, so a trailing comma or an empty value yields
    // an empty item without a colon and fails.
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos)
            comma = value.size();
        const std::string item = trimBlanks(value.substr(start, comma - start));
        const size_t colon = item.find(':');
        Isotope iso;
        if (colon == std::string::npos || !parseDouble(trimBlanks(item.substr(0, colon)), iso.mass) ||
            !parseDouble(trimBlanks(item.substr(colon + 1)), iso.percent))
            return false;
        // Masses lie strictly between 0 and 1000, and each percent lies above 0 and at most 100.
        if (iso.mass <= 0 || iso.mass >= 1000 || iso.percent <= 0 || iso.percent > 100)
            return false;
        if (!out.empty() && iso.mass <= out.back().mass)
            return false;
        // Checked before the push, so exactly kMaxIsotopes items are allowed.
        if (out.size() == kMaxIsotopes)
            return false;
        sum += iso.percent;
        out.push_back(iso);
        start = comma + 1;
    }
    // With 98.9 and 1.1 the sum is 100. A sum of 99.9 from a mistyped digit fails here.
    if (std::fabs(sum - 100) > kAbundanceSumTolerance)
        return false;
    // Dividing by the actual sum makes the fractions add up to 1 even when the percents were off
    // by up to the tolerance. For the example, the fractions are 0.989 and 0.011.
    for (Isotope& iso : out)
        iso.fraction = iso.percent / sum;
    return true;
}

// Completes an element once its section ends.
bool finishElement(Element& e)
{
    // A valence of -1 is what parseElementTable starts each element with, so a negative valence
    // here means the key was never set.
    if (e.number == 0 || e.valence < 0 || e.isotopes.empty())
        return false;
    double weighted = 0;
    for (size_t i = 0; i < e.isotopes.size(); ++i) {
        weighted += e.isotopes[i].mass * e.isotopes[i].fraction;
        // The most abundant isotope is chosen, and on a tie the earlier one (lower mass) is kept.
        // For 12:98.9, 13:1.1 that is index 0.
        if (e.isotopes[i].fraction > e.isotopes[static_cast<size_t>(e.monoIsotope)].fraction)
            e.monoIsotope = static_cast<int>(i);
    }
    // Abundance-weighted mass: 12 × 0.989 + 13 × 0.011 = 12.011.
    e.averageMass = weighted;
    return true;
}

std::string lineError(int line, const std::string& what)
{
    return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

// The average mass rounded to the nearest integer: 12.011 gives 12.
int Element::nominalMass() const
{
    return static_cast<int>(std::lround(averageMass));
}

// The first isotope whose mass rounds to massNumber, or -1. A mass of 12.9 matches 13.
int Element::isotopeOfMassNumber(int massNumber) const
{
    for (size_t i = 0; i < isotopes.size(); ++i)
        if (std::lround(isotopes[i].mass) == massNumber)
            return static_cast<int>(i);
    return -1;
}

// Linear search by exact symbol, case-sensitive, giving the first match or -1.
int ElementData::indexOf(const std::wstring& symbol) const
{
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i].symbol == symbol)
            return static_cast<int>(i);
    return -1;
}

// Returns the table and clears error, or returns null with error set to "line N: ..." for the
// first problem found. Parsing stops at that first problem.
ElementTablePtr parseElementTable(const std::string& text, std::wstring& error)
{
    auto data = std::make_shared<ElementData>();
    std::string failure;
    std::set<std::string> keys;
    bool inSection = false;
    int lineNumber = 0;
    int sectionLine = 0;
    size_t pos = 0;
    // A UTF-8 byte order mark before the first line is passed over.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    // Checks that the open section has all three keys, reporting at the section's header line,
    // then completes the element. With no open section there is nothing to check.
    auto closeSection = [&]() {
        if (!inSection)
            return true;
        Element& e = data->elements.back();
        // Missing keys are reported in this order, so a section lacking both valence and isotopes
        // is reported as lacking valence.
        for (const char* key : {"number", "valence", "isotopes"})
            if (!keys.count(key)) {
                failure = lineError(sectionLine, "element " + toUtf8(e.symbol) + " has no " + key);
                return false;
            }
        return finishElement(e);
    };
    // Splits on '\n' and strips a trailing '\r', so both LF and CRLF files work. A last line
    // without a newline is still read.
    while (pos < text.size() && failure.empty()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = trimBlanks(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // "[Cl]" gives "Cl". A line of "[" or one without a closing "]" gives empty text,
            // which validSymbol rejects.
            const std::string symbol = line.size() >= 2 && line.back() == ']' ? trimBlanks(line.substr(1, line.size() - 2)) : "";
            if (!validSymbol(symbol)) {
                failure = lineError(lineNumber, "bad section \"" + line + "\"");
                break;
            }
            if (!closeSection())
                break;
            // The previous section is closed before this check, so a duplicate is reported only
            // after the earlier element has passed its own checks.
            if (data->indexOf(widen(symbol)) >= 0) {
                failure = lineError(lineNumber, "element " + symbol + " listed twice");
                break;
            }
            Element e;
            e.symbol = widen(symbol);
            // -1 marks the valence as not yet given, since 0 is a valid valence.
            e.valence = -1;
            data->elements.push_back(e);
            keys.clear();
            inSection = true;
            sectionLine = lineNumber;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            failure = lineError(lineNumber, "not a section or key=value: \"" + line + "\"");
            break;
        }
        const std::string key = trimBlanks(line.substr(0, eq));
        const std::string value = trimBlanks(line.substr(eq + 1));
        if (!inSection) {
            failure = lineError(lineNumber, "key " + key + " outside an element section");
            break;
        }
        // Any key counts, even an unknown one, so a repeated unknown key is reported as given
        // twice.
        if (!keys.insert(key).second) {
            failure = lineError(lineNumber, "key " + key + " given twice");
            break;
        }
        Element& e = data->elements.back();
        bool ok = false;
        // Atomic numbers 1 to 118 and valences 0 to 8 are accepted. A value outside these fails
        // the line just as bad text does.
        if (key == "number")
            ok = parseInt(value, e.number) && e.number >= 1 && e.number <= 118;
        else if (key == "valence")
            ok = parseInt(value, e.valence) && e.valence >= 0 && e.valence <= 8;
        else if (key == "isotopes")
            ok = parseIsotopes(value, e.isotopes);
        else {
            failure = lineError(lineNumber, "unknown key " + key);
            break;
        }
        // The failure is reported with the key's text and value as written. The loop then ends
        // because failure is no longer empty.
        if (!ok)
            failure = lineError(lineNumber, "bad " + key + " \"" + value + "\"");
    }
    // Closes the last section. Only when that succeeds is an empty table reported, so a file of
    // comments alone gives "no element in the table".
    if (failure.empty() && closeSection() && data->elements.empty())
        failure = "no element in the table";
    if (!failure.empty()) {
        error = widen(failure);
        return nullptr;
    }
    error.clear();
    return data;
}

// Encodes each wchar_t as one code point in UTF-8. Values in the surrogate range or above 0x10FFFF
// become U+FFFD, and a string of only ASCII comes out byte for byte.
std::string toUtf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t wc : text) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes for U+0080 to U+07FF: é (U+00E9) gives 0xC0|3 = 0xC3, then 0x80|0x29 =
            // 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace tindrel

// --- TKSElementTable ---------------------------------------------------------

TKSElementTable::TKSElementTable() = default;
TKSElementTable::~TKSElementTable() = default;
// A copy holds the same parsed-table pointer as the original, and copying reads no file.
TKSElementTable::TKSElementTable(const TKSElementTable&) = default;
TKSElementTable& TKSElementTable::operator=(const TKSElementTable&) = default;

bool TKSElementTable::initialize(const std::wstring& path)
{
    // Dropped first, so any failure below leaves isEmpty true and no stale table behind.
    m_data.reset();
    const std::string file = tindrel::toUtf8(path);
    // Only a regular file: a FIFO would block the open, a device feed
    // bytes without end.
    std::FILE* f = ks::openRegularFileStream(file);
    if (!f) {
        m_error = L"cannot open " + path;
        if (errno == EISDIR)
            m_error += L": a folder, not a file";
        else if (errno == EINVAL)
            m_error += L": not a regular file";
        return false;
    }
    std::string text;
    char buffer[65536];
    size_t n = 0;
    bool tooLarge = false;
    // Reads in 64 KiB blocks and stops as soon as the text passes kMaxTableBytes. A file of
    // exactly 1 MiB is accepted.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
        // Checked after each append, so at most one block beyond the limit is ever held.
        if (text.size() > tindrel::kMaxTableBytes) {
            tooLarge = true;
            break;
        }
    }
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError || tooLarge) {
        m_error = readError ? L"cannot read " + path : path + L" is larger than 1 MiB";
        return false;
    }
    // On a parse failure the table stays null and m_error gets the line-numbered message.
    m_data = tindrel::parseElementTable(text, m_error);
    return m_data != nullptr;
}

bool TKSElementTable::isEmpty() const
{
    return !m_data;
}

int TKSElementTable::getCount() const
{
    return m_data ? static_cast<int>(m_data->elements.size()) : 0;
}

int TKSElementTable::indexOf(const std::wstring& symbol) const
{
    return m_data ? m_data->indexOf(symbol) : -1;
}

namespace {

// The element at a 0-based index, or null for a missing table or an index out of range. Every
// getter below maps null to its default of 0, -1 or empty text.
const tindrel::Element* elementAt(const tindrel::ElementTablePtr& data, int index)
{
    if (!data || index < 0 || index >= static_cast<int>(data->elements.size()))
        return nullptr;
    return &data->elements[static_cast<size_t>(index)];
}

const tindrel::Isotope* isotopeAt(const tindrel::ElementTablePtr& data, int index, int isotope)
{
    const tindrel::Element* e = elementAt(data, index);
    if (!e || isotope < 0 || isotope >= static_cast<int>(e->isotopes.size()))
        return nullptr;
    return &e->isotopes[static_cast<size_t>(isotope)];
}

}  // namespace

std::wstring TKSElementTable::getSymbol(int index) const
{
    const tindrel::Element* e = elementAt(m_data, index);
    return e ? e->symbol : std::wstring();
}

int TKSElementTable::getAtomicNumber(int index) const
{
    const tindrel::Element* e = elementAt(m_data, index);
    return e ? e->number : 0;
}

int TKSElementTable::getValence(int index) const
{
    const tindrel::Element* e = elementAt(m_data, index);
    return e ? e->valence : -1;
}

double TKSElementTable::getMonoisotopicMass(int index) const
{
    const tindrel::Element* e = elementAt(m_data, index);
    return e ? e->monoMass() : 0;
}

double TKSElementTable::getAverageMass(int index) const
{
    const tindrel::Element* e = elementAt(m_data, index);
    return e ? e->averageMass : 0;
}

int TKSElementTable::getIsotopeCount(int index) const
{
    const tindrel::Element* e = elementAt(m_data, index);
    return e ? static_cast<int>(e->isotopes.size()) : 0;
}

double TKSElementTable::getIsotopeMass(int index, int isotope) const
{
    const tindrel::Isotope* i = isotopeAt(m_data, index, isotope);
    return i ? i->mass : 0;
}

double TKSElementTable::getIsotopeAbundance(int index, int isotope) const
{
    const tindrel::Isotope* i = isotopeAt(m_data, index, isotope);
    return i ? i->percent : 0;
}
