// Page items drawn as their reader expects: molecules as chemists draw them
// (bond orders, charges, isotopes and radicals as RDKit reads the same
// molfiles), and a report drawn through its cache at the device's pixel
// ratio.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "hostitems.h"
#include "kstest.h"
#include "kstestqt.h"
#include "paintrecord.h"
#include "pageitems.h"
#include "tkselements.h"

namespace {

const std::string kMolfiles = KS_SOURCE_DIR "/../../tindrel/data/molfiles/";
const std::string kObabel = KS_SOURCE_DIR "/../../tindrel/tests/data/obabel_molfiles/";

// Benzene as a Kekulé ring (types 1 and 2) or aromatic (type 4), a
// propyne (a triple bond), a 13C methyl radical cation: the drawing's own
// cases beside the real files.
std::string ring(int first, int second)
{
    std::string text = "benzene\n  test\n\n  6  6  0  0  0  0  0  0  0  0999 V2000\n";
    for (int i = 0; i < 6; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "%10.4f%10.4f    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n",
                      std::cos(i * M_PI / 3), std::sin(i * M_PI / 3));
        text += line;
    }
    for (int i = 0; i < 6; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "%3d%3d%3d  0\n", i + 1, (i + 1) % 6 + 1, i % 2 ? second : first);
        text += line;
    }
    return text + "M  END\n";
}

const char* const kPropyne =
    "propyne\n  test\n\n  3  2  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.7000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0\n  2  3  3  0\nM  END\n";

const char* const kMethylRadical =
    "methyl\n  test\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.5000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0\nM  ISO  1   1  13\nM  RAD  1   1   2\nM  CHG  1   2   1\nM  END\n";

struct Drawing {
    QList<painttest::DrawnLine> lines;
    QList<QPolygonF> polygons;
    QList<painttest::DrawnText> drawnTexts;
    QStringList texts;
    QImage image;
};

TMolecule read(const std::string& text)
{
    static TKSElementTable table = [] {
        TKSElementTable t;
        EXPECT_TRUE(t.initialize((QCoreApplication::applicationDirPath() + "/KSElements.ini").toStdWString()));
        return t;
    }();
    TMolecule molecule;
    QString error;
    EXPECT_TRUE(lumatra::moleculeFromMolfile(QByteArray::fromStdString(text), table, molecule, error))
        << error.toStdString();
    return molecule;
}

// The same molecule with plain single bonds only and no charge, isotope or
// radical: what the page drew before. Its lines are the bonds in their
// order, each from its first atom to its second.
TMolecule skeleton(TMolecule molecule)
{
    for (TBond& b : molecule.bonds) {
        b.type = 1;
        b.stereo = 0;
    }
    for (TAtom& a : molecule.atoms) {
        a.charge = 0;
        a.isotope = 0;
        a.properties.remove("Radical");
    }
    return molecule;
}

Drawing draw(const TMolecule& molecule, const QString& png = QString())
{
    lumatra::MoleculeItem item(molecule, QUuid(), QRectF(0, 0, 600, 450));
    Drawing d;
    painttest::RecordingDevice device;
    {
        QPainter painter(&device);
        item.draw(painter);
    }
    d.lines = device.drawn().lines;
    d.polygons = device.drawn().polygons;
    d.drawnTexts = device.drawn().texts;
    for (const painttest::DrawnText& t : device.drawn().texts)
        d.texts << t.text;
    d.image = QImage(600, 450, QImage::Format_ARGB32_Premultiplied);
    d.image.fill(Qt::white);
    {
        QPainter painter(&d.image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        item.draw(painter);
    }
    if (!png.isEmpty()) {
        EXPECT_TRUE(d.image.save(QStringLiteral(KS_BINARY_DIR "/") + png + ".png"));
    }
    return d;
}

int differingPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64;
    return n;
}

