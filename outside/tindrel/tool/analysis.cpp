// The analysis commands of the tindrel program.
//
//   tindrel compose MZ [--tolerance VALUE] [--unit ppm|Da] [--charge Z] [--adduct ION]
//                      [--elements C0-100,H0-200,...] [--dbe MIN MAX] [--electrons even|odd|all]
//                      [--max N] [--fitness F] [--spectrum PATH INJECTION FUNCTION TIME]
//                      [--table KSElements.ini]
//   tindrel match PATH MOLFILE... [--injection N] [--table KSElements.ini]
//
// A MOLFILE may be an SD file: each of its records is matched.
// compose starts from the library's default constraints and changes what
// the options give; --spectrum scores the candidates against the spectrum
// at that time. match takes the first MS and MS/MS function of each
// polarity of the injection (1 by default); a function of unknown or mixed
// polarity counts as positive. The element table is KSElements.ini beside
// the program unless --table names another.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "ksfiles.h"
#include "tool.h"

namespace tindreltool {

namespace {

std::string programFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string p(path, static_cast<size_t>(n));
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

TKSElementTable loadTable(const std::string& path)
{
    TKSElementTable table;
    const std::string file = path.empty() ? programFolder() + "/KSElements.ini" : path;
    if (!table.initialize(wide(file.c_str())))
        throw CallFailed{"TKSElementTable::initialize", printable(table.getError())};
    return table;
}

bool toInteger(const char* text, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (!*text || *end || errno != 0 || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

int parseInteger(const char* text, const char* what)
{
    int value = 0;
    if (!toInteger(text, value))
        throw BadArguments{std::string("bad ") + what + " \"" + printable(text) + "\": a whole number"};
    return value;
}

// "C0-100,H0-200,Cl0-2": a symbol, its minimum and its maximum count.
std::vector<TKSElementConstraint> parseElements(const char* text)
{
    const std::string all = text;
    std::vector<TKSElementConstraint> out;
    size_t start = 0;
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos)
            comma = all.size();
        const std::string item = all.substr(start, comma - start);
        size_t letters = 0;
        while (letters < item.size() && std::isalpha(static_cast<unsigned char>(item[letters])))
            ++letters;
        const size_t dash = item.find('-', letters);
        int minimum = 0, maximum = 0;
        if (letters == 0 || dash == std::string::npos ||
            !toInteger(item.substr(letters, dash - letters).c_str(), minimum) ||
            !toInteger(item.substr(dash + 1).c_str(), maximum))
            throw BadArguments{"bad --elements \"" + printable(text) + "\": SYMBOL MIN-MAX, comma-separated (C0-100,H0-200)"};
        out.emplace_back(wide(item.substr(0, letters).c_str()), minimum, maximum);
        start = comma + 1;
    }
    return out;
}

// A float of the constraints: a double beyond its range would become
// infinite there, which the calculator refuses.
float parseFloat(const char* text, const char* what)
{
    const double v = parseNumber(text, what);
    if (std::fabs(v) > std::numeric_limits<float>::max())
        throw BadArguments{std::string("bad ") + what + " \"" + printable(text) + "\": a number of at most 3.4e38 in size"};
    return static_cast<float>(v);
}

// What the compose options gave, to name the option whose value the
// element table cannot take; empty where the default stands.
struct ComposeGiven {
    const char* elements = nullptr;
    const char* adduct = nullptr;
};

// The checks of the constraints that need the element table, made before
// the search so that a refusal names its option and value (the
// calculator answers only false). The others are checked as the options
// are read.
void checkAgainstTable(const TKSCompositionConstraints& c, const TKSElementTable& table, const ComposeGiven& given)
{
    const TKSCompositionConstraints defaults;
    std::string defaultElements;
    for (const TKSElementConstraint& e : defaults.getElementConstraints())
        defaultElements += (defaultElements.empty() ? "" : ",") + printable(e.getSymbol()) +
                           std::to_string(e.getMinimumCount()) + "-" + std::to_string(e.getMaximumCount());
    const std::string elements = given.elements ? "bad --elements \"" + printable(given.elements) + "\""
                                                : "the default --elements \"" + defaultElements + "\"";
    std::set<std::wstring> seen;
    for (const TKSElementConstraint& e : c.getElementConstraints()) {
        const std::string symbol = printable(e.getSymbol());
        if (table.indexOf(e.getSymbol()) < 0)
            throw BadArguments{elements + ": no element " + symbol + " in the element table"};
        if (!seen.insert(e.getSymbol()).second)
            throw BadArguments{elements + ": " + symbol + " given twice"};
        if (e.getMinimumCount() < 0 || e.getMaximumCount() > TKSFormula::kMaxFormulaCount)
            throw BadArguments{elements + ": counts of " + symbol + " from 0 to " +
                               std::to_string(TKSFormula::kMaxFormulaCount)};
        if (e.getMinimumCount() > e.getMaximumCount())
            throw BadArguments{elements + ": the minimum of " + symbol + " above its maximum"};
    }
    // The isotope cluster of one atom with the adduct reads the adduct as
    // the calculator does (charge 0 leaves the atom alone).
    TKSIsotopeCluster cluster;
    cluster.setElementTable(&table);
    TKSMassSpectrum spectrum;
    if (!cluster.compute(table.getSymbol(0), c.getAdduct(), 0, 0, true, spectrum))
        throw BadArguments{(given.adduct ? "bad --adduct \"" + printable(given.adduct) + "\""
                                         : "the default --adduct \"" + printable(defaults.getAdduct()) + "\"") +
                           ": a formula of the element table's elements, such as H, Na or NH4"};
}

// A molfile holds at most 999 atoms and bonds; what is larger is no
// molfile this reads.
const size_t kMaxMolfileBytes = 16u << 20;

// The bytes of a regular file, at most kMaxMolfileBytes: a FIFO would
// block and a device such as /dev/zero feed bytes without end.
std::string readBytes(const std::string& path)
{
    const std::string call = "reading " + printable(path.c_str());
    const int fd = ks::openRegularFile(path);
    if (fd < 0)
        throw CallFailed{call, errno == ENOENT   ? "no such file"
                               : errno == EISDIR ? "a folder, not a file"
                               : errno == EINVAL ? "not a regular file"
                                                 : std::strerror(errno)};
    std::string bytes;
    const int error = ks::readWholeFile(fd, kMaxMolfileBytes, bytes);
    ::close(fd);
    if (error)
        throw CallFailed{call, error == EFBIG ? "larger than 16 MiB" : std::strerror(error)};
    return bytes;
}

// Fitness spans many decades (a formula whose ratios lie far off scores
// 1e-12 or less), so it prints with three significant digits: fixed
// decimals would show every rejected formula as 0.000. 0 (no spectrum, or
// M+0 not observed) prints as 0.
std::string fitnessText(double fitness)
{
    if (fitness == 0)
        return "0";
    char text[32];
    std::snprintf(text, sizeof text, "%#.3g", fitness);
    return text;
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int compose(int argc, char** argv)
{
    const double mz = parseNumber(argv[0], "MZ");
    if (mz <= 0)
        throw BadArguments{"bad MZ \"" + printable(argv[0]) + "\": a positive number"};
    TKSCompositionConstraints c;
    ComposeGiven given;
    std::string tablePath;
    const char* spectrumPath = nullptr;
    int injection = 0, function = 0;
    double time = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // The option's k-th value; `names` says what the option takes.
        auto value = [&](int k, const char* names) -> const char* {
            if (i + k >= argc)
                throw BadArguments{option + " needs " + names};
            return argv[i + k];
        };
        if (option == "--tolerance") {
            const char* text = value(1, "VALUE");
            const double tolerance = parseNumber(text, "--tolerance");
            if (tolerance < 0)
                throw BadArguments{"bad --tolerance \"" + printable(text) + "\": a number of 0 or more"};
            c.setTolerance(tolerance);
            i += 1;
        } else if (option == "--unit") {
            const std::string unit = value(1, "ppm or Da");
            if (unit != "ppm" && unit != "Da")
                throw BadArguments{"bad --unit \"" + printable(unit.c_str()) + "\": ppm or Da"};
            c.setUseToleranceInDa(unit == "Da");
            i += 1;
        } else if (option == "--charge") {
            const char* text = value(1, "Z");
            const int charge = parseInteger(text, "--charge");
            if (charge < -100 || charge > 100)
                throw BadArguments{"bad --charge \"" + printable(text) + "\": a whole number from -100 to 100"};
            c.setChargeState(charge);
            i += 1;
        } else if (option == "--adduct") {
            given.adduct = value(1, "ION");
            c.setAdduct(wide(given.adduct));
            i += 1;
        } else if (option == "--elements") {
            given.elements = value(1, "a list such as C0-100,H0-200");
            c.setElementConstraints(parseElements(given.elements));
            i += 1;
        } else if (option == "--dbe") {
            const char* minimum = value(1, "MIN MAX");
            const char* maximum = value(2, "MIN MAX");
            c.setDBEMinimum(parseFloat(minimum, "--dbe MIN"));
            c.setDBEMaximum(parseFloat(maximum, "--dbe MAX"));
            if (c.getDBEMinimum() > c.getDBEMaximum())
                throw BadArguments{"bad --dbe \"" + printable(minimum) + " " + printable(maximum) +
                                   "\": MIN above MAX"};
            i += 2;
        } else if (option == "--electrons") {
            const std::string mode = value(1, "even, odd or all");
            if (mode != "even" && mode != "odd" && mode != "all")
                throw BadArguments{"bad --electrons \"" + printable(mode.c_str()) + "\": even, odd or all"};
            c.setElectronMode(mode == "even" ? TKSCompositionConstraints::EvenElectron
                                             : mode == "odd" ? TKSCompositionConstraints::OddElectron
                                                             : TKSCompositionConstraints::AllElectrons);
            i += 1;
        } else if (option == "--max") {
            c.setMaximumResultCount(parseInteger(value(1, "N"), "--max"));
            i += 1;
        } else if (option == "--fitness") {
            c.setFitnessThreshold(parseFloat(value(1, "F"), "--fitness"));
            i += 1;
        } else if (option == "--spectrum") {
            const char* const takes = "PATH INJECTION FUNCTION TIME";
            spectrumPath = value(1, takes);
            injection = parseIndex(value(2, takes), "--spectrum INJECTION");
            function = parseIndex(value(3, takes), "--spectrum FUNCTION");
            time = parseNumber(value(4, takes), "--spectrum TIME");
            i += 4;
        } else if (option == "--table") {
            tablePath = value(1, "a path");
            i += 1;
        } else {
            throw BadArguments{"unknown option \"" + printable(option.c_str()) + "\" of compose"};
        }
    }
    const TKSElementTable table = loadTable(tablePath);
    checkAgainstTable(c, table, given);
    TKSCompositionCalculator calculator;
    calculator.setConstraints(c);
    calculator.setElementTable(&table);
    std::string scored;
    if (spectrumPath) {
        std::unique_ptr<TKSDataset> dataset = openDataset(spectrumPath);
        std::unique_ptr<TKSMSCollection> collection = openCollection(*dataset, injection, function);
        TKSMSCollectionSelection selection;
        TKSMassSpectrum spectrum;
        if (!collection || !collection->select(time, false, selection, spectrum))
            throw CallFailed{"TKSMSCollection::select", "no spectrum at that time"};
        calculator.setSpectrum(spectrum);
        char text[160];
        std::snprintf(text, sizeof text, "; fitness against the spectrum of scan %d (%.3f min)",
                      selection.getScanRanges().front().first, selection.getTimeRanges().front().start);
        scored = text;
    }
    // Every value the calculator refuses is checked above: what is left is
    // a search beyond its bounds.
    if (!calculator.compute(mz))
        throw CallFailed{"TKSCompositionCalculator::compute",
                         "the search would pass its bounds (50,000,000 formulas visited or 200,000 found): "
                         "narrow --elements or --tolerance"};
    const std::vector<TKSCompositionResult>& results = calculator.getResults();
    const int mode = c.getElectronMode();
    std::printf("Elemental composition of m/z %.4f (charge %d, adduct %s, %g %s, DBE %g to %g, %s)%s: %zu formula%s\n",
                mz, c.getChargeState(), c.getAdduct().empty() ? "none" : printable(c.getAdduct()).c_str(),
                c.getTolerance(), c.getUseToleranceInDa() ? "Da" : "ppm", c.getDBEMinimum(), c.getDBEMaximum(),
                mode == 1 ? "even-electron ions" : mode == 2 ? "odd-electron ions" : "all ions", scored.c_str(),
                results.size(), results.size() == 1 ? "" : "s");
    if (!results.empty())
        std::printf("%-16s %12s %6s %12s %12s %9s\n", "Formula", "m/z", "DBE", "Error (mDa)", "Error (ppm)",
                    "Fitness");
    for (const TKSCompositionResult& r : results)
        std::printf("%-16s %12.5f %6.1f %12.2f %12.2f %9s\n", printable(r.getFormula()).c_str(),
                    r.getCalculatedMass(), r.getDoubleBondEquivalent(), r.getmDaError(), r.getppmError(),
                    fitnessText(r.getFitness()).c_str());
    return 0;
}

int match(int argc, char** argv)
{
    const char* path = argv[0];
    std::vector<std::string> files;
    std::string tablePath;
    int injection = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--injection" || arg == "--table") && i + 1 >= argc) {
            throw BadArguments{arg + (arg == "--table" ? " needs a path" : " needs N")};
        } else if (arg == "--injection") {
            injection = parseIndex(argv[++i], "--injection");
        } else if (arg == "--table") {
            tablePath = argv[++i];
        } else if (arg.compare(0, 2, "--") == 0) {
            throw BadArguments{"unknown option \"" + printable(arg.c_str()) + "\" of match"};
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty())
        throw BadArguments{};
    const TKSElementTable table = loadTable(tablePath);
    // Every record of an SD file is a molecule of its own, named by the
    // file and its record number ("library.sdf#2").
    std::vector<std::wstring> molfiles, ids;
    for (const std::string& file : files) {
        const std::vector<std::string> records = TKSMolecule::splitRecords(readBytes(file));
        for (size_t k = 0; k < records.size(); ++k) {
            molfiles.emplace_back(records[k].begin(), records[k].end());
            for (wchar_t& c : molfiles.back())
                c = static_cast<wchar_t>(static_cast<unsigned char>(c));  // Latin-1
            std::string id = baseName(file);
            if (records.size() > 1)
                id += "#" + std::to_string(k + 1);
            ids.push_back(wide(id.c_str()));
        }
    }

