/*
 * Fills a TTableWidget from the concrete table's results. refresh compares shownState with m_shown
 * from the last rebuild. When they match, it keeps the view and only re-derives the actions.
 * Otherwise it clears the view and makes one TTableWidgetItem per cell through fillCell. It then
 * restores the sort indicator, or the pending one from setSortIndicator, sorts, and sizes columns
 * and rows. Row actions follow whether there are rows, and the delete action follows the
 * selection. The remaining overrides give the base table the view's rows, cells, header and column
 * visibility, and return empty values until createView has made the widget.
 */
#include "ttablewidgettable.h"

#include <QDataStream>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QLayout>

#include <algorithm>

TTableWidgetTable::TTableWidgetTable(TEmptyPlugin* plugin, const QString& title, const QByteArray& group,
                                     QAction* reportAction, QAction* copyAction)
    : TBaseTable(plugin, title, group, reportAction, copyAction)
{
}

void TTableWidgetTable::createView()
{
    m_tableWidget = new TTableWidget(this);
    m_tableWidget->setAlternatingRowColors(true);
    setupTable();
    m_tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableWidget->horizontalHeader()->setSectionsMovable(false);
    // Results come in their own order until the user sorts (a new header
    // would sort column 0 descending).
    m_tableWidget->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    layout()->addWidget(m_tableWidget);
    connect(m_tableWidget, &QTableWidget::itemSelectionChanged, this, &TTableWidgetTable::onSelectionChanged);
}

void TTableWidgetTable::refresh()
{
    // The base refresh runs first. Without the view from createView, nothing is left to fill.
    TBaseTable::refresh();
    if (!m_tableWidget)
        return;
    TTableSettings s = currentSettings();
    // A table with default column ids but no columns in its settings gets the defaults back. The
    // settings are read again so the rebuild uses them.
    if (!defaultColumnIds().isEmpty() && s.columns.isEmpty()) {
        resetColumns();
        s = currentSettings();
    }
    const QByteArray shown = shownState();
    // An empty state means the rows are unknown and never matches. A pending sort always forces a
    // rebuild so that the new indicator is applied.
    if (!m_pendingSort && !shown.isEmpty() && shown == m_shown) {
        enableRowActions(m_tableWidget->rowCount() > 0);
        onSelectionChanged();
        return;
    }
    m_shown.clear();
    // Sorting stays off while the cells are set. With sorting on, QTableWidget re-sorts on each
    // setItem and rows would move under the loop.
    m_tableWidget->setSortingEnabled(false);
    QHeaderView* header = m_tableWidget->horizontalHeader();
    // The sort indicator as it stands now: changing the column count below
    // moves or drops it inside the header.
    int sortSection = header->sortIndicatorSection();
    Qt::SortOrder sortOrder = header->sortIndicatorOrder();
    if (m_pendingSort) {
        sortSection = m_pendingSortSection;
        sortOrder = m_pendingSortOrder;
        m_pendingSort = false;
    }
    const int columns = s.columns.size();
    const int results = resultCount();
    m_tableWidget->clear();
    // When the count changes, the columns drop to zero first, so no old section's width or hidden
    // state carries over to a new column.
    if (m_tableWidget->columnCount() != columns)
        m_tableWidget->setColumnCount(0);
    // With no results there are no columns either. For example, 0 results and 5 setting columns
    // give an empty 0×0 view.
    m_tableWidget->setColumnCount(results == 0 ? 0 : columns);
    m_tableWidget->setRowCount(results);

    enableRowActions(m_tableWidget->rowCount() > 0);

    applySettingsToView();
    // Blocking signals keeps the selection and item signals from firing once per new cell. The
    // earlier blocking state is put back afterwards.
    const bool blocked = m_tableWidget->blockSignals(true);
    if (results > 0) {
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < results; ++r) {
                auto* item = new TTableWidgetItem(c);
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
                // The key starts as the result row, so text columns sort in result order. fillCell
                // can replace it with a number through setNumber.
                item->setData(SortKeyRole, r);
                m_tableWidget->setItem(r, c, item);
                fillCell(r, c, item);
            }
    }
    applyColumnAlignment();
    m_tableWidget->blockSignals(blocked);
    // The saved or pending indicator is put back, because the column change moved or dropped it.
    header->setSortIndicator(sortSection, sortOrder);
    if (m_sortable) {
        m_tableWidget->setSortingEnabled(true);
        m_tableWidget->sortItems(sortSection, sortOrder);
    }
    // Qt measures only some rows of a long table. fitColumnsToWidestTexts then widens columns
    // whose widest text lies beyond them.
    m_tableWidget->resizeColumnsToContents();
    fitColumnsToWidestTexts();
    if (singleLineRows()) {
        // One line each, one font: the first row's height is every row's.
        if (results > 0) {
            m_tableWidget->resizeRowToContents(0);
            // For example, if row 0 measures 22 pixels, every row gets 22 without the rest being
            // laid out.
            m_tableWidget->verticalHeader()->setDefaultSectionSize(m_tableWidget->rowHeight(0));
        }
    } else {
        m_tableWidget->resizeRowsToContents();
    }
    m_shown = shown;
}

QByteArray TTableWidgetTable::shownState()
{
    const QByteArray content = shownContent();
    if (content.isEmpty())
        return QByteArray();
    QByteArray state;
    QDataStream out(&state, QIODevice::WriteOnly);
    TCanvasItem* shownItem = item();
    // The pointer is packed next to the id, so a different object with the same id still counts as
    // a change. The settings sets are packed whole, so any settings edit forces a rebuild.
    out << itemId() << quint64(reinterpret_cast<quintptr>(shownItem)) << qint32(currentSettingsIndex())
        << writeTableSettings(settingsSets()) << m_sortable << content;
    return state;
}

