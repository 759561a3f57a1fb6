/*
 * Shows the peaks of the current mass item's current data object. A chromatogram object gets a
 * nine-column layout and any other kind gets a three-column spectrum layout, chosen at each
 * refresh. refresh sets the mode and the totals behind the percentage columns and swaps the saved
 * sort indicator when the mode changes. It then fetches the peak list once into member vectors,
 * lets the base refresh fill cells from them, and clears the vectors. Cells and the content bytes
 * take peak values only from those vectors, while resultCount reads the object itself.
 */
#include "tmasspeakstable.h"

#include "massutils.h"
#include "tcanvasmass.h"
#include "tmassdataobj.h"

#include <QCoreApplication>
#include <QHeaderView>

namespace {

// The table has no meta-object of its own: its texts are the table
// widget table's.
QString peaksTr(const char* text)
{
    // The titles below are marked under the same context, so this lookup finds their translations.
    return QCoreApplication::translate("TTableWidgetTable", text);
}

struct PeakColumn {
    // Source text of the title, translated through peaksTr.
    const char* title;
    int decimals;  // -1: not numeric, left as it is
};

// Indexed by column id 0 to 8; the count constants below must stay equal to these arrays' lengths.
const PeakColumn kChromatogramColumns[] = {
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "RT"), 3},
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "Scan"), -1},
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "Type"), -1},
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "Height"), 3},
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "Area"), 3},
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "Total Height %"), 2},
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "Total Area %"), 2},
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "Start time"), 3},
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "End time"), 3},
};
const PeakColumn kSpectrumColumns[] = {
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "m/z"), 3},
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "Intensity"), 3},
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "Rel. Abundance"), 2},
};
constexpr int kChromatogramColumnCount = 9;
constexpr int kSpectrumColumnCount = 3;

// Short text and tooltip per type; row 0 is the fallback for unknown codes.
const char* const kPeakTypes[][2] = {
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "Un"), QT_TRANSLATE_NOOP("TTableWidgetTable", "Unknown")},
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "BB"), QT_TRANSLATE_NOOP("TTableWidgetTable", "Baseline to Baseline")},
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "BV"), QT_TRANSLATE_NOOP("TTableWidgetTable", "Baseline to Valley")},
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "VB"), QT_TRANSLATE_NOOP("TTableWidgetTable", "Valley to Baseline")},
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "VV"), QT_TRANSLATE_NOOP("TTableWidgetTable", "Valley to Valley")},
    {QT_TRANSLATE_NOOP("TTableWidgetTable", "Sh"), QT_TRANSLATE_NOOP("TTableWidgetTable", "Shoulder")},
};

int peakTypeIndex(int type)
{
    // A code in range is used as the row itself, so rows 1 to 5 must follow the codes' order; any
    // other code shows row 0.
    return type >= PeakBB && type <= PeakShoulder ? type : 0;
}

// A share in percent, or "N/A" against a zero total.
void setShare(QTableWidgetItem* item, double value, double total, int decimals)
{
    // For example, a height of 50 against a total of 200 shows 25 with the given decimals.
    if (total == 0)
        item->setText(peaksTr("N/A"));
    else
        TTableWidgetItem::setNumber(item, value * 100 / total, decimals);
}

}  // namespace

TMassPeaksTable::TMassPeaksTable(TEmptyPlugin* plugin, QAction* reportAction, QAction* copyAction)
    : TMassTableWidgetTable(plugin, peaksTr("Mass Peaks"), reportAction, copyAction)
{
    setObjectName("MassPeaksTable");
}

void TMassPeaksTable::setupView()
{
    createView();
    // No Delete and no separator; onDelete does nothing.
    removeToolBarAction(deleteAction());
    removeToolBarAction(toolBarSeparator());
}

QString TMassPeaksTable::peakTypeText(int type)
{
    return peaksTr(kPeakTypes[peakTypeIndex(type)][0]);
}

QString TMassPeaksTable::peakTypeToolTip(int type)
{
    return peaksTr(kPeakTypes[peakTypeIndex(type)][1]);
}

void TMassPeaksTable::fetchPeaks()
{
    // Both lists are cleared first, so a missing object leaves no rows; only the current mode's
    // list is fetched.
    m_chromatogramPeaks.clear();
    m_spectrumPeaks.clear();
    TCanvasMass* m = massItem();
    TMassDataObj* object = m ? m->currentDataObject() : nullptr;
    if (!object)
        return;
    if (m_mode == SpectrumMode)
        object->getSpectrumPeaks(m_spectrumPeaks);
    else
        object->getChromatogramPeaks(m_chromatogramPeaks);
}