    std::unique_ptr<TKSDataset> dataset = openDataset(path);
    std::unique_ptr<TKSInjections> injections(dataset->getInjections());
    std::unique_ptr<TKSInjection> inj(injections ? injections->getItem(injection) : nullptr);
    if (!inj)
        throw CallFailed{"TKSInjections::getItem", "no injection " + std::to_string(injection + 1)};
    std::unique_ptr<TKSFunctions> functions(inj->getFunctions());
    // Slots: MS+, MS/MS+, MS-, MS/MS-; the first function of each kind.
    std::unique_ptr<TKSMSCollection> slots[4];
    int slotFunction[4] = {-1, -1, -1, -1};
    for (int f = 0; functions && f < functions->getCount(); ++f) {
        std::unique_ptr<TKSFunction> fn(functions->getItem(f));
        if (!fn)
            continue;
        const int slot = (fn->getPolarity() == 2 ? 2 : 0) + (fn->getMSOrder() >= 2 ? 1 : 0);
        if (slotFunction[slot] < 0) {
            slots[slot].reset(fn->getSpectrumCollection());
            slotFunction[slot] = f;
        }
    }
    TKSMoleculeMatcher2 matcher;
    matcher.setElementTable(&table);
    matcher.setSpectra(slots[0].get(), slots[1].get(), slots[2].get(), slots[3].get());
    if (!matcher.matchMolecules(molfiles, ids))
        throw CallFailed{"TKSMoleculeMatcher2::matchMolecules", "the injection has no MS function to match against"};

