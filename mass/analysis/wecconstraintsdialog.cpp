/*
 * Edits a set of composition constraints on the dialog's own copy, constraintsCopy. The element
 * list lives only in the copy: add, delete and double-click change the vector and then redraw the
 * table from it. The scalar values live in the widgets until constraints() writes them back into
 * the copy. Save stores what constraints() returns and shows a critical box holding the save error
 * when that fails. Restore reloads the stored constraints into the copy and the widgets.
 */
#include "wecconstraintsdialog.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QStyle>

#include "dialogfit.h"
#include "tmasselementcomposition.h"
#include "ui_wecconstraintsdialog.h"
#include "welementconstraintdialog.h"

namespace {

// Row orders of the combo boxes and the element table's columns. They must match the form. Every
// index-to-value mapping below relies on them.
enum ElectronModeIndex { IndexAll = 0, IndexEI = 1, IndexESI = 2 };
enum ToleranceUnitIndex { IndexPpm = 0, IndexDa = 1 };
enum ElementColumn { ColumnSymbol = 0, ColumnMinimum = 1, ColumnMaximum = 2, ColumnCount = 3 };

}  // namespace

// constraintsCopy is built before the body runs, so the call to setConstraints passes the copy to
// itself and skips the element copy there.
WECConstraintsDialog::WECConstraintsDialog(const TKSCompositionConstraints& constraints, QWidget* parent)
    : QDialog(parent), ui(new Ui::WECConstraintsDialogClass), constraintsCopy(constraints)
{
    ui->setupUi(this);
    setConstraints(constraintsCopy);
    lumatra::fitDialogToScreen(this);
}

WECConstraintsDialog::~WECConstraintsDialog() = default;

// Any row other than 0 or 1 becomes EvenElectron, including -1 for a combo with no current row.
int WECConstraintsDialog::electronModeOfIndex(int index)
{
    switch (index) {
    case IndexAll:
        return TKSCompositionConstraints::AllElectrons;
    case IndexEI:
        return TKSCompositionConstraints::OddElectron;
    default:
        return TKSCompositionConstraints::EvenElectron;
    }
}

// Any mode that is neither AllElectrons nor OddElectron shows as the ESI row.
int WECConstraintsDialog::indexOfElectronMode(int mode)
{
    switch (mode) {
    case TKSCompositionConstraints::AllElectrons:
        return IndexAll;
    case TKSCompositionConstraints::OddElectron:
        return IndexEI;
    default:
        return IndexESI;
    }
}

void WECConstraintsDialog::setConstraints(const TKSCompositionConstraints& constraints)
{
    // The table is filled from the dialog's copy; `constraints` may be it.
    if (&constraints != &constraintsCopy)
        constraintsCopy.setElementConstraints(constraints.getElementConstraints());
    // The table reads constraintsCopy, so the element copy above must come first. Only the element
    // list goes into the copy here. The other values reach the widgets alone and return to the
    // copy through constraints().
    fillElementTable();
    ui->dsbDBEmin->setValue(constraints.getDBEMinimum());
    ui->dsbDBEmax->setValue(constraints.getDBEMaximum());
    // The unit is set before the tolerance. A change of index runs
    // on_cmbTolUnits_currentIndexChanged, which sets the range, so the tolerance is then clamped
    // into that unit's range.
    ui->cmbTolUnits->setCurrentIndex(constraints.getUseToleranceInDa() ? IndexDa : IndexPpm);
    ui->dsbTolVal->setValue(constraints.getTolerance());
    ui->cmbElecMode->setCurrentIndex(indexOfElectronMode(constraints.getElectronMode()));
    ui->sbCharge->setValue(constraints.getChargeState());
    ui->leAdduct->setText(QString::fromStdWString(constraints.getAdduct()));
    // A maximum result count of 0 or less leaves the group unchecked. The spin box still receives
    // the count, within its own range.
    ui->gbResults->setChecked(constraints.getMaximumResultCount() > 0);
    ui->sbResults->setValue(constraints.getMaximumResultCount());
    ui->dsbFitness->setValue(constraints.getFitnessThreshold());
}

// Writes every widget value into the copy and returns a reference to it. The element list is
// already current there. The reference stays tied to the dialog, and a later call or edit changes
// what it shows.
const TKSCompositionConstraints& WECConstraintsDialog::constraints()
{
    constraintsCopy.setDBEMinimum(static_cast<float>(ui->dsbDBEmin->value()));
    constraintsCopy.setDBEMaximum(static_cast<float>(ui->dsbDBEmax->value()));
    constraintsCopy.setUseToleranceInDa(ui->cmbTolUnits->currentIndex() == IndexDa);
    constraintsCopy.setTolerance(ui->dsbTolVal->value());
    constraintsCopy.setElectronMode(electronModeOfIndex(ui->cmbElecMode->currentIndex()));
    constraintsCopy.setChargeState(ui->sbCharge->value());
    constraintsCopy.setAdduct(ui->leAdduct->text().toStdWString());
    // An unchecked group is stored as -1. setConstraints reads any count of 0 or less back as
    // unchecked.
    constraintsCopy.setMaximumResultCount(ui->gbResults->isChecked() ? ui->sbResults->value() : -1);
    constraintsCopy.setFitnessThreshold(static_cast<float>(ui->dsbFitness->value()));
    return constraintsCopy;
}

