/*
 * Parses MDL V2000 molfile text into the atoms and bonds of a TKSMolecule, checking each
 * fixed-column field, then derives implicit hydrogens and stated radicals. readMolfile reads the
 * counts line, the atom block, the bond block and the property lines into local vectors. Any
 * helper that meets a bad field throws a Failure, which is caught once and stored in m_error,
 * prefixed with the 1-based line number taken from `at`. Only a read that passes every check
 * copies the atoms, the bonds, the element table and the header name into the members. The formula
 * and mass getters look elements up through that kept table and answer empty or 0 when it holds no
 * data; splitRecords stands apart and cuts SD text at "$$$$" lines.
 */
#include "tksmolecule.h"

#include <charconv>
#include <cmath>

#include "ksvalence.h"
#include "tkschem.h"

namespace {

using tindrel::trimBlanks;

// The counts-line fields are three digits wide; this cap is checked before any resize, so no
// vector grows past 999 entries.
constexpr int kMaxCount = 999;

// V2000 atom-block charge codes 0 to 7.
const int kChargeOfCode[8] = {0, 3, 2, 1, 0, -1, -2, -3};

// Thrown by the field readers and by readMolfile's own checks; readMolfile turns it into m_error.
struct Failure {
    std::string reason;
};

// A line that ends inside the field yields a shorter or empty string, and callers treat that as
// blank.
std::string field(const std::string& line, size_t from, size_t width)
{
    if (from >= line.size())
        return std::string();
    return line.substr(from, width);
}

// An integer field; blank is `blank`, anything but a number is a failure.
int intField(const std::string& line, size_t from, size_t width, const char* what, int blank = 0)
{
    const std::string s = trimBlanks(field(line, from, width));
    if (s.empty())
        return blank;
    int v = 0;
    // std::from_chars rejects a leading '+', so it is stepped over; a '-' is left for from_chars
    // to read.
    const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
    // The ptr test fails any trailing text, so "12a" is refused rather than read as 12.
    auto r = std::from_chars(begin, s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        throw Failure{std::string("bad ") + what + " \"" + s + "\""};
    return v;
}

// Unlike intField, a blank field is a failure here, and so are infinite or NaN values.
double coordinate(const std::string& line, size_t from, const char* what)
{
    const std::string s = trimBlanks(field(line, from, 10));
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        throw Failure{std::string("bad ") + what + " coordinate \"" + s + "\""};
    return v;
}

// Each byte becomes the wchar_t of the same value, with no UTF-8 decoding.
std::wstring latin1(const std::string& s)
{
    std::wstring out;
    for (unsigned char c : s)
        out += static_cast<wchar_t>(c);
    return out;
}

// A trailing newline adds no empty line, and empty text gives no lines; for example "a\r\nb\n"
// gives {"a", "b"}.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        pos = nl + 1;
    }
    return lines;
}

}  // namespace

TKSMolecule::TKSMolecule() = default;
TKSMolecule::~TKSMolecule() = default;
TKSMolecule::TKSMolecule(const TKSMolecule&) = default;
TKSMolecule& TKSMolecule::operator=(const TKSMolecule&) = default;

// m_error is left alone; readMolfile clears it separately so that it can set it afterwards.
void TKSMolecule::clear()
{
    m_table = TKSElementTable();
    m_name.clear();
    m_atoms.clear();
    m_bonds.clear();
}