void TMassPeaksTable::refresh()
{
    // Totals are reset so that a missing object leaves them at 0, which makes the share columns
    // show "N/A".
    m_totalArea = 0;
    m_referenceHeight = 0;
    TCanvasMass* m = massItem();
    TMassDataObj* object = m ? m->currentDataObject() : nullptr;
    if (object) {
        if (object->kind() != TMassDataObj::Chromatogram) {
            // Any kind other than chromatogram is treated as a spectrum, and the reference is the
            // tallest intensity, so relative abundance peaks at 100.
            m_mode = SpectrumMode;
            m_referenceHeight = object->getMaximumPeakIntensity();
        } else {
            m_mode = ChromatogramMode;
            QVector<TMSChromPeak> peaks;
            // The shares are of sums. For example, heights 10 and 30 make a total of 40, so the
            // shares are 25% and 75%.
            if (object->getChromatogramPeaks(peaks))
                for (const TMSChromPeak& p : peaks) {
                    m_totalArea += p.area;
                    m_referenceHeight += p.height;
                }
        }
        // The indicator on the header still belongs to the previous mode, so it is saved under
        // that mode before the new mode's one is restored. The defaults are section 0 and order 0.
        if (m_mode != m_lastMode) {
            QHeaderView* header = headerView();
            if (header) {
                const int section = header->sortIndicatorSection();
                const int order = header->sortIndicatorOrder();
                if (m_lastMode == SpectrumMode) {
                    m_spectrumSortSection = section;
                    m_spectrumSortOrder = order;
                } else {
                    m_chromatogramSortSection = section;
                    m_chromatogramSortOrder = order;
                }
                if (m_mode == SpectrumMode)
                    setSortIndicator(m_spectrumSortSection, Qt::SortOrder(m_spectrumSortOrder));
                else
                    setSortIndicator(m_chromatogramSortSection, Qt::SortOrder(m_chromatogramSortOrder));
            }
            m_lastMode = m_mode;
        }
    }
    // Fetching comes after the mode is set, because the list read depends on it. The lists are
    // cleared after the base refresh, so outside a refresh fillCell finds no rows.
    fetchPeaks();
    TMassTableWidgetTable::refresh();
    m_chromatogramPeaks.clear();
    m_spectrumPeaks.clear();
}

QByteArray TMassPeaksTable::shownContent()
{
    TCanvasMass* m = massItem();
    TMassDataObj* object = m ? m->currentDataObject() : nullptr;
    if (!object)
        return QByteArrayLiteral("no object");
    // The object id, mode and totals come first, so a different object or changed totals alter the
    // bytes even when the peak values match.
    QByteArray bytes = object->id().toRfc4122();
    const auto append = [&bytes](const auto& value) {
        bytes.append(reinterpret_cast<const char*>(&value), static_cast<int>(sizeof value));
    };
    append(qint32(m_mode));
    append(m_totalArea);
    append(m_referenceHeight);
    if (m_mode == SpectrumMode) {
        // Only the spectrum list's positions are written for that mode; the sizes passed to
        // reserve are hints.
        bytes.reserve(bytes.size() + m_spectrumPeaks.size() * 16);
        for (const TMSPeak& p : m_spectrumPeaks) {
            append(p.position.x());
            append(p.position.y());
        }
        return bytes;
    }
    bytes.reserve(bytes.size() + m_chromatogramPeaks.size() * 48);
    for (const TMSChromPeak& p : m_chromatogramPeaks) {
        append(p.position.x());
        append(p.scan);
        append(p.peakType);
        append(p.height);
        append(p.area);
        append(p.start.x());
        append(p.end.x());
    }
    return bytes;
}

QString TMassPeaksTable::columnName(int id)
{
    // The same id names different columns per mode: id 0 is m/z for spectra and RT for
    // chromatograms.
    if (m_mode == SpectrumMode)
        return id >= 0 && id < kSpectrumColumnCount ? peaksTr(kSpectrumColumns[id].title) : QString();
    return id >= 0 && id < kChromatogramColumnCount ? peaksTr(kChromatogramColumns[id].title) : QString();
}

QString TMassPeaksTable::reportName()
{
    TCanvasMass* m = massItem();
    return m ? "Mass.Peaks," + m->subtype() : QString();
}

