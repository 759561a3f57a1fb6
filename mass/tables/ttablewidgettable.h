// TTableWidgetTable: a result table shown in a TTableWidget. The concrete
// table gives the result count, the columns and how one cell is filled;
// filling, sorting (kept across refreshes) and selection are done here.
// A table that can tell what its rows show (`shownContent`) is rebuilt by
// a refresh only when that, its item or its settings changed: the host
// refreshes every shown dock after every command, and a rebuild makes an
// item per cell (hundreds of thousands for a wide composition).
#pragma once

#include "tbasetable.h"
#include "ttablewidget.h"

class TTableWidgetTable : public TBaseTable {
    Q_OBJECT

public:
    TTableWidgetTable(TEmptyPlugin* plugin, const QString& title, const QByteArray& group, QAction* reportAction,
                      QAction* copyAction);

    void refresh() override;
    QAbstractItemView* view() override { return m_tableWidget; }
    QList<int> selectedRows() override;
    int rowCount() override;
    int subRowCount(int) override { return 0; }
    QString cellText(int row, int column, int subRow) override;
    int columnCount() override;
    QHeaderView* headerView() override;
    void setHeaderLabels(const QStringList& labels) override;
    void setColumnHidden(int column, bool hidden) override;
    // The value of result `row` for view column `column` (the position in
    // the current settings' columns).
    virtual void fillCell(int row, int column, QTableWidgetItem* item) = 0;

    void applyColumnAlignment();
    TTableWidget* tableWidget() const { return m_tableWidget; }
    bool sortable() const { return m_sortable; }
    void setSortable(bool on) { m_sortable = on; }

public slots:
    void onSelectionChanged();

protected:
    // What the rows show beyond the item and the settings, as bytes that
    // are equal exactly when the rows would be: a refresh that finds the
    // same bytes, item and settings as the last rebuild keeps the view
    // (items, selection, current cell, sort). Empty: not known, every
    // refresh rebuilds.
    virtual QByteArray shownContent() { return QByteArray(); }
    // Every row is one line of text in the view's font: rows take the
    // first row's height instead of a text layout of every cell.
    virtual bool singleLineRows() const { return false; }

    // Makes the view, then the base's tool bar and settings; the concrete
    // table's view setup calls this.
    void createView();
    // The header's sort indicator, also for the next refresh, whose new
    // column count would otherwise move it.
    void setSortIndicator(int section, Qt::SortOrder order);

private:
    // The item, settings and shownContent() of the last rebuild, or empty.
    QByteArray shownState();
    void enableRowActions(bool rows);
    // Widens each column to the widest text among all its rows.
    void fitColumnsToWidestTexts();

    QByteArray m_shown;
    bool m_pendingSort = false;
    int m_pendingSortSection = 0;
    Qt::SortOrder m_pendingSortOrder = Qt::AscendingOrder;
    TTableWidget* m_tableWidget = nullptr;
    bool m_sortable = true;
};
