// The page-item wrapper over a mass item on the recording host's page:
// identity, geometry in millimetres, angle, generic property access,
// geometry the page cannot hold, and items the host deletes while a script
// holds them.
#include "scripttest.h"

#include <QRegularExpression>

#include <cmath>

#include "massutils.h"
#include "tbaseplot.h"
#include "tmassitemwrapper.h"

using namespace scripttest;

namespace {

// Seventeen significant digits let a double written into a script read back as the same double, so
// a limit computed in C++ reaches the wrapper without a rounding step of its own.
QString number(double value)
{
    return QString::number(value, 'g', 17);
}

}  // namespace

// Every test starts from the bundled text dataset, imported and moved to 10 mm by 20 mm, published
// as x and wrapped as the script variable it.
class ItemWrapper : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        item = import(bundledTextDataset(), kTextProviderId);
        // The two pixel values are 10 and 20 times the same ratio of about 11.811 pixels per
        // millimetre, so it.left and it.top read back as 10 and 20 within 1e-9.
        item->move(118.11023622047244, 236.22047244094489);  // 10 mm, 20 mm
        publish("x", item);
        run("var it = MassItem(x)");
    }

    // Tests that delete the item set this to nullptr afterwards, so nothing later reaches the
    // freed item.
    TCanvasMass* item = nullptr;
};

TEST_F(ItemWrapper, IdentityAndText)
{
    EXPECT_EQ(run("it.name").toString(), "Mass Spectrum");
    // The uuid is the item's own id in QUuid's text form, which has braces, as the next check
    // expects.
    EXPECT_EQ(run("it.uuid").toString(), item->ownId().toString());
    EXPECT_TRUE(run("it.uuid").toString().startsWith('{'));
    EXPECT_EQ(run("it.type").toString(), item->type());
    EXPECT_EQ(run("it.type").toString(), "MS");
    EXPECT_EQ(run("it.subtype").toString(), item->subtype());
    EXPECT_EQ(run("it.toString()").toString(),
              QString("Page Item (name:Mass Spectrum, uuid:%1)").arg(item->ownId().toString()));
    EXPECT_TRUE(run("it.isValid()").toBool());
    EXPECT_EQ(run("it.plotsCount").toInt32(), item->plotCount());
    EXPECT_EQ(run("it.datasetFileName").toString(), item->datasetName());
    // Read-only properties keep their values.
    EXPECT_EQ(run("it.name = 'x'; it.name").toString(), "Mass Spectrum");
    // item() gives back the wrapped canvas item itself, the same pointer, not a copy.
    EXPECT_EQ(qscriptvalue_cast<TCanvasItem*>(run("it.item()")), item);
}

TEST_F(ItemWrapper, GeometryInMillimetres)
{
    EXPECT_NEAR(run("it.left").toNumber(), 10.0, 1e-9);
    EXPECT_NEAR(run("it.top").toNumber(), 20.0, 1e-9);
    // The wrapper reports width from the item's size rounded to whole pixels, so the expected
    // value is rounded the same way before converting.
    const double width = pixelsToMm(qRound(item->size().width()));
    EXPECT_DOUBLE_EQ(run("it.width").toNumber(), width);
    EXPECT_DOUBLE_EQ(run("it.right").toNumber(), run("it.left").toNumber() + width);

    run("it.left = 30; it.top = 40");
    EXPECT_NEAR(item->x(), mmToPixels(30), 1e-9);
    EXPECT_NEAR(item->y(), mmToPixels(40), 1e-9);
    EXPECT_NEAR(run("it.left").toNumber(), 30, 1e-9);

    // Width and height read back up to the whole-pixel bounding rectangle.
    const double onePixel = pixelsToMm(1.0);
    // 80.25 and 120.7 mm do not land on whole pixels, so the size read back may differ by up to
    // two pixels of rounding.
    for (double mm : {50.0, 80.25, 120.7}) {
        run(QString("it.width = %1; it.height = %2").arg(number(mm), number(mm / 2)));
        EXPECT_NEAR(run("it.width").toNumber(), mm, 2 * onePixel) << mm;
        EXPECT_NEAR(run("it.height").toNumber(), mm / 2, 2 * onePixel) << mm;
        // The position stays, up to the rounding to whole pixels.
        EXPECT_NEAR(run("it.left").toNumber(), 30, onePixel);
    }
    // Setting right and bottom resizes the item against the left and top it already has, so width
    // and height become 60 and 45.
    run("it.right = it.left + 60; it.bottom = it.top + 45");
    EXPECT_NEAR(run("it.width").toNumber(), 60, 2 * onePixel);
    EXPECT_NEAR(run("it.height").toNumber(), 45, 2 * onePixel);

    const double x = item->x();
    run("it.translate(5, -2.5)");
    EXPECT_NEAR(item->x(), x + mmToPixels(5), 1e-9);

    struct Angle {
        double written;
        double stored;
    };
    // Each written angle is stored reduced into [0, 360): 370 becomes 10, -90 becomes 270 and 360
    // becomes 0, while 45.5 is kept as written.
    for (const Angle& a : {Angle{370, 10}, Angle{-90, 270}, Angle{360, 0}, Angle{45.5, 45.5}}) {
        run(QString("it.angle = %1").arg(number(a.written)));
        EXPECT_DOUBLE_EQ(run("it.angle").toNumber(), a.stored) << a.written;
        EXPECT_DOUBLE_EQ(item->angle(), a.stored) << a.written;
    }
}

