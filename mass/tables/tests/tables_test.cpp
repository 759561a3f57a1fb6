// The dock, result-table and factory bases through a small table of text
// rows (a QTableWidget) and its factory on the recording host: settings in
// the case's application settings, report HTML and clipboard text, the key
// filter, the single-row question, reports through the drawing tools, a
// report through a hidden table when the dock is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "kstest.h"
#include "ksdialogkeys.h"
#include "kstestqt.h"
#include "owningdrawingpeer.h"
#include "pageitems.h"
#include "recordinghost.h"
#include "tbasetable.h"
#include "tcomboboxdelegate.h"
#include "ttablewidget.h"
#include "ttablewidgettable.h"
#include "testplugin.h"
#include "tpluginfactories.h"
#include "wtablesettingsdialog.h"

namespace {

// A table of rows of texts; the rows come from the test.
class TextTable : public TBaseTable {
public:
    // Passes the title "Test <Table>" and the group "Mass"; the tests read the title back escaped
    // in the report and raw on the clipboard, and find the settings under "Mass Tables/TestKey",
    // which is the group, " Tables/" and settingsKey(). The widget is made before setupTable() so
    // that view(), headerView() and the other overrides that return it never hand out an unset
    // pointer if setupTable() calls them. alive counts live tables, so a test can check that a
    // temporary table was destroyed.
    TextTable(TEmptyPlugin* plugin, QAction* report, QAction* copy, int columns = 3)
        : TBaseTable(plugin, "Test <Table>", "Mass", report, copy)
        , columns(columns)
    {
        widget = new QTableWidget(this);
        setupTable();
        layout()->addWidget(widget);
        ++alive;
    }
    // Undoes the constructor's count; FactoryActionsAndTemporaryTable expects alive to be back at
    // 0 after the factory's own report.
    ~TextTable() override { --alive; }

    // data is what cellText, resultCount and rowCount read; the widget only shows it. A row
    // shorter than columns gets empty cells because QStringList::value returns an empty string out
    // of range, and texts beyond columns are not shown.
    void setRows(const QList<QStringList>& rows)
    {
        data = rows;
        widget->setRowCount(rows.size());
        widget->setColumnCount(columns);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < columns; ++c)
                widget->setItem(r, c, new QTableWidgetItem(rows[r].value(c)));
    }

    // These default names are where the settings' column names start, e.g. "Column 0", "Column 1",
    // "Column 2" for a fresh three-column table.
    QString columnName(int id) override { return QString("Column %1").arg(id); }
    QString reportName() override { return "TestReport"; }
    QAbstractItemView* view() override { return widget; }
    // selectedRows() on the selection model reports only fully selected rows. They are sorted so
    // that rows copied from a selection keep the view's order: selecting row 3 and then row 1
    // still gives {1, 3}.
    QList<int> selectedRows() override
    {
        QList<int> rows;
        for (const auto& index : widget->selectionModel()->selectedRows())
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Makes the column with id 0 numeric with 2 decimals. FreshTableHasDefaults checks this, and
    // after a move that puts id 2 first the settings round trip finds those 2 decimals at position
    // 1.
    void formatDefaultColumns() override
    {
        TTableSettings s = currentSettings();
        s.columns[0].numeric = true;
        s.columns[0].decimals = 2;
        setSettings(s);
    }
    const char* settingsKey() override { return "TestKey"; }
    int resultCount() override { return data.size(); }
    int rowCount() override { return data.size(); }
    int subRowCount(int) override { return 0; }
    // Maps a shown column position to its column id through the current settings before reading
    // data, so reordered columns show the right texts. After moveColumn(2, 0), position 0 holds id
    // 2 and cellText(r, 0, x) returns data[r][2]. The third argument is not used.
    QString cellText(int row, int column, int) override
    {
        const int id = currentSettings().columns.value(column).id;
        return data.value(row).value(id);
    }
    int columnCount() override { return columns; }
    QHeaderView* headerView() override { return widget->horizontalHeader(); }
    void setHeaderLabels(const QStringList& labels) override { widget->setHorizontalHeaderLabels(labels); }
    void setColumnHidden(int column, bool hidden) override { widget->setColumnHidden(column, hidden); }
    QList<int> defaultColumnIds() override
    {
        QList<int> ids;
        for (int i = 0; i < columns; ++i)
            ids.append(i);
        return ids;
    }
    void onDelete() override { ++deletes; }
    void onVisibilityChanged(bool visible) override { visibility.append(visible); }
    // Runs the base refresh first, then enables Report and Copy only when there is at least one
    // result, and last pushes the settings onto the widget. An empty table therefore leaves both
    // actions disabled.
    void refresh() override
    {
        TBaseTable::refresh();
        const bool any = resultCount() > 0;
        if (reportAction())
            reportAction()->setEnabled(any);
        if (copyAction())
            copyAction()->setEnabled(any);
        applySettingsToView();
    }

    // Owned by the table through its QObject parent and added to the base's layout.
    QTableWidget* widget;
    QList<QStringList> data;
    // Fixed at construction; setRows and defaultColumnIds both use it, so stored settings of
    // another width differ in shape from this table.
    int columns;
    // Counts onDelete calls, which the Delete key reaches in ControlThenCCopiesOnce.
    int deletes = 0;
    // One entry per onVisibilityChanged call, in order.
    QList<bool> visibility;
    static int alive;
};
// Shared by every TextTable in the process; each case must end with all its tables destroyed for
// the count to stay meaningful.
int TextTable::alive = 0;

// Rows the factory's tables get when made.
QList<QStringList> g_rows;

class TextTableFactory : public TBaseTableFactory {
public:
    // The dock name given here names the actions, e.g. "TestTableDock::action_Report". Both
    // factories still register "TestTableDock", whose first flags are 17 in
    // FactoryActionsAndTemporaryTable.
    TextTableFactory(QObject* parent, IPluginHost* host, const QString& dock = "TestTableDock")
        : TBaseTableFactory(parent, host, "Test Table", dock)
    {
        registerDock("TestTableDock", "Test Table", 17, 3, "Mass", 1, QString());
    }
    // Returns null for any name but this factory's dock. The parent is cast to TEmptyPlugin
    // because the tests make the factory with the plugin as parent. The table gets the factory's
    // own Report and Copy actions, so the table and the factory enable the same actions.
    WPluginDockWidget* createDockWidget(const QString& name) override
    {
        if (name != dockName())
            return nullptr;
        auto* t = new TextTable(static_cast<TEmptyPlugin*>(parent()), reportAction(), copyAction());
        t->setRows(g_rows);
        return t;
    }
    // Every item answers "TestReport", so both factories in FactoryActionsAndTemporaryTable match
    // that name and the list order decides between them.
    QString reportName(TCanvasItem*) override { return "TestReport"; }
};

class TablesTest : public ::testing::Test {
protected:
    // useCaseSettings gives each case application settings of its own, so stored table settings
    // never leak between cases. The host's own drawing peer is replaced by an OwningDrawingPeer
    // added as a plugin, which ReportGoesToDrawingTools later removes to test a host without
    // drawing tools. Report and Copy are children of the plugin, so deleting the plugin in
    // TearDown deletes them. The captured key sequence is cleared so the key test starts empty.
    void SetUp() override
    {
        ks::test::useCaseSettings();
        host = std::make_unique<lumatra::RecordingHost>();
        host->removeDrawingPeer();
        drawing = std::make_unique<OwningDrawingPeer>(*host);
        host->addPlugin(drawing.get());
        plugin = new lumatra::TestPlugin;
        host->loadPlugin(plugin);
        report = new QAction("Report", plugin);
        copy = new QAction("Copy", plugin);
        g_rows.clear();
        TCaptureWidgetEvents::keySequence().clear();
    }
    // Deletes in the reverse of SetUp's order: the plugin with its actions, then the drawing peer,
    // then the host it was added to.
    void TearDown() override
    {
        delete plugin;
        drawing.reset();
        host.reset();
    }

    // Refreshes after filling, so Report and Copy are enabled exactly when rows exist and the
    // stored settings are on the view.
    std::unique_ptr<TextTable> table(const QList<QStringList>& rows)
    {
        auto t = std::make_unique<TextTable>(plugin, report, copy);
        t->setRows(rows);
        t->refresh();
        return t;
    }

    std::unique_ptr<lumatra::RecordingHost> host;
    std::unique_ptr<OwningDrawingPeer> drawing;
    lumatra::TestPlugin* plugin = nullptr;
    QAction* report = nullptr;
    QAction* copy = nullptr;
};

// numberedRows(2) gives {"a0","b0","c0"} and {"a1","b1","c1"}; the clipboard and report tests
// count and find these texts.
QList<QStringList> numberedRows(int n)
{
    QList<QStringList> rows;
    for (int i = 0; i < n; ++i)
        rows.append({QString("a%1").arg(i), QString("b%1").arg(i), QString("c%1").arg(i)});
    return rows;
}

}  // namespace