bool TKSMolecule::readMolfile(const std::string& text, const TKSElementTable& table)
{
    // Clearing first means that every failure below leaves an empty molecule, as isEmpty reports.
    clear();
    m_error.clear();
    const tindrel::ElementTablePtr data = table.data();
    if (!data) {
        m_error = L"no element table";
        return false;
    }
    const std::vector<std::string> lines = splitLines(text);
    // This is the index of the line being read, so the catch can name it; it is 0 when there are
    // too few lines.
    size_t at = 0;
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;
    try {
        if (lines.size() < 4)
            throw Failure{"no counts line"};
        const std::string& counts = lines[3];
        at = 3;
        // Columns 34 to 39; a blank version counts as V2000.
        const std::string version = trimBlanks(field(counts, 33, 6));
        if (!version.empty() && version != "V2000")
            throw Failure{"not a V2000 molfile (" + version + ")"};
        const int atomCount = intField(counts, 0, 3, "atom count");
        const int bondCount = intField(counts, 3, 3, "bond count");
        if (atomCount < 0 || atomCount > kMaxCount || bondCount < 0 || bondCount > kMaxCount)
            throw Failure{"bad counts line"};
        if (atomCount == 0)
            throw Failure{"no atoms"};
        // There are at least 4 lines here, so the subtraction cannot wrap; for example, 10 lines
        // with 3 atoms and 4 bonds give 6 < 7, which fails.
        if (lines.size() - 4 < static_cast<size_t>(atomCount) + static_cast<size_t>(bondCount))
            throw Failure{"the counts line promises more atoms and bonds than the file holds"};
        atoms.resize(static_cast<size_t>(atomCount));
        for (int i = 0; i < atomCount; ++i) {
            // The first atom line is index 4; the check above keeps every ++at in range.
            const std::string& line = lines[++at];
            Atom& a = atoms[static_cast<size_t>(i)];
            a.x = coordinate(line, 0, "x");
            a.y = coordinate(line, 10, "y");
            a.z = coordinate(line, 20, "z");
            a.symbol = latin1(trimBlanks(field(line, 31, 3)));
            if (a.symbol.empty())
                throw Failure{"atom without a symbol"};
            a.element = data->indexOf(a.symbol);
            if (a.element < 0)
                throw Failure{"unknown symbol \"" + trimBlanks(field(line, 31, 3)) + "\""};
            const tindrel::Element& e = data->elements[static_cast<size_t>(a.element)];
            const int difference = intField(line, 34, 2, "mass difference");
            if (difference < -3 || difference > 4)
                throw Failure{"mass difference " + std::to_string(difference) + " outside -3 to 4"};
            // For example, a nominal mass of 12 with a difference of 1 gives mass number 13; with
            // a difference of 0 the massNumber stays 0 (the natural mixture).
            if (difference != 0)
                a.massNumber = e.nominalMass() + difference;
            const int chargeCode = intField(line, 36, 3, "charge");
            if (chargeCode < 0 || chargeCode > 7)
                throw Failure{"charge code " + std::to_string(chargeCode) + " outside 0 to 7"};
            a.charge = kChargeOfCode[chargeCode];
            a.radical = chargeCode == 4 ? 2 : 0;
            a.valence = intField(line, 48, 3, "valence");
            if (a.valence < 0 || a.valence > 15)
                throw Failure{"valence " + std::to_string(a.valence) + " outside 0 to 15"};
        }
        bonds.resize(static_cast<size_t>(bondCount));
        for (int i = 0; i < bondCount; ++i) {
            const std::string& line = lines[++at];
            Bond& b = bonds[static_cast<size_t>(i)];
            // A blank type would read as 0 and fail as a range error, so a truncated line is
            // reported as such instead.
            if (trimBlanks(field(line, 6, 3)).empty())
                throw Failure{"bond line cut short"};
            // Indexes are 1-based in the file; a blank atom field reads 0, becomes -1 and fails
            // the range check.
            b.first = intField(line, 0, 3, "bond atom") - 1;
            b.second = intField(line, 3, 3, "bond atom") - 1;
            b.type = intField(line, 6, 3, "bond type");
            // Only drawn: a stereo field nobody can read leaves the bond as
            // it is rather than the molecule unread.
            try {
                b.stereo = intField(line, 9, 3, "bond stereo");
            } catch (const Failure&) {
                b.stereo = 0;
            }
            if (b.first < 0 || b.first >= atomCount || b.second < 0 || b.second >= atomCount)
                throw Failure{"bond atom outside the atom list"};
            if (b.first == b.second)
                throw Failure{"an atom bonded to itself"};
            if (b.type < 1 || b.type > 8)
                throw Failure{"bond type " + std::to_string(b.type) + " outside 1 to 8"};
        }
        // Properties up to "M  END".
        bool chargesReplaced = false, isotopesReplaced = false, ended = false;
        // `at` starts on the last bond line; the loop stops at "M  END" or when the lines run out.
        while (!ended && ++at < lines.size()) {
            const std::string& line = lines[at];
            // A line shorter than six characters gives a shorter tag, which matches none of the
            // tags.
            const std::string tag = line.substr(0, 6);
            if (tag == "M  END") {
                ended = true;
            } else if (tag == "M  CHG" || tag == "M  RAD" || tag == "M  ISO") {
                const int n = intField(line, 6, 3, "entry count");
                if (n < 1 || n > 8)
                    throw Failure{"bad entry count in " + tag};
                // chargesReplaced is shared by CHG and RAD, so the first of either zeroes both
                // charges and radicals, and only once; later lines then add to each other instead
                // of erasing.
                if (tag != "M  ISO" && !chargesReplaced) {
                    for (Atom& a : atoms)
                        a.charge = a.radical = 0;
                    chargesReplaced = true;
                }
                if (tag == "M  ISO" && !isotopesReplaced) {
                    for (Atom& a : atoms)
                        a.massNumber = 0;
                    isotopesReplaced = true;
                }
                for (int k = 0; k < n; ++k) {
                    // Each entry takes 8 columns, the atom in 4 and the value in the next 4; for
                    // example k = 2 reads the atom at column 25 and the value at 29.
                    const size_t from = 9 + 8 * static_cast<size_t>(k);
                    if (trimBlanks(field(line, from + 4, 4)).empty())
                        throw Failure{tag + " entries run short"};
                    const int atom = intField(line, from, 4, "property atom") - 1;
                    const int value = intField(line, from + 4, 4, "property value");
                    if (atom < 0 || atom >= atomCount)
                        throw Failure{tag + " names an atom outside the atom list"};
                    Atom& a = atoms[static_cast<size_t>(atom)];
                    if (tag == "M  CHG") {
                        if (value < -15 || value > 15)
                            throw Failure{"charge " + std::to_string(value) + " outside -15 to 15"};
                        a.charge = value;
                    } else if (tag == "M  RAD") {
                        if (value < 0 || value > 3)
                            throw Failure{"radical " + std::to_string(value) + " outside 0 to 3"};
                        a.radical = value;
                    } else {
                        if (value < 1 || value > 999)
                            throw Failure{"isotope " + std::to_string(value) + " outside 1 to 999"};
                        a.massNumber = value;
                    }
                }
            } else if (tag.compare(0, 3, "A  ") == 0 || tag.compare(0, 3, "G  ") == 0) {
                // The loop's own ++at then moves past the text line; if this was the last line,
                // the loop ends with no "M  END".
                ++at;  // the alias or group text on the next line
            } else if (tag == "S  SKP") {
                // The next n lines are passed over, whatever they hold.
                const int n = intField(line, 6, 3, "skip count");
                if (n < 0)
                    throw Failure{"negative skip count"};
                // A skip that runs past the end leaves the loop without "M  END", so it fails.
                at += static_cast<size_t>(n);
            }
        }
        if (!ended)
            throw Failure{"no \"M  END\" line"};
        // This is checked only after the properties, because an "M  ISO" line can replace a mass
        // number set from the atom block.
        for (Atom& a : atoms) {
            const tindrel::Element& e = data->elements[static_cast<size_t>(a.element)];
            if (a.massNumber != 0 && e.isotopeOfMassNumber(a.massNumber) < 0)
                throw Failure{"no isotope " + std::to_string(a.massNumber) + " of " + tindrel::toUtf8(a.symbol) +
                              " in the element table"};
        }
    } catch (const Failure& f) {
        // For failures after the loop, the line named is the last one reached (the "M  END" line
        // or the end of the text).
        m_error = latin1("line " + std::to_string(at + 1) + ": " + f.reason);
        return false;
    }

    // Implicit hydrogens and the radicals a valence field states, by the
    // rule the plug-in's molecule record shares (ksvalence.h).
    const bool haveHydrogen = data->indexOf(L"H") >= 0;
    // Each bond is added to both of its atoms' sums.
    std::vector<ks::chem::BondSum> bonded(atoms.size());
    for (const Bond& b : bonds) {
        bonded[static_cast<size_t>(b.first)].add(b.type);
        bonded[static_cast<size_t>(b.second)].add(b.type);
    }
    for (size_t i = 0; i < atoms.size(); ++i) {
        Atom& a = atoms[i];
        const tindrel::Element& e = data->elements[static_cast<size_t>(a.element)];
        ks::chem::AtomValence v;
        v.number = e.number;
        v.valence = ks::chem::standardValence(e.number, e.valence);
        v.charge = a.charge;
        v.field = a.valence;
        v.bonds = bonded[i];
        // A valence field supplies a radical only where the atom block and "M  RAD" gave none: 1
        // unpaired electron gives a doublet (2) and more give a triplet (3).
        if (a.radical == 0) {
            const int64_t unpaired = ks::chem::unpairedOfValenceField(v);
            if (unpaired > 0)
                a.radical = unpaired == 1 ? 2 : 3;
        }
        // This maps back to a count of unpaired electrons: doublet 1, singlet or triplet 2.
        v.unpaired = a.radical == 2 ? 1 : a.radical != 0 ? 2 : 0;
        // Bounded: the bonds of 999 lines reach at most 2997.
        a.implicitHydrogens = static_cast<int>(ks::chem::implicitHydrogens(v));
        // This failure carries no line prefix, since it comes after the parse.
        if (a.implicitHydrogens > 0 && !haveHydrogen) {
            m_error = L"implicit hydrogens, but no H in the element table";
            return false;
        }
    }
    // The members are set only here, after every check has passed.
    m_table = table;
    // lines[0] exists because at least four lines were required.
    m_name = latin1(lines[0]);
    m_atoms = std::move(atoms);
    m_bonds = std::move(bonds);
    return true;
}