void TTableWidgetTable::fitColumnsToWidestTexts()
{
    // Qt sizes a column by the rows in view and at most the header's
    // resize precision of rows about them (1,000): a wider text further
    // down was cut off ("99..." for an RT of 999.998 at the end of a long
    // run). Each column's widest text, found by the font's character
    // advances, is measured as the view measures a cell.
    const int rows = m_tableWidget->rowCount();
    QHeaderView* header = m_tableWidget->horizontalHeader();
    const int precision = header->resizeContentsPrecision();
    // A precision of -1 means Qt measured every row. With precision 1000, 800 rows were all
    // measured, while 5000 rows need this pass.
    if (rows == 0 || precision < 0 || rows <= precision)
        return;  // every row was measured
    const QFontMetricsF metrics(m_tableWidget->font());
    // Advances are cached per character, because a long column repeats few distinct characters.
    QHash<QChar, qreal> advances;
    const auto advance = [&](QChar ch) {
        auto it = advances.constFind(ch);
        if (it == advances.constEnd())
            it = advances.insert(ch, metrics.horizontalAdvance(ch));
        return it.value();
    };
    const int grid = m_tableWidget->showGrid() ? 1 : 0;
    for (int c = 0; c < m_tableWidget->columnCount(); ++c) {
        if (m_tableWidget->isColumnHidden(c))
            continue;
        // Starting at -1 lets a row with empty text, of width 0, still count.
        qreal widest = -1;
        int widestRow = -1;
        for (int r = 0; r < rows; ++r) {
            const QTableWidgetItem* item = m_tableWidget->item(r, c);
            if (!item)
                continue;
            qreal width = 0;
            for (const QChar ch : item->text())
                width += advance(ch);
            if (width > widest) {
                widest = width;
                widestRow = r;
            }
        }
        if (widestRow < 0)
            continue;
        // Only the widest row's cell goes through the view's size hint. One pixel is added for the
        // grid line when the grid is shown.
        const int hint =
            m_tableWidget->sizeHintForIndex(m_tableWidget->model()->index(widestRow, c)).width() + grid;
        // Columns are only widened, never narrowed.
        if (hint > m_tableWidget->columnWidth(c))
            m_tableWidget->setColumnWidth(c, hint);
    }
}

void TTableWidgetTable::enableRowActions(bool rows)
{
    if (reportAction())
        reportAction()->setEnabled(rows);
    // Copy takes Report's enabled state when there is a Report action, otherwise the row flag.
    if (copyAction())
        copyAction()->setEnabled(reportAction() ? reportAction()->isEnabled() : rows);
    if (setupAction())
        setupAction()->setEnabled(rows);
}

void TTableWidgetTable::setSortIndicator(int section, Qt::SortOrder order)
{
    // The pending flag makes the next refresh rebuild even if nothing else changed, and apply
    // these values.
    m_pendingSort = true;
    m_pendingSortSection = section;
    m_pendingSortOrder = order;
    if (m_tableWidget)
        m_tableWidget->horizontalHeader()->setSortIndicator(section, order);
}

void TTableWidgetTable::applyColumnAlignment()
{
    if (!m_tableWidget)
        return;
    const TTableSettings s = currentSettings();
    const int results = resultCount();
    for (int c = 0; c < s.columns.size(); ++c)
        for (int r = 0; r < results; ++r)
            if (QTableWidgetItem* item = m_tableWidget->item(r, c))
                item->setTextAlignment(s.columns[c].alignment | Qt::AlignVCenter);
}

void TTableWidgetTable::onSelectionChanged()
{
    if (deleteAction() && m_tableWidget)
        deleteAction()->setEnabled(!m_tableWidget->selectedItems().isEmpty());
}

QList<int> TTableWidgetTable::selectedRows()
{
    QList<int> rows;
    if (!m_tableWidget || !m_tableWidget->selectionModel())
        return rows;
    // Each row once, however many of its cells are selected: sorted, then
    // the repeats dropped (thousands of rows may be selected).
    for (const QModelIndex& index : m_tableWidget->selectionModel()->selectedIndexes())
        if (index.row() >= 0 && index.column() >= 0 && index.model())
            rows.append(index.row());
    // For example, selected cells in rows 5, 2 and 5 give [2, 5].
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int TTableWidgetTable::rowCount()
{
    return m_tableWidget ? m_tableWidget->rowCount() : 0;
}

QString TTableWidgetTable::cellText(int row, int column, int)
{
    // The subRow is ignored, because these tables have no sub-rows.
    const QTableWidgetItem* item = m_tableWidget ? m_tableWidget->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

int TTableWidgetTable::columnCount()
{
    return m_tableWidget ? m_tableWidget->columnCount() : 0;
}

QHeaderView* TTableWidgetTable::headerView()
{
    return m_tableWidget ? m_tableWidget->horizontalHeader() : nullptr;
}

void TTableWidgetTable::setHeaderLabels(const QStringList& labels)
{
    if (m_tableWidget)
        m_tableWidget->setHorizontalHeaderLabels(labels);
}

void TTableWidgetTable::setColumnHidden(int column, bool hidden)
{
    if (m_tableWidget)
        m_tableWidget->setColumnHidden(column, hidden);
}
