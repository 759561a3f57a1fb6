// An atom's valence and implicit hydrogens: the one rule of the core
// library's molfile reader (TKSMolecule) and of the plug-in's molecule
// record (TMolecule), as RDKit counts them.
//
// 1. A valence field (V2000 columns 49-51) counts the atom's bonds and
//    hydrogens as they are, its charge and unpaired electrons already
//    in it: the hydrogens are the field less the bonds (15: none).
// 2. Else an atom of unknown valence takes no hydrogens. The d- and
//    f-block elements (and anything outside 1 to 118) have no standard
//    valence: the reader passes theirs as unknown (its table's valence
//    of 2 for them counts double bond equivalents only); the record
//    passes the valence its source stated, unknown (-1) unless stated.
// 3. Else the atom's valence, changed by the charge: groups
//    15 to 18 gain a bond per positive charge and lose one per negative
//    charge (NH4+, OH-); group 13 the other way round, since B- holds four
//    bonds like C (BH4-), and so do antimony and bismuth, the metals of
//    group 15 (a Bi3+ or Sb3+ salt's cation is bare, not BiH6+; RDKit
//    counts them so); hydrogen (deuterium and tritium included: pass
//    atomic number 1), group 14 and the metals lose one for either sign
//    (CH3+, CH3-). Phosphorus, sulfur, iodine and their heavier
//    neighbours (As, Se, Sn, Sb, Te, Xe, Pb, Bi) rise by 2 as often as
//    their bonds and unpaired electrons need (H-P(=O)(OR)2 keeps its
//    hydrogen, R3SnH its own). A doublet radical takes one bond, a singlet
//    or triplet two. The hydrogens are what that valence leaves of the
//    bonds, never below 0.
// 4. Bonds by their V2000 type: single 1, double 2, triple 3, aromatic
//    1.5, the query types 5 to 8 one; the sum is rounded down (benzene's
//    carbon holds 3 of its 4 in two aromatic bonds, naphthalene's fusion
//    carbon 4.5). When the valence rises (rule 3) an aromatic bond counts
//    1: thiophene's sulfur keeps valence 2.
//
// The record passes what it carries: the plug-in's TMolecule has no
// valence field and no radical (its valence is the one its source states;
// a source that knows a molfile's fields and radicals fills the record's
// cache with the reader's count), so rules 2 to 4 are its whole rule.
#pragma once

#include <algorithm>
#include <cstdint>

namespace ks::chem {

// The main-group column of an atomic number (1, 2, 13 to 18); 0 for the
// transition metals, the lanthanides and actinides and anything outside 1
// to 118.
inline int mainGroup(int64_t number)
{
    struct Period {
        int first, length;
    };
    static constexpr Period kPeriods[] = {{1, 2}, {3, 8}, {11, 8}, {19, 18}, {37, 18}, {55, 32}, {87, 32}};
    for (const Period& p : kPeriods) {
        const int64_t at = number - p.first;
        if (at < 0 || at >= p.length)
            continue;
        if (p.length == 2)
            return at == 0 ? 1 : 18;
        if (at < 2)
            return int(at) + 1;
        if (at >= p.length - 6)
            return int(18 - (p.length - 1 - at));
        return 0;
    }
    return 0;
}

// Whether the element has a standard valence (rule 2).
inline bool hasStandardValence(int64_t number)
{
    return mainGroup(number) != 0;
}

// The valence the reader passes for an element whose table gives it
// `tableValence`: unknown (-1) without a standard valence (rule 2).
inline int64_t standardValence(int64_t number, int64_t tableValence)
{
    return hasStandardValence(number) ? tableValence : -1;
}

// What a charge q adds to the valence of an atom of atomic number
// `number` (negative: what it takes away). Arguments in 64 bits, so that
// records holding any int32 do not overflow.
inline int64_t chargeValenceShift(int64_t number, int64_t charge)
{
    const int group = number == 1 ? 14 : mainGroup(number);
    if (group == 13 || number == 51 || number == 83)  // Sb, Bi
        return -charge;
    if (group >= 15)
        return charge;
    return charge < 0 ? charge : -charge;
}

// The elements whose valence rises in steps of two (rule 3).
inline bool expandsValence(int64_t number)
{
    switch (number) {
    case 15:  // P
    case 16:  // S
    case 33:  // As
    case 34:  // Se
    case 50:  // Sn
    case 51:  // Sb
    case 52:  // Te
    case 53:  // I
    case 54:  // Xe
    case 82:  // Pb
    case 83:  // Bi
        return true;
    default:
        return false;
    }
}

// What the bonds of an atom take from its valence (rule 4): add each
// bond's V2000 type; types outside 1 to 8 take nothing.
struct BondSum {
    int64_t halves = 0;  // bond orders in halves: aromatic 3
    int64_t least = 0;   // aromatic and query bonds counted 1

    void add(int64_t type)
    {
        if (type >= 1 && type <= 3) {
            halves += 2 * type;
            least += type;
        } else if (type == 4) {
            halves += 3;
            least += 1;
        } else if (type >= 5 && type <= 8) {
            halves += 2;
            least += 1;
        }
    }
    // The sum of the orders, rounded down.
    int64_t order() const { return halves / 2; }
};

struct AtomValence {
    int64_t number = 0;    // atomic number (1 for D and T)
    int64_t valence = -1;  // before charge and bonds; -1 unknown (rule 2)
    int64_t charge = 0;
    int64_t unpaired = 0;  // 0, 1 (doublet) or 2 (singlet, triplet)
    int64_t field = 0;     // the valence field: 0 none, 15 zero, else the valence
    BondSum bonds;
};

// The element's valence at the atom's charge, raised by 2 as often as
// `need` asks for the elements that rise (rule 3); in closed form, since a
// record may claim any number of bonds.
inline int64_t valenceAtCharge(const AtomValence& a, int64_t need)
{
    int64_t v = a.valence + chargeValenceShift(a.number, a.charge);
    if (expandsValence(a.number) && v < need)
        v += 2 * ((need - v + 1) / 2);
    return v;
}

inline int64_t implicitHydrogens(const AtomValence& a)
{
    int64_t valence = 0;
    if (a.field > 0)
        valence = a.field == 15 ? 0 : a.field;
    else if (a.valence < 0)
        return 0;
    else
        valence = valenceAtCharge(a, a.bonds.least + a.unpaired) - a.unpaired;
    return std::max<int64_t>(0, valence - a.bonds.order());
}

// The unpaired electrons a valence field leaves where the file states no
// radical, as RDKit reads them (a writer's way to say "radical": a methyl
// radical as C with valence 3, a lone F atom with 15). Bonds drawn beyond
// the field take their electrons first, so a field below the bonds leaves
// no more unpaired than the bonds do. An atom of unknown valence (rule 2)
// has one when its electrons (atomic number less charge) are odd: Cu,
// Cu2+, Fe+.
inline int64_t unpairedOfValenceField(const AtomValence& a)
{
    if (a.field <= 0)
        return 0;
    if (a.valence < 0)
        return (a.number - a.charge) % 2 != 0 ? 1 : 0;
    const int64_t held = std::max<int64_t>(a.field == 15 ? 0 : a.field, a.bonds.order());
    return std::max<int64_t>(0, valenceAtCharge(a, held) - held);
}

}  // namespace ks::chem