TEST_F(ItemWrapper, GeometryThePageCannotHoldIsRefused)
{
    run("it.angle = 30");
    // A baseline taken after angle 30, so a refused write that touched any of the four values
    // would show.
    const double x = item->x(), y = item->y(), angle = item->angle();
    const QSizeF size = item->size();
    // The comparisons are exact: a refused write must leave the item as it was, not merely close
    // to it.
    const auto expectUnchanged = [&](const QString& script) {
        EXPECT_EQ(item->x(), x) << script.toStdString();
        EXPECT_EQ(item->y(), y) << script.toStdString();
        EXPECT_EQ(item->size(), size) << script.toStdString();
        EXPECT_EQ(item->angle(), angle) << script.toStdString();
    };
    // Every value on every geometry property and as either shift: outside
    // the page's coordinates, or no number at all ('abc' converts to NaN).
    // The error names the property and the value as the script wrote it.
    const struct {
        const char* written;
        const char* named;
    } values[] = {{"2147483648", "2147483648"}, {"-2147483648", "-2147483648"}, {"1e300", "1e+300"},
                  {"-1e300", "-1e+300"},        {"1e308", "1e+308"},            {"NaN", "NaN"},
                  {"Infinity", "Infinity"},     {"-Infinity", "-Infinity"},      {"'abc'", "\"abc\""}};
    // Nine bad values on six properties and on both translate arguments make 72 scripts, each
    // checked for its error and for an unchanged item.
    for (const auto& v : values) {
        for (const char* property : {"left", "top", "right", "bottom", "width", "height"}) {
            const QString script = QString("it.%1 = %2").arg(property, v.written);
            // The value is named as the script engine turns it into text, so 1e300 reads "1e+300"
            // and the string 'abc' keeps its quotes.
            EXPECT_EQ(error(script), QString("Invalid Parameter Value ( %1 = %2 )").arg(property, v.named))
                << script.toStdString();
            expectUnchanged(script);
        }
        // Each pair holds the script and the argument text its error names: the bad value in the
        // shifted slot, 0 in the other.
        const QString shifts[][2] = {{QString("it.translate(%1, 0)").arg(v.written), QString("%1, 0").arg(v.named)},
                                     {QString("it.translate(0, %1)").arg(v.written), QString("0, %1").arg(v.named)}};
        for (const auto& shift : shifts) {
            EXPECT_EQ(error(shift[0]), QString("Invalid Parameter Value ( translate(%1) )").arg(shift[1]))
                << shift[0].toStdString();
            expectUnchanged(shift[0]);
        }
    }
    // Edges together: a value that fits alone is refused when the other
    // edge of the item would leave the page. The page holds 2^30 pixels
    // either way, about 90,910,141 mm.
    const double limit = kPageCoordinateLimit / kPixelsPerMm;
    // The item's size in millimetres as the wrapper reports it, so the edge sums below match what
    // the wrapper checks.
    const double widthMm = pixelsToMm(qRound(size.width()));
    const double heightMm = pixelsToMm(qRound(size.height()));
    struct Case {
        const char* name;
        QString script;
        const char* named;  // what the error names first
    };
    // Each value fits alone but moves some edge past the limit. For example, left = limit -
    // widthMm + 1 puts the right edge 1 mm past it.
    const Case refused[] = {
        {"left 2^31, then width 10", "it.left = 2147483648; it.width = 10", "left = "},
        {"left 1e9, then width 10", "it.left = 1e9; it.width = 10", "left = "},
        {"left 1e300, then width", "it.left = 1e300; it.width", "left = "},
        {"left whose right edge passes the limit", QString("it.left = %1").arg(number(limit - widthMm + 1)), "left = "},
        {"top whose bottom edge passes the limit", QString("it.top = %1").arg(number(limit - heightMm + 1)), "top = "},
        {"width from left past the limit", QString("it.width = %1").arg(number(limit)), "width = "},
        {"height from top past the limit", QString("it.height = %1").arg(number(limit)), "height = "},
        {"negative width past the limit", QString("it.width = %1").arg(number(-limit - 20)), "width = "},
        {"right past the limit", QString("it.right = %1").arg(number(limit + 1)), "right = "},
        {"bottom past the limit", QString("it.bottom = %1").arg(number(limit + 1)), "bottom = "},
        {"left just past the far side", QString("it.left = %1").arg(number(-limit - 1)), "left = "},
        {"translate moving the right edge over", QString("it.translate(%1, 0)").arg(number(limit - 10 - widthMm + 1)),
         "translate("},
        {"translate moving the top over", QString("it.translate(0, %1)").arg(number(-limit - 21)), "translate(0, "},
    };
    // Only the start of the message is compared, because the number text depends on formatting.
    for (const Case& c : refused) {
        EXPECT_TRUE(error(c.script).startsWith(QString("Invalid Parameter Value ( ") + c.named)) << c.name;
        expectUnchanged(c.name);
    }
    // After all the refusals the item still reads at its starting place and width.
    EXPECT_NEAR(run("it.left").toNumber(), 10.0, 1e-9);
    EXPECT_NEAR(run("it.top").toNumber(), 20.0, 1e-9);
    EXPECT_DOUBLE_EQ(run("it.width").toNumber(), widthMm);

    // Up to the limit the page holds it.
    const double onePixel = pixelsToMm(1.0);
    // A left edge 1 mm short of where the right edge would reach the limit, which the page still
    // holds.
    const double nearRight = limit - widthMm - 1;
    run(QString("it.left = %1").arg(number(nearRight)));
    EXPECT_NEAR(run("it.left").toNumber(), nearRight, 1e-6);
    EXPECT_NEAR(run("it.right").toNumber(), nearRight + widthMm, onePixel);
    // 1 mm inside the far side on both axes is accepted.
    run(QString("it.left = %1; it.top = %2").arg(number(-limit + 1), number(-limit + 1)));
    EXPECT_NEAR(run("it.top").toNumber(), -limit + 1, 1e-6);
    run("it.left = 10; it.top = 20");
    // From left 10, a width of limit - 11 ends 1 mm before the limit, so it is accepted.
    run(QString("it.width = %1").arg(number(limit - 11)));
    EXPECT_NEAR(run("it.width").toNumber(), limit - 11, onePixel);
    run(QString("it.width = %1").arg(number(widthMm)));
    EXPECT_NEAR(run("it.width").toNumber(), widthMm, onePixel);

    // An angle that is not finite (which the item would ignore) is
    // refused alike.
    for (const auto& v : {values[5], values[6], values[7], values[8]}) {
        // Only the non-finite entries of values are used: NaN, both infinities and 'abc'. Large
        // finite angles are not refused, because stored angles are reduced into [0, 360).
        EXPECT_EQ(error(QString("it.angle = %1").arg(v.written)),
                  QString("Invalid Parameter Value ( angle = %1 )").arg(v.named));
        EXPECT_EQ(item->angle(), angle) << v.written;
    }
}

