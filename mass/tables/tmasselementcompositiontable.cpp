/*
 * Fills the elemental-composition table from the current mass item's composition calculator, one
 * row per candidate result in the calculator's order. Column ids 0 to 6 map to the formula text
 * and six numbers. compositionValue supplies those numbers to the cell filler and to the content
 * bytes, so both read the same values. Column 0 of each row carries the result index in
 * Qt::UserRole. The current-cell slot reads that index back, computes the chosen formula's isotope
 * cluster and sets it directly on the item.
 */
#include "tmasselementcompositiontable.h"

#include "ipluginhost.h"
#include "tcanvasmass.h"
#include "tmassdataobj.h"

#include <QToolBar>

namespace {

// Titles are indexed by column id, so ids outside 0 to 6 have no title and no value.
constexpr int kCompositionColumns = 7;
const char* const kCompositionTitles[kCompositionColumns] = {
    QT_TRANSLATE_NOOP("TMassElementCompositionTable", "Formula"),
    QT_TRANSLATE_NOOP("TMassElementCompositionTable", "Calculated Mass"),
    QT_TRANSLATE_NOOP("TMassElementCompositionTable", "Double Bond Equivalence"),
    QT_TRANSLATE_NOOP("TMassElementCompositionTable", "Absolute Error (ppm)"),
    QT_TRANSLATE_NOOP("TMassElementCompositionTable", "Error (mDa)"),
    QT_TRANSLATE_NOOP("TMassElementCompositionTable", "Error (ppm)"),
    QT_TRANSLATE_NOOP("TMassElementCompositionTable", "Fitness")};
// Default decimals of the numeric ids 1 to 6.
const int kCompositionDecimals[kCompositionColumns] = {0, 5, 1, 2, 2, 2, 3};

// Any id other than 1 to 5 falls to the fitness branch, so id 0 would also return fitness; callers
// handle id 0 as the formula themselves and pass only ids 1 to 6 here.
double compositionValue(const TKSCompositionResult& r, int id)
{
    switch (id) {
    case 1: return r.getCalculatedMass();
    case 2: return r.getDoubleBondEquivalent();
    case 3: return r.getAbsoluteError();
    case 4: return r.getmDaError();
    case 5: return r.getppmError();
    default: return r.getFitness();
    }
}

}  // namespace

// Only stores the element-table source (moved in) and the constraints action; the view and toolbar
// are built later by setupView.
TMassElementCompositionTable::TMassElementCompositionTable(TEmptyPlugin* plugin, ElementTableSource elementTable,
                                                           QAction* reportAction, QAction* copyAction,
                                                           QAction* constraintsAction)
    : TMassTableWidgetTable(plugin, tr("Elemental Composition"), reportAction, copyAction)
    , m_elementTable(std::move(elementTable))
    , m_constraintsAction(constraintsAction)
{
    setObjectName("MassElementCompositionTable");
}

void TMassElementCompositionTable::setupView()
{
    // The toolbar edits below act on what createView builds, so they come after it.
    createView();
    // The constraints action goes in before the separator, and the separator is then removed, so
    // the action takes its place; Delete is removed because onDelete does nothing here.
    if (m_constraintsAction)
        toolBar()->insertAction(toolBarSeparator(), m_constraintsAction);
    removeToolBarAction(deleteAction());
    removeToolBarAction(toolBarSeparator());
    // The slot takes only the first argument of currentCellChanged, the new current row; Qt passes
    // -1 when no cell is current.
    connect(tableWidget(), SIGNAL(currentCellChanged(int, int, int, int)), this,
            SLOT(onElementCompositionChanged(int)));
}

QString TMassElementCompositionTable::columnName(int id)
{
    // An id outside the table yields an empty name.
    return id >= 0 && id < kCompositionColumns ? tr(kCompositionTitles[id]) : QString();
}

QString TMassElementCompositionTable::reportName()
{
    TCanvasMass* m = massItem();
    // Without a mass item there is no report name.
    return m ? "Elem.Comp.," + m->subtype() : QString();
}

int TMassElementCompositionTable::resultCount()
{
    TCanvasMass* m = massItem();
    // The row count is the calculator's result count; with no item it is 0.
    return m ? static_cast<int>(m->elementComposition().calculator().getResults().size()) : 0;
}

QList<int> TMassElementCompositionTable::defaultColumnIds()
{
    if (!massItem())
        return {};
    // All seven columns, in id order; no item gives no columns.
    return {0, 1, 2, 3, 4, 5, 6};
}

void TMassElementCompositionTable::formatDefaultColumns()
{
    if (!massItem())
        return;
    // Only columns present in the settings are changed. Id 0, the formula, stays non-numeric. For
    // example, id 1 (calculated mass) gets 5 decimals and id 6 (fitness) gets 3.
    TTableSettings s = currentSettings();
    for (int id = 1; id < kCompositionColumns; ++id) {
        const int i = s.indexOfColumnId(id);
        if (i < 0)
            continue;
        s.columns[i].decimals = kCompositionDecimals[id];
        s.columns[i].numeric = true;
    }
    setSettings(s);
}

