/*
 * Matches molecules, given as molfile texts, against MS and MS/MS spectra of both polarities, and
 * keeps the scored matches as results that can be serialised together with the settings.
 * TKSMoleculeMatcher2 holds the settings and four spectrum collections. matchMolecules builds a
 * MatchRun, which reads each function's spectra once and turns each readable molecule into ions
 * from the adduct specs and charge states. For each ion it extracts a mass chromatogram and scores
 * the strongest peaks by isotope cluster fit, purity and, where an MS/MS scan lies in the peak,
 * explained fragment intensity. Candidates are then accepted best first under the threshold and
 * the per-molecule and per-spectrum caps. The collection pointers are cleared whenever
 * matchMolecules returns, so setSpectra must be called before each match.
 */
#include "tksmatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "tkschem.h"
#include "tkscollection.h"
#include "tksfragments.h"
#include "tksimage.h"
#include "tksmolecule.h"
#include "tksobserved.h"

namespace tindrel {

namespace {

// Tag and version that image writes and deserialize requires; openImage rejects an image whose tag
// or version differs.
const char kMatcherMagic[4] = {'T', 'K', 'M', 'M'};
const uint32_t kMatcherVersion = 1;

// Index into m_collections and MatchRun::m_functions, in the order setSpectra takes its arguments.
enum Slot { MSPositive = 0, MSMSPositive = 1, MSNegative = 2, MSMSNegative = 3 };

// The mass chromatogram peaks of an ion that are scored, highest first.
constexpr size_t kPeaksPerIon = 5;
// A compound elutes over several scans: an apex needs signal in the scans
// on both sides (when the function has that many), so a noise peak that
// happens to fall within the tolerance in one scan is no match.
constexpr size_t kMinScansForPeakShape = 3;
// Upper bound on the charge-state loop in makeIons, whatever the settings ask for.
constexpr int kMaxChargeState = 100;
// perMolecule and perSpectrum are clamped to 1..kMaxCap in run, so zero, negative or huge settings
// still give at least one match per molecule and per spectrum.
constexpr int kMaxCap = 1000;
// MS/MS: a precursor within this (Da) of the ion belongs to it (an
// isolation window), peaks below this share of the base peak are noise,
// and peaks within this (Da) below the precursor are the precursor itself.
constexpr double kIsolationHalfWidth = 0.5;
constexpr double kFragmentNoise = 0.01;
constexpr double kPrecursorMargin = 0.5;

// Tolerance in Da at an m/z: a Da tolerance is used as is, a ppm one scales with the m/z (5 ppm at
// m/z 400 gives 0.002 Da).
double windowAt(double mz, double tolerance, bool inDa)
{
    return inDa ? tolerance : tolerance * 1e-6 * mz;
}

// One function's spectra, read once per match.
struct FunctionData {
    // Null when the slot was given no collection; present() then reports false and the side is
    // skipped.
    const TKSMSCollection* collection = nullptr;
    // peaks, times and precursors run in parallel, one entry per spectrum that could be read,
    // indexed by scan number.
    std::vector<PeakList> peaks;
    std::vector<double> times;
    // Precursor m/z per spectrum; scoreFragments treats a value of 0 or below as unknown and then
    // accepts the scan for any ion.
    std::vector<double> precursors;