// With no plugin the table has no host and no parent widget, and it accepts a null item.
// invokeMethod succeeding shows onVisibilityChanged is callable through the meta-object, as a
// signal connection needs.
TEST_F(TablesTest, DockWidgetBase)
{
    TextTable t(nullptr, nullptr, nullptr);
    EXPECT_EQ(t.host(), nullptr);
    EXPECT_EQ(t.parentWidget(), nullptr);
    EXPECT_TRUE(t.acceptsItem(nullptr));
    ASSERT_TRUE(QMetaObject::invokeMethod(&t, "onVisibilityChanged", Q_ARG(bool, true)));
    EXPECT_EQ(t.visibility, QList<bool>{true});
    EXPECT_EQ(t.sizeHint(), QSize(300, 285));
}

// An empty table still gets exactly one settings set, made from the defaults and then
// formatDefaultColumns.
TEST_F(TablesTest, FreshTableHasDefaults)
{
    auto t = table({});
    ASSERT_EQ(t->settingsSets().size(), 1);
    const TTableSettings s = t->currentSettings();
    EXPECT_TRUE(s.report.numbering);
    EXPECT_TRUE(s.report.frame);
    EXPECT_FALSE(s.report.showTitle || s.report.borders || s.report.boldHeaders);
    EXPECT_EQ(s.columnNames(), (QStringList{"Column 0", "Column 1", "Column 2"}));
    EXPECT_TRUE(s.columns[0].numeric);
    EXPECT_EQ(s.columns[0].decimals, 2);
    EXPECT_EQ(t->settingsPath(), "Mass Tables/TestKey");
    // Tool bar: Report, Copy, separator, Delete, separator, Setup.
    const auto actions = t->toolBar()->actions();
    // Six entries: Report, Copy, a separator, Delete, a separator and Setup; the test checks the
    // first separator but not the second.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0], report);
    EXPECT_EQ(actions[1], copy);
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->objectName(), "action_Delete");
    EXPECT_EQ(actions[5]->objectName(), "action_ShowSettings");
}

// The first table is destroyed at the end of the inner block, so the second can only get these
// values from the application settings. moveColumn(2, 0) changes the ids from 0,1,2 to 2,0,1, so
// the renamed column is first, the hidden one (id 1) is last, and id 0, with its 2 decimals, sits
// at position 1.
TEST_F(TablesTest, SettingsRoundTripThroughApplicationSettings)
{
    {
        auto t = table({});
        TTableSettings s = t->currentSettings();
        s.report.showTitle = true;
        s.report.borders = true;
        s.report.numbering = false;
        s.report.font = QFont("Serif", 13);
        s.columns[1].hidden = true;
        s.columns[2].alignment = 4;
        s.columns[2].name = "Renamed";
        s.moveColumn(2, 0);
        t->setSettings(s);
        t->saveSettings();
        // Writes the stored bytes into a file in the build directory beside the test binary.
        QFile seed(QDir(KS_BINARY_DIR).filePath("tablesettings_seed.bin"));
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        seed.write(QSettings().value("Mass Tables/TestKey").toByteArray());
    }
    auto t = table({});
    const TTableSettings s = t->currentSettings();
    EXPECT_TRUE(s.report.showTitle);
    EXPECT_TRUE(s.report.borders);
    EXPECT_FALSE(s.report.numbering);
    EXPECT_EQ(s.report.font.family(), "Serif");
    EXPECT_EQ(s.report.font.pointSize(), 13);
    EXPECT_EQ(s.columnNames(), (QStringList{"Renamed", "Column 0", "Column 1"}));
    EXPECT_EQ(s.columns[0].alignment, 4);
    EXPECT_EQ(s.columns[0].id, 2);
    EXPECT_TRUE(s.columns[2].hidden);
    EXPECT_EQ(s.columns[1].decimals, 2);
}

// Writes one set with one column and reads it back; the column id 5 must survive.
TEST_F(TablesTest, SmallestColumnReadsBack)
{
    // A last column with an empty name is the fewest bytes a column takes.
    TTableSettings set;
    set.setColumns({5}, {QString()});
    QVector<TTableSettings> back;
    ASSERT_TRUE(readTableSettings(writeTableSettings({set}), back));
    ASSERT_EQ(back.size(), 1);
    ASSERT_EQ(back[0].columns.size(), 1);
    EXPECT_EQ(back[0].columns[0].id, 5);
}

// A set with no columns is refused whole: its report flag is not taken either, and the three
// columns stay.
TEST_F(TablesTest, SetSettingsWithoutColumnsChangesNothing)
{
    auto t = table({});
    TTableSettings empty;
    empty.report.showTitle = true;
    t->setSettings(empty);
    EXPECT_FALSE(t->currentSettings().report.showTitle);
    EXPECT_EQ(t->currentSettings().columns.size(), 3);
}

namespace {

// A stored value whose report font has these point and pixel sizes as
// stored (the double and the int32 after the family), whatever QFont's
// setters would take.
QByteArray storedValueWithFontSizes(double points, qint32 pixels)
{
    // Builds an ordinary stored value with three columns whose report font family is "Sizecheck".
    TTableSettings set;
    set.setColumns({0, 1, 2}, {"A", "B", "C"});
    set.report.font = QFont("Sizecheck", 11);
    QByteArray value = writeTableSettings({set});
    const QString family = "Sizecheck";
    QByteArray familyBytes;
    // QDataStream writes a QString as UTF-16, high byte first, so the family is searched for in
    // that form.
    for (QChar ch : family)
        familyBytes.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xff));
    // indexOf finds the first occurrence; EXPECT_GT fails the case if the family is missing or at
    // the very start.
    const int at = value.indexOf(familyBytes);
    EXPECT_GT(at, 0);
    QByteArray sizes;
    // The sizes are written as a double and then a qint32 at stream version Qt_4_0, and replace()
    // swaps exactly that many bytes right after the family, so the value's length does not change.
    QDataStream out(&sizes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << points << pixels;
    value.replace(at + familyBytes.size(), sizes.size(), sizes);
    return value;
}

// NaN and infinities are written as doubles, which the font setters would never produce.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// Each value below is stored in turn and must give one set of three columns, decimals within 0 to
// 8 and a font size within kMinTableFontSize to kMaxTableFontSize: either the defaults or the
// whole stored set.
TEST_F(TablesTest, DamagedStoredValuesGiveDefaults)
{
    // good comes from a table with a title turned on, which the defaults do not have, so the last
    // check can tell the whole value from the defaults.
    QByteArray good;
    {
        auto t = table({});
        TTableSettings s = t->currentSettings();
        s.report.showTitle = true;
        t->setSettings(s);
        good = writeTableSettings(t->settingsSets());
    }
    QByteArray zeroSets = QByteArray::fromHex("00000000" "00000004" "00000000");
    QByteArray hugeCount = QByteArray::fromHex("00000000" "00000004" "7fffffff");
    // negative is good with four bytes at offset 12 overwritten.
    QByteArray negative = good;
    negative.replace(12, 4, QByteArray::fromHex("ffffff00"));
    QList<QByteArray> values{zeroSets, hugeCount, negative};
    // Every proper prefix of good, from 1 byte up to one short of the whole value, must read as
    // the defaults.
    for (int n = 1; n < good.size(); ++n)
        values.append(good.left(n));
    // Decimals far outside the Setup dialog's 0 .. 8.
    const auto withDecimals = [](int decimals) {
        TTableSettings set;
        set.setColumns({0, 1, 2}, {"A", "B", "C"});
        set.columns[1].decimals = decimals;
        set.columns[1].numeric = true;
        return writeTableSettings({set});
    };
    struct Decimals {
        int stored, read;
    };
    // Each stored value pairs with the value it reads as: int max, 10000000 and 9 all read as 8,
    // while -1 and int min read as 0.
    const Decimals decimals[] = {{std::numeric_limits<int>::max(), 8}, {10000000, 8}, {9, 8},
                                 {8, 8}, {0, 0}, {-1, 0}, {std::numeric_limits<int>::min(), 0}};
    for (const Decimals& d : decimals)
        values.append(withDecimals(d.stored));
    // Font sizes far outside the font dialog's 1 .. 512 (each case read in
    // StoredFontSizesStayInTheDialogsRange).
    values.append(storedValueWithFontSizes(-1, 32767));
    values.append(storedValueWithFontSizes(-1, std::numeric_limits<qint32>::max()));
    values.append(storedValueWithFontSizes(1e300, -1));
    values.append(storedValueWithFontSizes(kNaN, -1));
    values.append(storedValueWithFontSizes(-kInf, std::numeric_limits<qint32>::min()));
    // The settings are stored before each table is made, since the table reads them when
    // constructed.
    for (const QByteArray& v : values) {
        QSettings().setValue("Mass Tables/TestKey", v);
        auto t = table({});
        ASSERT_EQ(t->settingsSets().size(), 1);
        const TTableSettings s = t->currentSettings();
        // Either the defaults or the whole stored set; never a missing set.
        EXPECT_EQ(s.columns.size(), 3) << v.toHex().constData();
        for (const TTableColumn& c : s.columns)
            EXPECT_TRUE(c.decimals >= 0 && c.decimals <= 8) << v.toHex().constData();
        const QFont f = s.report.font;
        // A pixel-sized font reports pointSizeF -1, so the size compared is its pixel size;
        // otherwise it is the point size.
        const double size = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF();
        EXPECT_TRUE(size >= kMinTableFontSize && size <= kMaxTableFontSize) << v.toHex().constData();
    }
    // Reads each decimals case again to check the exact clamped value, not just that it falls in
    // the range.
    for (const Decimals& d : decimals) {
        QSettings().setValue("Mass Tables/TestKey", withDecimals(d.stored));
        EXPECT_EQ(table({})->currentSettings().columns[1].decimals, d.read) << d.stored;
    }
    // The whole value reads back.
    QSettings().setValue("Mass Tables/TestKey", good);
    // The unchanged value is read whole, title included.
    EXPECT_TRUE(table({})->currentSettings().report.showTitle);
}