// Lines are kept with their own line ends; a "$$$$" line, blanks allowed, ends a record, and
// consecutive ones keep empty records. For example, "A\n$$$$\n\n" gives {"A\n"}, and "" gives
// {""}.
std::vector<std::string> TKSMolecule::splitRecords(const std::string& text)
{
    std::vector<std::string> records;
    std::string record;
    bool content = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        const size_t end = nl == std::string::npos ? text.size() : nl + 1;
        const std::string line = text.substr(pos, end - pos);
        pos = end;
        std::string bare = line;
        while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r'))
            bare.pop_back();
        bare = trimBlanks(bare);
        if (bare == "$$$$") {
            records.push_back(std::move(record));
            record.clear();
            content = false;
            continue;
        }
        record += line;
        content = content || !bare.empty();
    }
    // What follows the last "$$$$" is a record only when it holds anything.
    if (content || records.empty())
        records.push_back(std::move(record));
    return records;
}

int TKSMolecule::getCharge() const
{
    int charge = 0;
    for (const Atom& a : m_atoms)
        charge += a.charge;
    return charge;
}

int TKSMolecule::getHydrogenCount() const
{
    int count = 0;
    // Only atoms whose symbol is exactly "H" count as explicit hydrogens.
    for (const Atom& a : m_atoms)
        count += a.implicitHydrogens + (a.symbol == L"H" ? 1 : 0);
    return count;
}