    void load(const TKSMSCollection* c)
    {
        collection = c;
        if (!c)
            return;
        // The count is the reader's claim: the spectra are read in order
        // up to the first that cannot be read, and the lists grow with them.
        const int n = c->getCount();
        // The TIC supplies a retention time per scan; a scan past the TIC's points takes the start
        // of its first time range, or 0 when it has none.
        TKSChromatogram tic;
        c->getTICChromatogram(tic);
        TKSMassSpectrum s;
        for (int i = 0; i < n && c->getSpectrum(i, s); ++i) {
            peaks.emplace_back();
            peaks.back().fromSpectrum(s);
            precursors.push_back(s.getPrecursorMZ());
            times.push_back(i < tic.getCount() ? tic.getRTValues()[static_cast<size_t>(i)]
                                               : (s.getTimeRanges().empty() ? 0 : s.getTimeRanges().front().start));
        }
    }
    // False both for an empty slot and for a collection whose first spectrum could not be read.
    bool present() const { return collection != nullptr && !peaks.empty(); }
};

// A molecule as the matcher uses it: its counts per element (labelled
// atoms apart, as a fixed mass), its charge and its fragments.
struct MoleculeData {
    // Set only when readMolfile succeeded; otherwise error holds the reader's message, and the
    // molecule yields no ions but still gets an unmatched result.
    bool readable = false;
    std::wstring error;
    TKSMolecule molecule;
    // Atom counts indexed like the element table, including implicit hydrogens; isotope-labelled
    // atoms are not counted here but added to labelMass.
    Counts counts;
    double labelMass = 0;
    int charge = 0;
    // fragmentMasses runs at most once per molecule, on the first candidate that finds an MS/MS
    // scan, and fragments caches what it returns.
    bool fragmentsMade = false;
    std::vector<double> fragments;
};

struct Ion {
    int molecule = 0;
    // Index into TKSMoleculeMatchResult2::m_sides and the argument of msOf and msmsOf.
    int side = 0;  // 0 positive, 1 negative
    std::wstring description;
    Counts counts;
    double labelMass = 0;
    int charge = 0;
    double mz = 0;
    // Mass chromatogram built in scoreIon; run empties it again when the ion gives no candidate.
    TKSChromatogram mic;
};

struct Candidate {
    int ion = 0;
    TKSChromatogramPeak peak;
    double similarity = 0;
    double purity = 0;
    // Stays -1 unless scoreFragments found an MS/MS scan with intensity to consider; result copies
    // it unchanged.
    double fragmentScore = -1;
    double score = 0;
    double monoIntensity = 0;
    // Index of the MS/MS scan used for the fragment score, or -1; it is set even when no peak was
    // considered, so the spectrum can be shown without a score.
    int msms = -1;
    std::vector<std::pair<double, double>> fragments;  // predicted m/z, observed intensity
};

// Charge as written after an ion: 1 gives "+", -1 gives "-", 2 gives "2+", -3 gives "3-".
std::wstring chargeSuffix(int charge)
{
    const int z = std::abs(charge);
    return (z > 1 ? std::to_wstring(z) : std::wstring()) + (charge > 0 ? L"+" : L"-");
}

// An ion text as a chemist writes it within an ion's name: its multiplier
// and formula without the charge and the blanks ("Na+1" Na, "(NH4)+" NH4,
// "2H+" 2 x H), and the protons it stands for: "H" or "nH", or "Hn" of
// charge n ("H2+2" two protons, "H2+" the H2 cation none).
struct IonName {
    // Leading digits of the text; 1 when there are none.
    int multiplier = 1;
    std::wstring formula;
    // Protons the text stands for, or 0 when it is no proton adduct; describeIon then writes the
    // formula itself.
    int protons = 0;
};

// Worked examples: "2H+" strips the single '+' (end 2), reads multiplier 2 and formula "H", so
// protons is 2; "Na+1" cuts at the '+' before the digit, formula "Na"; "H2+2" with charge 2 gives
// 2 x 1 == 2, so protons is 2, while "H2+" with charge 1 fails that test and keeps protons at 0.
IonName ionName(const std::wstring& text, int charge)
{
    auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    IonName n;
    std::wstring s;
    for (wchar_t c : text)
        if (c != L' ' && c != L'\t')
            s += c;
    // The charge at the end, as the ion text reader takes it: a sign and
    // digits, or a run of one sign.
    size_t end = s.size();
    // d walks back over trailing digits; it counts as a charge only when a sign precedes them, so
    // a formula ending in a digit such as "H2O" keeps its digits.
    size_t d = end;
    while (d > 0 && digit(s[d - 1]))
        --d;
    if (d < end && d > 0 && (s[d - 1] == L'+' || s[d - 1] == L'-'))
        end = d - 1;
    else
        while (end > 0 && (s[end - 1] == L'+' || s[end - 1] == L'-') && s[end - 1] == s.back())
            --end;
    size_t start = 0;
    while (start < end && digit(s[start]))
        ++start;
    // Only the leading digits reach stoi, so it always sees at least one digit.
    if (start > 0)
        n.multiplier = std::stoi(s.substr(0, start));
    n.formula = s.substr(start, end - start);
    // One group in parentheses is the formula itself: "(NH4)" is NH4.
    if (n.formula.size() > 2 && n.formula.front() == L'(' && n.formula.back() == L')' &&
        n.formula.find_first_of(L"()", 1) == n.formula.size() - 1)
        n.formula = n.formula.substr(1, n.formula.size() - 2);
    // A bare "H" counts as protons whatever its charge text; "Hn" counts only when n times the
    // multiplier equals the charge, and the size limit keeps stoi to at most three digits.
    if (n.formula == L"H")
        n.protons = n.multiplier;
    else if (n.formula.size() > 1 && n.formula[0] == L'H' &&
             std::all_of(n.formula.begin() + 1, n.formula.end(), digit) && n.formula.size() <= 4 &&
             std::stoi(n.formula.substr(1)) * n.multiplier == std::abs(charge))
        n.protons = std::abs(charge);
    return n;
}

// "[M+H]+", "[2M+Na]+", "[M+2H]2+", "[M-H]-", "[M+Na-H2O]+": the extra
// protons of a higher charge state joined to a proton adduct or loss.
std::wstring describeIon(int multiplicity, const std::wstring& adduct, const IonText& adductIon,
                         const std::wstring& loss, const IonText& lossIon, int extraProtons, int charge)
{
    // A sign, a count when above 1, and a formula: ('+', 2, "H") gives "+2H".
    auto term = [](wchar_t sign, int count, const std::wstring& what) {
        return std::wstring(1, sign) + (count > 1 ? std::to_wstring(count) : std::wstring()) + what;
    };
    std::wstring d = L"[" + (multiplicity > 1 ? std::to_wstring(multiplicity) : std::wstring()) + L"M";
    // The charge passed in is the parsed ion's own charge, which the "Hn" test in ionName compares
    // against.
    const IonName a = ionName(adduct, adductIon.charge), l = ionName(loss, lossIon.charge);
    // Extra protons of a higher charge state merge into a proton adduct: "H+" with one extra gives
    // "[M+2H]2+"; a non-proton adduct "Na+" with one extra becomes "[M+Na+H]2+" through the branch
    // below.
    if (a.protons > 0)
        d += term(L'+', a.protons + std::max(0, extraProtons), L"H");
    else if (!a.formula.empty())
        d += term(L'+', a.multiplier, a.formula);
    if (extraProtons > 0 && a.protons == 0)
        d += term(L'+', extraProtons, L"H");
    // On the negative side extraProtons is negative and merges into a proton loss the same way:
    // loss "H+" at charge -2 gives "[M-2H]2-".
    if (l.protons > 0)
        d += term(L'-', l.protons + std::max(0, -extraProtons), L"H");
    else if (!l.formula.empty())
        d += term(L'-', l.multiplier, l.formula);
    if (extraProtons < 0 && l.protons == 0)
        d += term(L'-', -extraProtons, L"H");
    return d + L"]" + chargeSuffix(charge);
}

// An ion's adduct, loss and net charge; false when it cannot
// be used for the polarity.
bool readSpec(const TKSMoleculeMatcher2::CIonSpec& spec, const ElementData& table, bool positive, IonText& adduct,
              IonText& loss, int& charge)
{
    if (!parseIonText(spec.adduct, table, adduct) || !parseIonText(spec.loss, table, loss))
        return false;
    // A lost ion's charge is subtracted: no adduct with a loss of "H+" gives a negative net
    // charge, which suits only the negative side.
    charge = adduct.charge - loss.charge;
    return positive ? charge > 0 : charge < 0;
}

}  // namespace

// One run of matchMolecules.
class MatchRun {
public:
    // Each slot's spectra are read here once, for the whole run, before any molecule is matched.
    MatchRun(const TKSMoleculeMatcher2& settings, const ElementData& table) : m_settings(settings), m_table(table)
    {
        for (int k = 0; k < 4; ++k)
            m_functions[k].load(settings.m_collections[k]);
        // m_proton is a one-hydrogen count vector used to add protons for higher charge states; it
        // stays empty when the table has no hydrogen, and makeIons then makes no higher states.
        const int h = table.indexOf(L"H");
        if (h >= 0) {
            m_proton.assign(table.elements.size(), 0);
            m_proton[static_cast<size_t>(h)] = 1;
        }
    }