TEST_F(ItemWrapper, UnknownPropertiesByName)
{
    // print is replaced so that each warning is collected as its two arguments joined.
    run("var printed = []; print = function (a, b) { printed.push(a + b); }");
    EXPECT_TRUE(run("it.getProperty('colour')").isUndefined());
    EXPECT_TRUE(run("it.setProperty('colour', 'red')").isUndefined());
    // An extra argument to setProperty still only warns; fewer than two arguments is the error
    // case.
    EXPECT_TRUE(run("it.setProperty('size', 1, 2)").isUndefined());
    EXPECT_EQ(run("printed.join(';')").toString(),
              "Warning: Unknown Parameter colour;Warning: Unknown Parameter colour;"
              "Warning: Unknown Parameter size");
    for (const char* script : {"it.getProperty()", "it.getProperty('a', 'b')", "it.setProperty()",
                               "it.setProperty('a')"})
        EXPECT_EQ(error(script), "Number of arguments is incorrect.") << script;
    // The count stays at three, so the argument-count errors printed no warning.
    EXPECT_EQ(run("printed.length").toInt32(), 3);
    // Declared names are no business of getProperty.
    EXPECT_TRUE(run("it.getProperty('left')").isUndefined());
}

TEST_F(ItemWrapper, DeletedItemsReadAsMissing)
{
    run("var plot = it.plotsCount; var before = it.left");
    delete item;
    item = nullptr;
    engine->collectGarbage();
    // On a deleted item, writes, update and translate do nothing and raise no error, and isValid
    // answers false.
    EXPECT_FALSE(run("it.left = 5; it.update(); it.translate(1, 1); it.angle = 90; it.width = 10; it.isValid()")
                     .toBool());
    struct Read {
        const char* script;
        QString answer;
    };
    const Read reads[] = {
        {"it.left", "0"},     {"it.top", "0"},     {"it.right", "0"},     {"it.bottom", "0"},
        {"it.width", "0"},    {"it.height", "0"},  {"it.angle", "0"},     {"it.name", ""},
        {"it.uuid", ""},      {"it.type", ""},     {"it.subtype", ""},    {"it.plotsCount", "0"},
        {"it.datasetFileName", ""}, {"it.toString()", "Page Item (name:, uuid:)"},
        {"it.item()", "null"},
    };
    for (const Read& r : reads)
        EXPECT_EQ(run(r.script).toString(), r.answer) << r.script;
    // info and deletePlot raise Invalid Object, where the reads above answer zero or empty.
    EXPECT_EQ(error("it.info"), "Invalid Object");
    EXPECT_EQ(error("it.deletePlot(0)"), "Invalid Object");
    // The conversion out of the script value gives no item either.
    EXPECT_EQ(massItemOf(run("it")), nullptr);
    EXPECT_FALSE(run("MassItem(it).isValid()").toBool());
    engine->collectGarbage();
    EXPECT_FALSE(run("it.isValid()").toBool());
}

