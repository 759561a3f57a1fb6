/*
 * Edits molecule-match settings. setSettings pushes a TMolMatchSettings into the widgets and the
 * two adduct tables, and settings() reads all of them back into a fresh value. A change of unit
 * resets both tolerance boxes' limits, steps and values, so the unit must be set before the
 * tolerances. Save stores settings() and reports a failure with its error. Restore reloads the
 * stored settings. Adduct rows are added through WNewAdductDialog and removed at the current row.
 */
#include "wmolmatchsettingsdialog.h"

#include <QMessageBox>

#include "dialogfit.h"
#include "ui_wmolmatchsettingsdialog.h"
#include "wnewadductdialog.h"

namespace {

// The unit combo's row order and the adduct tables' column order. Both must match the form.
enum MatchUnitIndex { MatchIndexDa = 0, MatchIndexPpm = 1 };
enum AdductColumn { ColumnAdduct = 0, ColumnLoss = 1 };

}  // namespace

WMolMatchSettingsDialog::WMolMatchSettingsDialog(const TMolMatchSettings& settings, QWidget* parent)
    : QDialog(parent), ui(new Ui::WMolMatchSettingsDialogClass)
{
    ui->setupUi(this);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The Da limits are applied directly because a combo already on the Da row emits no change
    // when set to it. Without this call, settings in Da would keep the form's limits.
    on_cbUnits_currentIndexChanged(MatchIndexDa);
    setSettings(settings);
    lumatra::fitDialogToScreen(this);
}

WMolMatchSettingsDialog::~WMolMatchSettingsDialog() = default;

void WMolMatchSettingsDialog::setSettings(const TMolMatchSettings& settings)
{
    ui->chkDimers->setChecked(settings.enableDimers);
    // A change of unit resets both tolerances: before they are set.
    ui->cbUnits->setCurrentIndex(settings.toleranceInDa ? MatchIndexDa : MatchIndexPpm);
    // Both tolerances are clamped into the range of the unit chosen just above.
    ui->dsbMSMSTol->setValue(settings.msmsTolerance);
    ui->dsbMSTol->setValue(settings.msTolerance);
    ui->dsbScore->setValue(settings.scoreThreshold);
    ui->sbMatchMol->setValue(settings.maxMatchesPerMolecule);
    ui->sbMatchSpec->setValue(settings.maxMatchesPerSpectrum);
    ui->sbMaxNegCharge->setValue(settings.maxChargeNegative);
    ui->sbMaxPosCharge->setValue(settings.maxChargePositive);
    fillAdductTable(ui->tblPosAdducts, settings.positiveAdductList);
    fillAdductTable(ui->tblNegAdducts, settings.negativeAdductList);
}

TMolMatchSettings WMolMatchSettingsDialog::settings() const
{
    // A fresh value: any field not shown in a widget keeps TMolMatchSettings' default, not the
    // value that was passed in.
    TMolMatchSettings settings;
    settings.toleranceInDa = ui->cbUnits->currentIndex() == MatchIndexDa;
    settings.msmsTolerance = ui->dsbMSMSTol->value();
    settings.msTolerance = ui->dsbMSTol->value();
    settings.maxMatchesPerMolecule = ui->sbMatchMol->value();
    settings.maxMatchesPerSpectrum = ui->sbMatchSpec->value();
    settings.scoreThreshold = ui->dsbScore->value();
    settings.enableDimers = ui->chkDimers->isChecked();
    settings.maxChargeNegative = ui->sbMaxNegCharge->value();
    settings.maxChargePositive = ui->sbMaxPosCharge->value();
    settings.positiveAdductList = adductTableList(ui->tblPosAdducts);
    settings.negativeAdductList = adductTableList(ui->tblNegAdducts);
    return settings;
}

void WMolMatchSettingsDialog::on_tbAddPos_clicked()
{
    addAdduct(ui->tblPosAdducts);
}

void WMolMatchSettingsDialog::on_tbDelPos_clicked()
{
    deleteCurrentRow(ui->tblPosAdducts);
}

void WMolMatchSettingsDialog::on_tbAddNeg_clicked()
{
    addAdduct(ui->tblNegAdducts);
}

void WMolMatchSettingsDialog::on_tbDelNeg_clicked()
{
    deleteCurrentRow(ui->tblNegAdducts);
}

// Da gives 0.01 to 10 with step 0.1, MS 0.5 and MS/MS 1.0. ppm gives 1 to 1000 with step 1, MS 5
// and MS/MS 10. Any change of unit discards the tolerances entered.
void WMolMatchSettingsDialog::on_cbUnits_currentIndexChanged(int index)
{
    const bool inDa = index == MatchIndexDa;
    for (QDoubleSpinBox* box : {ui->dsbMSTol, ui->dsbMSMSTol}) {
        box->setMaximum(inDa ? 10.0 : 1000.0);
        box->setMinimum(inDa ? 0.01 : 1.0);
        box->setSingleStep(inDa ? 0.1 : 1.0);
    }
    ui->dsbMSTol->setValue(inDa ? 0.5 : 5.0);
    ui->dsbMSMSTol->setValue(inDa ? 1.0 : 10.0);
}

void WMolMatchSettingsDialog::on_btnSave_clicked()
{
    QString error;
    // On failure the error from saveMolMatchSettings is the middle paragraph of the box. On
    // success nothing is shown.
    if (!saveMolMatchSettings(settings(), &error))
        QMessageBox::critical(this, tr("Error"),
                              tr("The molecule match settings were not saved.\n\n%1\n\n"
                                 "The settings saved before are kept.")
                                  .arg(error));
}

void WMolMatchSettingsDialog::on_btnRestore_clicked()
{
    // Going through setSettings keeps the order in which the unit reset runs before the stored
    // tolerances are set.
    setSettings(loadMolMatchSettings());
}

void WMolMatchSettingsDialog::addAdduct(QTableWidget* table)
{
    // A cancelled adduct dialog adds nothing. An accepted one becomes the last row, with its
    // adduct and loss texts.
    WNewAdductDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, ColumnAdduct, new QTableWidgetItem(dialog.adduct()));
    table->setItem(row, ColumnLoss, new QTableWidgetItem(dialog.loss()));
}

void WMolMatchSettingsDialog::deleteCurrentRow(QTableWidget* table)
{
    const int row = table->currentRow();
    // With no current row (-1), nothing is removed.
    if (row >= 0 && row < table->rowCount())
        table->removeRow(row);
}

void WMolMatchSettingsDialog::fillAdductTable(QTableWidget* table, const TAdductList& list)
{
    // Clearing the rows first drops the old items. An empty list leaves the table empty and its
    // column sizes untouched.
    table->setRowCount(0);
    if (list.isEmpty())
        return;
    table->setRowCount(list.size());
    for (int row = 0; row < list.size(); ++row) {
        table->setItem(row, ColumnAdduct, new QTableWidgetItem(list[row].first));
        table->setItem(row, ColumnLoss, new QTableWidgetItem(list[row].second));
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}

TAdductList WMolMatchSettingsDialog::adductTableList(const QTableWidget* table)
{
    TAdductList list;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* adduct = table->item(row, ColumnAdduct);
        const QTableWidgetItem* loss = table->item(row, ColumnLoss);
        // A missing cell reads as an empty string, so each row yields one pair, including rows
        // with an empty adduct.
        list.append(TAdductPair(adduct ? adduct->text() : QString(), loss ? loss->text() : QString()));
    }
    return list;
}
