// The presentation settings of a result table: its columns (name,
// visibility, alignment, decimals, which value) in display order and its
// report options, and their stored form in the application settings.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// The decimals a numeric column can show: the range of the Setup dialog's
// spin box. Stored settings and settings handed over are clamped into it
// where they are read and again where a cell is formatted: a damaged
// value of 2147483647 aborted Qt's number formatting, and 10,000,000 took
// half a minute and hundreds of megabytes for three rows.
constexpr int kMinTableDecimals = 0;
constexpr int kMaxTableDecimals = 8;
int clampTableDecimals(int decimals);

// The font sizes the Setup dialog's font dialog offers (its size field
// takes 1 to 512). A stored font of pixel size 32767 made a table's first
// paint take over a minute and gigabytes of glyph cache, so the report
// font is clamped where stored settings are read and again wherever the
// font is applied (view, report HTML, Setup dialog).
constexpr int kMinTableFontSize = 1;
constexpr int kMaxTableFontSize = 512;
// The font with its size brought into that range: a pixel-sized font keeps
// its pixels (at most 512), a point-sized one its points (1 to 512); a
// font with neither size usable takes the application font's size.
QFont clampTableFont(const QFont& font);

struct TTableColumn {
    bool hidden = false;
    int decimals = 0;
    QString name;
    int alignment = 1;  // Qt horizontal alignment: 1 left, 2 right, 4 centre
    bool numeric = false;
    int id = -1;  // which value of a result; meaning fixed by each table
};

struct TReportSettings {
    bool showTitle = false;
    bool numbering = true;
    bool borders = false;
    bool frame = true;
    bool boldHeaders = false;
    QFont font;
};

class TTableSettings {
public:
    TReportSettings report;
    QList<TTableColumn> columns;

    QStringList columnNames() const;
    int indexOfColumnId(int id) const;
    void clearColumns();
    void moveColumn(int from, int to) { columns.move(from, to); }
    // Default columns with these ids and names.
    void setColumns(const QList<int>& ids, const QStringList& names);
};

// The stored value: an empty block, then a block with the count of sets
// and the sets.
QByteArray writeTableSettings(const QVector<TTableSettings>& sets);
// Appends the stored sets to `sets`. False for an empty value. A damaged
// value (a count past the data, a length that does not fit, a cut value)
// ends at the end of the data: only the sets read whole are appended.
// Decimals and the font's size are clamped (clampTableDecimals,
// clampTableFont).
bool readTableSettings(const QByteArray& value, QVector<TTableSettings>& sets);