QByteArray TMassElementCompositionTable::shownContent()
{
    TCanvasMass* m = massItem();
    // The "no item" marker keeps the no-item state distinct from an empty result list, which
    // yields only the "results" prefix.
    if (!m)
        return QByteArrayLiteral("no item");
    const auto& results = m->elementComposition().calculator().getResults();
    QByteArray bytes("results");
    // The 96 bytes per result are only a size hint. The loop appends a 32-bit length, the
    // formula's raw wchar_t units, then six doubles in id order 1 to 6.
    bytes.reserve(bytes.size() + static_cast<int>(results.size()) * 96);
    auto append = [&bytes](const void* data, size_t size) {
        bytes.append(static_cast<const char*>(data), static_cast<int>(size));
    };
    for (const TKSCompositionResult& r : results) {
        const std::wstring& formula = r.getFormula();
        const quint32 length = static_cast<quint32>(formula.size());
        append(&length, sizeof length);
        append(formula.data(), formula.size() * sizeof(wchar_t));
        for (int id = 1; id < kCompositionColumns; ++id) {
            const double value = compositionValue(r, id);
            append(&value, sizeof value);
        }
    }
    return bytes;
}

// Every guard returns with the item left untouched: no mass item, a row outside the results, or a
// column outside the settings.
void TMassElementCompositionTable::fillCell(int row, int column, QTableWidgetItem* item)
{
    TCanvasMass* m = massItem();
    if (!m)
        return;
    const auto& results = m->elementComposition().calculator().getResults();
    if (row < 0 || row >= static_cast<int>(results.size()))
        return;
    const TTableSettings s = currentSettings();
    if (column < 0 || column >= s.columns.size())
        return;
    const TTableColumn& c = s.columns.at(column);
    // The result index goes into column 0 whatever id that column shows; the selection slot reads
    // the index from there instead of trusting the view row.
    if (column == 0)
        item->setData(Qt::UserRole, row);
    const TKSCompositionResult& r = results[static_cast<size_t>(row)];
    // Id 0 is text and ids 1 to 6 are numbers with the column's decimals; any other id leaves the
    // item blank.
    if (c.id == 0)
        item->setText(QString::fromStdWString(r.getFormula()));
    else if (c.id > 0 && c.id < kCompositionColumns)
        TTableWidgetItem::setNumber(item, compositionValue(r, c.id), c.decimals);
}

void TMassElementCompositionTable::onElementCompositionChanged(int row)
{
    TCanvasMass* m = massItem();
    if (!m)
        return;
    TTableWidget* view = tableWidget();
    // A row of -1 (no current cell) or a row past the view clears the shown cluster.
    if (row < 0 || !view || row >= view->rowCount()) {
        m->setIsotopeClusterSpectrum(nullptr);
        return;
    }
    const TMassElementComposition& state = m->elementComposition();
    const auto& results = state.calculator().getResults();
    const QTableWidgetItem* cell = view->item(row, 0);
    bool ok = false;
    // The result index comes from column 0's UserRole, where fillCell stored it; a missing cell or
    // a non-integer value counts as not found.
    const int index = cell ? cell->data(Qt::UserRole).toInt(&ok) : -1;
    if (!ok || index < 0 || index >= static_cast<int>(results.size())) {
        m->setIsotopeClusterSpectrum(nullptr);
        return;
    }
    // The id names a spectrum object when the composition ran; a
    // chromatogram found under it is not read as a spectrum.
    TMassSpecDataObj* spectrum = TMassSpecDataObj::cast(m->dataObject(state.spectrumId()));
    if (!spectrum) {
        m->setIsotopeClusterSpectrum(nullptr);
        return;
    }
    // With no element-table source the cluster gets a null table, which the header notes makes the
    // computation fail.
    TKSIsotopeCluster cluster;
    cluster.setElementTable(m_elementTable ? m_elementTable() : nullptr);
    TKSMassSpectrum clusterSpectrum;
    const TKSCompositionConstraints& constraints = state.calculator().getConstraints();
    // Adduct and charge come from the constraints the calculator holds, and peak width comes from
    // the spectrum. If compute fails, the method returns and the item keeps whatever cluster it
    // had.
    if (!cluster.compute(results[static_cast<size_t>(index)].getFormula(), constraints.getAdduct(),
                         constraints.getChargeState(), spectrum->peakWidth(), true, clusterSpectrum))
        return;
    // The cluster spectrum is wrapped under the source spectrum's id, and the item is then
    // repainted so it shows.
    m->setIsotopeClusterSpectrum(new TMassSpecDataObj(spectrum->id(), clusterSpectrum, 2));
    if (host())
        host()->repaintItem(m, 0);
}