// Pixel sizes above 512 read as 512 and point sizes are kept between 1 and 512, e.g. 0.25 reads as
// 1 and 512.5 as 512. NaN, infinities and a font without a valid size read as the application
// font's size. A pixel size of 0 or below falls back to the points, e.g. pixels -5 with points 12
// reads as 12 points.
TEST_F(TablesTest, StoredFontSizesStayInTheDialogsRange)
{
    // What a font reads as: pixels when pixel-sized, else points; 0 stands
    // for the application font's size.
    struct Case {
        const char* name;
        double points;
        qint32 pixels;
        // -1 means the read font is sized in points; QFont then reports pixelSize -1.
        int readPixels;
        // -1 means sized in pixels, when QFont reports pointSizeF -1.
        double readPoints;
    };
    const Case cases[] = {
        {"pixels 32767", -1, 32767, 512, -1},
        {"pixels 8000", -1, 8000, 512, -1},
        {"pixels 513", -1, 513, 512, -1},
        {"pixels 512", -1, 512, 512, -1},
        {"pixels 12", -1, 12, 12, -1},
        {"largest pixels", -1, std::numeric_limits<qint32>::max(), 512, -1},
        {"points 1e300", 1e300, -1, -1, 512},
        {"points 32767", 32767, -1, -1, 512},
        {"points 512.5", 512.5, -1, -1, 512},
        {"points 11", 11, -1, -1, 11},
        {"points 0.25", 0.25, -1, -1, 1},
        {"points NaN", kNaN, -1, -1, 0},
        {"points +Inf", kInf, -1, -1, 0},
        {"points -Inf", -kInf, -1, -1, 0},
        {"no size", -1, -1, -1, 0},
        {"zero pixels, points 12", 12, 0, -1, 12},
        {"negative pixels, points 12", 12, -5, -1, 12},
        {"smallest pixels, points 1e9", 1e9, std::numeric_limits<qint32>::min(), -1, 512},
    };
    // The size a default QFont has; cases with readPoints 0 expect this.
    const double applicationPoints = QFont().pointSizeF();
    for (const Case& c : cases) {
        QSettings().setValue("Mass Tables/TestKey", storedValueWithFontSizes(c.points, c.pixels));
        auto t = table(numberedRows(1));
        const double points = c.readPoints == 0 ? applicationPoints : c.readPoints;
        const QFont read = t->currentSettings().report.font;
        EXPECT_EQ(read.family(), "Sizecheck") << c.name;
        EXPECT_EQ(read.pixelSize(), c.readPixels) << c.name;
        EXPECT_EQ(read.pointSizeF(), points) << c.name;
        // The view shows the font as read.
        EXPECT_EQ(t->view()->font().pixelSize(), c.readPixels) << c.name;
        // A pixel-sized font reports -1 points, so only point-sized fonts are compared in points.
        if (c.readPixels < 0) {
            EXPECT_EQ(t->view()->font().pointSizeF(), points) << c.name;
        }
        // Read again after a save, the value is the same.
        t->saveSettings();
        const QByteArray saved = QSettings().value("Mass Tables/TestKey").toByteArray();
        QVector<TTableSettings> back;
        ASSERT_TRUE(readTableSettings(saved, back)) << c.name;
        EXPECT_EQ(writeTableSettings(back), saved) << c.name;
    }
}

// A seven-column set is saved and then read by a three-column table. The constructor keeps the
// seven columns as stored, and only refresh() replaces them with three.
TEST_F(TablesTest, OtherShapeIsReplacedAtRefresh)
{
    {
        TextTable t(plugin, report, copy, 7);
        t.saveSettings();
    }
    TextTable t(plugin, report, copy, 3);
    EXPECT_EQ(t.currentSettings().columns.size(), 7);
    t.refresh();
    EXPECT_EQ(t.currentSettings().columns.size(), 3);
}

// Traced cases: 0 lines gives one empty block, 30 gives one block of 30, 31 gives 16 and 15, 60
// gives 30 and 30, 61 gives 21, 21 and 19. 931 lines give 32 blocks, the first of 30 lines and the
// last of 1.
TEST_F(TablesTest, BlockSizes)
{
    const QList<std::pair<int, QList<int>>> cases{
        {0, {0}}, {30, {30}}, {31, {16, 15}}, {61, {21, 21, 19}}, {60, {30, 30}}};
    for (const auto& [lines, sizes] : cases)
        EXPECT_EQ(TBaseTable::blockSizes(lines), sizes) << lines;
    const QList<int> big = TBaseTable::blockSizes(931);
    ASSERT_EQ(big.size(), 32);
    EXPECT_EQ(big.first(), 30);
    EXPECT_EQ(big.last(), 1);
}

TEST_F(TablesTest, ReportHtml)
{
    // 31 rows fall into two blocks of 16 and 15, as blockSizes(31) gives, each an inner table
    // without a border inside one outer table.
    auto t = table(numberedRows(31));
    const QString html = t->reportHtml();
    EXPECT_EQ(html.count("<table border=\"0\" cellspacing"), 2);
    // The frame setting is on by default, so the outer table starts with a border and a box frame.
    EXPECT_TRUE(html.startsWith("<table border=\"1\" frame=\"box\" rules=\"none\""));
    // Rows 1 to 16 in the first block, 17 to 31 in the second.
    const int second = html.indexOf("<td><table", html.indexOf("<td><table") + 1);
    EXPECT_LT(html.indexOf(">16</font>"), second);
    EXPECT_GT(html.indexOf(">17</font>"), second);
    // The test expects one outer row, one more row per block and one per result: 1 + 2 + 31.
    EXPECT_EQ(html.count("<tr>"), 1 + 2 + 31);
    EXPECT_TRUE(html.endsWith("</table></td></tr></table>"));
    // Columns are left-aligned by default, and each cell spans one row.
    EXPECT_TRUE(t->reportHtml().contains("<td align=\"left\" rowspan=\"1\">"));
    // A table without results gives no HTML at all.
    EXPECT_TRUE(table({})->reportHtml().isEmpty());
}

TEST_F(TablesTest, ReportEscapesCellsNamesAndTitle)
{
    // Row texts with HTML special characters, a CR LF line end and a plain text in the column that
    // is then hidden.
    auto t = table({{"x<y & a/b", "one\r\ntwo", "c"}});
    TTableSettings s = t->currentSettings();
    s.report.showTitle = true;
    s.report.boldHeaders = true;
    s.columns[1].name = "<i>name</i>";
    s.columns[2].hidden = true;
    QFont pixels;
    pixels.setPixelSize(12);
    // A pixel-sized font has no point size, so the title's font-size reads -1pt.
    s.report.font = pixels;
    t->setSettings(s);
    const QString html = t->reportHtml();
    // Besides escaping < and &, the report puts a space after the slash, as the expected text
    // shows.
    EXPECT_TRUE(html.contains("x&lt;y &amp; a/ b")) << html.toStdString();
    // CR LF becomes a single <br/> and is the only one in the report.
    EXPECT_EQ(html.count("<br/>"), 1);
    EXPECT_TRUE(html.contains("one<br/>two"));
    // A user's column name is escaped like any cell text, so no markup reaches the report.
    EXPECT_TRUE(html.contains("&lt;i&gt;name&lt;/i&gt;"));
    EXPECT_FALSE(html.contains("<i>"));
    // The title row spans three cells: the numbering column and the two visible columns, since
    // column 2 is hidden.
    EXPECT_TRUE(html.contains("<tr><td colspan=\"3\" align=\"center\"><font style=\"font-size: -1pt;"));
    EXPECT_TRUE(html.contains("<b>Test &lt;Table&gt;</b></font></td></tr>"));
    // The hidden column's text "c" is not in the report.
    EXPECT_FALSE(html.contains("c</font>"));
    // The clipboard keeps the texts.
    const QString text = t->clipboardText();
    // The clipboard keeps the raw texts: the title, the user's name and the cell's CR LF stay as
    // they are.
    EXPECT_TRUE(text.startsWith("Test <Table>\n\tColumn 0\t<i>name</i>\n1\tx<y & a/b\tone\r\ntwo"));
}