    // Matching needs MS on at least one side; MS/MS alone gives no ions to score.
    bool hasMS() const { return m_functions[MSPositive].present() || m_functions[MSNegative].present(); }

    std::vector<TKSMoleculeMatchResult2> run(const std::vector<std::wstring>& molfiles,
                                             const std::vector<std::wstring>& ids);

private:
    void readMolecule(const std::wstring& molfile, MoleculeData& m);
    void makeIons(int index, const MoleculeData& m);
    void addIon(int index, int side, const std::wstring& description, const Counts& counts, double labelMass,
                int charge);
    void scoreIon(int ionIndex, MoleculeData& m);
    bool scoreFragments(const Ion& ion, MoleculeData& m, Candidate& c);
    void fillSide(TKSMoleculeMatchResult2& r, const Candidate& c) const;
    TKSMoleculeMatchResult2 result(const std::wstring& id, const MoleculeData& m, const Candidate* primary,
                                   const Candidate* partner, bool matched) const;

    // Side 0 maps to the positive slots and any other value to the negative ones.
    const FunctionData& msOf(int side) const { return m_functions[side == 0 ? MSPositive : MSNegative]; }
    const FunctionData& msmsOf(int side) const { return m_functions[side == 0 ? MSMSPositive : MSMSNegative]; }