// ppm allows 1 to 5 and Da allows 0.1 to 0.3. The spin box clamps its value into the new range, so
// 2.0 ppm switched to Da becomes 0.3.
void WECConstraintsDialog::on_cmbTolUnits_currentIndexChanged(int index)
{
    if (index == IndexPpm)
        ui->dsbTolVal->setRange(1.0, 5.0);
    else
        ui->dsbTolVal->setRange(0.1, 0.3);
}

// Together with on_dsbDBEmax_valueChanged, this keeps the maximum box from going below the minimum
// and the minimum box from going above the maximum.
void WECConstraintsDialog::on_dsbDBEmin_valueChanged(double value)
{
    ui->dsbDBEmax->setMinimum(value);
}

void WECConstraintsDialog::on_dsbDBEmax_valueChanged(double value)
{
    ui->dsbDBEmin->setMaximum(value);
}

// On success nothing is shown. On failure the error text from saveCompositionConstraints becomes
// the middle paragraph of the box.
void WECConstraintsDialog::on_btnSave_clicked()
{
    QString error;
    if (!saveCompositionConstraints(constraints(), &error))
        QMessageBox::critical(this, tr("Error"),
                              tr("The constraints were not saved.\n\n%1\n\nThe constraints saved before are kept.")
                                  .arg(error));
}

void WECConstraintsDialog::on_btnRestore_clicked()
{
    // The whole copy is replaced, so setConstraints then receives the copy itself and skips its
    // element copy.
    constraintsCopy = loadCompositionConstraints();
    setConstraints(constraintsCopy);
}

void WECConstraintsDialog::on_btnAdd_clicked()
{
    WElementConstraintDialog dialog(this);
    // A cancelled element dialog changes nothing. An accepted one is appended as the last element,
    // and the table is rebuilt.
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::vector<TKSElementConstraint> elements = constraintsCopy.getElementConstraints();
    elements.push_back(dialog.elementConstraint());
    constraintsCopy.setElementConstraints(elements);
    fillElementTable();
}

void WECConstraintsDialog::on_btnDel_clicked()
{
    std::vector<TKSElementConstraint> elements = constraintsCopy.getElementConstraints();
    // Table rows map one-to-one onto the element vector, so the current row is the vector index. A
    // row of -1 (none current) or one past the list deletes nothing.
    const int row = ui->tblElements->currentRow();
    if (row < 0 || row >= static_cast<int>(elements.size()))
        return;
    elements.erase(elements.begin() + row);
    constraintsCopy.setElementConstraints(elements);
    fillElementTable();
}

void WECConstraintsDialog::on_tblElements_currentCellChanged(int row)
{
    // Delete is only enabled while a row is current.
    ui->btnDel->setEnabled(row >= 0);
}

// Edits one element in place and redraws only its row, where add and delete rebuild the whole
// table.
void WECConstraintsDialog::on_tblElements_cellDoubleClicked(int row, int)
{
    std::vector<TKSElementConstraint> elements = constraintsCopy.getElementConstraints();
    if (row < 0 || row >= static_cast<int>(elements.size()))
        return;
    WElementConstraintDialog dialog(elements[row], this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    elements[row] = dialog.elementConstraint();
    constraintsCopy.setElementConstraints(elements);
    setElementRow(row, elements[row]);
}

void WECConstraintsDialog::fillElementTable()
{
    QTableWidget* table = ui->tblElements;
    const std::vector<TKSElementConstraint>& elements = constraintsCopy.getElementConstraints();
    // clear() also drops the header labels, so the column count and labels are set again each
    // time.
    table->clear();
    table->setColumnCount(ColumnCount);
    table->setHorizontalHeaderLabels({tr("Element"), tr("Minimum"), tr("Maximum")});
    table->setRowCount(static_cast<int>(elements.size()));
    // Signals are blocked while the cells are created, so no table slot runs during the fill.
    table->blockSignals(true);
    for (int row = 0; row < static_cast<int>(elements.size()); ++row)
        setElementRow(row, elements[row]);
    table->blockSignals(false);
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    // Wide enough for the three columns beside the row numbers and a
    // vertical scroll bar: Maximum never hides behind a horizontal one.
    table->setMinimumWidth(table->horizontalHeader()->length() + table->verticalHeader()->sizeHint().width() +
                           table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table) +
                           2 * table->frameWidth());
    // The Delete state is derived again here because the blocked signals could not update it.
    ui->btnDel->setEnabled(table->currentRow() >= 0);
}

void WECConstraintsDialog::setElementRow(int row, const TKSElementConstraint& element)
{
    const QString texts[ColumnCount] = {QString::fromStdWString(element.getSymbol()),
                                        QString::number(element.getMinimumCount()),
                                        QString::number(element.getMaximumCount())};
    for (int column = 0; column < ColumnCount; ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        // The cells are selectable but not editable. Changes go through the double-click dialog,
        // which keeps the table and the copy in step.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        item->setData(Qt::UserRole, row);
        ui->tblElements->setItem(row, column, item);
    }
}
