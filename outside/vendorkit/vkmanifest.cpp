/*
 * Reads a line-based manifest: the first line must equal a given magic text, "[type]" lines open
 * records, "name value ..." lines add fields to the latest record, blank and "#" lines are
 * skipped, and "[end]" must close the text. A Schema of RecordRules says which fields each record
 * type takes, of which FieldKind, and how often each type may stand; validation converts values
 * into integers, failure codes, numbers or arrays whose form a following "<name>-type" field may
 * set. readManifest validates each record as the next begins and frees its number tokens, then
 * checks counts; parseManifest only splits, leaving validate for later.
 */
#include "vkmanifest.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

#include "ksfiles.h"

namespace vendorkit {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Letters, digits, '_', '-' and '.' make record types and field names; nothing else, not even
// non-ASCII bytes.
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

bool isName(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), isNameChar);
}

std::string quoted(std::string_view s)
{
    // Shows a token as read in messages, after ks::printableText, between double quotes.
    return "\"" + ks::printableText(std::string(s)) + "\"";
}

// Splits one line (without its end) into tokens; false with *why on damage.
bool tokenize(std::string_view line, std::vector<std::string>& tokens, std::string* why)
{
    // why must be non-null, as every failure writes it. Tokens part at blanks; a quoted token may
    // hold blanks and the escapes \\, \", \t, \n, \r, so `a "b c" d` gives a, b c and d.
    size_t i = 0;
    while (true) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            return true;
        std::string token;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    token += c;
                    continue;
                }
                // A backslash ending the line leaves the quote unclosed and is reported as such
                // below.
                if (i == line.size())
                    break;
                switch (line[i++]) {
                case '\\': token += '\\'; break;
                case '"': token += '"'; break;
                case 't': token += '\t'; break;
                case 'n': token += '\n'; break;
                case 'r': token += '\r'; break;
                default:
                    *why = "unknown escape \\" + ks::printableText(std::string(1, line[i - 1])) + " in a quoted text";
                    return false;
                }
            }
            if (!closed) {
                *why = "quoted text without its closing quote";
                return false;
            }
            // A closing quote must end the line or meet a blank: "ab"c is refused rather than
            // joined.
            if (i < line.size() && !isBlank(line[i])) {
                *why = "text directly after a closing quote";
                return false;
            }
        } else {
            const size_t start = i;
            while (i < line.size() && !isBlank(line[i])) {
                // A quote is allowed only at a token's start, so ab"c fails.
                if (line[i] == '"') {
                    *why = "quote inside a value";
                    return false;
                }
                ++i;
            }
            token.assign(line.substr(start, i - start));
        }
        tokens.push_back(std::move(token));
    }
}

const FieldRule* findRule(const RecordRule& rule, std::string_view name)
{
    // Rules match by exact, case-sensitive name; the first match wins.
    for (const FieldRule& f : rule.fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

const char* kindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Text: return "one text";
    case FieldKind::Texts: return "texts";
    case FieldKind::Integer: return "one integer";
    case FieldKind::Number: return "one number";
    case FieldKind::Numbers: return "numbers";
    // Array fields are read as plain numbers; their form is checked apart, in validateRecord.
    case FieldKind::Array: return "numbers";
    case FieldKind::Result: return "one failure code";
    }
    return "values";
}