    const TKSMoleculeMatcher2& m_settings;
    const ElementData& m_table;
    // Indexed by Slot.
    FunctionData m_functions[4];
    Counts m_proton;
    std::vector<Ion> m_ions;
    // Candidates are appended in ion order, and ions in molecule order with positive before
    // negative, which run's stable sort keeps among equal scores.
    std::vector<Candidate> m_candidates;
};

void MatchRun::readMolecule(const std::wstring& molfile, MoleculeData& m)
{
    // Characters up to 0xFF pass as single bytes and any others become '?', so the reader sees
    // narrow text of the same length.
    std::string bytes;
    bytes.reserve(molfile.size());
    for (wchar_t c : molfile)
        bytes += static_cast<char>(static_cast<uint32_t>(c) <= 0xFF ? static_cast<unsigned char>(c) : '?');
    // A copy of the settings' table goes to readMolfile, so reading never changes the matcher's
    // own table.
    TKSElementTable table = m_settings.m_table;
    if (!m.molecule.readMolfile(bytes, table)) {
        m.error = m.molecule.getError();
        return;
    }
    m.counts.assign(m_table.elements.size(), 0);
    const int h = m_table.indexOf(L"H");
    for (const TKSMolecule::Atom& a : m.molecule.getAtoms()) {
        const Element& e = m_table.elements[static_cast<size_t>(a.element)];
        // A labelled atom adds its isotope's exact mass instead of a count, so the isotope cluster
        // built from counts excludes it and is shifted by labelMass later.
        if (a.massNumber != 0)
            m.labelMass += e.isotopes[static_cast<size_t>(e.isotopeOfMassNumber(a.massNumber))].mass;
        else
            ++m.counts[static_cast<size_t>(a.element)];
        // Implicit hydrogens are added for every atom, labelled ones included, and are dropped
        // when the table has no hydrogen.
        if (h >= 0)
            m.counts[static_cast<size_t>(h)] += a.implicitHydrogens;
    }
    m.charge = m.molecule.getCharge();
    m.readable = true;
}

void MatchRun::addIon(int index, int side, const std::wstring& description, const Counts& counts, double labelMass,
                      int charge)
{
    Ion ion;
    ion.molecule = index;
    ion.side = side;
    ion.description = description;
    ion.counts = counts;
    ion.labelMass = labelMass;
    ion.charge = charge;
    // Electrons are removed for positive charges and added for negative ones before dividing by
    // |z|; for [M+H]+ this is (M + H - e) / 1.
    ion.mz = (monoisotopicMass(counts, m_table) + labelMass - charge * kElectronMass) / std::abs(charge);
    m_ions.push_back(std::move(ion));
}

void MatchRun::makeIons(int index, const MoleculeData& m)
{
    for (int side = 0; side < 2; ++side) {
        // A side with no MS function gets no ions, so its adducts are never tried.
        if (!msOf(side).present())
            continue;
        const bool positive = side == 0;
        // A charged molecule gets no adducts, dimers or extra charge states; it is used only on
        // the side that matches the sign of its charge.
        if (m.charge != 0) {
            // A charged molecule is its own ion.
            if ((m.charge > 0) == positive)
                addIon(index, side, L"[M]" + chargeSuffix(m.charge), m.counts, m.labelMass, m.charge);
            continue;
        }
        const int maxCharge = std::min(kMaxChargeState, positive ? m_settings.m_maxChargePositive
                                                                 : m_settings.m_maxChargeNegative);
        const auto& specs = positive ? m_settings.m_positive : m_settings.m_negative;
        for (int multiplicity = 1; multiplicity <= (m_settings.m_dimers ? 2 : 1); ++multiplicity) {
            for (const TKSMoleculeMatcher2::CIonSpec& spec : specs) {
                IonText adduct, loss;
                int specCharge = 0;
                if (!readSpec(spec, m_table, positive, adduct, loss, specCharge))
                    continue;
                // The adduct's own charge, whatever the largest: "2H+" makes
                // [M+2H]2+ also where the largest charge is 1 (it was
                // passed by without a word); the largest adds protons up to it.
                const int highest = maxCharge < 1 ? 0 : std::max(maxCharge, std::abs(specCharge));
                for (int z = std::abs(specCharge); z <= highest; ++z) {
                    const int extra = z - std::abs(specCharge);
                    // Without hydrogen in the table no proton can be added, and every higher z
                    // would need more, so the loop ends.
                    if (extra > 0 && m_proton.empty())
                        break;
                    Counts counts;
                    // An ion is skipped when addCounts fails or the resulting counts are empty;
                    // the loss is subtracted once and the molecule added once per multiplicity, so
                    // a dimer holds twice the atoms and twice the label mass.
                    if (!addCounts(counts, m.counts, multiplicity) || !addCounts(counts, adduct.counts, 1) ||
                        !addCounts(counts, loss.counts, -1) ||
                        (extra > 0 && !addCounts(counts, m_proton, positive ? extra : -extra)) || isEmpty(counts))
                        continue;
                    const int charge = positive ? z : -z;
                    addIon(index, side,
                           describeIon(multiplicity, spec.adduct, adduct, spec.loss, loss, positive ? extra : -extra,
                                       charge),
                           counts, m.labelMass * multiplicity, charge);
                }
            }
        }
    }
}

bool MatchRun::scoreFragments(const Ion& ion, MoleculeData& m, Candidate& c)
{
    // Returns true only when a fragment score was set; otherwise scoreIon averages the cluster and
    // purity scores alone.
    const FunctionData& msms = msmsOf(ion.side);
    if (!msms.present())
        return false;
    const double msWindow = windowAt(ion.mz, m_settings.m_msTolerance, m_settings.m_toleranceInDa);
    int best = -1;
    for (size_t i = 0; i < msms.times.size(); ++i) {
        const double t = msms.times[i];
        const double precursor = msms.precursors[i];
        if (t < c.peak.startRT || t > c.peak.endRT || msms.peaks[i].empty())
            continue;
        // A scan whose known precursor lies farther than the wider of the isolation half width and
        // the MS tolerance belongs to another ion.
        if (precursor > 0 && std::fabs(precursor - ion.mz) > std::max(kIsolationHalfWidth, msWindow))
            continue;
        // Among the scans inside the peak's retention range, the one nearest the apex is kept;
        // ties keep the earlier scan.
        if (best < 0 || std::fabs(t - c.peak.apexRT) < std::fabs(msms.times[static_cast<size_t>(best)] - c.peak.apexRT))
            best = static_cast<int>(i);
    }
    if (best < 0)
        return false;
    if (!m.fragmentsMade) {
        m.fragments = fragmentMasses(m.molecule, m_table);
        m.fragmentsMade = true;
    }
    // lower_bound below needs these m/z values in ascending order.
    const std::vector<double> ions = fragmentIons(m.fragments, ion.side == 0, m_table);
    const PeakList& peaks = msms.peaks[static_cast<size_t>(best)];
    const double precursor = msms.precursors[static_cast<size_t>(best)] > 0 ? msms.precursors[static_cast<size_t>(best)]
                                                                             : ion.mz;
    // Non-empty: scans without peaks were skipped above.
    const double base = *std::max_element(peaks.intensity.begin(), peaks.intensity.end());
    double considered = 0, explained = 0;
    for (size_t k = 0; k < peaks.mz.size(); ++k) {
        const double mz = peaks.mz[k];
        // Peaks under 1% of the base peak and peaks within 0.5 Da below the precursor, or any
        // above it, take no part in either sum.
        if (peaks.intensity[k] < base * kFragmentNoise || mz > precursor - kPrecursorMargin)
            continue;
        considered += peaks.intensity[k];
        // A centroid's half width can widen the match window beyond the MS/MS tolerance, never
        // narrow it.
        const double w = std::max(windowAt(mz, m_settings.m_msmsTolerance, m_settings.m_toleranceInDa), peaks.halfWidth);
        // The first predicted ion at or above mz - w; it explains the peak only when it also lies
        // at or below mz + w, so each observed peak counts once at most.
        auto it = std::lower_bound(ions.begin(), ions.end(), mz - w);
        if (it != ions.end() && *it <= mz + w) {
            explained += peaks.intensity[k];
            c.fragments.emplace_back(*it, peaks.intensity[k]);
        }
    }
    c.msms = best;
    if (considered <= 0)
        return false;
    // Share of the considered intensity that predicted fragments explain: 600 explained of 1000
    // considered gives 0.6.
    c.fragmentScore = explained / considered;
    return true;
}

void MatchRun::scoreIon(int ionIndex, MoleculeData& m)
{
    Ion& ion = m_ions[static_cast<size_t>(ionIndex)];
    const FunctionData& ms = msOf(ion.side);
    const double window = windowAt(ion.mz, m_settings.m_msTolerance, m_settings.m_toleranceInDa);
    // One point per MS scan: the summed intensity within the tolerance around the ion's m/z.
    std::vector<double> xic(ms.peaks.size(), 0);
    for (size_t i = 0; i < ms.peaks.size(); ++i)
        xic[i] = ms.peaks[i].sumWithin(ion.mz - window, ion.mz + window);
    ion.mic.setPoints(ms.times, xic);
    ion.mic.setSource(ms.collection->getInjectionIndex(), ms.collection->getFunctionIndex(), -1);

    TKSChromatogramPeakDetect detect;
    std::vector<TKSChromatogramPeak> peaks;
    if (detect.detect(ion.mic) > 0) {
        peaks = detect.getPeaks();
    } else {
        // Too few points or no noise to stand out of: the highest point
        // is the apex of a peak over the whole chromatogram.
        const auto top = std::max_element(xic.begin(), xic.end());
        if (top == xic.end() || *top <= 0)
            return;
        TKSChromatogramPeak p;
        p.scan = static_cast<int>(top - xic.begin());
        p.apexRT = ms.times[static_cast<size_t>(p.scan)];
        p.apexIntensity = p.height = *top;
        p.startRT = ms.times.front();
        p.endRT = ms.times.back();
        p.type = PeakTypeBB;
        peaks.push_back(p);
    }
    // Stable, so peaks of equal apex intensity keep the detector's order.
    std::stable_sort(peaks.begin(), peaks.end(), [](const TKSChromatogramPeak& a, const TKSChromatogramPeak& b) {
        return a.apexIntensity > b.apexIntensity;
    });
    // A detected apex at the first or last scan, or without signal in both neighbouring scans, is
    // dropped; with fewer than three scans no peak is dropped.
    if (xic.size() >= kMinScansForPeakShape) {
        peaks.erase(std::remove_if(peaks.begin(), peaks.end(),
                                   [&xic](const TKSChromatogramPeak& p) {
                                       const size_t i = static_cast<size_t>(p.scan);
                                       return p.scan <= 0 || i + 1 >= xic.size() || !(xic[i - 1] > 0) ||
                                              !(xic[i + 1] > 0);
                                   }),
                    peaks.end());
    }
    if (peaks.size() > kPeaksPerIon)
        peaks.resize(kPeaksPerIon);

    // The cluster comes from the counts alone, so the label mass is added to each line, divided by
    // |z| as for the ion's m/z.
    std::vector<ClusterLine> cluster = nominalCluster(ion.counts, ion.charge, m_table);
    const double z = std::abs(ion.charge);
    for (ClusterLine& line : cluster) {
        line.mz += ion.labelMass / z;
        line.lo += ion.labelMass / z;
        line.hi += ion.labelMass / z;
    }
    // No cluster lines means no cluster to fit, so the ion gets no candidates.
    if (cluster.empty())
        return;
    for (const TKSChromatogramPeak& p : peaks) {
        if (p.scan < 0 || static_cast<size_t>(p.scan) >= ms.peaks.size())
            continue;
        const PeakList& spectrum = ms.peaks[static_cast<size_t>(p.scan)];
        // The observation window is the wider of the MS tolerance and the spectrum's half width; a
        // peak whose scan has nothing in it around the ion's m/z makes no candidate.
        const double observe = std::max(window, spectrum.halfWidth);
        const int mono = spectrum.strongestWithin(ion.mz - observe, ion.mz + observe);
        if (mono < 0)
            continue;
        Candidate c;
        c.ion = ionIndex;
        c.peak = p;
        c.monoIntensity = spectrum.intensity[static_cast<size_t>(mono)];
        std::vector<double> observed;
        c.similarity = clusterFit(cluster, spectrum, observe, &observed);
        double matched = 0;
        for (double o : observed)
            matched += o;
        // Intensity over the whole cluster range, widened by half a nominal mass step per charge;
        // purity is the share of it the cluster lines account for, capped at 1 and 0 for an empty
        // range.
        const double all = spectrum.sumWithin(cluster.front().lo - 0.5 / z, cluster.back().hi + 0.5 / z);
        c.purity = all > 0 ? std::min(1.0, matched / all) : 0;
        double sum = c.similarity + c.purity;
        int parts = 2;
        if (scoreFragments(ion, m, c)) {
            sum += c.fragmentScore;
            ++parts;
        }
        // Mean of the parts: similarity 0.9 and purity 0.6 give 0.75, and a fragment score of 0.6
        // lowers that to 0.7.
        c.score = sum / parts;
        m_candidates.push_back(std::move(c));
    }
}

void MatchRun::fillSide(TKSMoleculeMatchResult2& r, const Candidate& c) const
{
    const Ion& ion = m_ions[static_cast<size_t>(c.ion)];
    // Only the ion's own polarity is filled; result calls this once for the primary and once for a
    // partner of the other side.
    TKSMoleculeMatchResult2::Side& side = r.m_sides[ion.side];
    const FunctionData& ms = msOf(ion.side);
    // The MS spectrum is fetched again from the collection at the apex scan, since FunctionData
    // keeps only peak lists.
    side.has[TKSMoleculeMatchResult2::kMS] = ms.collection->getSpectrum(c.peak.scan, side.spectra[TKSMoleculeMatchResult2::kMS]);
    TKSMassSpectrum& cluster = side.spectra[TKSMoleculeMatchResult2::kCluster];
    std::vector<double> mz, intensity;
    const double z = std::abs(ion.charge);
    for (const ClusterLine& line : nominalCluster(ion.counts, ion.charge, m_table)) {
        mz.push_back(line.mz + ion.labelMass / z);
        // Each line's share scaled to percent, as a centroid spectrum.
        intensity.push_back(100 * line.share);
    }
    cluster.setPoints(mz, intensity);
    cluster.setCentroid(true);
    cluster.setMSOrder(1);
    // Polarity is written as 1 for positive and 2 for negative, both here and for the fragment
    // spectrum.
    cluster.setPolarity(ion.side == 0 ? 1 : 2);
    cluster.setSource(ms.collection->getInjectionIndex(), ms.collection->getFunctionIndex());
    side.has[TKSMoleculeMatchResult2::kCluster] = !mz.empty();
    if (c.msms >= 0) {
        const FunctionData& msms = msmsOf(ion.side);
        side.has[TKSMoleculeMatchResult2::kMSMS] =
            msms.collection->getSpectrum(c.msms, side.spectra[TKSMoleculeMatchResult2::kMSMS]);
        if (!c.fragments.empty()) {
            // Matched fragments are stored in the order peaks were scanned; a sorted copy puts
            // them in ascending predicted m/z, with intensity as the tie breaker.
            std::vector<std::pair<double, double>> f = c.fragments;
            std::sort(f.begin(), f.end());
            std::vector<double> fx, fy;
            for (const auto& p : f) {
                fx.push_back(p.first);
                fy.push_back(p.second);
            }
            TKSMassSpectrum& fragments = side.spectra[TKSMoleculeMatchResult2::kFragments];
            fragments.setPoints(fx, fy);
            fragments.setCentroid(true);
            fragments.setMSOrder(2);
            fragments.setPolarity(ion.side == 0 ? 1 : 2);
            fragments.setPrecursorMZ(ion.mz);
            fragments.setSource(msms.collection->getInjectionIndex(), msms.collection->getFunctionIndex());
            side.has[TKSMoleculeMatchResult2::kFragments] = true;
        }
    }
    side.mic = ion.mic;
    side.hasMIC = true;
}

// An unmatched result can still carry its best sub-threshold candidate; with no primary only the
// id, error and matched flag are set.
TKSMoleculeMatchResult2 MatchRun::result(const std::wstring& id, const MoleculeData& m, const Candidate* primary,
                                         const Candidate* partner, bool matched) const
{
    TKSMoleculeMatchResult2 r;
    r.m_moleculeId = id;
    r.m_molfileError = m.error;
    r.m_matched = matched;
    if (primary) {
        const Ion& ion = m_ions[static_cast<size_t>(primary->ion)];
        r.m_score = primary->score;
        r.m_similarity = primary->similarity;
        r.m_purity = primary->purity;
        r.m_fragmentScore = primary->fragmentScore;
        r.m_peak = primary->peak;
        r.m_monoIntensity = primary->monoIntensity;
        r.m_ion = ion.description;
        r.m_ionMZ = ion.mz;
        fillSide(r, *primary);
    }
    if (partner)
        fillSide(r, *partner);
    return r;
}

std::vector<TKSMoleculeMatchResult2> MatchRun::run(const std::vector<std::wstring>& molfiles,
                                                   const std::vector<std::wstring>& ids)
{
    // Molecules keep the input order, and ids[i] stays paired with molfiles[i]; unreadable
    // molecules keep their slot and produce no ions.
    std::vector<MoleculeData> molecules(molfiles.size());
    for (size_t i = 0; i < molfiles.size(); ++i) {
        readMolecule(molfiles[i], molecules[i]);
        if (molecules[i].readable)
            makeIons(static_cast<int>(i), molecules[i]);
    }
    for (size_t k = 0; k < m_ions.size(); ++k) {
        const size_t before = m_candidates.size();
        scoreIon(static_cast<int>(k), molecules[static_cast<size_t>(m_ions[k].molecule)]);
        // An ion without a candidate is in no result: its mass chromatogram,
        // a point per spectrum, kept for every ion of a large library held
        // gigabytes (100,000 molecules against 3,000 scans: 5.6 GB).
        if (m_candidates.size() == before)
            m_ions[k].mic = TKSChromatogram();
    }

    // Best first; earlier molecules, positive ions and earlier ions first among equals.
    std::vector<size_t> order(m_candidates.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return m_candidates[a].score > m_candidates[b].score; });