TEST_F(ItemWrapper, MissingItemsAndUpdate)
{
    // No item at all: update does nothing, reads are empty.
    run("var none = MassItem({})");
    // MassItem({}) wraps no item: the calls and writes do nothing and left reads 0.
    EXPECT_TRUE(run("none.update(); none.left = 3; none.translate(1, 2); none.isValid()").toBool() == false);
    EXPECT_EQ(run("none.left").toNumber(), 0);
    EXPECT_EQ(error("none.info"), "Invalid Object");
    // A live item repaints.
    run("it.update()");
    // Without a host nothing can vouch for an item: it reads as missing.
    host.removePlugin(plugin.get());
    // The host is removed both ways. After that even the live item reads invalid, with left 0.
    plugin->setHost(nullptr);
    EXPECT_FALSE(run("it.isValid()").toBool());
    EXPECT_EQ(run("it.left").toNumber(), 0);
}

// A number picks a plot by index and a string picks it by uuid. An index out of range answers
// false, an unknown uuid answers true, and the last visible plot is never deleted.
TEST_F(ItemWrapper, DeletePlotByIndexAndId)
{
    ASSERT_GE(item->plotCount(), 2);
    const int visible = item->visiblePlotCount();
    ASSERT_GE(visible, 2);
    EXPECT_EQ(error("it.deletePlot()"), "Number of arguments is incorrect.");
    EXPECT_EQ(error("it.deletePlot(0, 1)"), "Number of arguments is incorrect.");
    EXPECT_EQ(error("it.deletePlot('not an id')"), "Incorrect Arguments ( Invalid plot is string )");
    EXPECT_EQ(error("it.deletePlot({})"), "Incorrect Arguments");
    EXPECT_EQ(error("it.deletePlot(true)"), "Incorrect Arguments");
    EXPECT_FALSE(run("it.deletePlot(99)").toBool());
    EXPECT_FALSE(run("it.deletePlot(-1)").toBool());
    // This equals the visible count taken at the start only while every imported plot is visible,
    // as it is here.
    EXPECT_EQ(item->plotCount(), visible);

    // By id: an id that is no plot of the item changes nothing but answers true.
    EXPECT_TRUE(run(QString("it.deletePlot('%1')").arg(QUuid::createUuid().toString())).toBool());
    EXPECT_EQ(item->plotCount(), visible);
    const QUuid first = item->plotAtIndex(0)->id();
    EXPECT_TRUE(run(QString("it.deletePlot('%1')").arg(first.toString())).toBool());
    EXPECT_EQ(item->plotIndex(first), -1);
    EXPECT_EQ(item->dataObject(first), nullptr);
    // Deleting at index 0 until one visible plot remains; the next attempt answers false and
    // leaves the count alone.
    while (item->visiblePlotCount() > 1)
        EXPECT_TRUE(run("it.deletePlot(0)").toBool());
    const int left = item->plotCount();
    EXPECT_FALSE(run("it.deletePlot(0)").toBool());
    EXPECT_EQ(item->plotCount(), left);
    EXPECT_EQ(run("it.plotsCount").toInt32(), left);
}