TEST_F(TablesTest, ClipboardText)
{
    // The header line starts with a tab for the empty numbering column, rows are numbered from 1,
    // and the text ends with a tab and no line end.
    auto t = table(numberedRows(2));
    EXPECT_EQ(t->clipboardText(), "\tColumn 0\tColumn 1\tColumn 2\n1\ta0\tb0\tc0\n2\ta1\tb1\tc1\t");
    TTableSettings s = t->currentSettings();
    s.report.numbering = false;
    s.report.showTitle = true;
    t->setSettings(s);
    // Without numbering, neither the header nor the rows have the leading tab; the title comes
    // first on a line of its own.
    EXPECT_EQ(t->clipboardText(), "Test <Table>\nColumn 0\tColumn 1\tColumn 2\na0\tb0\tc0\na1\tb1\tc1\t");
    // With the title on, the report has no empty title cell of this form.
    EXPECT_FALSE(t->reportHtml().contains("<td align=\"center\"><font style=\"font-size: 9pt; font-family: "
                                          "Sans Serif\"></font></td>"));
}

TEST_F(TablesTest, ClipboardKeepsATabBeforeALineEndInACell)
{
    // Only the tab that ends a line's last cell goes; a cell's own text,
    // a tab before its line end included, is copied as it is.
    auto t = table({{"a\t\nb", "c\t", "d"}});
    // The first cell's own tab and line end and the second cell's trailing tab are kept, so "c\t"
    // is followed by the separator tab and then "d".
    EXPECT_EQ(t->clipboardText(), "\tColumn 0\tColumn 1\tColumn 2\n1\ta\t\nb\tc\t\td\t");
    TTableSettings s = t->currentSettings();
    s.report.showTitle = true;
    s.columns[2].hidden = true;
    t->setSettings(s);
    // With column 2 hidden, the last shown cell is "c\t", so the text ends with its own tab and
    // the final tab.
    EXPECT_EQ(t->clipboardText(), "Test <Table>\n\tColumn 0\tColumn 1\n1\ta\t\nb\tc\t\t");
}

TEST_F(TablesTest, SelectedRowsAreNumberedByPosition)
{
    // MultiSelection lets the second selectRow add row 3 to row 1 instead of replacing it.
    auto t = table(numberedRows(4));
    t->widget->setSelectionMode(QAbstractItemView::MultiSelection);
    t->widget->selectRow(1);
    t->widget->selectRow(3);
    // The two selected rows are numbered 1 and 2 by their place in the copy, not by their rows in
    // the view.
    EXPECT_EQ(t->clipboardText(), "\tColumn 0\tColumn 1\tColumn 2\n1\ta1\tb1\tc1\n2\ta3\tb3\tc3\t");
}