// Converts the values of one field by its rule; an empty text on success.
std::string convert(Field& field, const FieldRule& rule)
{
    // Returns the message of the first broken rule; the result lands in field.integer (Integer,
    // Result) or field.numbers (Number, Numbers, Array), and field.values is left as read.
    const std::vector<std::string>& v = field.values;
    auto single = [&]() -> std::string {
        if (v.size() != 1)
            return "field \"" + field.name + "\" takes " + kindName(rule.kind) + ", not " +
                   std::to_string(v.size()) + " values";
        return std::string();
    };
    std::string why;
    switch (rule.kind) {
    case FieldKind::Text:
        return single();
    case FieldKind::Texts:
        // Texts needs exactly rule.count values; with count 2, three texts fail.
        if (v.size() != static_cast<size_t>(rule.count))
            return "field \"" + field.name + "\" takes " + std::to_string(rule.count) + " texts, not " +
                   std::to_string(v.size());
        return std::string();
    case FieldKind::Integer:
        if (!(why = single()).empty())
            return why;
        if (!parseInteger(v[0], field.integer))
            return "field \"" + field.name + "\": " + quoted(v[0]) + " is no 32-bit integer";
        // The range is checked after parsing, so with min 1 "0" parses but is refused as outside 1
        // to max.
        if (field.integer < rule.min || field.integer > rule.max)
            return "field \"" + field.name + "\": " + v[0] + " is outside " + std::to_string(rule.min) + " to " +
                   std::to_string(rule.max);
        return std::string();
    case FieldKind::Result: {
        if (!(why = single()).empty())
            return why;
        HRESULT hr = S_OK;
        if (!parseFailureCode(v[0], hr))
            return "field \"" + field.name + "\": " + quoted(v[0]) + " is no failure code";
        // A failure code is kept as its 32-bit integer in field.integer, where Record::integer
        // reads it.
        field.integer = hr;
        return std::string();
    }
    case FieldKind::Number:
        if (!(why = single()).empty())
            return why;
        // Number is a one-value Numbers: past the count check it is parsed the same way.
        [[fallthrough]];
    // Numbers and Array accept any count, zero included, which leaves an empty list.
    case FieldKind::Numbers:
    case FieldKind::Array:
        // Cleared first so that validating a field again does not append its numbers twice.
        field.numbers.clear();
        field.numbers.reserve(v.size());
        for (const std::string& token : v) {
            double d = 0;
            if (!parseNumber(token, d))
                return "field \"" + field.name + "\": " + quoted(token) + " is no finite number";
            field.numbers.push_back(d);
        }
        return std::string();
    }
    return "field \"" + field.name + "\" of an unknown kind";
}

ParseStatus validateRecord(Record& record, const RecordRule& rule)
{
    // Fields are handled in order, so a "-type" field finds its array among those already
    // converted.
    for (size_t i = 0; i < record.fields.size(); ++i) {
        Field& field = record.fields[i];
        const std::string where = " in [" + record.type + "]";
        const FieldRule* fieldRule = findRule(rule, field.name);
        // "<name>-type" of an Array field that stands before it.
        const std::string suffix = "-type";
        // A "<name>-type" field takes this path only when it has no rule of its own and "<name>"
        // is an Array field; otherwise it is judged as any other field.
        if (!fieldRule && field.name.size() > suffix.size() &&
            field.name.compare(field.name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            const std::string base = field.name.substr(0, field.name.size() - suffix.size());
            const FieldRule* baseRule = findRule(rule, base);
            if (baseRule && baseRule->kind == FieldKind::Array) {
                Field* array = nullptr;
                // Counts down from i to the nearest earlier field of that name; with repeated
                // array fields, each "-type" applies to the one above it.
                for (size_t j = i; j-- > 0;)
                    if (record.fields[j].name == base) {
                        array = &record.fields[j];
                        break;
                    }
                if (!array)
                    return ParseStatus::failure(field.line, "field \"" + field.name + "\" before \"" + base + "\"" +
                                                                where);
                // formGiven is false on each array field this loop has converted, so a second
                // "-type" for the same field is a repetition.
                if (array->formGiven)
                    return ParseStatus::failure(field.line, "field \"" + field.name + "\" repeated" + where);
                // formFromName writes array->form only for a known name; "values-type i4" sets the
                // values field to I4.
                if (field.values.size() != 1 || !formFromName(field.values[0], array->form))
                    return ParseStatus::failure(field.line, "field \"" + field.name +
                                                                "\" takes one array form (r8, i4, ...)");
                array->formGiven = true;
                continue;
            }
        }
        if (!fieldRule)
            return ParseStatus::failure(field.line, "unknown field " + quoted(field.name) + where);
        // Duplicates are caught at the second occurrence, so its line is the one reported.
        if (!fieldRule->repeated)
            for (size_t j = 0; j < i; ++j)
                if (record.fields[j].name == field.name)
                    return ParseStatus::failure(field.line, "field \"" + field.name + "\" repeated" + where);
        const std::string why = convert(field, *fieldRule);
        if (!why.empty())
            return ParseStatus::failure(field.line, why);
        // Each converted array starts with its rule's form; a later "-type" may change it before
        // the fit check.
        if (fieldRule->kind == FieldKind::Array) {
            field.form = fieldRule->form;
            field.formGiven = false;
        }
    }
    // The values must fit the form they are returned in, once every
    // "-type" is known.
    for (const Field& field : record.fields) {
        const FieldRule* fieldRule = findRule(rule, field.name);
        std::string why;
        // Example: "values 1.5" with "values-type i4" converts fine but fails here, as 1.5 is no
        // integer in the I4 range.
        if (fieldRule && fieldRule->kind == FieldKind::Array && !valuesFit(field.form, field.numbers, &why))
            return ParseStatus::failure(field.line, "field \"" + field.name + "\" as " + formName(field.form) +
                                                        ": " + why);
    }
    // Required fields are checked last and reported at the record's own line.
    for (const FieldRule& f : rule.fields)
        if (f.required && !record.has(f.name))
            return ParseStatus::failure(record.line,
                                        "[" + record.type + "] without its field \"" + f.name + "\"");
    return ParseStatus();
}

}  // namespace