int TMassPeaksTable::resultCount()
{
    TCanvasMass* m = massItem();
    TMassDataObj* object = m ? m->currentDataObject() : nullptr;
    if (!object)
        return 0;
    // Reads a fresh list from the object rather than the refresh vectors; a failed read counts as
    // 0 rows.
    if (m_mode == SpectrumMode) {
        QVector<TMSPeak> peaks;
        return object->getSpectrumPeaks(peaks) ? peaks.size() : 0;
    }
    QVector<TMSChromPeak> peaks;
    return object->getChromatogramPeaks(peaks) ? peaks.size() : 0;
}

QList<int> TMassPeaksTable::defaultColumnIds()
{
    if (!massItem())
        return {};
    const int count = m_mode == SpectrumMode ? kSpectrumColumnCount : kChromatogramColumnCount;
    QList<int> ids;
    for (int id = 0; id < count; ++id)
        ids.append(id);
    return ids;
}

void TMassPeaksTable::formatDefaultColumns()
{
    if (!massItem())
        return;
    const bool spectrum = m_mode == SpectrumMode;
    const PeakColumn* columns = spectrum ? kSpectrumColumns : kChromatogramColumns;
    const int count = spectrum ? kSpectrumColumnCount : kChromatogramColumnCount;
    TTableSettings s = currentSettings();
    for (int id = 0; id < count; ++id) {
        const int i = s.indexOfColumnId(id);
        // Columns with -1 decimals, Scan and Type, stay non-numeric.
        if (i < 0 || columns[id].decimals < 0)
            continue;
        s.columns[i].decimals = columns[id].decimals;
        s.columns[i].numeric = true;
    }
    setSettings(s);
}

void TMassPeaksTable::fillCell(int row, int column, QTableWidgetItem* item)
{
    const TTableSettings s = currentSettings();
    if (column < 0 || column >= s.columns.size())
        return;
    // Rows are bounded by the list fetched for this refresh, and column 0 keeps the row index in
    // UserRole.
    const int peaks = m_mode == SpectrumMode ? m_spectrumPeaks.size() : m_chromatogramPeaks.size();
    if (row < 0 || row >= peaks)
        return;
    if (column == 0)
        item->setData(Qt::UserRole, row);
    if (m_mode == SpectrumMode)
        fillSpectrumCell(m_spectrumPeaks.at(row), s.columns.at(column), item);
    else
        fillChromatogramCell(m_chromatogramPeaks.at(row), s.columns.at(column), item);
}

void TMassPeaksTable::fillChromatogramCell(const TMSChromPeak& p, const TTableColumn& column, QTableWidgetItem* item)
{
    switch (column.id) {
    case 0: TTableWidgetItem::setNumber(item, p.position.x(), column.decimals); break;
    case 1:
        // Counted from 1, as the plot title and the match table show it.
        if (p.scan < 0)
            item->setText(peaksTr("N/A"));
        else
            TTableWidgetItem::setNumber(item, scanNumber(p.scan));
        break;
    case 2:
        // The short code is shown and the long name is the tooltip.
        item->setText(peakTypeText(p.peakType));
        item->setToolTip(peakTypeToolTip(p.peakType));
        break;
    case 3: TTableWidgetItem::setNumber(item, p.height, column.decimals); break;
    case 4: TTableWidgetItem::setNumber(item, p.area, column.decimals); break;
    // The height share is against the sum of all peak heights, and the area share is against the
    // total area.
    case 5: setShare(item, p.height, m_referenceHeight, column.decimals); break;
    case 6: setShare(item, p.area, m_totalArea, column.decimals); break;
    case 7: TTableWidgetItem::setNumber(item, p.start.x(), column.decimals); break;
    case 8: TTableWidgetItem::setNumber(item, p.end.x(), column.decimals); break;
    default: break;
    }
}

void TMassPeaksTable::fillSpectrumCell(const TMSPeak& p, const TTableColumn& column, QTableWidgetItem* item)
{
    switch (column.id) {
    case 0: TTableWidgetItem::setNumber(item, p.position.x(), column.decimals); break;
    case 1: TTableWidgetItem::setNumber(item, p.position.y(), column.decimals); break;
    // Relative abundance is against the tallest peak. For example, an intensity of 500 against a
    // maximum of 2000 shows 25.
    case 2: setShare(item, p.position.y(), m_referenceHeight, column.decimals); break;
    default: break;
    }
}