    std::printf("Molecule match of %zu molfile%s", files.size(), files.size() == 1 ? "" : "s");
    if (molfiles.size() != files.size())
        std::printf(" (%zu molecules)", molfiles.size());
    std::printf(" against injection %d:", injection + 1);
    static const char* const slotNames[] = {"MS+", "MS/MS+", "MS-", "MS/MS-"};
    for (int k = 0; k < 4; ++k)
        if (slotFunction[k] >= 0)
            std::printf(" %s function %d", slotNames[k], slotFunction[k] + 1);
    std::printf("\n");
    for (const TKSMoleculeMatchResult2& r : matcher.getResults()) {
        const std::string id = printable(r.getMoleculeId());
        if (!r.getMolfileError().empty()) {
            std::printf("%s\tnot read: %s\n", id.c_str(), printable(r.getMolfileError()).c_str());
            continue;
        }
        if (!r.getIsMatched()) {
            std::printf("%s\tnot matched\n", id.c_str());
            continue;
        }
        const TKSChromatogramPeak& p = r.getChromatogramPeak();
        std::printf("%s\tmatched %s m/z %.4f\tRT %.3f min\tscan %d\tscore %.3f\tsimilarity %.3f\tpurity %.3f",
                    id.c_str(), printable(r.getIonDescription()).c_str(), r.getIonMZ(), p.apexRT, p.scan + 1,
                    r.getMatchScore(), r.getSimilarityScore(), r.getPurityScore());
        if (r.getFragmentScore() >= 0)
            std::printf("\tfragments %.3f", r.getFragmentScore());
        std::printf("\n");
    }
    return 0;
}

}  // namespace tindreltool
