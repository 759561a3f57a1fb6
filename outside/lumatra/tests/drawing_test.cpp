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

#include <cmath>

#include "hostitems.h"
#include "kstest.h"
#include "kstestqt.h"
#include "paintrecord.h"
#include "pageitems.h"
#include "tkselements.h"

namespace {

const std::string kMolfiles = KS_SOURCE_DIR "/../../tindrel/data/molfiles/";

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

// The same molecule with single bonds only and no charge, isotope or
// radical: what the page drew before.
TMolecule skeleton(TMolecule molecule)
{
    for (TBond& b : molecule.bonds)
        b.type = 1;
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
        // One line per bond order: single 1, double and aromatic 2 (the
        // second dashed), triple 3.
        int lines = 0, dashed = 0;
        for (const QJsonValue& order : reference.value("bonds").toArray()) {
            const double o = order.toDouble();
            lines += o == 1.5 ? 2 : int(o);
            dashed += o == 1.5;
        }
        EXPECT_EQ(drawn.lines.size(), lines);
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