TEST_F(TablesTest, SingleSelectedRowQuestion)
{
    // Each pass makes a new table and answers the question once with Yes and once with No.
    for (const bool yes : {true, false}) {
        auto t = table(numberedRows(3));
        t->widget->selectRow(1);
        QString question;
        // whenModal answers the box from inside its modal run, records the question and clicks the
        // chosen button.
        ks::test::whenModal([&](QMessageBox* box) {
            question = box->text();
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        // Copy only works while the Copy action is enabled, as CopyOnlyWhileCopyEnabled shows.
        copy->setEnabled(true);
        t->onCopyToClipboard();
        EXPECT_EQ(question, "Do you want to copy only the selected data?");
        const QString text = QApplication::clipboard()->mimeData()->text();
        // Yes copies only the selected row: one line end, after the header. No copies all three
        // rows: three line ends, since the text ends without one.
        EXPECT_EQ(text.count("\n"), yes ? 1 : 3) << text.toStdString();
        // HTML is put on the clipboard beside the text.
        EXPECT_TRUE(QApplication::clipboard()->mimeData()->html().startsWith("<table"));
    }
}

TEST_F(TablesTest, CopyOnlyWhileCopyEnabled)
{
    auto t = table(numberedRows(2));
    // A known text on the clipboard shows whether anything was copied.
    QApplication::clipboard()->setText("before");
    copy->setEnabled(false);
    t->onCopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

TEST_F(TablesTest, ControlThenCCopiesOnce)
{
    auto t = table(numberedRows(2));
    copy->setEnabled(true);
    auto* v = t->view();
    // Sends one key event to the view and returns whether it was accepted; only C carries the
    // Control modifier, as a user's Control and then C would.
    const auto key = [&](QEvent::Type type, int k) {
        QKeyEvent e(type, k, k == Qt::Key_C ? Qt::ControlModifier : Qt::NoModifier);
        return QApplication::sendEvent(v, &e) && e.isAccepted();
    };
    int copies = 0;
    QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, [&] { ++copies; });
    // Control and then C as shortcut overrides make one copy; processEvents lets the clipboard's
    // dataChanged signal reach the counter.
    key(QEvent::ShortcutOverride, Qt::Key_Control);
    key(QEvent::ShortcutOverride, Qt::Key_C);
    QApplication::processEvents();
    EXPECT_EQ(copies, 1);
    // Both keys are recorded in the captured sequence.
    EXPECT_EQ(TCaptureWidgetEvents::keySequence().size(), 2);
    // The view does not see the key press.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(v, &press);
    EXPECT_TRUE(TCaptureWidgetEvents::keySequence().isEmpty());

    // An X between Control and C breaks the sequence, so the count stays at 1.
    key(QEvent::ShortcutOverride, Qt::Key_Control);
    key(QEvent::ShortcutOverride, Qt::Key_X);
    key(QEvent::ShortcutOverride, Qt::Key_C);
    QApplication::processEvents();
    EXPECT_EQ(copies, 1);

    // Delete as a shortcut override reaches onDelete once.
    key(QEvent::ShortcutOverride, Qt::Key_Delete);
    EXPECT_EQ(t->deletes, 1);
}

TEST_F(TablesTest, ReportGoesToDrawingTools)
{
    auto t = table(numberedRows(2));
    // Clears the journal so only the calls made by onReport are counted.
    host->clearJournal();
    t->onReport();
    const QStringList calls = host->calls("drawing.createTextItem");
    ASSERT_EQ(calls.size(), 1);
    // The drawing call carries the "Mass" group as "Mass Table" and the report name.
    EXPECT_TRUE(calls[0].contains("Mass Table")) << calls[0].toStdString();
    EXPECT_TRUE(calls[0].contains("TestReport"));

    // Without the drawing plugin, a table made afterwards has no drawing tools, and its report
    // makes no text item.
    host->removePlugin(drawing.get());
    auto without = table(numberedRows(2));
    EXPECT_EQ(without->drawingTools(), nullptr);
    host->clearJournal();
    without->onReport();
    EXPECT_TRUE(host->journal().filter("createTextItem").isEmpty());
}

TEST_F(TablesTest, FactoryActionsAndTemporaryTable)
{
    // The factory is a child of the plugin, which TearDown deletes; other lives on the stack with
    // no parent.
    auto* f = new TextTableFactory(plugin, host.get());
    TextTableFactory other(nullptr, host.get(), "OtherDock");
    // Action names are the dock name, "::" and the action, and the host has them registered under
    // those names.
    EXPECT_EQ(f->reportAction()->objectName(), "TestTableDock::action_Report");
    EXPECT_EQ(f->copyAction()->objectName(), "TestTableDock::action_CopyToClipboard");
    EXPECT_EQ(host->registeredAction("TestTableDock::action_Report"), f->reportAction());
    // The other factory's dock name is "OtherDock", so its action names differ.
    EXPECT_NE(other.copyAction()->objectName(), f->copyAction()->objectName());
    EXPECT_EQ(f->docks().value("TestTableDock").firstFlags, 17);
    // A dock of another name gives no table.
    EXPECT_EQ(f->createDockWidget("Other"), nullptr);

    // With nothing selected, updateActions disables Report.
    f->updateActions();
    EXPECT_FALSE(f->reportAction()->isEnabled());

    // The host owns the item once added; it is selected so that updateActions finds a selected
    // item.
    auto* item = new lumatra::HtmlTextItem("x", "Text", "", QRectF(0, 0, 100, 100));
    host->addItem(item);
    host->setSelectedItems(TCanvasItemList(item));
    f->updateActions();
    EXPECT_TRUE(f->copyAction()->isEnabled());

    // Report with the dock closed: a hidden table exists for the call only.
    g_rows = numberedRows(3);
    host->clearJournal();
    f->onReport();
    // The temporary table is gone once onReport returns, and no table is left as a top-level
    // widget.
    EXPECT_EQ(TextTable::alive, 0);
    EXPECT_EQ(host->calls("drawing.createTextItem").size(), 1);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TBaseTable*>(w), nullptr);

    // tableFor sets temporary to tell the caller whether the returned table is one it must delete.
    bool temporary = true;
    const QList<TBaseTableFactory*> list{&other, f};
    // Both factories answer "TestReport", so the first in the list wins.
    EXPECT_EQ(TBaseTableFactory::factoryForReportName(list, "TestReport", item), &other);
    EXPECT_EQ(TBaseTableFactory::factoryForReportName(list, "None", item), nullptr);
    // No factory matches "None": no table, and temporary is set to false.
    EXPECT_EQ(TBaseTableFactory::tableFor({f}, "None", item, temporary), nullptr);
    EXPECT_FALSE(temporary);
    // With the dock closed, tableFor makes a hidden table bound to the item and marks it
    // temporary; the caller deletes it.
    WPluginDockWidget* d = TBaseTableFactory::tableFor({f}, "TestReport", item, temporary);
    EXPECT_TRUE(temporary);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(static_cast<TextTable*>(d)->item(), item);
    delete d;

    // With the dock open the dock is used.
    TextTable dock(plugin, f->reportAction(), f->copyAction());
    host->setDock("TestTableDock", &dock);
    // With the dock open, tableFor returns the dock itself, which the caller must not delete.
    EXPECT_EQ(TBaseTableFactory::tableFor({f}, "TestReport", item, temporary), &dock);
    EXPECT_FALSE(temporary);
    // With the dock open, updateActions leaves Report as it was set.
    f->reportAction()->setEnabled(false);
    f->updateActions();
    EXPECT_FALSE(f->reportAction()->isEnabled());
    // The dock is a local object, so the host forgets it before the dock is destroyed.
    host->setDock("TestTableDock", nullptr);
}

TEST_F(TablesTest, ItemLeavesDocument)
{
    auto t = table({});
    auto* item = new lumatra::HtmlTextItem("x", "Text", "", QRectF(0, 0, 100, 100));
    host->addItem(item);
    // The table keeps the item and its ownId.
    t->setItem(item);
    EXPECT_EQ(t->item(), item);
    EXPECT_EQ(t->itemId(), item->ownId());
    // setItem(nullptr) leaves the current item in place.
    t->setItem(nullptr);
    EXPECT_EQ(t->item(), item);
    // Once the item is deleted, item() returns null.
    delete item;
    EXPECT_EQ(t->item(), nullptr);
}

// ---- table widget items ------------------------------------------------------

// A column of numbers and a column of texts, each item made with its row as
// sort key, as the tables fill them.
TEST(TableWidgetItem, NumericKeysAndResultOrder)
{
    // Item type 0 is passed to each TTableWidgetItem; the test reads it back through type().
    TTableWidget view(4, 2);
    const double numbers[] = {10.5, -3.25, 200, 10.5};
    const char* texts[] = {"b", "C", "a", "B"};
    for (int r = 0; r < 4; ++r) {
        auto* n = new TTableWidgetItem(0);
        n->setData(SortKeyRole, r);
        // setNumber shows the value with 2 decimals and keeps the number itself under SortKeyRole,
        // replacing the row key set before it.
        TTableWidgetItem::setNumber(n, numbers[r], 2);
        view.setItem(r, 0, n);
        auto* t = new TTableWidgetItem(1);
        // Text items keep their row as sort key, so sorting them gives the order in which results
        // came.
        t->setData(SortKeyRole, r);
        t->setText(texts[r]);
        view.setItem(r, 1, t);
    }
    EXPECT_EQ(view.item(1, 0)->text(), "-3.25");
    EXPECT_EQ(view.item(1, 0)->type(), 0);
    auto column = [&view](int c) {
        QStringList s;
        for (int r = 0; r < view.rowCount(); ++r)
            s.append(view.item(r, c)->text());
        return s;
    };
    view.sortItems(0, Qt::AscendingOrder);
    EXPECT_EQ(column(0), (QStringList{"-3.25", "10.50", "10.50", "200.00"}));  // "200" would sort before "-3" as text
    view.sortItems(1, Qt::AscendingOrder);
    EXPECT_EQ(column(1), (QStringList{"b", "C", "a", "B"}));  // result order, not alphabetical
    view.sortItems(1, Qt::DescendingOrder);
    // Descending reverses the rows: 3, 2, 1, 0 give B, a, C, b.
    EXPECT_EQ(column(1), (QStringList{"B", "a", "C", "b"}));

    // Without a sort key on either side: by text.
    TTableWidgetItem x(0), y(0);
    x.setText("b");
    y.setText("a");
    EXPECT_TRUE(y < x);
    y.setData(SortKeyRole, 5);
    // When only one side has a key, the comparison is still by text.
    EXPECT_FALSE(x < y);  // x has none: text
    x.setData(SortKeyRole, 5);
    // With equal keys, neither item is less than the other.
    EXPECT_FALSE(x < y);  // equal numbers
    EXPECT_FALSE(y < x);

    QTableWidgetItem plain;
    // setNumber also works on a plain QTableWidgetItem; with the default decimals -42 shows as
    // "-42" and the key is a double.
    TTableWidgetItem::setNumber(&plain, -42);
    EXPECT_EQ(plain.text(), "-42");
    EXPECT_EQ(plain.data(SortKeyRole).type(), QVariant::Double);
    EXPECT_EQ(plain.data(SortKeyRole).toDouble(), -42.0);
    // 0.125 with 0 decimals shows "0", while the key keeps 0.125.
    TTableWidgetItem::setNumber(&plain, 0.125, 0);
    EXPECT_EQ(plain.text(), "0");
    EXPECT_EQ(plain.data(SortKeyRole).toDouble(), 0.125);
}

// ---- cell delegates ---------------------------------------------------------

TEST(ComboBoxDelegate, EditorsByModeRowAndColumn)
{
    // Each cell holds row times 10 plus column, e.g. 42 at row 4, column 2.
    QTableWidget grid(5, 3);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c) {
            auto* cell = new QTableWidgetItem;
            cell->setData(Qt::DisplayRole, r * 10 + c);
            grid.setItem(r, c, cell);
        }
    struct Case {
        int mode;
        int index;
        int row;
        int column;
        bool combo;
    };
    // In these cases mode 0 gives a combo box on the row named by index in any column, and mode 1
    // on the column named by index in any row; other cells get a spin box. Mode 2 with index 0 and
    // mode -1 with index 9 are checked at one cell each.
    const Case cases[] = {
        {0, 3, 3, 0, true},  {0, 3, 3, 2, true},  {0, 3, 2, 0, false}, {0, 3, 4, 1, false},
        {1, 1, 0, 1, true},  {1, 1, 4, 1, true},  {1, 1, 3, 0, false}, {2, 0, 0, 0, true},
        {-1, 9, 4, 2, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " index " << k.index << " cell " << k.row << ","
                                        << k.column);
        // A new delegate per case, with the three alignment names and a spin range of 0 to 8.
        TComboBoxDelegate delegate({"Left", "Center", "Right"}, k.mode, k.index, TValueRange(0, 8), nullptr);
        const QModelIndex index = grid.model()->index(k.row, k.column);
        // The editor is owned here and deleted at the end of each case.
        std::unique_ptr<QWidget> editor(delegate.createEditor(grid.viewport(), QStyleOptionViewItem(), index));
        ASSERT_TRUE(editor);
        auto* combo = qobject_cast<QComboBox*>(editor.get());
        auto* spin = qobject_cast<QSpinBox*>(editor.get());
        EXPECT_EQ(combo != nullptr, k.combo);
        // Combo boxes are not editable and list the given names in order.
        if (combo) {
            EXPECT_FALSE(combo->isEditable());
            EXPECT_EQ(combo->count(), 3);
            EXPECT_EQ(combo->itemText(1), "Center");
        } else {
            ASSERT_NE(spin, nullptr);
            EXPECT_EQ(spin->minimum(), 0);
            EXPECT_EQ(spin->maximum(), 8);
        }
    }
}

