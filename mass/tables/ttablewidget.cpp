/*
 * Orders table items by numeric sort keys and writes numbers as text plus a double key, so sorting
 * compares values, not digit strings.
 */
#include "ttablewidget.h"

#include "ttablesettings.h"

bool TTableWidgetItem::operator<(const QTableWidgetItem& other) const
{
    const QVariant mine = data(SortKeyRole);
    const QVariant theirs = other.data(SortKeyRole);
    if (mine.isNull() || theirs.isNull())
        return QTableWidgetItem::operator<(other);
    return mine.toDouble() < theirs.toDouble();
}

void TTableWidgetItem::setNumber(QTableWidgetItem* item, qint64 value)
{
    item->setText(QString::number(value));
    item->setData(SortKeyRole, static_cast<double>(value));
}

void TTableWidgetItem::setNumber(QTableWidgetItem* item, double value, int decimals)
{
    // For example, 12 decimals are shown as 8.
    item->setText(QString::number(value, 'f', clampTableDecimals(decimals)));
    item->setData(SortKeyRole, value);
}
