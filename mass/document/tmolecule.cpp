/*
 * Derives what a molecule record answers. addAtom and addBond build the atom and bond lists with
 * cross-references. implicitHydrogenCount works out each atom's implicit hydrogens by the valence
 * rule and caches them in the atom, and symbolCount, formula and molecularWeight are built on
 * those counts, so addBond resets the cache of both atoms it joins.
 */
#include "tmolecule.h"

#include "ksvalence.h"
#include "molfile.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

const QString kCarbon = QStringLiteral("C");
const QString kHydrogen = QStringLiteral("H");

// Count and charge arithmetic of records that may hold any int32: kept in
// 64 bits and clamped, so that no sum overflows.
int32_t clampToInt32(int64_t v)
{
    // Pins a 64-bit sum to the int32 range: 3000000000 becomes 2147483647 and -3000000000 becomes
    // -2147483648.
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

QString TAtom::symbol() const
{
    return element ? element->symbolText() : QString();
}

QList<int32_t> TAtom::valenceList() const
{
    return element ? element->valenceList() : QList<int32_t>{0};
}

void TAtom::setElement(const QString& symbolText)
{
    // A symbol the table lacks gives its default record, so element is not null after this call.
    element = &TPeriodicTable::instance()->lookup(symbolText);
}

int TMolecule::addAtom(const TAtom& atom)
{
    atoms.append(atom);
    return atoms.size() - 1;
}

int TMolecule::addBond(const TBond& bond)
{
    const int index = bonds.size();
    bonds.append(bond);
    const int32_t ends[2] = {bond.first, bond.second};
    for (int k = 0; k < 2; ++k) {
        const int32_t a = ends[k];
        // An end that names no atom gets no reference, but the bond itself is still appended, so
        // bondAt finds it.
        if (a < 0 || a >= atoms.size())
            continue;
        TAtom& atom = atoms[a];
        // ends[1 - k] is the other end, so each atom's reference holds its neighbour's index.
        atom.bondRefs.append(TBondRef{ends[1 - k], index});
        atom.implicitHydrogens = -1;
    }
    return index;
}

const TAtom* TMolecule::atomAt(int index) const
{
    return index >= 0 && index < atoms.size() ? &atoms.at(index) : nullptr;
}

const TBond* TMolecule::bondAt(int index) const
{
    return index >= 0 && index < bonds.size() ? &bonds.at(index) : nullptr;
}

int32_t TMolecule::implicitHydrogenCount(int index) const
{
    const TAtom* atom = atomAt(index);
    if (!atom || !atom->element || atom->valence == -1)
        return -1;
    // A cached count is answered as it is, even one a source filled in. Only -1, which addBond
    // resets it to, causes a new computation.
    if (atom->implicitHydrogens != -1)
        return atom->implicitHydrogens;
    // The record has no valence field and no radical: the rule's other
    // parts (ksvalence.h).
    ks::chem::AtomValence facts;
    facts.number = atom->element->chemicalNumber();
    facts.valence = atom->valence;
    facts.charge = atom->charge;
    for (const TBondRef& ref : atom->bondRefs)
        if (const TBond* bond = bondAt(ref.bond))
            facts.bonds.add(bond->type);
    atom->implicitHydrogens = clampToInt32(ks::chem::implicitHydrogens(facts));
    return atom->implicitHydrogens;
}

int32_t TMolecule::symbolCount(const QString& symbol) const
{
    int64_t count = 0;
    // For "H" the count mixes explicit hydrogen atoms with the implicit hydrogens of all other
    // atoms. A carbon whose implicit count is 3, bonded to one "H" atom, gives 1 + 3 = 4, and an
    // unknown count of -1 adds 0.
    const bool hydrogen = symbol == kHydrogen;
    for (int i = 0; i < atoms.size(); ++i) {
        const QString s = atoms.at(i).symbol();
        if (s == symbol)
            ++count;
        else if (hydrogen)
            count += std::max(implicitHydrogenCount(i), 0);
    }
    return clampToInt32(count);
}

QString TMolecule::formula() const
{
    QStringList symbols;
    for (const TAtom& atom : atoms) {
        const QString s = atom.symbol();
        if (!s.isEmpty() && !symbols.contains(s))
            symbols.append(s);
    }
    const int32_t hydrogens = symbolCount(kHydrogen);
    // Implicit hydrogens alone put "H" in the formula, even when no atom is hydrogen.
    if (hydrogens != 0 && !symbols.contains(kHydrogen))
        symbols.append(kHydrogen);
    // QString orders by UTF-16 code: upper case before lower case.
    std::sort(symbols.begin(), symbols.end());

    QString carbon, hydrogen, others;
    // Sorting puts "C" before "Cl" before "Na", and then carbon and hydrogen are taken out and put
    // in front. Atoms O, C, C with six hydrogens sort to C, H, O and give C2H6O.
    for (const QString& s : symbols) {
        const int32_t n = s == kHydrogen ? hydrogens : symbolCount(s);
        const QString text = n > 1 ? s + QString::number(n) : s;
        if (s == kCarbon)
            carbon = text;
        else if (s == kHydrogen)
            hydrogen = text;
        else
            others += text;
    }
    return carbon + hydrogen + others;
}

double TMolecule::molecularWeight() const
{
    const TPeriodicTable* table = TPeriodicTable::instance();
    double weight = 0;
    int64_t implicit = 0;
    for (int i = 0; i < atoms.size(); ++i) {
        const TAtom& atom = atoms.at(i);
        if (!atom.element)
            continue;
        // A labelled atom weighs its isotope: D2O is 20.03, not 18.02.
        weight += atom.isotope > 0 ? table->isotopeMass(*atom.element, atom.isotope) : atom.element->mass;
        // Atoms with symbol "H" add no implicit hydrogens, the same rule symbolCount follows, so
        // the weight and the formula agree.
        if (atom.symbol() != kHydrogen)
            implicit += std::max(implicitHydrogenCount(i), 0);
    }
    return weight + double(implicit) * table->lookup(kHydrogen).mass;
}

double TMolecule::largestCoordinate() const
{
    double largest = 0;
    for (const TAtom& atom : atoms)
        for (double c : {atom.x, atom.y, atom.z})
            if (std::isfinite(c))
                largest = std::max(largest, std::fabs(c));
    // With no atom, or with only zero and non-finite coordinates, the answer is 1.0, so that
    // scaledCoordinates never divides by 0.
    return largest == 0 ? 1.0 : largest;
}

std::array<double, 3> TMolecule::scaledCoordinates(const TAtom& atom, double scale)
{
    std::array<double, 3> out{};
    const double in[3] = {atom.x, atom.y, atom.z};
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(in[k]))
            continue;
        // With x = 5 and scale 10 the result is 50.
        out[k] = in[k] * 100 / scale;
        // A coordinate near the largest double overflows when multiplied
        // first; its quotient does not.
        if (!std::isfinite(out[k]))
            out[k] = in[k] / scale * 100;
        if (!std::isfinite(out[k]))
            out[k] = 0;
    }
    return out;
}

QString TMolecule::molfile(bool useCache) const
{
    if (useCache && !cachedMolfile.isEmpty())
        return cachedMolfile;
    // The fresh text is not stored into cachedMolfile, so each call that skips the cache writes
    // the molfile again.
    return QString::fromLatin1(writeMolfile(*this));
}