TEST(ComboBoxDelegate, ComboDataAndSpinRangeEdges)
{
    QStandardItemModel model(4, 2);
    // Row 3 is a combo row in mode 0 with index 3; row 0 gets a spin box.
    model.setData(model.index(3, 0), "Center");
    model.setData(model.index(3, 1), "center");  // case matters
    model.setData(model.index(0, 0), 3);
    TComboBoxDelegate delegate({"Left", "Center", "Right"}, 0, 3, TValueRange(-2.7, 8.9), nullptr);
    QWidget parent;

    std::unique_ptr<QWidget> e1(delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(3, 0)));
    auto* combo = qobject_cast<QComboBox*>(e1.get());
    ASSERT_TRUE(combo);
    // setEditorData selects the entry whose text matches exactly: "Center" is entry 1, while
    // "center" matches none and gives -1.
    delegate.setEditorData(combo, model.index(3, 0));
    EXPECT_EQ(combo->currentIndex(), 1);
    delegate.setEditorData(combo, model.index(3, 1));
    EXPECT_EQ(combo->currentIndex(), -1);
    combo->setCurrentIndex(2);
    // setModelData writes the current entry's text into the model.
    delegate.setModelData(combo, &model, model.index(3, 1));
    EXPECT_EQ(model.data(model.index(3, 1)).toString(), "Right");

    // The range's ends are truncated; the open default range stays inside int.
    std::unique_ptr<QWidget> e2(delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)));
    auto* spin = qobject_cast<QSpinBox*>(e2.get());
    ASSERT_TRUE(spin);
    // -2.7 and 8.9 become -2 and 8, truncated toward zero.
    EXPECT_EQ(spin->minimum(), -2);
    EXPECT_EQ(spin->maximum(), 8);
    // A default TValueRange gives a spin box over the whole int range.
    TComboBoxDelegate open({}, 0, 3, TValueRange(), nullptr);
    std::unique_ptr<QWidget> e3(open.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)));
    spin = qobject_cast<QSpinBox*>(e3.get());
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->minimum(), std::numeric_limits<int>::min());
    EXPECT_EQ(spin->maximum(), std::numeric_limits<int>::max());

    QStyleOptionViewItem option;
    option.rect = QRect(5, 6, 70, 20);
    // The editor takes the option's rectangle as it is.
    delegate.updateEditorGeometry(combo, option, model.index(3, 0));
    EXPECT_EQ(combo->geometry(), option.rect);
}

// ---- table settings dialog ----------------------------------------------------

namespace {
// Finds a named child and records a failure if there is none, but lets the test go on.
template <class W>
W* child(QWidget* dialog, const char* name)
{
    W* w = dialog->findChild<W*>(name);
    EXPECT_TRUE(w) << name;
    return w;
}
// The dialog's column grid.
QTableWidget* grid(QWidget* dialog) { return child<QTableWidget>(dialog, "twColumns"); }
// The column ids in their order, as text, e.g. {"2", "0", "1"} after the third column is moved
// first.
QStringList idsOf(const TTableSettings& s)
{
    QStringList ids;
    for (const auto& c : s.columns)
        ids.append(QString::number(c.id));
    return ids;
}
}  // namespace

TEST_F(TablesTest, SettingsDialogForm)
{
    // Column 1 is renamed and hidden, and the alignments are set to show how each is named in the
    // grid.
    auto t = table(numberedRows(2));
    TTableSettings s = t->currentSettings();
    s.columns[1].name = "Second";
    s.columns[1].hidden = true;
    s.columns[2].alignment = 4;
    s.columns[0].alignment = 2;
    s.columns[1].alignment = 32;  // not one the dialog names: shown as Left
    s.report.showTitle = true;
    s.report.frame = false;
    s.report.font = QFont("Serif", 11);
    // The dialog is a child of the table and starts from these settings, not from the table's
    // stored ones.
    WTableSettingsDialog d(t.get(), s);
    EXPECT_EQ(d.objectName(), "WTableSettingsDialog");
    // The title keeps its %1 when the dialog is made this way; run through Setup it reads
    // "Customize Table - Test <Table>".
    EXPECT_EQ(d.windowTitle(), "Customize Table - %1");
    EXPECT_EQ(d.parentWidget(), t.get());
    EXPECT_EQ(d.size(), QSize(456, 330));
    QTableWidget* g = grid(&d);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->columnCount(), 3);
    // One grid column per table column and four rows: name, visibility, decimals and alignment.
    ASSERT_EQ(g->rowCount(), 4);
    const QStringList rows{"Visible Name", "Visible", "Decimals", "Horizontal Alignment"};
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(g->verticalHeaderItem(r)->text(), rows[r]);
    EXPECT_TRUE(g->horizontalHeader()->sectionsMovable());
    EXPECT_EQ(g->horizontalHeaderItem(1)->text(), "Column 1");  // the table's title, not the user's name
    EXPECT_EQ(g->item(0, 1)->text(), "Second");
    EXPECT_EQ(g->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(g->item(1, 1)->checkState(), Qt::Unchecked);
    // Decimals show as a number: column 0's 2 decimals.
    EXPECT_EQ(g->item(2, 0)->data(Qt::DisplayRole), QVariant(2));
    // Alignment 2 shows as Right and 4 as Center.
    EXPECT_EQ(g->item(3, 0)->text(), "Right");
    EXPECT_EQ(g->item(3, 1)->text(), "Left");
    EXPECT_EQ(g->item(3, 2)->text(), "Center");
    // The decimals cell of a non-numeric column has item type 1.
    EXPECT_EQ(g->item(2, 1)->type(), 1);
    // Decimals are editable for the numeric column only.
    EXPECT_TRUE(g->item(2, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(g->item(2, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(g->item(1, 1)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(qobject_cast<TComboBoxDelegate*>(g->itemDelegate()));

    EXPECT_EQ(child<QLabel>(&d, "lCurrentFont")->text(), "Serif");
    EXPECT_TRUE(child<QCheckBox>(&d, "cbTitle")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(&d, "cbFrame")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(&d, "cbNumbering")->isChecked());
    EXPECT_EQ(child<QCheckBox>(&d, "cbBold")->text(), "Bold Headers");
    EXPECT_EQ(child<QGroupBox>(&d, "groupBox_2")->title(), "Report");
    // Grid layouts have margins of 9 and the horizontal box layouts none; all have spacing 6.
    for (const char* name : {"gridLayout", "gridLayout1", "gridLayout2", "hboxLayout", "hboxLayout1"}) {
        auto* layout = d.findChild<QLayout*>(name);
        ASSERT_TRUE(layout) << name;
        EXPECT_EQ(layout->spacing(), 6) << name;
        EXPECT_EQ(layout->contentsMargins().left(), name[0] == 'g' ? 9 : 0) << name;
    }
    EXPECT_EQ(d.layout(), d.findChild<QLayout*>("gridLayout"));
    EXPECT_TRUE(child<QPushButton>(&d, "okButton")->isDefault());
    EXPECT_EQ(child<QPushButton>(&d, "pbFont")->text(), "Font...");

    // One click opens the editor: a spin box up to 8 on a numeric column's
    // decimals, a combo box on the alignment.
    d.show();
    // onCellClicked opens the editor on a single click; the dialog is shown first so the editor
    // has a visible viewport.
    ASSERT_TRUE(QMetaObject::invokeMethod(&d, "onCellClicked", Q_ARG(int, 2), Q_ARG(int, 0)));
    auto* spin = g->viewport()->findChild<QSpinBox*>();
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->maximum(), 8);
    // Closes the spin box before the next editor opens, so findChild finds the combo box and not
    // the old editor.
    emit g->itemDelegate()->closeEditor(spin);
    d.onCellClicked(3, 2);
    auto* combo = g->viewport()->findChild<QComboBox*>();
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentText(), "Center");
    // Saves a picture of the dialog into the build directory.
    d.grab().save(QDir(KS_BINARY_DIR).filePath("table_settings_dialog.png"));
}

TEST_F(TablesTest, SettingsDialogByKeyboard)
{
    // Tab leaves the column grid for the next field; Enter on any field
    // or on the font button is OK.
    auto t = table(numberedRows(2));
    WTableSettingsDialog d(t.get(), t->currentSettings());
    const QStringList expected = {"twColumns", "pbFont", "cbFrame", "cbBorders", "cbNumbering", "cbTitle",
                                  "cbBold", "okButton", "cancelButton", "applyButton"};
    // The tab chain is a cycle, so it is rotated to start at the grid; if the grid is not found,
    // indexOf gives -1 and std::max keeps the order unrotated.
    QStringList order = ks::test::tabOrder(d);
    const int first = std::max(0, int(order.indexOf(expected.first())));
    order = order.mid(first) + order.mid(0, first);
    EXPECT_EQ(order.join(", ").toStdString(), expected.join(", ").toStdString());
    // enterOn reports "accepted" when Enter on that widget accepts the dialog.
    for (const char* name : {"twColumns", "pbFont", "cbFrame", "cbBold", "okButton"})
        EXPECT_EQ(ks::test::enterOn(d, d.findChild<QWidget*>(name)).toStdString(), "accepted") << name;
}

TEST_F(TablesTest, SettingsDialogApplyAfterHeaderDrag)
{
    auto t = table(numberedRows(2));
    WTableSettingsDialog d(t.get(), t->currentSettings());
    QTableWidget* g = grid(&d);
    ASSERT_TRUE(g);
    // Edits are made by grid column, which is the column id as long as the header has not been
    // moved.
    g->item(0, 2)->setText("Third");
    g->item(2, 2)->setText("7");     // not numeric, but apply reads what the grid holds
    g->item(2, 0)->setText("many");  // not a number: 0
    g->item(3, 2)->setText("Right");
    g->item(3, 0)->setText("Middle");  // unknown: alignment kept
    g->item(1, 1)->setCheckState(Qt::Unchecked);
    child<QCheckBox>(&d, "cbBold")->setChecked(true);
    // Moving the header updates the dialog's settings at once: id 2 first.
    g->horizontalHeader()->moveSection(2, 0);  // drag the third column to the first place
    EXPECT_EQ(idsOf(d.settings()), (QStringList{"2", "0", "1"}));
    EXPECT_EQ(g->horizontalHeader()->visualIndex(2), 0);
    // Apply reads each grid column into the column with its id, wherever the column now shows.
    child<QPushButton>(&d, "applyButton")->click();

    const TTableSettings s = t->currentSettings();
    // Id 2 is first with "Third", alignment 2 from "Right" and 7 decimals; id 0 is second with 0
    // decimals from "many" and its alignment of 1 kept because "Middle" matches no name; id 1 is
    // last and hidden.
    EXPECT_EQ(idsOf(s), (QStringList{"2", "0", "1"}));
    EXPECT_EQ(s.columnNames(), (QStringList{"Third", "Column 0", "Column 1"}));
    EXPECT_EQ(s.columns[0].alignment, 2);
    EXPECT_EQ(s.columns[0].decimals, 7);
    EXPECT_EQ(s.columns[1].decimals, 0);
    EXPECT_EQ(s.columns[1].alignment, 1);
    EXPECT_TRUE(s.columns[2].hidden);
    EXPECT_TRUE(s.report.boldHeaders);
    // The hidden column is gone from the table's view; its grid column stays.
    EXPECT_TRUE(t->widget->isColumnHidden(2));
    EXPECT_FALSE(t->widget->isColumnHidden(0));
    EXPECT_EQ(g->columnCount(), 3);
    // The grid's header keeps the table's title for the column, not the user's name.
    EXPECT_EQ(g->horizontalHeaderItem(2)->text(), "Column 2");
    // Apply does not write back: the same grid applies the same again.
    child<QPushButton>(&d, "applyButton")->click();
    EXPECT_EQ(t->currentSettings().columnNames(), s.columnNames());
}

TEST_F(TablesTest, SettingsDialogDragsKeepEveryColumnOnce)
{
    auto t = table(numberedRows(1));
    WTableSettingsDialog d(t.get(), t->currentSettings());
    QHeaderView* header = grid(&d)->horizontalHeader();
    // Moves of every kind, including a move onto itself; after each, position v of the settings
    // holds the id the header shows at v.
    const int moves[][2] = {{0, 2}, {2, 1}, {1, 0}, {0, 0}, {2, 0}, {1, 2}};
    for (const auto& m : moves) {
        header->moveSection(m[0], m[1]);
        QStringList ids = idsOf(d.settings());
        // The settings follow the header's visual order.
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(ids[v], QString::number(header->logicalIndex(v)));
        ids.sort();
        EXPECT_EQ(ids, (QStringList{"0", "1", "2"}));
    }
    // A move to a position outside the three columns leaves the columns as they are.
    d.onSectionMoved(0, 5, -1);  // out of range: nothing moves
    EXPECT_EQ(d.settings().columns.size(), 3);
    // Applying after all the moves still gives each id once.
    d.apply();
    QStringList ids = idsOf(t->currentSettings());
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"0", "1", "2"}));
}

