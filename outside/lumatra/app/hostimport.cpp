#include "hostimport.h"

#include "document.h"
#include "hostitems.h"
#include "hostpeers.h"
#include "importreasons.h"
#include "ipluginhost.h"
#include "pagecanvas.h"
#include "pageroom.h"

#include <QFileDialog>
#include <QFileInfo>

namespace lumatra {

namespace {

// The Import dialog (HostImport::choose).
class ImportDialog : public QFileDialog {
public:
    ImportDialog(QWidget* parent, const QString& filters)
        : QFileDialog(parent, QStringLiteral("Import"), QString(), filters)
    {
        setObjectName(QStringLiteral("importDialog"));
        setFileMode(QFileDialog::ExistingFile);
        setAcceptMode(QFileDialog::AcceptOpen);
    }
    QString chosen() const { return m_chosen; }

    void accept() override
    {
        const QStringList files = selectedFiles();
        const QFileInfo info(files.size() == 1 ? files.first() : QString());
        if (!info.filePath().isEmpty() && info.exists()) {
            QString dataset;
            if (info.isDir())
                dataset = isDataset(info.absoluteFilePath()) ? info.absoluteFilePath() : QString();
            else if (!isDataset(info.absoluteFilePath()) && isDataset(info.absolutePath()))
                dataset = info.absolutePath();
            if (!dataset.isEmpty()) {
                m_chosen = dataset;
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
        if (result() == QDialog::Accepted && !selectedFiles().isEmpty())
            m_chosen = selectedFiles().first();
    }

private:
    QString m_chosen;
};

}  // namespace

HostImport::HostImport(IPluginHost& host, ImportSite& site) : m_host(host), m_site(site) {}

bool HostImport::isMoleculeFile(const QString& path)
{
    const QFileInfo file(path);
    const QString suffix = file.suffix();
    return file.isFile() && (suffix.compare(QLatin1String("mol"), Qt::CaseInsensitive) == 0 ||
                             suffix.compare(QLatin1String("sdf"), Qt::CaseInsensitive) == 0);
}

QString HostImport::filterText() const
{
    QStringList filters;
    for (QObject* p : m_site.plugins())
        if (auto* import = pluginInterface<IPluginImport>(p, IPluginImport_iid))
            filters += import->importFilters();
    filters << QStringLiteral("Molfiles and SD files (*.mol *.sdf)") << QStringLiteral("All files (*)");
    return filters.join(QStringLiteral(";;"));
}

QString HostImport::choose(QWidget* parent) const
{
    ImportDialog dialog(parent, filterText());
    return dialog.exec() == QDialog::Accepted ? dialog.chosen() : QString();
}

void HostImport::taken(const TCanvasItemList& items)
{
    if (m_taken)
        m_taken->append(items);
}

int HostImport::throughPlugins(const QString& path, TImportResult& told)
{
    int status = kNoConverter;
    for (QObject* plugin : m_site.plugins()) {
        auto* import = pluginInterface<IPluginImport>(plugin, IPluginImport_iid);
        if (!import)
            continue;
        QStringList imported;
        status = import->importFile(path, 0, QString(), true, imported);
        auto* result = pluginInterface<IPluginImportResult>(plugin, "IPluginImportResult");
        told = result ? result->lastImport() : TImportResult();
        if (status != kNoConverter)
            break;
    }
    return status;
}

bool HostImport::importFile(const QString& path, QString& error)
{
    const QFileInfo file(path);
    // Permissions, not the format, keep such a file from every converter.
    error = permissionReason(path);
    if (!error.isEmpty())
        return false;
    if (!file.exists()) {
        error = QStringLiteral("no such file or folder");
        return false;
    }
    if (isMoleculeFile(path))
        return addMolecules(path, error);
    // What the import puts on the page is gathered (takeItems), so that a
    // failed import can take it back and leave the document as it was.
    const TCanvasItemList selected = m_host.selectedItems(0);
    TCanvasItemList taken;
    m_taken = &taken;
    TImportResult told;
    const int status = throughPlugins(file.absoluteFilePath(), told);
    m_taken = nullptr;
    m_site.refreshState();
    if (status == kNoConverter) {
        error = notTakenReason(path, told.reason);
        return false;
    }
    if (status < 0) {
        error = QStringLiteral("the import failed (code %1)").arg(status);
        return false;
    }
    // The user asked for the data: an item without it (a dataset its
    // provider accepted and then could not read), or one that would show
    // nothing (a dataset of detector traces alone, where the mass plug-in
    // shows mass spectra), fails the step.
    if (told.held != TImportResult::Whole) {
        error = told.held == TImportResult::Unread ? unreadDatasetReason(told.source, told.reason)
                                                   : QStringLiteral("the dataset holds no mass spectra");
        m_site.deletePageItems(taken, selected);
        return false;
    }
    return true;
}

bool HostImport::addMolecules(const QString& path, QString& error)
{
    // Molfiles are small; anything past a megabyte is no molfile.
    QByteArray text;
    if (!readInputFile(path, 1 << 20, text, error))
        return false;
    // An SD file makes an item per record that reads; the others are
    // named on standard error and in the log, as a script's errors are.
    QStringList skipped;
    const QList<HostMoleculeItem*> items = m_site.moleculePeer().itemsFromMolfile(text, skipped, error);
    // Each record's reason, also where none reads: the error names the
    // first one only.
    if (!items.isEmpty() || skipped.size() > 1)
        for (const QString& record : skipped)
            m_site.sayAndLog(QStringLiteral("%1: skipped %2").arg(path, record));
    if (items.isEmpty()) {
        error = QStringLiteral("not a molfile this host reads: %1").arg(error);
        return false;
    }
    PageCanvas& page = m_site.page();
    for (HostMoleculeItem* item : items) {
        // Placed before it is shown: shown first, it would enter the chunks
        // where it was made, and leave them again by searching every item
        // stacked there (all of them, on a page that holds no more).
        item->hide();
        page.placeNewItems(QtCanvasItemList() << item);
        item->setCanvas(&page);
        m_site.placeClear(TCanvasItemList(item));
        item->show();
        m_site.placement().keepPlaced(TCanvasItemList(item));
    }
    m_host.itemsChanged();
    return true;
}

}  // namespace lumatra
