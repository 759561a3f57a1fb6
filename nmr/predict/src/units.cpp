/*
 * Keeps a table of numbered units, each with a file, a name, a kind and a count of records read or
 * written. It runs the layouts of records.h over these units. openUnit and closeUnit add and drop
 * entries. readf feeds a unit's lines through FileSource into readRecords. writef turns items into
 * records with writeRecords and writes them with emit; unit 6 goes to standard output without
 * being opened. peekRecord reads one line ahead and parks it in the unit, and the next read
 * receives it first. Layout errors are rethrown as FatalError naming the unit, file, layout and
 * record.
 */
#include "units.h"
#include "ksfiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace velmar {

namespace {

struct Unit {
    std::string name;
    UnitKind kind = UnitKind::Input;
    std::FILE* fp = nullptr;
    long long records = 0;  // records read or written so far
    bool peeked = false;    // `next` holds the record after the last one read
    std::string next;
};

std::map<int, Unit>& units()
{
    // A function-local static, so the table is built on first use.
    static std::map<int, Unit> u;
    return u;
}

std::string describe(int unit, const Unit* u)
{
    std::string s = "unit " + std::to_string(unit);
    if (u)
        s += " (file '" + u->name + "')";
    return s;
}

// Longest record kept; the rest of a longer line is ignored.
constexpr size_t kMaxRecord = 1 << 16;

// Reads one line without its line end; false at end of file.
bool readLine(Unit& u, std::string& line)
{
    line.clear();
    int c;
    bool any = false;
    // Bytes past kMaxRecord are dropped, but reading goes on to the newline, so the next record
    // starts on the next line. A last line with no newline still counts as a record.
    while ((c = std::fgetc(u.fp)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (line.size() < kMaxRecord)
            line += static_cast<char>(c);
    }
    if (!any) {
        // A stream error becomes RecordError only when no byte was read at all.
        if (std::ferror(u.fp))
            throw RecordError(std::string("read failed: ") + std::strerror(errno));
        return false;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();  // CR LF records
    return true;
}

class FileSource : public RecordSource {
public:
    explicit FileSource(Unit& u) : u_(u) {}
    bool nextRecord(std::string& line) override
    {
        // A parked line goes out before any new read. records counts every line handed out, so
        // errors can name the record last taken.
        if (u_.peeked) {
            u_.peeked = false;
            line.swap(u_.next);
        } else if (!readLine(u_, line)) {
            return false;
        }
        ++u_.records;
        return true;
    }

private:
    Unit& u_;
};

Unit& findUnit(int unit, const char* op, std::string_view format)
{
    auto it = units().find(unit);
    // An unknown unit, or one left without a file, fails here. Only unit 6 may lack a file.
    if (it == units().end() || (!it->second.fp && unit != 6))
        throw FatalError(std::string(op) + " on " + describe(unit, nullptr) + " with format " +
                         std::string(format) + ": unit is not open");
    return it->second;
}

}  // namespace

std::string unitFileName(int unit)
{
    auto it = units().find(unit);
    return it == units().end() ? std::string() : it->second.name;
}

void openUnit(int unit, const std::string& given, UnitKind kind)
{
    // Trailing blanks pad a name; leading ones are part of it (a name of
    // blanks alone is the unit's default).
    std::string name = given;
    // "data.in  " becomes "data.in"; a name of only blanks for unit 5 becomes "fort.5".
    const size_t last = name.find_last_not_of(' ');
    if (last == std::string::npos)
        name = "fort." + std::to_string(unit);
    else
        name.erase(last + 1);
    Unit u;
    u.name = name;
    u.kind = kind;
    // Input must be a regular file: a FIFO would block the run and a
    // device would feed bytes without end.
    u.fp = kind == UnitKind::Input ? ks::openRegularFileStream(name, "rb") : std::fopen(name.c_str(), "wb");
    if (!u.fp) {
        // For input, EINVAL or EISDIR is reported as "not a regular file" rather than by its errno
        // text.
        const bool special = kind == UnitKind::Input && (errno == EINVAL || errno == EISDIR);
        throw FatalError(std::string("open for ") + (kind == UnitKind::Input ? "reading" : "writing") +
                         " of " + describe(unit, &u) + " failed: " +
                         (special ? "not a regular file" : std::strerror(errno)));
    }
    units()[unit] = u;
}

void closeUnit(int unit)
{
    auto it = units().find(unit);
    if (it == units().end())
        return;
    if (it->second.fp) {
        // fp is cleared before the throw, so the file is never closed twice. A failed close
        // matters only for output. When it fails, the entry stays in the table without a file, and
        // later use reports it as not open.
        bool bad = std::fclose(it->second.fp) != 0;
        it->second.fp = nullptr;
        if (bad && it->second.kind != UnitKind::Input)
            throw FatalError("close of " + describe(unit, &it->second) + " failed: " + std::strerror(errno));
    }
    units().erase(it);
}

void closeAllUnits()
{
    // Close errors are ignored here; stdout is flushed last.
    for (auto& [n, u] : units())
        if (u.fp) {
            std::fclose(u.fp);
            u.fp = nullptr;
        }
    units().clear();
    std::fflush(stdout);
}

void readf(int unit, std::string_view format, const std::vector<InItem>& items)
{
    Unit& u = findUnit(unit, "read", format);
    try {
        FileSource src(u);
        readRecords(Format::get(format), src, items);
    } catch (const RecordError& e) {
        // u.records is the record last taken, which is where the failing field lies.
        throw FatalError("read on " + describe(unit, &u) + " with format " + std::string(format) +
                         " at record " + std::to_string(u.records) + ": " + e.what());
    }
}

bool peekRecord(int unit, std::string& line)
{
    Unit& u = findUnit(unit, "read", "(A)");
    try {
        // A second peek with no read in between returns the same parked line.
        if (!u.peeked && !readLine(u, u.next))
            return false;
    } catch (const RecordError& e) {
        // A parked line is not counted yet, so a failure while peeking names the record after the
        // last one taken.
        throw FatalError("read on " + describe(unit, &u) + " at record " + std::to_string(u.records + 1) + ": " +
                         e.what());
    }
    u.peeked = true;
    line = u.next;
    return true;
}

namespace {

void emit(int unit, Unit* u, const std::vector<std::string>& recs, std::string_view format)
{
    std::FILE* fp = unit == 6 ? stdout : u->fp;
    // Result units end records with CR LF. Other files and standard output (u null) use LF.
    const char* eol = u && u->kind == UnitKind::Result ? "\r\n" : "\n";
    for (const auto& r : recs) {
        if (std::fwrite(r.data(), 1, r.size(), fp) != r.size() || std::fputs(eol, fp) == EOF)
            throw FatalError("write on " + describe(unit, u) + " with format " + std::string(format) +
                             " failed: " + std::strerror(errno));
        if (u)
            ++u->records;
    }
}

}  // namespace

namespace {

std::string& starredWrite()
{
    static std::string note;
    return note;
}

}  // namespace

// Returns the pending note and clears it, so the next starred result write is recorded again.
std::string takeStarredWrite()
{
    std::string note;
    note.swap(starredWrite());
    return note;
}

void writef(int unit, std::string_view format, const std::vector<OutItem>& items)
{
    Unit* u = unit == 6 ? nullptr : &findUnit(unit, "write", format);
    std::vector<std::string> recs;
    // The counter is program-wide, so a rise across writeRecords means this write starred at least
    // one field. Only the first such write is noted until takeStarredWrite clears it.
    const int64_t starredBefore = starredFields();
    try {
        recs = writeRecords(Format::get(format), items);
    } catch (const RecordError& e) {
        throw FatalError("write on " + describe(unit, u) + " with format " + std::string(format) + ": " +
                         e.what());
    }
    // The files other programs read; the listing's coupling block numbers
    // atoms in two columns by its layout.
    if (starredFields() != starredBefore && u && u->kind == UnitKind::Result && starredWrite().empty())
        starredWrite() =
            describe(unit, u) + " at record " + std::to_string(u->records + 1) + " with format " + std::string(format);
    emit(unit, u, recs, format);
}

void writeList(int unit, std::string_view text)
{
    // Each call writes exactly one record: the text behind one blank.
    Unit* u = unit == 6 ? nullptr : &findUnit(unit, "write", "*");
    emit(unit, u, {listDirected(text)}, "*");
}

}  // namespace velmar
