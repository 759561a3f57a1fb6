// The main program: command line, files, control line and the loop over
// molecules.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common.h"
#include "ksfiles.h"
#include "routines.h"
#include "units.h"

namespace velmar {

void resetMolecule()
{
    geom.nbform = 0;
    huch.nchat = 0;
    geom.nsets = 0;
    geom.nring6 = 0;
    huch.ncnt = 0;
    cryst.ErrorFlag = 0;
    clearMoleculeRejected();
    geom.ibform.clear();
    huch.ichat.clear();
    huch.chat.clear();
    geom.iring6.clear();
    geom.iring5.clear();
    geom.itype.clear();
    geom.geo.clear();
    geom.nref.clear();
    geom.charge.clear();
    geom.shift.clear();
    geom.xyz.clear();
    geom.nhyd.clear();
    for (auto* v : {&geom.nnc, &geom.nnn58, &geom.nno, &geom.nnco, &geom.nnacyl, &geom.nnf, &geom.nncl,
                    &geom.nnbr, &geom.nni, &geom.nnn, &geom.nnn57, &geom.nns, &geom.nns61, &geom.nnn59,
                    &geom.nsring})
        v->clear();
    geom.neq.clear();
    geom.ringct.clear();
    huch.iarom.clear();
    huch.piexs.clear();
    huch.pielec.clear();
    geom.ialf.clear();
    geom.ibet.clear();
    geom.igam.clear();
    geom.dist.clear();
    huch.hmat.clear();
    geom.ieq.clear();
}

void readMolecule()
{
    switch (cryst.InputCode) {
    case 0:
        getmat();
        break;
    case 1:
    case 3:
    case 5:
    case 7:
        getmnd();
        break;
    case 2:
        getcsr();
        break;
    case 8:
        getinp();
        break;
    case 4:
    case 9:
        getsdf();
        break;
    default:
        break;  // refused when the control line was read
    }
}

namespace {

void readEquivalenceSets()
{
    if (geom.nsets > kMaxSets) {
        rejectMolecule("MORE THAN " + std::to_string(kMaxSets) + " EQUIVALENCE SETS");
        return;  // the set records cannot be told apart from what follows
    }
    static int32_t scratch[1000];
    for (int k = 1; k <= geom.nsets; ++k) {
        int32_t n = 0;
        readf(5, "(I3)", {n});
        geom.neq(k) = n;
        if (n < 0 || n > kMaxSetSize)
            rejectMolecule("EQUIVALENCE SET " + std::to_string(k) + " HAS " + std::to_string(n) + " MEMBERS");
        // an I3 field holds at most 999, so the scratch row always has room
        int32_t take = n < 0 ? 0 : n;
        std::vector<InItem> items;
        for (int m = 0; m < take; ++m)
            items.emplace_back(scratch[m]);
        readf(5, "(128I3)", items);
        for (int m = 1; m <= take && m <= kMaxSetSize; ++m) {
            int32_t a = scratch[m - 1];
            if (a < 1 || a > geom.natoms)
                rejectMolecule("EQUIVALENCE SET " + std::to_string(k) + " NAMES ATOM " + std::to_string(a) +
                               " OUTSIDE THE MOLECULE");
            else
                geom.ieq(k, m) = a;
        }
    }
}

void writeEquivalenceSets()
{
    for (int k = 1; k <= geom.nsets; ++k) {
        std::vector<OutItem> items;
        for (int m = 1; m <= geom.neq(k); ++m)
            items.emplace_back(geom.ieq(k, m));
        writef(12, "(1X,18HEQUIVALENT PROTONS,30(5X,2I3))", items);
    }
}

// A molecule as the diagnostics name it: its place in the input and the
// title the listing echoes, without trailing blanks.
std::string moleculeName(int molecule, bool forTerminal)
{
    std::string title = micro.title.str();
    title.erase(title.find_last_not_of(' ') + 1);
    std::string name = "molecule " + std::to_string(molecule);
    if (!title.empty())
        name += " \"" + (forTerminal ? ks::printableText(title) : title) + "\"";
    return name;
}

// One line on standard error for a molecule that was not computed: its
// name and the first reason.
void reportRejection(int molecule)
{
    std::string reason = rejectionReason();
    if (reason.empty())
        reason = "NOT COMPUTED";
    std::fflush(stdout);
    std::fprintf(stderr, "VELMAR: %s rejected: %s\n", moleculeName(molecule, true).c_str(),
                 ks::printableText(reason).c_str());
}

// A molecule without an explicit hydrogen atom leaves the shift file
// empty; implicit hydrogens are not added, so say why, on the listing and
// on standard error, once it is valid and before its charges are computed
// (for a large molecule that takes long). The molecule still counts as
// computed.
void reportNoHydrogens(int molecule)
{
    for (int i = 1; i <= geom.natoms; ++i)
        if (geom.itype(i) == 1)
            return;
    const char* what = ": no hydrogen atoms: no shifts";
    writef(12, "(/,1X,A)", {moleculeName(molecule, false) + what});
    std::fflush(stdout);
    std::fprintf(stderr, "VELMAR: %s%s\n", moleculeName(molecule, true).c_str(), what);
}

// One line on standard error, and in the listing, naming the molecule and
// the record, when a number of its result files did not fit its field and
// was written as asterisks. True when there was such a number.
bool reportStarredField(const std::string& forListing, const std::string& forTerminal)
{
    const std::string where = takeStarredWrite();
    if (where.empty())
        return false;
    const std::string what = ": a number too large for its field was written as asterisks: ";
    writef(12, "(/,1X,A)", {forListing + what + where});
    std::fflush(stdout);
    std::fprintf(stderr, "VELMAR: %s%s%s\n", forTerminal.c_str(), what.c_str(), ks::printableText(where).c_str());
    return true;
}

void computeMolecule(int molecule)
{
    hybrid();
    if (moleculeRejected())
        return;
    arings();
    if (moleculeRejected())
        return;
    int arom = 0;
    for (int i = 1; i <= geom.natoms; ++i)
        if (geom.itype(i) == 55 || geom.itype(i) == 58)
            ++arom;
    if (arom > 3)
        rincur();
    testin();
    if (cryst.ErrorFlag == 1)
        return;
    rejectStackedAtoms();
    if (cryst.ErrorFlag == 1)
        return;
    reportNoHydrogens(molecule);
    edens();
    if (cryst.ErrorFlag == 1)
        return;
    dipole();
    calcsh();
    if (cryst.DetailLevel > 0)
        calcj();
    switch (cryst.OutputMode) {
    case 0:
        outmat();
        break;
    case 1:
        outmnd();
        break;
    case 2:
        outcsr();
        break;
    default:
        break;
    }
    if (geom.nsets > 0)
        writeEquivalenceSets();
}

}  // namespace

void symmetrizeParameters()
{
    for (int i = 1; i <= kTable; ++i)
        for (int j = 1; j <= i; ++j) {
            huch.ak(j, i) = huch.ak(i, j);
            huch.factor(j, i) = huch.factor(i, j);
        }
}

namespace {

// The file names of the command line, at most kMaxFileName characters
// each. A longer name is refused, not cut: the cut name is another file
// (an existing one would be overwritten, two units could share one).
constexpr size_t kMaxFileName = 256;
const char* const kArgumentFiles[8] = {nullptr,          "parameter file", "molecule input", "listing",
                                       "shift file",     "coupling file",  "pi-excess file", "solvent file"};

bool fileNamesFit(int argc, char** argv)
{
    for (int k = 1; k <= 7 && k < argc; ++k) {
        const size_t length = std::strlen(argv[k]);
        if (length > kMaxFileName) {
            std::fprintf(stderr,
                         "VELMAR: argument %d (%s) is %zu characters long; a file name may have at most %zu, "
                         "nothing was read or written\n",
                         k, kArgumentFiles[k], length, kMaxFileName);
            return false;
        }
    }
    return true;
}

}  // namespace

int runProgram(int argc, char** argv)
{
    if (!fileNamesFit(argc, argv))
        return kExitFatal;
    try {
        writeList(6, "VERSION VELMAR 8d5, 27 October 2007 exe");
        std::vector<std::string> names(8);
        for (int k = 1; k <= 7; ++k)
            if (k < argc)
                names[k] = argv[k];
        openUnit(4, names[1], UnitKind::Input);
        openUnit(5, names[2], UnitKind::Input);
        openUnit(12, names[3], UnitKind::Listing);
        openUnit(7, names[4], UnitKind::Result);
        openUnit(8, names[6], UnitKind::Result);
        openUnit(11, names[5], UnitKind::Result);
        openUnit(9, names[7], UnitKind::Result);

        huch.ak.clear();
        huch.factor.clear();
        huch.el.clear();
        huch.pol.clear();
        param();

        Chars<70> runTitle;
        runTitle.blank();
        readf(5, "(5I1,A70)", {cryst.InputCode, cryst.OutputMode, cryst.DetailLevel, cryst.Solvent, cbforder,
                               txt(runTitle)});
        switch (cryst.InputCode) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 9:
            break;
        default:
            throw FatalError("unknown input code " + std::to_string(cryst.InputCode) +
                             " in the control line of unit 5 (file '" + unitFileName(5) + "')");
        }
        if (cryst.OutputMode == 0)
            prparm();
        writef(12, "(/,1X,A70,/)", {textOf(runTitle)});
        if (cryst.Solvent == 1)
            writef(12, "(1X,23H**** DMSO SOLUTION ****,/)");
        else if (cryst.Solvent == 2)
            writef(12, "(1X,22H**** D20 SOLUTION ****,/)");
        symmetrizeParameters();

        // A molecule rejected, or a number written as asterisks.
        bool anyFailed = false;
        for (int molecule = 1;; ++molecule) {
            resetMolecule();
            readMolecule();
            if (geom.nsets > 0)
                readEquivalenceSets();
            if (!moleculeRejected())
                computeMolecule(molecule);
            if (cryst.ErrorFlag == 1) {
                anyFailed = true;
                reportRejection(molecule);
            }
            if (reportStarredField(moleculeName(molecule, false), moleculeName(molecule, true)))
                anyFailed = true;
            int32_t endMark = 0;
            readf(5, "(I4)", {endMark});
            if (endMark == 1111)
                break;
        }

        writef(12, "(1X,24H*****  END OF JOB  *****)");
        for (int u : {4, 5, 12, 7, 8, 11, 9})
            closeUnit(u);
        std::fflush(stdout);
        return anyFailed ? kExitRejected : kExitComputed;
    } catch (const FatalError& e) {
        std::fflush(stdout);
        closeAllUnits();
        std::fprintf(stderr, "VELMAR: %s\n", ks::printableText(e.what()).c_str());
        return kExitFatal;
    }
}

}  // namespace velmar