    // Clamped so zero or negative settings still accept one match per molecule and per spectrum.
    const int perMolecule = std::clamp(m_settings.m_perMolecule, 1, kMaxCap);
    const int perSpectrum = std::clamp(m_settings.m_perSpectrum, 1, kMaxCap);
    std::vector<std::vector<size_t>> accepted(molecules.size());
    std::map<std::pair<int, int>, int> perSpectrumCount;  // (side, scan)
    for (size_t k : order) {
        const Candidate& c = m_candidates[k];
        const Ion& ion = m_ions[static_cast<size_t>(c.ion)];
        // Candidates are in descending score order, so the first below the threshold ends
        // acceptance; a NaN score also ends it, since the comparison fails.
        if (!(c.score >= m_settings.m_threshold))
            break;
        std::vector<size_t>& mine = accepted[static_cast<size_t>(ion.molecule)];
        // A molecule already at its cap skips any further candidates, however good.
        if (static_cast<int>(mine.size()) >= perMolecule)
            continue;
        // The same compound peak seen through another ion is not a new match.
        const bool samePeak = std::any_of(mine.begin(), mine.end(), [&](size_t j) {
            const Candidate& o = m_candidates[j];
            return m_ions[static_cast<size_t>(o.ion)].side == ion.side && c.peak.apexRT >= o.peak.startRT &&
                   c.peak.apexRT <= o.peak.endRT;
        });
        if (samePeak)
            continue;
        // The count is per (side, apex scan) over all molecules, so with a cap of 1 a scan is
        // given to the best-scoring molecule only.
        int& used = perSpectrumCount[{ion.side, c.peak.scan}];
        if (used >= perSpectrum)
            continue;
        ++used;
        mine.push_back(k);
    }