ParseStatus ParseStatus::failure(int line, std::string reason)
{
    ParseStatus s;
    s.ok = false;
    s.line = line;
    s.reason = std::move(reason);
    return s;
}

std::string ParseStatus::message() const
{
    if (ok)
        return "ok";
    return line > 0 ? "line " + std::to_string(line) + ": " + reason : reason;
}

Schema& Schema::withFaults(const std::vector<std::string>& operations)
{
    // faultOperations limits the operation names fault records may use; validateOne accepts any
    // when the list is empty.
    faultOperations = operations;
    RecordRule fault;
    fault.type = "fault";
    // Adds a "fault" record type of three fields: an operation text, a call integer and a result
    // failure code.
    fault.fields = {
        {"operation", FieldKind::Text, true},
        {"call", FieldKind::Integer, true, false, 1, 1, INT32_MAX},
        {"result", FieldKind::Result, true},
    };
    records.push_back(std::move(fault));
    // Returns *this so calls can chain on a Schema being built.
    return *this;
}

const RecordRule* Schema::find(std::string_view type) const
{
    // Linear search by exact type; with two rules of one type the first is used.
    for (const RecordRule& r : records)
        if (r.type == type)
            return &r;
    return nullptr;
}

const Field* Record::find(std::string_view name) const
{
    for (const Field& f : fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

std::vector<const Field*> Record::all(std::string_view name) const
{
    std::vector<const Field*> out;
    for (const Field& f : fields)
        if (f.name == name)
            out.push_back(&f);
    return out;
}

std::string Record::text(std::string_view name, const std::string& fallback) const
{
    const Field* f = find(name);
    // Only the first field of the name counts; after readManifest a Number, Numbers or Array field
    // has no values left, so this returns the fallback for it.
    return f && !f->values.empty() ? f->values.front() : fallback;
}

LONG Record::integer(std::string_view name, LONG fallback) const
{
    const Field* f = find(name);
    // integer is read whatever the field's kind, so it means something only for a validated
    // Integer or Result field.
    return f ? f->integer : fallback;
}

double Record::number(std::string_view name, double fallback) const
{
    const Field* f = find(name);
    // The first number of the first such field; an empty Numbers field gives the fallback.
    return f && !f->numbers.empty() ? f->numbers.front() : fallback;
}

std::vector<double> Record::numbers(std::string_view name) const
{
    const Field* f = find(name);
    return f ? f->numbers : std::vector<double>();
}

ArrayValues Record::array(std::string_view name) const
{
    ArrayValues out;
    if (const Field* f = find(name)) {
        // Values and form come from the first field so named; a missing field gives a default
        // ArrayValues.
        out.values = f->numbers;
        out.form = f->form;
    }
    return out;
}

std::vector<const Record*> Manifest::all(std::string_view type) const
{
    std::vector<const Record*> out;
    for (const Record& r : records)
        if (r.type == type)
            out.push_back(&r);
    return out;
}

const Record* Manifest::find(std::string_view type) const
{
    for (const Record& r : records)
        if (r.type == type)
            return &r;
    return nullptr;
}

namespace {

// One record against the schema; a validated Number, Numbers or Array
// field then lets go of its tokens (a text per value, several times the
// bytes of the number it stood for), so that a manifest read whole holds
// its numbers once, not once more as text.
ParseStatus validateOne(Record& record, const Schema& schema)
{
    const RecordRule* rule = schema.find(record.type);
    // A record of a type the schema lacks is refused, its type made printable for the message.
    if (!rule)
        return ParseStatus::failure(record.line, "unknown record [" + ks::printableText(record.type) + "]");
    const ParseStatus s = validateRecord(record, *rule);
    if (!s.ok)
        return s;
    // Fault operations are checked only once the record is otherwise valid, and only against a
    // non-empty list.
    if (record.type == "fault" && !schema.faultOperations.empty()) {
        const std::string op = record.text("operation");
        if (std::find(schema.faultOperations.begin(), schema.faultOperations.end(), op) ==
            schema.faultOperations.end())
            return ParseStatus::failure(record.find("operation")->line, "unknown operation " + quoted(op));
    }
    return ParseStatus();
}

void releaseNumberTokens(Record& record, const Schema& schema)
{
    const RecordRule* rule = schema.find(record.type);
    for (Field& field : record.fields) {
        const FieldRule* fieldRule = rule ? findRule(*rule, field.name) : nullptr;
        // Swapping with an empty vector frees the tokens' storage, which clear would keep; the
        // converted numbers stay in field.numbers.
        if (fieldRule && (fieldRule->kind == FieldKind::Number || fieldRule->kind == FieldKind::Numbers ||
                          fieldRule->kind == FieldKind::Array))
            std::vector<std::string>().swap(field.values);
    }
}

// How often each record type stands.
ParseStatus validateCounts(const Manifest& manifest, const Schema& schema)
{
    for (const RecordRule& rule : schema.records) {
        const std::vector<const Record*> found = manifest.all(rule.type);
        // Counts are clamped to INT32_MAX before comparing with the rule's int bounds.
        const int n = static_cast<int>(std::min<size_t>(found.size(), INT32_MAX));
        if (n < rule.minCount)
            return ParseStatus::failure(0, "no record [" + rule.type + "]");
        // The line given is that of the first record past the limit: with maxCount 1 and two
        // records, the second one's.
        if (n > rule.maxCount)
            return ParseStatus::failure(found[static_cast<size_t>(rule.maxCount)]->line,
                                        "[" + rule.type + "] may stand " + std::to_string(rule.maxCount) +
                                            (rule.maxCount == 1 ? " time" : " times"));
    }
    return ParseStatus();
}

// parseManifest; with a schema, each record is validated as soon as the
// next one starts (the last one once "[end]" stood), so the tokens of its
// numbers are let go of while the rest is read: what a large manifest
// costs at its peak is its numbers, not every token of the text at once.
ParseStatus parseRecords(std::string_view text, std::string_view magic, Manifest& out, const Schema* schema)
{
    out.records.clear();
    // Validates the latest record and, when valid, frees its number tokens; without a schema it
    // does nothing.
    auto closeLast = [&]() {
        if (!schema || out.records.empty())
            return ParseStatus();
        const ParseStatus s = validateOne(out.records.back(), *schema);
        if (s.ok)
            releaseNumberTokens(out.records.back(), *schema);
        return s;
    };
    if (text.find('\0') != std::string_view::npos) {
        const size_t at = text.find('\0');
        return ParseStatus::failure(static_cast<int>(std::count(text.begin(), text.begin() + at, '\n')) + 1,
                                    "a zero byte");
    }
    size_t pos = 0;
    int lineNumber = 0;
    int endLine = 0;  // of "[end]"
    // The lineNumber == 0 test makes empty text still yield one empty first line, which then fails
    // the magic check.
    while (pos < text.size() || lineNumber == 0) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // A final "\n" ends the loop without an extra empty line; a trailing "\r" is dropped
        // below, so CRLF text reads alike.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Counting stops before int overflow.
        if (lineNumber == std::numeric_limits<int>::max())
            return ParseStatus::failure(lineNumber, "too many lines");
        ++lineNumber;
        if (lineNumber == 1) {
            // The magic line is compared before blanks are trimmed, so it must match exactly.
            if (line != magic)
                return ParseStatus::failure(1, "not a manifest of this kind: the first line is not " +
                                                   quoted(magic));
            continue;
        }
        while (!line.empty() && isBlank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && isBlank(line.back()))
            line.remove_suffix(1);
        // Blank and comment lines are skipped before the [end] test, so they may follow [end].
        if (line.empty() || line.front() == '#')
            continue;
        if (endLine > 0)
            return ParseStatus::failure(lineNumber, "text after [end]");
        if (line == "[end]") {
            endLine = lineNumber;
            continue;
        }
        if (line.front() == '[') {
            // "[]" has an empty name and fails isName.
            if (line.back() != ']' || !isName(line.substr(1, line.size() - 2)))
                return ParseStatus::failure(lineNumber, "a record line is \"[type]\" with a name of letters, "
                                                        "digits, \"_\", \"-\" or \".\"");
            // The previous record is validated before this one is added, so a failure reports that
            // record's lines.
            if (const ParseStatus s = closeLast(); !s.ok)
                return s;
            Record record;
            record.type.assign(line.substr(1, line.size() - 2));
            record.line = lineNumber;
            out.records.push_back(std::move(record));
            continue;
        }
        std::vector<std::string> tokens;
        std::string why;
        // A leading quote would make the field name a quoted token, which is refused here before
        // tokenizing.
        if (line.front() == '"')
            return ParseStatus::failure(lineNumber, "bad field name: a field starts with its bare name");
        if (!tokenize(line, tokens, &why))
            return ParseStatus::failure(lineNumber, why);
        // tokens.front() exists: the trimmed line is non-empty and does not start with a quote, so
        // its first token is a non-empty bare word.
        if (!isName(tokens.front()))
            return ParseStatus::failure(lineNumber, "bad field name " + quoted(tokens.front()));
        if (out.records.empty())
            return ParseStatus::failure(lineNumber, "field " + quoted(tokens.front()) + " before the first record");
        Field field;
        field.name = std::move(tokens.front());
        field.line = lineNumber;
        field.values.assign(std::make_move_iterator(tokens.begin() + 1), std::make_move_iterator(tokens.end()));
        out.records.back().fields.push_back(std::move(field));
    }
    // Without [end] the text counts as cut short, and any records read are dropped.
    if (endLine == 0) {
        out.records.clear();
        return ParseStatus::failure(lineNumber, "no [end]: the manifest is cut short");
    }
    // The last record is validated only here, after [end].
    return closeLast();
}

}  // namespace

ParseStatus parseManifest(std::string_view text, std::string_view magic, Manifest& out)
{
    // No schema: fields keep their tokens and stay unconverted until validate.
    return parseRecords(text, magic, out, nullptr);
}

ParseStatus validate(Manifest& manifest, const Schema& schema)
{
    // Stops at the first bad record; tokens are not freed here, so they stay.
    for (Record& record : manifest.records)
        if (const ParseStatus s = validateOne(record, schema); !s.ok)
            return s;
    return validateCounts(manifest, schema);
}

ParseStatus readManifest(std::string_view text, std::string_view magic, const Schema& schema, Manifest& out)
{
    ParseStatus s = parseRecords(text, magic, out, &schema);
    // Counts need every record, so they are checked once parsing has finished.
    if (s.ok)
        s = validateCounts(out, schema);
    // Any failure empties out, including one from a record validated during the parse.
    if (!s.ok)
        out.records.clear();
    return s;
}

ParseStatus readTextFile(const std::string& path, size_t maxBytes, std::string& text)
{
    text.clear();
    const int fd = ks::openRegularFile(path);
    // errno is read right after the open fails; EISDIR or EINVAL are answered as not a regular
    // file.
    if (fd < 0)
        return ParseStatus::failure(0, errno == EISDIR || errno == EINVAL ? "not a regular file"
                                                                           : std::strerror(errno));
    // A failing call is reported with the system's reason, never as a file
    // too large nor as the part read before it; a file larger than the cap,
    // or grown past it while read, is refused.
    const int err = ks::readWholeFile(fd, maxBytes, text);
    ::close(fd);
    // EFBIG is reported as the cap being exceeded; any other nonzero code by its system text.
    if (err == EFBIG)
        return ParseStatus::failure(0, "larger than " + std::to_string(maxBytes) + " bytes");
    if (err)
        return ParseStatus::failure(0, std::strerror(err));
    return ParseStatus();
}

ParseStatus readManifestFile(const std::string& path, std::string_view magic, const Schema& schema,
                             Manifest& out)
{
    // out is emptied first, so a file that cannot be read leaves no records behind.
    out.records.clear();
    std::string text;
    const ParseStatus s = readTextFile(path, kMaxManifestBytes, text);
    return s.ok ? readManifest(text, magic, schema, out) : s;
}

bool parseNumber(std::string_view token, double& out)
{
    if (token.empty())
        return false;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    // from_chars takes no leading '+', so one is skipped here; "+2.5" reads as 2.5.
    if (*first == '+')
        ++first;
    double d = 0;
    const auto r = std::from_chars(first, last, d, std::chars_format::general);
    // The whole token must be read and finite: "1.5x", "inf", "nan" and "1e400" (out of range) are
    // refused.
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(d))
        return false;
    out = d;
    return true;
}