// RDKit's reading of a molfile: the order of each bond (1.5 aromatic) and
// each atom's formal charge, isotope and radical electrons.
QJsonObject rdkit(const std::string& text)
{
    const std::string path = ks::test::tempDir() + "/rdkit.mol";
    ks::test::writeFile(path, text);
    const char* script =
        "import json, sys\n"
        "from rdkit import Chem\n"
        "m = Chem.MolFromMolFile(sys.argv[1], sanitize=False, removeHs=False)\n"
        "print(json.dumps({'bonds': [b.GetBondTypeAsDouble() for b in m.GetBonds()],\n"
        "  'atoms': [[a.GetFormalCharge(), a.GetIsotope(), a.GetNumRadicalElectrons()] for a in m.GetAtoms()]}))\n";
    const ks::test::RunResult r = ks::test::run({"/usr/bin/python3", "-c", script, path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
}

// RDKit's drawing of a molfile (rdkit_drawing.py): per atom its symbol and
// the hydrogens beside it and their side, per bond its order, whether
// drawn plain, as a wedge or hashed, and the atom at the wedge's narrow end.
QJsonObject rdkitDrawing(const std::string& text)
{
    const std::string path = ks::test::tempDir() + "/drawn.mol";
    ks::test::writeFile(path, text);
    const ks::test::RunResult r =
        ks::test::run({"/usr/bin/python3", KS_SOURCE_DIR "/rdkit_drawing.py", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
}

// The strokes of hashed bonds are short: under a third of the middle bond.
bool isStroke(const QLineF& line, double bond)
{
    return line.length() < bond / 3;
}

double middleLength(const QList<painttest::DrawnLine>& lines)
{
    QList<double> lengths;
    for (const painttest::DrawnLine& l : lines)
        lengths << l.line.length();
    std::sort(lengths.begin(), lengths.end());
    return lengths.isEmpty() ? 0 : lengths.at(lengths.size() / 2);
}

QString chargeText(int charge)
{
    const QString sign = charge > 0 ? QStringLiteral("+") : QString(QChar(0x2212));
    return std::abs(charge) == 1 ? sign : QString::number(std::abs(charge)) + sign;
}

TEST(MoleculeDrawing, BondsChargesIsotopesAndRadicalsAsRdkitReadsThem)
{
    struct Case {
        const char* name;
        std::string molfile;
    };
    const Case cases[] = {
        {"caffeine", ks::test::readFile(kMolfiles + "caffeine.mol")},
        {"paracetamol", ks::test::readFile(kMolfiles + "paracetamol.mol")},
        {"nicotine", ks::test::readFile(kMolfiles + "nicotine.mol")},
        {"benzene_kekule", ring(1, 2)},
        {"benzene_aromatic", ring(4, 4)},
        {"propyne", kPropyne},
        {"methyl_radical", kMethylRadical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMolecule molecule = read(c.molfile);
        const Drawing drawn = draw(molecule, QStringLiteral("molecule_") + c.name);
        const Drawing plain = draw(skeleton(molecule));
        const QJsonObject reference = rdkit(c.molfile);
        const QJsonArray kinds = rdkitDrawing(c.molfile).value("bonds").toArray();
        // One line per bond order: single 1, double and aromatic 2 (the
        // second dashed), triple 3; the wedges and hashed bonds RDKit draws
        // are no lines of a bond's length.
        int lines = 0, dashed = 0;
        const QJsonArray orders = reference.value("bonds").toArray();
        for (int i = 0; i < orders.size(); ++i) {
            const double o = orders.at(i).toDouble();
            if (kinds.at(i).toObject().value("kind").toString() != "plain")
                continue;
            lines += o == 1.5 ? 2 : int(o);
            dashed += o == 1.5;
        }
        const double bond = middleLength(plain.lines);
        int bondLines = 0;
        for (const painttest::DrawnLine& l : drawn.lines)
            bondLines += !isStroke(l.line, bond);
        EXPECT_EQ(bondLines, lines);
        int seenDashed = 0;
        for (const painttest::DrawnLine& l : drawn.lines)
            seenDashed += l.style == Qt::DashLine;
        EXPECT_EQ(seenDashed, dashed);
        EXPECT_EQ(plain.lines.size(), reference.value("bonds").toArray().size());
        // Every charge and mass number RDKit reads is written, a radical
        // drawn as dots.
        bool marked = false;
        const QJsonArray atoms = reference.value("atoms").toArray();
        for (int i = 0; i < atoms.size(); ++i) {
            const QJsonArray a = atoms.at(i).toArray();
            if (a.at(0).toInt() != 0) {
                EXPECT_TRUE(drawn.texts.contains(chargeText(a.at(0).toInt()))) << "atom " << i + 1;
                marked = true;
            }
            if (a.at(1).toInt() != 0) {
                EXPECT_TRUE(drawn.texts.contains(QString::number(a.at(1).toInt()))) << "atom " << i + 1;
                marked = true;
            }
            marked = marked || a.at(2).toInt() != 0;
        }
        if (marked || lines != plain.lines.size()) {
            EXPECT_GT(differingPixels(drawn.image, plain.image), 100) << "drawn as its skeleton";
        }
    }
}

// Open Babel states a radical as a valence field below the atom's own
// valence, without "M  RAD": RDKit reads the unpaired electron, the page
// drew none (the ethyl radical's CH2 as a chain end, a methyl).
TEST(MoleculeDrawing, RadicalsOfAValenceFieldAreDrawnAsRDKitReadsThem)
{
    const char* const script =
        "import json, sys\n"
        "from rdkit import Chem\n"
        "m = Chem.MolFromMolFile(sys.argv[1], removeHs=False)\n"
        "print(json.dumps([a.GetNumRadicalElectrons() for a in m.GetAtoms()]))\n";
    for (const char* name : {"ethyl_radical.mol", "tert_butoxyl.mol"}) {
        SCOPED_TRACE(name);
        const std::string text = ks::test::readFile(kObabel + name);
        const TMolecule molecule = read(text);
        const ks::test::RunResult r = ks::test::run({"/usr/bin/python3", "-c", script, kObabel + name});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const QJsonArray unpaired = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array();
        ASSERT_EQ(unpaired.size(), molecule.atoms.size());
        int radicals = 0;
        for (int i = 0; i < unpaired.size(); ++i) {
            const int expected = unpaired.at(i).toInt() == 0 ? 0 : unpaired.at(i).toInt() == 1 ? 2 : 3;
            EXPECT_EQ(molecule.atoms.at(i).properties.value("Radical").toInt(), expected) << "atom " << i + 1;
            radicals += expected != 0;
        }
        EXPECT_EQ(radicals, 1);
        const Drawing drawn = draw(molecule, QStringLiteral("molecule_") + QString(name).section('.', 0, 0));
        const Drawing plain = draw(skeleton(molecule));
        EXPECT_GT(differingPixels(drawn.image, plain.image), 20) << "no unpaired electron drawn";
    }
}

// A molfile of atoms (symbol, x, y), single bonds (1-based atoms) and
// property lines.
std::string molfile(const std::vector<std::tuple<const char*, double, double>>& atoms,
                    const std::vector<std::pair<int, int>>& bonds, const std::string& properties = {})
{
    char line[96];
    std::snprintf(line, sizeof line, "%3zu%3zu  0  0  0  0  0  0  0  0999 V2000\n", atoms.size(), bonds.size());
    std::string text = std::string("test\n  test\n\n") + line;
    for (const auto& [symbol, x, y] : atoms) {
        std::snprintf(line, sizeof line, "%10.4f%10.4f    0.0000 %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n", x, y,
                      symbol);
        text += line;
    }
    for (const auto& [a, b] : bonds) {
        std::snprintf(line, sizeof line, "%3d%3d  1  0\n", a, b);
        text += line;
    }
    return text + properties + "M  END\n";
}

// The hydrogens drawn beside each atom and their side, and each bond drawn
// plain, as a wedge or hashed, read from the drawing: the atoms stand
// where the skeleton's lines end, each text belongs to the nearest atom.
struct Reading {
    QList<int> hydrogens;
    QStringList sides;
    QStringList kinds;
    QList<int> narrow;
};

Reading readDrawing(const TMolecule& molecule, const Drawing& drawn, const Drawing& plain)
{
    Reading r;
    const int atoms = molecule.atoms.size();
    QVector<QPointF> at(atoms, QPointF(qQNaN(), qQNaN()));
    for (int i = 0; i < molecule.bonds.size() && i < plain.lines.size(); ++i) {
        at[molecule.bonds.at(i).first] = plain.lines.at(i).line.p1();
        at[molecule.bonds.at(i).second] = plain.lines.at(i).line.p2();
    }
    // A text's middle, about: half its letters along, a third of its size up.
    auto middle = [](const painttest::DrawnText& t) {
        return t.baseline + QPointF(0.3 * t.pixelSize * t.text.size(), -0.35 * t.pixelSize);
    };
    auto nearest = [](const QPointF& point, const QVector<QPointF>& points) {
        int n = -1;
        for (int i = 0; i < points.size(); ++i)
            if (n < 0 || QLineF(point, points[i]).length() < QLineF(point, points[n]).length())
                n = i;
        return n;
    };
    // Symbols to the nearest atom (an H to its own atom where it is one),
    // hydrogens to the nearest symbol, numbers and signs to the nearest
    // letters.
    QVector<QList<painttest::DrawnText>> texts(atoms);
    QVector<QPointF> symbols, letters;
    QList<int> symbolAtoms, letterAtoms;
    auto take = [&](const painttest::DrawnText& t, int atom, bool symbol) {
        texts[atom] << t;
        letters << middle(t);
        letterAtoms << atom;
        if (symbol) {
            symbols << middle(t);
            symbolAtoms << atom;
        }
    };
    QList<painttest::DrawnText> hydrogens, others;
    for (const painttest::DrawnText& t : drawn.drawnTexts) {
        if (t.text.isEmpty())
            continue;
        const int n = nearest(middle(t), at);
        if (t.text == "H" && !(molecule.atoms.at(n).symbol() == "H" && QLineF(middle(t), at[n]).length() < t.pixelSize / 2))
            hydrogens << t;
        else if (t.text.at(0).isLetter())
            take(t, n, true);
        else
            others << t;
    }
    // An H beside a symbol shares its baseline; one above or below stands
    // over its middle.
    for (const painttest::DrawnText& t : hydrogens) {
        int best = -1;
        double distance = 0;
        for (int k = 0; k < symbols.size(); ++k) {
            const QPointF d = middle(t) - symbols.at(k);
            const bool beside = std::abs(d.y()) < 0.05 * t.pixelSize && std::abs(d.x()) < 2 * t.pixelSize;
            const bool over = std::abs(d.x()) < 0.5 * t.pixelSize && std::abs(d.y()) < 2 * t.pixelSize;
            const double length = std::hypot(d.x(), d.y());
            if ((beside || over) && (best < 0 || length < distance)) {
                best = k;
                distance = length;
            }
        }
        if (best < 0 && !symbols.isEmpty())
            best = nearest(middle(t), symbols);
        if (best >= 0)
            take(t, symbolAtoms.at(best), false);
    }
    for (const painttest::DrawnText& t : others)
        if (!letters.isEmpty())
            texts[letterAtoms.at(nearest(middle(t), letters))] << t;
    for (int i = 0; i < atoms; ++i) {
        const QString symbol = molecule.atoms.at(i).symbol();
        const painttest::DrawnText* s = nullptr;
        const painttest::DrawnText* h = nullptr;
        for (const painttest::DrawnText& t : texts[i]) {
            if (t.text == symbol && !s)
                s = &t;
            else if (t.text == "H" && symbol != "H")
                h = &t;
        }
        int count = 0;
        QString side;
        if (s && h) {
            count = 1;
            for (const painttest::DrawnText& t : texts[i]) {
                bool digits = false;
                const int n = t.text.toInt(&digits);
                // The number after the H, below its baseline.
                if (digits && t.baseline.x() > h->baseline.x() &&
                    t.baseline.x() < h->baseline.x() + 1.5 * h->pixelSize && t.baseline.y() > h->baseline.y())
                    count = n;
            }
            if (std::abs(h->baseline.y() - s->baseline.y()) > 0.5 * s->pixelSize)
                side = h->baseline.y() < s->baseline.y() ? "above" : "below";
            else
                side = h->baseline.x() < s->baseline.x() ? "left" : "right";
        }
        r.hydrogens << count;
        r.sides << side;
    }
    const double bond = middleLength(plain.lines);
    for (const TBond& b : molecule.bonds) {
        const QPointF p = at[b.first], q = at[b.second];
        const QLineF axis(p, q);
        const QPointF unit = (q - p) / axis.length();
        QString kind = "plain";
        int narrow = -1;
        for (const QPolygonF& polygon : drawn.polygons) {
            // A wedge: one corner at an end atom, the others about the other.
            if (polygon.size() != 3)
                continue;
            for (int end : {0, 1}) {
                const QPointF tip = end ? q : p, base = end ? p : q;
                if (QLineF(polygon.at(0), tip).length() < 1 && QLineF((polygon.at(1) + polygon.at(2)) / 2, base).length() < 1) {
                    kind = "wedge";
                    narrow = end ? b.second : b.first;
                }
            }
        }
        // Strokes across the bond: short, upright on it, their middles on it.
        QList<painttest::DrawnLine> strokes;
        for (const painttest::DrawnLine& l : drawn.lines) {
            const QPointF m = l.line.center() - p;
            const double along = QPointF::dotProduct(m, unit);
            const double off = std::abs(m.x() * unit.y() - m.y() * unit.x());
            const QPointF d = l.line.p2() - l.line.p1();
            if (isStroke(l.line, bond) && off < 1 && along > 0 && along <= axis.length() + 1 &&
                std::abs(QPointF::dotProduct(d, unit)) < 0.1 * l.line.length())
                strokes << l;
        }
        if (strokes.size() >= 3) {
            kind = "hash";
            auto shortest = std::min_element(strokes.begin(), strokes.end(), [](const auto& x, const auto& y) {
                return x.line.length() < y.line.length();
            });
            narrow = QLineF(shortest->line.center(), p).length() < QLineF(shortest->line.center(), q).length()
                         ? b.first
                         : b.second;
        }
        r.kinds << kind;
        r.narrow << narrow;
    }
    return r;
}

TEST(MoleculeDrawing, HydrogensAndWedgesAsRdkitDrawsThem)
{
    // Heteroatoms with their hydrogens on the side away from their bonds
    // (OH and HO, NH below a chain, H3B-NH3, H2O and NH3 alone), wedges
    // and hashed bonds narrow at their stereocentre.
    struct Case {
        const char* name;
        std::string molfile;
    };
    std::vector<Case> cases = {
        {"paracetamol", ks::test::readFile(kMolfiles + "paracetamol.mol")},
        {"glucose", ks::test::readFile(kMolfiles + "glucose.mol")},
        {"enkephalin", ks::test::readFile(kMolfiles + "enkephalin.mol")},
        {"nicotine", ks::test::readFile(kMolfiles + "nicotine.mol")},
        {"ibuprofen", ks::test::readFile(kMolfiles + "ibuprofen.mol")},
        {"water", molfile({{"O", 0, 0}}, {})},
        {"ammonia", molfile({{"N", 0, 0}}, {})},
        {"methanol_upright", molfile({{"C", 0, 0}, {"O", 0, 1.5}}, {{1, 2}})},
        {"methanol_leftwards", molfile({{"O", 0, 0}, {"C", 1.5, 0.2}}, {{1, 2}})},
        {"amine_flat", molfile({{"C", -1.3, 0}, {"N", 0, 0}, {"C", 1.3, 0}}, {{1, 2}, {2, 3}})},
        {"amine_bent_down", molfile({{"C", -1.3, -0.75}, {"N", 0, 0}, {"C", 1.3, -0.75}}, {{1, 2}, {2, 3}})},
        // Carbon: hydrogens alone (CH4); a labelled carbon of a chain leaves
        // them to the skeleton, a charged nitrogen keeps them.
        {"methane", molfile({{"C", 0, 0}}, {})},
        {"ethane_13C", molfile({{"C", 0, 0}, {"C", 1.3, 0.75}}, {{1, 2}}, "M  ISO  1   2  13\n")},
        {"carbanion", molfile({{"C", 0, 0}, {"C", 1.3, 0.75}, {"C", 2.6, 0}}, {{1, 2}, {2, 3}}, "M  CHG  1   2  -1\n")},
        {"ammonium", molfile({{"C", 0, 0}, {"N", 1.3, 0.75}, {"C", 2.6, 0}}, {{1, 2}, {2, 3}}, "M  CHG  1   2   1\n")},
    };
    for (const char* real : {"molfile/rdkit/H3BNH3.mol", "molfile/rdkit/chiral1.mol", "molfile/rdkit/MolFileChgBug.mol",
                             "molfile/rdkit/D_in_CTAB.mol", "molfile/rdkit/Na.mol"}) {
        const std::string path = ks::test::realData(real);
        if (!path.empty())
            cases.push_back({real, ks::test::readFile(path)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMolecule molecule = read(c.molfile);
        const Drawing drawn = draw(molecule, QStringLiteral("molecule_h_") + QString(c.name).section('/', -1));
        const Reading mine = readDrawing(molecule, drawn, draw(skeleton(molecule)));
        // All of it inside the item (600 x 450), its longest labels too.
        for (const painttest::DrawnText& t : drawn.drawnTexts) {
            const QRectF about(t.baseline - QPointF(0, 0.7 * t.pixelSize), QSizeF(0.55 * t.pixelSize * t.text.size(), 0.7 * t.pixelSize));
            EXPECT_TRUE(QRectF(0, 0, 600, 450).contains(about)) << t.text.toStdString();
        }
        const QJsonObject reference = rdkitDrawing(c.molfile);
        const QJsonArray atoms = reference.value("atoms").toArray();
        ASSERT_EQ(atoms.size(), molecule.atoms.size());
        for (int i = 0; i < atoms.size(); ++i) {
            const QJsonObject a = atoms.at(i).toObject();
            EXPECT_EQ(mine.hydrogens.at(i), a.value("hydrogens").toInt()) << "atom " << i + 1;
            EXPECT_EQ(mine.sides.at(i).toStdString(), a.value("side").toString().toStdString()) << "atom " << i + 1;
        }
        const QJsonArray bonds = reference.value("bonds").toArray();
        ASSERT_EQ(bonds.size(), molecule.bonds.size());
        for (int i = 0; i < bonds.size(); ++i) {
            const QJsonObject b = bonds.at(i).toObject();
            EXPECT_EQ(mine.kinds.at(i).toStdString(), b.value("kind").toString().toStdString()) << "bond " << i + 1;
            EXPECT_EQ(mine.narrow.at(i), b.value("narrow").toInt()) << "bond " << i + 1;
        }
    }
}

TEST(MoleculeDrawing, ChargesOfAmmoniaBoraneAreDrawn)
{
    // The molfile's "M  CHG" line: boron -1, nitrogen +1 beside their symbols.
    const std::string path = ks::test::realData("molfile/rdkit/H3BNH3.mol");
    if (path.empty())
        GTEST_SKIP() << "no real data";
    const TMolecule molecule = read(ks::test::readFile(path));
    const Drawing drawn = draw(molecule, QStringLiteral("molecule_h3bnh3"));
    EXPECT_TRUE(drawn.texts.contains(QString(QChar(0x2212)))) << drawn.texts.join(' ').toStdString();
    EXPECT_TRUE(drawn.texts.contains("+")) << drawn.texts.join(' ').toStdString();
    EXPECT_GT(differingPixels(drawn.image, draw(skeleton(molecule)).image), 20);
}

TEST(MoleculeDrawing, ARingsDoubleBondIsDrawnInsideTheRing)
{
    // Kekulé benzene: each double bond's second line lies nearer the ring's
    // centre than the bond itself.
    const TMolecule molecule = read(ring(1, 2));
    const Drawing drawn = draw(molecule);
    ASSERT_EQ(drawn.lines.size(), 9);
    QPointF centre;
    for (const painttest::DrawnLine& l : drawn.lines)
        centre += l.line.center();
    centre /= drawn.lines.size();
    QList<double> distances;
    for (const painttest::DrawnLine& l : drawn.lines)
        distances << QLineF(centre, l.line.center()).length();
    std::sort(distances.begin(), distances.end());
    // Three inner lines, then the six bonds at one distance.
    EXPECT_LT(distances.at(2), distances.at(3) * 0.9);
    EXPECT_NEAR(distances.at(3), distances.at(8), 1.0);
}

TEST(ReportDrawing, ATableReportThroughItsCacheIsSharpAtScaleTwo)
{
    // A report as the page shows it on a screen at scale 2: through the
    // cache it holds the detail of a direct drawing at scale 2, not a
    // drawing of scale 1 stretched.
    const QString html = "<table border=\"1\"><tr><td>m/z</td><td>Intensity</td></tr>"
                         "<tr><td>195.0877</td><td>100</td></tr><tr><td>138.0662</td><td>41</td></tr></table>";
    struct Report : lumatra::HostTextItem {
        Report(const QString& html, bool cached) : HostTextItem(html, "Table", "Peaks", QRectF(0, 0, 200, 80))
        {
            setCacheWanted(cached);
        }
    };
    auto render = [&](bool cached, qreal ratio) {
        Report item(html, cached);
        QImage image(QSize(200, 80) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        EXPECT_EQ(item.usesPixmapCache(painter), cached);
        item.draw(painter);
        return image;
    };
    const QImage direct = render(false, 2), cached = render(true, 2);
    const QImage stretched = render(true, 1).scaled(direct.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    cached.save(KS_BINARY_DIR "/report_scale2.png");
    stretched.save(KS_BINARY_DIR "/report_scale1_stretched.png");
    const int blurred = differingPixels(direct, stretched);
    EXPECT_GT(blurred, 200) << "the fixture shows the blur of a stretched drawing";
    EXPECT_LT(differingPixels(direct, cached), blurred / 10);
}

}  // namespace