    std::vector<TKSMoleculeMatchResult2> results;
    for (size_t i = 0; i < molecules.size(); ++i) {
        // Every molecule gets at least one result: an unmatched one with its best candidate, if
        // any, or none when no ion gave a candidate or the molfile could not be read.
        if (accepted[i].empty()) {
            const Candidate* best = nullptr;
            for (size_t k : order)
                if (m_ions[static_cast<size_t>(m_candidates[k].ion)].molecule == static_cast<int>(i)) {
                    best = &m_candidates[k];
                    break;
                }
            results.push_back(result(ids[i], molecules[i], best, nullptr, false));
            continue;
        }
        for (size_t k : accepted[i]) {
            const Candidate& c = m_candidates[k];
            const int side = m_ions[static_cast<size_t>(c.ion)].side;
            // The best match of the other polarity within the same peak.
            const Candidate* partner = nullptr;
            // Walking the scores in descending order makes the partner the best-scoring candidate
            // of the other polarity above the threshold; its peak counts as the same when either
            // apex lies within the other's range.
            for (size_t j : order) {
                const Candidate& o = m_candidates[j];
                const Ion& other = m_ions[static_cast<size_t>(o.ion)];
                if (other.molecule != static_cast<int>(i) || other.side == side || !(o.score >= m_settings.m_threshold))
                    continue;
                if ((o.peak.apexRT >= c.peak.startRT && o.peak.apexRT <= c.peak.endRT) ||
                    (c.peak.apexRT >= o.peak.startRT && c.peak.apexRT <= o.peak.endRT)) {
                    partner = &o;
                    break;
                }
            }
            results.push_back(result(ids[i], molecules[i], &c, partner, true));
        }
    }
    return results;
}

// --- serialisation of results ---------------------------------------------------------