bool parseInteger(std::string_view token, LONG& out)
{
    bool negative = false;
    std::string_view digits = token;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    // "0x" needs at least one digit after it to switch base; "0x" alone stays decimal and fails at
    // the 'x'.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // A second sign, as in "--5", is refused, and hexadecimal takes no minus sign.
    if (digits.empty() || digits.front() == '-' || digits.front() == '+' || (base == 16 && negative))
        return false;
    uint64_t value = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size())
        return false;
    if (base == 16 && !negative) {
        // Hexadecimal gives the 32 bits as written (0x80004005).
        if (value > 0xFFFFFFFFu)
            return false;
        // Any 32-bit pattern is kept, so 0xFFFFFFFF gives -1.
        out = static_cast<LONG>(static_cast<uint32_t>(value));
        return true;
    }
    // Decimal spans -2147483648 to 2147483647: 2147483648 alone fails, with a minus sign it
    // passes.
    if (negative ? value > 0x80000000u : value > 0x7FFFFFFFu)
        return false;
    // Negating in 64 bits keeps 0x80000000 in range until the cast makes it LONG's minimum.
    out = negative ? static_cast<LONG>(-static_cast<int64_t>(value)) : static_cast<LONG>(value);
    return true;
}

bool parseFailureCode(std::string_view token, HRESULT& out)
{
    static const struct {
        const char* name;
        HRESULT code;
    } names[] = {
        {"E_FAIL", E_FAIL},
        {"E_NOTIMPL", E_NOTIMPL},
        {"E_INVALIDARG", E_INVALIDARG},
        {"E_OUTOFMEMORY", E_OUTOFMEMORY},
        {"E_POINTER", E_POINTER},
        {"E_ACCESSDENIED", E_ACCESSDENIED},
        {"E_UNEXPECTED", E_UNEXPECTED},
        {"E_ABORT", E_ABORT},
        {"DISP_E_BADINDEX", DISP_E_BADINDEX},
        {"DISP_E_TYPEMISMATCH", DISP_E_TYPEMISMATCH},
        {"REGDB_E_CLASSNOTREG", REGDB_E_CLASSNOTREG},
    };
    // Names are matched exactly and case-sensitively before any number is tried.
    for (const auto& n : names)
        if (token == n.name) {
            out = n.code;
            return true;
        }
    LONG value = 0;
    // A number counts only when FAILED holds, that is, when it is negative: "-1" and "0x80000000"
    // pass, "0" and "5" fail.
    if (!parseInteger(token, value) || !FAILED(value))
        return false;
    out = value;
    return true;
}

}  // namespace vendorkit
