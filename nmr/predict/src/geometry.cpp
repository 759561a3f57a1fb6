// Internal to Cartesian coordinates, vector routines, neighbour lists two
// and three bonds away, and the validation of a molecule.
#include "geometry.h"

#include <charconv>
#include <cmath>
#include <string>

#include "common.h"
#include "routines.h"
#include "units.h"

namespace velmar {

// Writes the difference vector xyz(i) − xyz(j), pointing from atom j to atom i; the coordinate
// rows are 1-based with columns 1 to 3, while v is 0-based.
void relvec(float v[3], int i, int j)
{
    for (int k = 0; k < 3; ++k)
        v[k] = geom.xyz(i, k + 1) - geom.xyz(j, k + 1);
}

// Euclidean length of v, returned through the reference.
void mag(float& r, const float v[3])
{
    r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Divides v by its own length from mag. A zero-length v gives non-finite components; dihedl tests
// its later dot product for that case.
void univec(float u[3], const float v[3])
{
    float r;
    mag(r, v);
    for (int k = 0; k < 3; ++k)
        u[k] = v[k] / r;
}

// Cross product c = a × b. Each component of c is written while a and b are still being read, so c
// must be a different array from both; every caller here passes distinct arrays.
void vecprd(float c[3], const float a[3], const float b[3])
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// Dot product of a and b, returned through the reference s.
void sclprd(const float a[3], const float b[3], float& s)
{
    s = 0.0f;
    for (int k = 0; k < 3; ++k)
        s += a[k] * b[k];
}

// Looks up a fixed radius by type number. Only type 14 depends on the flag (1.20 instead of 1.17),
// and any number not listed gives zero.
float covalentRadius(int element, bool siliconOfZMatrix)
{
    switch (element) {
    case 1: return 0.28f;
    case 2: return -5.0f;
    case 6: return 0.77f;
    case 7: return 0.70f;
    case 8: return 0.66f;
    case 9: return 0.64f;
    case 14: return siliconOfZMatrix ? 1.20f : 1.17f;
    case 15: return 1.10f;
    case 16: return 1.04f;
    case 17: return 0.99f;
    case 34: return 1.10f;
    case 35: return 1.14f;
    case 53: return 1.33f;
    case 55: return 0.70f;
    case 56: return 0.61f;
    case 57: return 0.66f;
    case 58: return 0.66f;
    case 59: return 0.60f;
    case 60: return 0.66f;
    default: return 0.0f;  // also every element outside the table
    }
}

namespace {

// True when all three coordinates of atom j are finite. coord calls it after placing every atom,
// to reject the molecule if a construction step produced NaN or infinity.
bool finite3(int j)
{
    return std::isfinite(geom.xyz(j, 1)) && std::isfinite(geom.xyz(j, 2)) && std::isfinite(geom.xyz(j, 3));
}

// Unit vector pointing from atom b to atom a.
void unit(float u[3], int a, int b)
{
    float v[3];
    relvec(v, a, b);
    univec(u, v);
}

}  // namespace

namespace {

// A reference atom of atom j that lies outside the molecule rejects it.
bool refsInside(int j, int count)
{
    // Checks the first count reference columns of atom j. The first index outside 1..natoms, such
    // as a zero or an index above the atom count, rejects the molecule, and false makes coord stop
    // before that index reaches geom.xyz.
    for (int k = 1; k <= count; ++k) {
        int r = geom.nref(j, k);
        if (r < 1 || r > geom.natoms) {
            rejectMolecule("ATOM " + std::to_string(j) + " REFERS TO ATOM " + std::to_string(r) +
                           " OUTSIDE THE MOLECULE");
            return false;
        }
    }
    return true;
}

}  // namespace

// Builds Cartesian coordinates from internal ones. Atom j lies geo(j,1) from nref(j,1); geo(j,2)
// and geo(j,3) are angles in degrees, converted with degrad. Atom 1 sits at the origin, atom 2 on
// the z axis and atom 3 in the xz plane. Every later atom is placed from three reference atoms, so
// they must already have coordinates. The third value is a dihedral or a second bond angle, chosen
// by nref(j,4).
void coord()
{
    const int n = geom.natoms;
    // Static, indexed by atom number, and filled only from atom 3 on, because atoms 1 and 2 need
    // no angles.
    static Vec<float, kMaxAtoms> alpha, beta;
    for (int j = 3; j <= n; ++j) {
        alpha(j) = geom.geo(j, 2) * geom.degrad;
        beta(j) = geom.geo(j, 3) * geom.degrad;
    }
    if (n < 1)
        return;
    for (int k = 1; k <= 3; ++k)
        geom.xyz(1, k) = 0.0f;
    if (n < 2)
        return;
    geom.xyz(2, 1) = 0.0f;
    geom.xyz(2, 2) = 0.0f;
    // Atom 2 goes straight up the z axis at its bond length.
    geom.xyz(2, 3) = geom.geo(2, 1);
    if (n < 3)
        return;
    // Atom 2 needs one valid reference and atom 3 needs two, so both are checked before any of
    // their references is read.
    if (!refsInside(2, 1) || !refsInside(3, 2))
        return;
    geom.xyz(3, 1) = geom.geo(3, 1) * std::sin(alpha(3));
    geom.xyz(3, 2) = 0.0f;
    // Atom 3 is bonded either to atom 1 (at the origin) or to atom 2. In the second case its z is
    // measured back down from atom 2. Example: geo(2,1)=1.5, geo(3,1)=1.0, angle 90°, nref(3,1)=2
    // gives x=1.0, z=1.5.
    if (geom.nref(3, 1) == 1)
        geom.xyz(3, 3) = geom.geo(3, 1) * std::cos(alpha(3));
    else
        geom.xyz(3, 3) = geom.xyz(2, 3) - geom.geo(3, 1) * std::cos(alpha(3));

    int first = 4;
    // If atom 3 fell on the z axis (angle 0° or 180°), there is no plane to take a dihedral
    // against. Atoms are then kept on the axis for as long as the atom before them is on it.
    if (std::fabs(geom.xyz(3, 1)) < 1e-5f) {
        // collinear start: stay on the z axis while the previous atom is on it
        int i = 4;
        while (i <= n && std::fabs(geom.xyz(i - 1, 1)) < 1e-5f) {
            if (!refsInside(i, 2))
                return;
            int na = geom.nref(i, 1), nb = geom.nref(i, 2);
            geom.xyz(i, 1) = geom.geo(i, 1) * std::sin(alpha(i));
            geom.xyz(i, 2) = 0.0f;
            float d = geom.geo(i, 1) * std::cos(alpha(i));
            // The sign of d follows the direction from nb to na, so an angle of 180° continues the
            // chain. Example: na at z=1.5, nb at z=0, length 1.2, angle 180° gives d=−1.2 and
            // z=2.7.
            if (geom.xyz(na, 3) - geom.xyz(nb, 3) < 0.0f)
                d = -d;
            geom.xyz(i, 3) = geom.xyz(na, 3) - d;
            ++i;
        }
        // first is the first atom that needs the general three-reference construction.
        first = i;
    }
    for (int j = first; j <= n; ++j) {
        if (!refsInside(j, 3))
            return;
        int na = geom.nref(j, 1), nb = geom.nref(j, 2), nc = geom.nref(j, 3);
        float sa = std::sin(alpha(j)), ca = std::cos(alpha(j));
        float sb = std::sin(beta(j)), cb = std::cos(beta(j));
        float l1[3], l2[3];
        // A zero in column 4 means geo(j,3) is a dihedral. Any other value means it is a second
        // bond angle, and that value multiplies the out-of-plane part below, so its sign picks the
        // side of the reference plane.
        if (geom.nref(j, 4) == 0) {
            unit(l1, nb, nc);
            unit(l2, na, nb);
            float c12;
            sclprd(l1, l2, c12);
            // den is the squared sine of the angle between the two reference bonds. Near zero, the
            // frame built from them is undefined. Writing !(den > 1e-6) also rejects a NaN den.
            float den = 1.0f - c12 * c12;
            if (!(den > 1e-6f)) {
                rejectMolecule("REFERENCE ATOMS OF ATOM " + std::to_string(j) + " ARE COLLINEAR");
                return;
            }
            float l3[3], l4[3];
            // l3 = l1 × l2 divided by the sine gives a unit normal to the reference plane. l4 = l3
            // × l2 lies in that plane, at right angles to the bond direction l2.
            vecprd(l3, l1, l2);
            float s = std::sqrt(den);
            for (float& x : l3)
                x /= s;
            vecprd(l4, l3, l2);
            // The bond angle sets the component −cos α along l2 (from na back toward nb). The
            // dihedral β splits the perpendicular part sin α between the in-plane l4 and the
            // normal l3.
            for (int k = 0; k < 3; ++k)
                geom.xyz(j, k + 1) =
                    geom.xyz(na, k + 1) + geom.geo(j, 1) * (sa * cb * l4[k] - ca * l2[k] + sb * sa * l3[k]);
        } else {
            // l1 points from nc to na and l2 from na to nb. The negated dot product zeta is the
            // cosine of the angle nc–na–nb between the two reference bonds.
            unit(l1, na, nc);
            unit(l2, nb, na);
            float zeta;
            sclprd(l1, l2, zeta);
            zeta = -zeta;
            float den = 1.0f - zeta * zeta;
            if (!(den > 1e-6f)) {
                rejectMolecule("REFERENCE ATOMS OF ATOM " + std::to_string(j) + " ARE COLLINEAR");
                return;
            }
            // a and b are the coefficients of l1 and l2 that reproduce the two requested bond
            // angles at na. The rest of the unit length, d, goes along the normal l1 × l2.
            float a = (zeta * ca - cb) / den;
            float b = (ca - zeta * cb) / den;
            float gamma;
            // gamma is the angle between the two reference bonds, recovered from zeta through
            // atan. Adding pi for negative zeta keeps it in 0..pi.
            if (zeta == 0.0f)
                gamma = geom.pi / 2.0f;
            else {
                gamma = std::atan(std::sqrt(den) / zeta);
                if (zeta < 0.0f)
                    gamma += geom.pi;
            }
            float d = 0.0f;
            // When α + γ + β equals 360°, the atom lies in the reference plane, so d stays zero.
            // This also avoids a square root of a slightly negative rounding result.
            if (std::fabs(alpha(j) + gamma + beta(j) - 2.0f * geom.pi) >= 1e-5f)
                d = static_cast<float>(geom.nref(j, 4)) * std::sqrt(cb * a + 1.0f - ca * b) / std::sqrt(den);
            float v[3];
            vecprd(v, l1, l2);
            for (int k = 0; k < 3; ++k)
                geom.xyz(j, k + 1) = geom.xyz(na, k + 1) + geom.geo(j, 1) * (d * v[k] + b * l2[k] + a * l1[k]);
        }
    }
    // This last sweep catches coordinates that became non-finite, for example from a zero-length
    // reference bond in unit().
    for (int j = 1; j <= n; ++j)
        if (!finite3(j)) {
            rejectMolecule("NO COORDINATES FOR ATOM " + std::to_string(j) + " FROM ITS REFERENCE ATOMS");
            return;
        }
}

// Builds two lists for each atom from the bond list ialf: ibet holds atoms two bonds away and igam
// holds atoms three bonds away. Column 1 of each row holds the count and the entries start in
// column 2. The whole ibet table is filled before igam because igam reads ibet. Overflowing either
// limit rejects the molecule and returns at once.
void betgam()
{
    const int n = geom.natoms;
    for (int i = 1; i <= n; ++i) {
        int nb = 0;
        for (int ka = 2; ka <= geom.ialf(i, 1) + 1; ++ka) {
            int a = geom.ialf(i, ka);
            for (int kb = 2; kb <= geom.ialf(a, 1) + 1; ++kb) {
                int b = geom.ialf(a, kb);
                if (b == i)
                    continue;
                // The limit is tested before writing, so a row never overflows. The molecule is
                // rejected at the first atom that would exceed it.
                if (nb == kMaxBeta) {
                    rejectMolecule("MORE THAN 12 ATOMS TWO BONDS FROM ATOM " + std::to_string(i));
                    return;
                }
                // The pre-increment stores the first atom found in column 2, leaving column 1 free
                // for the count written afterwards.
                geom.ibet(i, ++nb + 1) = b;
            }
        }
        geom.ibet(i, 1) = nb;
    }
    for (int i = 1; i <= n; ++i) {
        int ng = 0;
        for (int kb = 2; kb <= geom.ibet(i, 1) + 1; ++kb) {
            int b = geom.ibet(i, kb);
            for (int kc = 2; kc <= geom.ialf(b, 1) + 1; ++kc) {
                int c = geom.ialf(b, kc);
                bool skip = false;
                // c is skipped when it is already a direct neighbour, already two bonds away, or
                // already listed, so each atom appears once in igam(i).
                for (int k = 2; k <= geom.ialf(i, 1) + 1 && !skip; ++k)
                    skip = geom.ialf(i, k) == c;
                for (int k = 2; k <= geom.ibet(i, 1) + 1 && !skip; ++k)
                    skip = geom.ibet(i, k) == c;
                for (int k = 2; k <= ng + 1 && !skip; ++k)
                    skip = geom.igam(i, k) == c;
                if (skip)
                    continue;
                if (ng == kMaxGamma) {
                    rejectMolecule("MORE THAN 36 ATOMS THREE BONDS FROM ATOM " + std::to_string(i));
                    return;
                }
                geom.igam(i, ++ng + 1) = c;
            }
        }
        geom.igam(i, 1) = ng;
    }
}

namespace {

// Type numbers the program accepts; testin marks every other type as invalid.
bool validType(int t)
{
    return t == 1 || t == 2 || (t >= 6 && t <= 11) || (t >= 14 && t <= 17) || t == 34 || t == 35 || t == 53 ||
           (t >= 55 && t <= 62);
}

// Outside 1..kTypes it returns two blanks, so the listing never indexes symb out of range.
std::string_view symbolOf(int t)
{
    if (t < 1 || t > kTypes)
        return "  ";  // no symbol outside the type table
    return textOf(micro.symb(t));
}

}  // namespace

// True for the listed type numbers. matrix uses it to keep atoms of these types out of the
// bond-twist correction.
bool chtest(int32_t t)
{
    switch (t) {
    case 1: case 2: case 3: case 9: case 10: case 11: case 17: case 18: case 19: case 35: case 53: case 59:
    case 60: case 61:
        return true;
    default:
        return false;
    }
}

// Validates a molecule after its coordinates exist. It fills the full distance matrix, warns about
// pairs closer than 0.6, and lists invalid types on units 6 and 12. It also gives missing pi bond
// parameters a default and then checks the charge divisors. rejectStackedAtoms reads dist, so this
// must run first.
void testin()
{
    const int n = geom.natoms;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            float v[3];
            relvec(v, i, j);
            mag(geom.dist(i, j), v);
        }
    // Only the lower triangle is scanned, so each pair is warned about once.
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j < i; ++j)
            if (geom.dist(i, j) < 0.6f)
                writef(12, "(/,/,3X,30HWARNING, DISTANCE BETWEEN ATOM,I4,9H AND ATOM,I4,3H = ,F7.3)",
                       {i, j, geom.dist(i, j)});
    bool rejected = false;
    std::string firstInvalid;
    for (int i = 1; i <= n; ++i) {
        int t = geom.itype(i);
        if (!validType(t)) {
            for (int u : {6, 12})
                writef(u, "(/,/,3X,15HINVALID ATOM NO,I5,5X,4HNAME,A4,5X,9HATOMIC NO,I5)", {i, symbolOf(t), t});
            // Only the first invalid atom becomes the rejection reason; all of them are still
            // listed.
            if (!rejected)
                firstInvalid = "INVALID ATOM NO " + std::to_string(i) + " (ATOMIC NO " + std::to_string(t) + ")";
            rejected = true;
        }
        if (t < 1 || t > kTypes)
            continue;  // no parameters to look at
        for (int k = 2; k <= geom.ialf(i, 1) + 1; ++k) {
            int u = geom.itype(geom.ialf(i, k));
            if (u < 1 || u > kTypes)
                continue;
            // Both types have a positive ah but ak is near zero. Writing 0.5 into the shared table
            // changes it for every later molecule as well, since the table is loaded once per run.
            if (huch.ah(t) > 0.0f && huch.ah(u) > 0.0f && huch.ak(t, u) < 0.01f) {
                writef(12, "(/,/,3X,25HUNPARAMETERIZED PI SYSTEM,3X,A2,1H-,A2,30HSET DEFAULT VALUE OF AK = 0.50)",
                       {symbolOf(t), symbolOf(u)});
                huch.ak(t, u) = 0.5f;
            }
        }
    }
    // The divisor check runs only when all types are valid.
    if (!rejected) {
        std::string why;
        if (!chargeDivisorsValid(why))
            rejectMolecule("ZERO DIVISOR: " + why);
    }
    if (rejected) {
        for (int u : {6, 12})
            writef(u, "(/,/,3X,31H**********  INVALID ATOM FOUND-,32HPROGRAM TERMINATING  ***********,/,/)");
        // despite its words the run goes on with the next molecule
        rejectMolecule(firstInvalid);
    }
}