TEST_F(TablesTest, SettingsDialogFontIsStoredPlain)
{
    auto t = table(numberedRows(1));
    WTableSettingsDialog d(t.get(), t->currentSettings());
    QFont fancy("Serif", 15);
    fancy.setBold(true);
    fancy.setItalic(true);
    fancy.setUnderline(true);
    // The font dialog is answered inside its modal run with a bold, italic, underlined Serif 15.
    ks::test::whenModal([&](QFontDialog* box) {
        box->setCurrentFont(fancy);
        box->accept();
    });
    child<QPushButton>(&d, "pbFont")->click();
    QLabel* label = child<QLabel>(&d, "lCurrentFont");
    // The label names the family and shows the font without bold, italic or underline.
    EXPECT_EQ(label->text(), label->font().family());
    EXPECT_EQ(label->font().family(), "Serif");
    EXPECT_FALSE(label->font().bold());
    EXPECT_FALSE(label->font().italic());
    EXPECT_FALSE(label->font().underline());
    d.apply();
    const QFont stored = t->currentSettings().report.font;
    // Weight 50 is QFont's normal weight in Qt 5, so bold is dropped when the font is stored.
    EXPECT_EQ(stored.weight(), 50);
    EXPECT_EQ(stored.style(), QFont::StyleNormal);
    EXPECT_EQ(stored.pointSize(), label->font().pointSize());
    // A cancelled font dialog changes nothing.
    ks::test::whenModal([&](QFontDialog* box) { box->reject(); });
    child<QPushButton>(&d, "pbFont")->click();
    EXPECT_EQ(label->font(), stored);
}

TEST_F(TablesTest, HandedOverFontsAreClampedWhereApplied)
{
    // Settings handed over are not read from the store: the view, the
    // report HTML and the Setup dialog clamp the font they apply.
    struct Case {
        const char* name;
        QFont font;
        int pixels;
        // A pixel-sized font has no point size, so -1 is what the report writes for it.
        int points;  // as the report's template writes them
    };
    QFont hugePixels("Serif");
    hugePixels.setPixelSize(32767);
    QFont hugePoints("Serif");
    hugePoints.setPointSizeF(1e6);
    QFont tinyPoints("Serif");
    tinyPoints.setPointSizeF(0.125);
    QFont plain("Serif", 14);
    // A pixel size of 32767 becomes 512 pixels, 1e6 points become 512 points and 0.125 points
    // become 1, while 14 points stay 14.
    const Case cases[] = {{"pixels 32767", hugePixels, 512, -1},
                          {"points 1e6", hugePoints, -1, 512},
                          {"points 0.125", tinyPoints, -1, 1},
                          {"points 14", plain, -1, 14}};
    for (const Case& c : cases) {
        auto t = table(numberedRows(2));
        TTableSettings s = t->currentSettings();
        s.report.font = c.font;
        // setSettings takes the font as it is; the clamping is checked where the font is used.
        t->setSettings(s);
        t->refresh();
        EXPECT_EQ(t->view()->font().pixelSize(), c.pixels) << c.name;
        EXPECT_TRUE(t->reportHtml().contains(QString("font-size: %1pt; font-family: Serif").arg(c.points)))
            << c.name;
        // The dialog's font label shows the clamped font as well.
        WTableSettingsDialog d(t.get(), t->currentSettings());
        const QFont shown = child<QLabel>(&d, "lCurrentFont")->font();
        EXPECT_EQ(shown.pixelSize(), c.pixels) << c.name;
        EXPECT_EQ(shown.pointSize(), c.points) << c.name;
    }
}

TEST_F(TablesTest, TableFontRangeIsTheFontDialogsSizeField)
{
    // The Setup dialog's font dialog takes sizes in one text field with a
    // range of its own: the tables clamp to exactly that range.
    auto t = table(numberedRows(1));
    WTableSettingsDialog d(t.get(), t->currentSettings());
    int bottom = 0, top = 0;
    // Reads the range of the QIntValidator on the font dialog's line edits, then closes the
    // dialog.
    ks::test::whenModal([&](QFontDialog* box) {
        for (QLineEdit* edit : box->findChildren<QLineEdit*>())
            if (const auto* v = qobject_cast<const QIntValidator*>(edit->validator())) {
                bottom = v->bottom();
                top = v->top();
            }
        box->reject();
    });
    child<QPushButton>(&d, "pbFont")->click();
    EXPECT_EQ(bottom, kMinTableFontSize);
    EXPECT_EQ(top, kMaxTableFontSize);
}

TEST_F(TablesTest, CellDecimalsStayInTheDialogsRange)
{
    // Settings handed over (a script's, a table's own) are not read from
    // the store: the cell's formatting clamps as well.
    struct Case {
        int decimals;
        const char* text;
    };
    // More than 8 decimals give 8, as "2.71828183" shows, while 0 or fewer round to "3".
    const Case cases[] = {{std::numeric_limits<int>::max(), "2.71828183"},
                          {10000000, "2.71828183"},
                          {9, "2.71828183"},
                          {3, "2.718"},
                          {0, "3"},
                          {-1, "3"},
                          {std::numeric_limits<int>::min(), "3"}};
    for (const Case& c : cases) {
        QTableWidgetItem item;
        TTableWidgetItem::setNumber(&item, 2.718281828459045, c.decimals);
        EXPECT_EQ(item.text(), c.text) << c.decimals;
        // The sort key keeps the full value whatever the shown decimals.
        EXPECT_EQ(item.data(SortKeyRole).toDouble(), 2.718281828459045);
    }
}