struct ResultCodec {
    // Field order must stay the same as in read; an unpresent spectrum or chromatogram writes only
    // its flag.
    static void write(ImageWriter& w, const TKSMoleculeMatchResult2& r)
    {
        w.text(r.m_moleculeId);
        w.boolean(r.m_matched);
        w.f64(r.m_score);
        w.f64(r.m_similarity);
        w.f64(r.m_purity);
        w.f64(r.m_fragmentScore);
        const TKSChromatogramPeak& p = r.m_peak;
        for (double v : {p.startRT, p.startIntensity, p.apexRT, p.apexIntensity, p.endRT, p.endIntensity})
            w.f64(v);
        w.i32(p.scan);
        w.f64(p.height);
        w.f64(p.area);
        w.i32(p.type);
        w.f64(r.m_monoIntensity);
        w.text(r.m_ion);
        w.f64(r.m_ionMZ);
        w.text(r.m_molfileError);
        for (const TKSMoleculeMatchResult2::Side& side : r.m_sides) {
            for (int k = 0; k < TKSMoleculeMatchResult2::kSpectra; ++k) {
                w.boolean(side.has[k]);
                if (side.has[k])
                    writeNested(w, side.spectra[k]);
            }
            w.boolean(side.hasMIC);
            if (side.hasMIC)
                writeNested(w, side.mic);
        }
    }

    // Reads into a local result and moves it to out only when every field was read and the peak
    // type is in range, so a failed read leaves out unchanged.
    static bool read(ImageReader& r, TKSMoleculeMatchResult2& out)
    {
        TKSMoleculeMatchResult2 v;
        TKSChromatogramPeak& p = v.m_peak;
        int32_t scan = 0, type = 0;
        if (!r.text(v.m_moleculeId) || !r.boolean(v.m_matched) || !r.f64(v.m_score) || !r.f64(v.m_similarity) ||
            !r.f64(v.m_purity) || !r.f64(v.m_fragmentScore) || !r.f64(p.startRT) || !r.f64(p.startIntensity) ||
            !r.f64(p.apexRT) || !r.f64(p.apexIntensity) || !r.f64(p.endRT) || !r.f64(p.endIntensity) ||
            !r.i32(scan) || !r.f64(p.height) || !r.f64(p.area) || !r.i32(type) || !r.f64(v.m_monoIntensity) ||
            !r.text(v.m_ion) || !r.f64(v.m_ionMZ) || !r.text(v.m_molfileError))
            return false;
        if (type < PeakTypeUnknown || type > PeakTypeShoulder)
            return false;
        p.scan = scan;
        p.type = type;
        for (TKSMoleculeMatchResult2::Side& side : v.m_sides) {
            for (int k = 0; k < TKSMoleculeMatchResult2::kSpectra; ++k)
                if (!r.boolean(side.has[k]) || (side.has[k] && !readNested(r, side.spectra[k])))
                    return false;
            if (!r.boolean(side.hasMIC) || (side.hasMIC && !readNested(r, side.mic)))
                return false;
        }
        out = std::move(v);
        return true;
    }
};

}  // namespace tindrel

// --- TKSMoleculeMatchResult2 -------------------------------------------------------------

TKSMoleculeMatchResult2::TKSMoleculeMatchResult2()
    : m_matched(false), m_score(0), m_similarity(0), m_purity(0), m_fragmentScore(-1), m_monoIntensity(0), m_ionMZ(0)
{
}

// Clears the output when the side has no such spectrum, so a stale spectrum never remains in the
// caller's object.
bool TKSMoleculeMatchResult2::take(int side, int which, TKSMassSpectrum& spectrum) const
{
    const Side& s = m_sides[side];
    if (!s.has[which]) {
        spectrum.clearPoints();
        return false;
    }
    spectrum = s.spectra[which];
    return true;
}

// Clears the output when the side has no mass chromatogram.
bool TKSMoleculeMatchResult2::takeMIC(int side, TKSChromatogram& chromatogram) const
{
    if (!m_sides[side].hasMIC) {
        chromatogram.clearPoints();
        return false;
    }
    chromatogram = m_sides[side].mic;
    return true;
}

// --- TKSMoleculeMatcher2 ----------------------------------------------------------------

TKSMoleculeMatcher2::TKSMoleculeMatcher2()
    : m_positive{CIonSpec(L"H+", L"")},
      m_negative{CIonSpec(L"", L"H+")},
      m_dimers(false),
      m_maxChargePositive(1),
      m_maxChargeNegative(1),
      m_perMolecule(1),
      m_perSpectrum(1),
      m_msTolerance(5.0),
      m_msmsTolerance(10.0),
      m_toleranceInDa(false),
      m_threshold(0.5),
      m_collections{nullptr, nullptr, nullptr, nullptr}
{
}

// Defaults: [M+H]+ for positive and loss of H+ for negative, single molecules only, charge 1, one
// match per molecule and per spectrum, 5 and 10 ppm, threshold 0.5.
TKSMoleculeMatcher2::~TKSMoleculeMatcher2() = default;

// Both lists are stored even when some spec cannot be used; each spec is checked, since usable
// comes after the call. Without an element table nothing can be parsed and the lists are accepted
// as they are.
bool TKSMoleculeMatcher2::setAdducts(const std::vector<CIonSpec>& positive, const std::vector<CIonSpec>& negative)
{
    m_positive = positive;
    m_negative = negative;
    bool usable = true;
    const tindrel::ElementTablePtr table = m_table.data();
    if (!table)
        return true;
    tindrel::IonText adduct, loss;
    int charge = 0;
    for (const CIonSpec& s : positive)
        usable = tindrel::readSpec(s, *table, true, adduct, loss, charge) && usable;
    for (const CIonSpec& s : negative)
        usable = tindrel::readSpec(s, *table, false, adduct, loss, charge) && usable;
    return usable;
}

void TKSMoleculeMatcher2::getAdducts(std::vector<CIonSpec>& positive, std::vector<CIonSpec>& negative) const
{
    positive = m_positive;
    negative = m_negative;
}

void TKSMoleculeMatcher2::setMaximumChargeStates(int positive, int negative)
{
    m_maxChargePositive = positive;
    m_maxChargeNegative = negative;
}

void TKSMoleculeMatcher2::getMaximumChargeStates(int& positive, int& negative) const
{
    positive = m_maxChargePositive;
    negative = m_maxChargeNegative;
}

