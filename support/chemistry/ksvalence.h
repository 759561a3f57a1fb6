// The valence an atom's charge leaves it: the one rule of the core
// library's molfile reader and of the plug-in's molecule record, as RDKit
// counts it.
//
// An atom of groups 15 to 18 gains a bond per positive charge and loses
// one per negative charge (NH4+, OH-); group 13 the other way round, since
// B- holds four bonds like C (BH4-); hydrogen (deuterium and tritium
// included: pass atomic number 1), group 14 and the metals lose one for
// either sign (CH3+, CH3-).
#pragma once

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

// What a charge q adds to the valence of an atom of atomic number
// `number` (negative: what it takes away). Arguments in 64 bits, so that
// records holding any int32 do not overflow.
inline int64_t chargeValenceShift(int64_t number, int64_t charge)
{
    const int group = number == 1 ? 14 : mainGroup(number);
    if (group >= 15)
        return charge;
    if (group == 13)
        return -charge;
    return charge < 0 ? charge : -charge;
}

}  // namespace ks::chem