TEST_F(TablesTest, SetupRunsTheDialog)
{
    auto t = table(numberedRows(2));
    const QString key = t->settingsPath();
    // Cancel after Apply keeps what Apply did and stores nothing.
    ks::test::whenModal([&](WTableSettingsDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Customize Table - Test <Table>");
        grid(d)->item(0, 0)->setText("Applied");
        child<QPushButton>(d, "applyButton")->click();
        grid(d)->item(0, 1)->setText("Not applied");
        child<QPushButton>(d, "cancelButton")->click();
    });
    // Setup is enabled by hand before it is triggered, since the text table's refresh leaves it as
    // the base left it.
    t->setupAction()->setEnabled(true);  // the text table leaves it as the base's refresh does
    t->setupAction()->trigger();
    // Apply's change stays after Cancel, in the table's settings and its header.
    EXPECT_EQ(t->currentSettings().columnNames(), (QStringList{"Applied", "Column 1", "Column 2"}));
    EXPECT_EQ(t->widget->horizontalHeaderItem(0)->text(), "Applied");
    // Cancel after Apply writes nothing to the application settings.
    EXPECT_FALSE(QSettings().contains(key));
    // The dialog is gone after it closes.
    EXPECT_TRUE(t->findChildren<WTableSettingsDialog*>().isEmpty());

    // OK applies and saves to the application settings.
    ks::test::whenModal([&](WTableSettingsDialog* d) {
        grid(d)->item(0, 1)->setText("Saved");
        child<QCheckBox>(d, "cbNumbering")->setChecked(false);
        child<QPushButton>(d, "okButton")->click();
    });
    t->setupAction()->setEnabled(true);  // the text table leaves it as the base's refresh does
    t->setupAction()->trigger();
    EXPECT_EQ(t->currentSettings().columnNames(), (QStringList{"Applied", "Saved", "Column 2"}));
    QVector<TTableSettings> stored;
    // The stored value holds one set with the new names and numbering off.
    ASSERT_TRUE(readTableSettings(QSettings().value(key).toByteArray(), stored));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].columnNames(), (QStringList{"Applied", "Saved", "Column 2"}));
    EXPECT_FALSE(stored[0].report.numbering);
    EXPECT_TRUE(t->findChildren<WTableSettingsDialog*>().isEmpty());
}

// OK in the Setup dialog when the settings file cannot be written: the
// table shows the new settings, a box says they were not saved and why,
// and the stored ones are kept for the next table.
class SetupSaveFault : public TablesTest,
                       public ::testing::WithParamInterface<ks::test::SettingsWriteFault::Kind> {};

TEST_P(SetupSaveFault, OkThatCannotSaveSaysWhyAndKeepsTheStoredSettings)
{
    // The fault that stops the settings file from being written; cases where it cannot be made are
    // skipped with the reason.
    ks::test::SettingsWriteFault fault(GetParam());
    if (!fault.available())
        GTEST_SKIP() << fault.whyNot();
    ks::test::seedSettings();
    auto t = table(numberedRows(2));
    TTableSettings s = t->currentSettings();
    s.columns[0].name = "Stored";
    t->setSettings(s);
    // A first save succeeds and puts "Stored" in the file, whose bytes are kept for comparison.
    ASSERT_TRUE(t->saveSettings());
    const QString file = QSettings().fileName();
    const std::string before = ks::test::readFile(file.toStdString());

    ks::test::whenModal([&](WTableSettingsDialog* d) {
        grid(d)->item(0, 0)->setText("Not stored");
        child<QPushButton>(d, "okButton")->click();
    });
    // answerMessageBox records the error box's title, text and icon as it answers it.
    ks::test::MessageBoxSeen box;
    ks::test::answerMessageBox(box);
    t->setupAction()->setEnabled(true);  // the text table leaves it as the base's refresh does
    // Only the triggered Setup, with its OK and save, runs under the fault; finishModalAnswers
    // then settles the queued answers.
    fault.during([&] { t->setupAction()->trigger(); });
    ks::test::finishModalAnswers();

    EXPECT_EQ(box.title, "Error");
    // The text names the file and the fault's reason and says the earlier settings are kept.
    EXPECT_EQ(box.text, "The table settings were not saved.\n\n" + file + ": " + fault.reason() +
                            "\n\nThe table settings saved before are kept.");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    // The table shows the settings from OK though they were not saved.
    EXPECT_EQ(t->currentSettings().columnNames().value(0), "Not stored");
    // The file is byte for byte what it was, and a new table reads "Stored".
    EXPECT_EQ(ks::test::readFile(file.toStdString()), before);
    EXPECT_EQ(table({})->currentSettings().columnNames().value(0), "Stored");
}

// One case per fault kind, named by settingsFaultName.
INSTANTIATE_TEST_SUITE_P(Faults, SetupSaveFault, ks::test::settingsFaults(), ks::test::settingsFaultName);

// ---- table widget table -------------------------------------------------------

namespace {
// Results of a number and a name; column 0 shows the number, 1 the name.
class NumberTable : public TTableWidgetTable {
public:
    // createView() makes the table widget that tableWidget() returns.
    NumberTable(TEmptyPlugin* plugin, QAction* report, QAction* copy)
        : TTableWidgetTable(plugin, "Numbers", "Mass", report, copy)
    {
        createView();
    }
    QString columnName(int id) override { return id == 0 ? "Value" : "Name"; }
    QString reportName() override { return "NumberReport"; }
    void formatDefaultColumns() override {}
    const char* settingsKey() override { return "NumberKey"; }
    int resultCount() override { return results.size(); }
    QList<int> defaultColumnIds() override { return {0, 1}; }
    void onDelete() override {}
    // Called once per cell at refresh. Column id 0 gets the number with 1 decimal and a numeric
    // sort key; any other column gets the name. fills counts the calls.
    void fillCell(int row, int column, QTableWidgetItem* item) override
    {
        ++fills;
        if (currentSettings().columns.value(column).id == 0)
            TTableWidgetItem::setNumber(item, results[row].first, 1);
        else
            item->setText(results[row].second);
    }
    QList<QPair<double, QString>> results;
    int fills = 0;
};

// A view column's texts from top to bottom.
QStringList viewColumn(QTableWidget* view, int c)
{
    QStringList s;
    for (int r = 0; r < view->rowCount(); ++r)
        s.append(view->item(r, c)->text());
    return s;
}
}  // namespace

TEST_F(TablesTest, TableWidgetTableSortsAndKeepsSortAcrossRefresh)
{
    NumberTable t(plugin, report, copy);
    TTableWidget* view = t.tableWidget();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->horizontalHeader()->sectionsMovable());
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    // No results: no rows, no columns, actions off.
    t.refresh();
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_EQ(view->columnCount(), 0);
    EXPECT_FALSE(report->isEnabled());
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(t.setupAction()->isEnabled());

    t.results = {{10, "b"}, {-2, "c"}, {300, "a"}};
    t.refresh();
    // Three results in two columns: six fillCell calls.
    EXPECT_EQ(t.fills, 6);
    EXPECT_TRUE(report->isEnabled());
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(t.setupAction()->isEnabled());
    // Delete stays off until a row is selected.
    EXPECT_FALSE(t.deleteAction()->isEnabled());
    EXPECT_EQ(view->horizontalHeaderItem(0)->text(), "Value");
    view->sortItems(0, Qt::DescendingOrder);
    // The numbers sort by value; as text "300.0" would not come first.
    EXPECT_EQ(viewColumn(view, 0), (QStringList{"300.0", "10.0", "-2.0"}));
    view->sortItems(1, Qt::AscendingOrder);
    // The names keep the results' order, not their alphabetical one.
    EXPECT_EQ(viewColumn(view, 1), (QStringList{"b", "c", "a"}));  // result order
    // The sort indicator is set before refresh so the new rows come back sorted by column 0,
    // descending, with each name kept beside its number.
    view->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    t.results = {{5, "x"}, {50, "y"}, {-5, "z"}, {0.5, "w"}};
    t.refresh();
    EXPECT_EQ(viewColumn(view, 0), (QStringList{"50.0", "5.0", "0.5", "-5.0"}));
    EXPECT_EQ(viewColumn(view, 1), (QStringList{"y", "x", "w", "z"}));
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), 0);
    // Cells are left-aligned and vertically centred by default.
    EXPECT_EQ(view->item(0, 0)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
    // cellText reads the sorted view: row 1 shows 5.0 and "x", while results[1] is {50, "y"}.
    EXPECT_EQ(t.cellText(1, 1, 7), "x");

    // Cells of three rows in any columns: each row once, ascending.
    view->clearSelection();
    // SelectItems lets single cells be selected, so rows are not fully selected.
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    for (auto [r, c] : {std::pair{3, 1}, std::pair{0, 0}, std::pair{3, 0}, std::pair{1, 1}})
        view->selectionModel()->select(view->model()->index(r, c), QItemSelectionModel::Select);
    // Cells in rows 3, 0, 3 and 1 give each row once, in ascending order.
    EXPECT_EQ(t.selectedRows(), (QList<int>{0, 1, 3}));
    // Delete follows the selection: on with a selection, off once it is cleared.
    EXPECT_TRUE(t.deleteAction()->isEnabled());
    view->clearSelection();
    EXPECT_FALSE(t.deleteAction()->isEnabled());
    // Saves a picture of the view into the build directory.
    view->grab().save(QDir(KS_BINARY_DIR).filePath("table_widget_table.png"));
}