void TKSMoleculeMatcher2::setMZTolerance(double ms, double msms, bool inDa)
{
    m_msTolerance = ms;
    m_msmsTolerance = msms;
    m_toleranceInDa = inDa;
}

void TKSMoleculeMatcher2::getMZTolerance(double& ms, double& msms, bool& inDa) const
{
    ms = m_msTolerance;
    msms = m_msmsTolerance;
    inDa = m_toleranceInDa;
}

void TKSMoleculeMatcher2::setElementTable(const TKSElementTable* table)
{
    // Stores a copy, so the caller's table need not outlive the matcher; null stores an empty
    // table, on which matchMolecules returns false.
    m_table = table ? *table : TKSElementTable();
}

void TKSMoleculeMatcher2::setSpectra(const TKSMSCollection* msPositive, const TKSMSCollection* msmsPositive,
                                     const TKSMSCollection* msNegative, const TKSMSCollection* msmsNegative)
{
    // Only the pointers are kept; the collections must stay alive until matchMolecules returns.
    m_collections[0] = msPositive;
    m_collections[1] = msmsPositive;
    m_collections[2] = msNegative;
    m_collections[3] = msmsNegative;
}

bool TKSMoleculeMatcher2::matchMolecules(const std::vector<std::wstring>& molfiles,
                                         const std::vector<std::wstring>& moleculeIds)
{
    // Clears the collection pointers on every return path, failed checks included.
    struct Forget {
        const TKSMSCollection** collections;
        ~Forget() { std::fill(collections, collections + 4, nullptr); }
    } forget{m_collections};
    const tindrel::ElementTablePtr table = m_table.data();
    // Tolerances must be finite and not negative, and the threshold must not be NaN; a negative or
    // infinite threshold is accepted.
    const bool tolerances = std::isfinite(m_msTolerance) && m_msTolerance >= 0 && std::isfinite(m_msmsTolerance) &&
                            m_msmsTolerance >= 0 && !std::isnan(m_threshold);
    // On any failed check the results of the last successful match are kept.
    if (!table || molfiles.empty() || molfiles.size() != moleculeIds.size() || !tolerances)
        return false;
    tindrel::MatchRun run(*this, *table);
    if (!run.hasMS())
        return false;
    m_results = run.run(molfiles, moleculeIds);
    return true;
}

// --- serialisation ---------------------------------------------------------------

std::vector<unsigned char> TKSMoleculeMatcher2::image() const
{
    tindrel::ImageWriter w;
    // Positive specs are written before negative ones, each list as a count followed by adduct and
    // loss pairs; deserialize reads them in this order.
    for (const std::vector<CIonSpec>* list : {&m_positive, &m_negative}) {
        w.u32(static_cast<uint32_t>(list->size()));
        for (const CIonSpec& s : *list) {
            w.text(s.adduct);
            w.text(s.loss);
        }
    }
    w.boolean(m_dimers);
    w.i32(m_maxChargePositive);
    w.i32(m_maxChargeNegative);
    w.i32(m_perMolecule);
    w.i32(m_perSpectrum);
    w.f64(m_msTolerance);
    w.f64(m_msmsTolerance);
    w.boolean(m_toleranceInDa);
    w.f64(m_threshold);
    w.u32(static_cast<uint32_t>(m_results.size()));
    for (const TKSMoleculeMatchResult2& r : m_results)
        tindrel::ResultCodec::write(w, r);
    return w.image(tindrel::kMatcherMagic, tindrel::kMatcherVersion);
}

size_t TKSMoleculeMatcher2::getSerializedSize() const
{
    // Builds the whole image just to measure it; serialize builds it again.
    return image().size();
}

bool TKSMoleculeMatcher2::serialize(unsigned char* buffer, size_t size) const
{
    // The image is built afresh here, so settings changed after getSerializedSize can change the
    // size needed.
    return tindrel::copyImage(image(), buffer, size);
}

bool TKSMoleculeMatcher2::deserialize(const unsigned char* data, size_t size)
{
    uint32_t version = 0;
    const unsigned char* payload = nullptr;
    size_t payloadSize = 0;
    if (!tindrel::openImage(data, size, tindrel::kMatcherMagic, tindrel::kMatcherVersion, version, payload,
                            payloadSize))
        return false;
    tindrel::ImageReader r(payload, payloadSize);
    // Everything is read into locals first and assigned only after the reader is at its end, so
    // any failure leaves the matcher unchanged.
    std::vector<CIonSpec> lists[2];
    for (std::vector<CIonSpec>& list : lists) {
        uint32_t n = 0;
        if (!r.count(n, 8))
            return false;
        list.resize(n);
        for (CIonSpec& s : list)
            if (!r.text(s.adduct) || !r.text(s.loss))
                return false;
    }
    bool dimers = false, inDa = false;
    int32_t maxPositive = 0, maxNegative = 0, perMolecule = 0, perSpectrum = 0;
    double ms = 0, msms = 0, threshold = 0;
    uint32_t n = 0;
    if (!r.boolean(dimers) || !r.i32(maxPositive) || !r.i32(maxNegative) || !r.i32(perMolecule) ||
        !r.i32(perSpectrum) || !r.f64(ms) || !r.f64(msms) || !r.boolean(inDa) || !r.f64(threshold) ||
        !r.count(n, 4))
        return false;
    std::vector<TKSMoleculeMatchResult2> results;
    for (uint32_t i = 0; i < n; ++i) {
        TKSMoleculeMatchResult2 result;
        if (!tindrel::ResultCodec::read(r, result))
            return false;
        results.push_back(std::move(result));
    }
    if (!r.atEnd())
        return false;
    // The settings restored here are not checked again; matchMolecules checks them before its next
    // run.
    m_positive = std::move(lists[0]);
    m_negative = std::move(lists[1]);
    m_dimers = dimers;
    m_maxChargePositive = maxPositive;
    m_maxChargeNegative = maxNegative;
    m_perMolecule = perMolecule;
    m_perSpectrum = perSpectrum;
    m_msTolerance = ms;
    m_msmsTolerance = msms;
    m_toleranceInDa = inDa;
    m_threshold = threshold;
    m_results = std::move(results);
    return true;
}