// Rejects the molecule at the first pair found closer than kStacked and names that pair with its
// distance to three decimals, for example "0.125".
void rejectStackedAtoms()
{
    // Atoms nearer than this lie on each other (the shortest bond, H2's, is
    // 0.74 A): every distance term of the shifts is meaningless, methyl
    // protons came out at 9 to 10 ppm and numbers overflowed their fields.
    constexpr float kStacked = 0.3f;
    const int n = geom.natoms;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j < i; ++j)
            if (geom.dist(i, j) < kStacked) {
                // Only distances below 0.3 reach this point, so the fixed three-decimal text
                // always fits in 32 characters.
                char apart[32];
                const auto r = std::to_chars(apart, apart + sizeof apart, static_cast<double>(geom.dist(i, j)),
                                             std::chars_format::fixed, 3);
                rejectMolecule("ATOMS " + std::to_string(i) + " AND " + std::to_string(j) + " LIE " +
                               std::string(apart, r.ptr) + " A APART");
                return;
            }
}

// Angle in 0..pi between two planes. In mode 0 this is the dihedral a1–a2–a3–a4 about the bond
// a2–a3. In mode 1 the second normal is the part of the normal of the plane a4–a3–a5 that lies
// perpendicular to the bond a3–a2. That measures the twist about the bond even when a3 is
// pyramidal.
void dihedl(float& theta, int a1, int a2, int a3, int a4, int a5, int mode)
{
    float r1[3], r2[3], r3[3], p1[3], p2[3];
    if (mode == 1) {
        float r4[3], p3[3], p4[3];
        relvec(r1, a1, a3);
        relvec(r2, a2, a3);
        relvec(r3, a4, a3);
        relvec(r4, a5, a3);
        vecprd(p1, r1, r2);
        vecprd(p3, r3, r4);
        vecprd(p4, p3, r2);
        vecprd(p2, p4, r2);
    } else {
        relvec(r1, a2, a3);
        relvec(r2, a4, a3);
        relvec(r3, a1, a2);
        vecprd(p1, r1, r2);
        vecprd(p2, r1, r3);
    }
    float u1[3], u2[3], u3[3], c;
    univec(u1, r1);
    univec(u2, r2);
    univec(u3, r3);
    float s12, s13;
    sclprd(u1, u2, s12);
    sclprd(u1, u3, s13);
    // Nearly collinear vectors (|cos| within 1e-6 of 1) leave a plane undefined, so the angle is
    // reported as zero.
    if (std::fabs(std::fabs(s12) - 1.0f) < 1.0e-6f || std::fabs(std::fabs(s13) - 1.0f) < 1.0e-6f) {
        theta = 0.0f;
        return;
    }
    float q1[3], q2[3];
    univec(q1, p1);
    univec(q2, p2);
    sclprd(q1, q2, c);
    if (!std::isfinite(c))
        c = 1.0f;  // a zero-length plane normal: no angle
    // Rounding can push the cosine just past ±1, where acos would return NaN.
    if (c > 1.0f)
        c = 1.0f;
    if (c < -1.0f)
        c = -1.0f;
    theta = std::acos(c);
}

}  // namespace velmar