TEST_F(ItemWrapper, PlotObjects)
{
    ASSERT_GE(item->plotCount(), 2);
    const QUuid second = item->plotAtIndex(1)->id();
    // Without an argument, plot() gives the item's current plot.
    EXPECT_EQ(run("it.plot().objectName").toString(), "MassItemPlot");
    EXPECT_EQ(run("it.plot().id").toString(), item->currentPlot()->id().toString());
    EXPECT_TRUE(run("it.plot(0).valid").toBool());
    EXPECT_EQ(run("it.plot(1).id").toString(), second.toString());
    // The kinds by the DataTypes numbering: the text dataset's
    // chromatogram and spectrum.
    EXPECT_EQ(run("[it.plot(0).type, it.plot(1).type].sort().join(',')").toString(), "1,2");
    EXPECT_TRUE(run("it.plot(1).visible").toBool());
    // Each call makes a new plot object, so two calls for the same index never give the same
    // QObject.
    EXPECT_NE(run("it.plot(0)").toQObject(), run("it.plot(0)").toQObject());
    // 4294967296 is 2^32, which would become 0 if cut to 32 bits. Like NaN and the out-of-range
    // indices, it answers undefined.
    for (const char* script : {"it.plot(99)", "it.plot(-1)", "it.plot(4294967296)", "it.plot(NaN)"})
        EXPECT_TRUE(run(script).isUndefined()) << script;
    EXPECT_EQ(error("it.plot('0')"), "Incorrect Arguments");
    EXPECT_EQ(error("it.plot({})"), "Incorrect Arguments");
    EXPECT_EQ(error("it.plot(0, 1)"), "Number of arguments is incorrect.");

    // A plot object taken before its plot is deleted answers as invalid.
    run("var p = it.plot(1); var q = it.plot(0)");
    // Deleting index 1 invalidates p, which then answers false, 0 and the null uuid, while q,
    // taken for index 0, stays valid.
    EXPECT_TRUE(run("it.deletePlot(1)").toBool());
    engine->collectGarbage();
    EXPECT_FALSE(run("p.valid").toBool());
    EXPECT_FALSE(run("p.visible").toBool());
    EXPECT_EQ(run("p.type").toInt32(), 0);
    EXPECT_EQ(run("p.id").toString(), QUuid().toString());
    EXPECT_TRUE(run("q.valid").toBool());
    // And so does every plot object once the item is gone.
    delete item;
    item = nullptr;
    EXPECT_FALSE(run("q.valid").toBool());
    EXPECT_EQ(error("it.plot()"), "Invalid Object");
}