std::wstring TKSMolecule::getFormula() const
{
    const tindrel::ElementTablePtr data = m_table.data();
    if (!data)
        return std::wstring();
    // Implicit hydrogens go to H's entry only when the table has H; readMolfile refuses implicit
    // hydrogens otherwise.
    tindrel::Counts counts(data->elements.size(), 0);
    const int hydrogen = data->indexOf(L"H");
    for (const Atom& a : m_atoms) {
        ++counts[static_cast<size_t>(a.element)];
        if (hydrogen >= 0)
            counts[static_cast<size_t>(hydrogen)] += a.implicitHydrogens;
    }
    return tindrel::hillText(counts, *data);
}

double TKSMolecule::getMonoisotopicMass() const
{
    const tindrel::ElementTablePtr data = m_table.data();
    if (!data)
        return 0;
    const int hydrogen = data->indexOf(L"H");
    const double hydrogenMass = hydrogen >= 0 ? data->elements[static_cast<size_t>(hydrogen)].monoMass() : 0;
    double mass = 0;
    for (const Atom& a : m_atoms) {
        const tindrel::Element& e = data->elements[static_cast<size_t>(a.element)];
        // The isotope index was checked to exist at read time.
        mass += a.massNumber != 0 ? e.isotopes[static_cast<size_t>(e.isotopeOfMassNumber(a.massNumber))].mass
                                  : e.monoMass();
        mass += a.implicitHydrogens * hydrogenMass;
    }
    // One electron mass comes off per positive charge and is added per negative one; for example,
    // a charge of -2 adds two.
    return mass - getCharge() * tindrel::kElectronMass;
}
