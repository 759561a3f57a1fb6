/*
 * Turns files into canvas items through converters. runImport clears the item list and result,
 * calls the converter's importFile, and only on 0 hands the items to the host and calls
 * afterImport. The mass converter asks its dataset server handler whether a path is a dataset of
 * its provider, opens it, and wraps the key in a TCanvasMass. It records through tell when the
 * dataset could not be read or holds nothing to show. createImportConverters makes one such
 * converter per filter, pairing the server's filter texts and provider ids by index.
 */
#include "tbaseconverter.h"

#include "ipluginhost.h"
#include "tbaseplugin.h"
#include "tcanvasmass.h"
#include "tmassdataserver.h"

#include <QCoreApplication>
#include <QRegExp>

#include <memory>

namespace {
// Each text is looked up by its UTF-8 bytes in the "Converters" context.
QStringList translated(const QStringList& texts)
{
    QStringList out;
    for (const QString& t : texts)
        out.append(QCoreApplication::translate("Converters", t.toUtf8().constData()));
    return out;
}

// Whether any function of any injection of the dataset counts a spectrum.
bool holdsSpectra(const TKSDataset& dataset)
{
    // Each returned collection or element is owned by a unique_ptr, so it is deleted at the end of
    // its iteration or on the early return.
    const std::unique_ptr<TKSInjections> injections(dataset.getInjections());
    for (int i = 0; injections && i < injections->getCount(); ++i) {
        const std::unique_ptr<TKSInjection> injection(injections->getItem(i));
        const std::unique_ptr<TKSFunctions> functions(injection ? injection->getFunctions() : nullptr);
        for (int f = 0; functions && f < functions->getCount(); ++f) {
            const std::unique_ptr<TKSFunction> function(functions->getItem(f));
            // Stops at the first function with a non-zero count.
            if (function && function->getCount() > 0)
                return true;
        }
    }
    return false;
}
}  // namespace

TBaseConverter::TBaseConverter(TBasePlugin* plugin, const QStringList& importFormats,
                               const QStringList& exportFormats)
    : m_importFormats(translated(importFormats))
    , m_exportFormats(translated(exportFormats))
    , m_plugin(plugin)
{
}

TBaseConverter::~TBaseConverter() = default;

void TBaseConverter::historyName(QString& text)
{
    // The same fixed, untranslated text for every import.
    text = "Import Item";
}

int TBaseConverter::runImport(const QString& path, int value)
{
    // Cleared first so that a later run neither hands over items nor reports a result from an
    // earlier one.
    m_items.clear();
    m_result = TImportResult();
    const int r = importFile(path, value);
    if (r == 0) {
        // On failure the items stay in m_items until the next run clears them.
        if ((m_flags & 1) && m_plugin && m_plugin->host())
            m_plugin->host()->takeItems(TCanvasItemList(m_items), 5, 1);
        // Runs only after a successful import, after any handoff to the host.
        afterImport();
    }
    return r;
}

TMassSpectrumConverter::TMassSpectrumConverter(TBasePlugin* plugin, TMassDataServerHandler* handler,
                                               const QUuid& provider, const QStringList& formatNames,
                                               const QStringList& extensions)
    : TBaseConverter(plugin, formatNames, extensions)
    , m_handler(handler)
    , m_provider(provider)
{
}

int TMassSpectrumConverter::exportFile(const QList<TCanvasItem*>&, const QString&)
{
    return kNoConverter;
}

bool TMassSpectrumConverter::acceptsItems(const QList<TCanvasItem*>&)
{
    return false;
}

bool TMassSpectrumConverter::canImport(QString& path)
{
    // With no handler no path is accepted.
    return m_handler && m_handler->isValidDataset(path, m_provider);
}

int TMassSpectrumConverter::importFile(const QString& path, int value)
{
    if (!m_handler)
        return kNoDatasetEntry;
    const QUuid key = m_handler->openDataset(path, m_provider);
    if (key.isNull())
        return kNoDatasetEntry;
    // The plugin serves as the item's progress sink; without a plugin the item gets none.
    IProgress* progress = plugin() ? static_cast<IProgress*>(plugin()) : nullptr;
    auto* item = new TCanvasMass(key, quintptr(value), m_handler, progress);
    // Appended before the checks below, so even an unreadable dataset still yields an item and
    // kImported.
    items().append(item);
    // Why the core library's open gave no dataset, as its data services
    // noted it. Where the handler found the entry again and opened
    // nothing, the core library's last call was canImport's check, which
    // leaves no reason.
    const TKSDataset* dataset = m_handler->dataset(key);
    // A null dataset means the open failed, and the server's last error text is kept as the
    // reason.
    if (!dataset)
        tell({TImportResult::Unread, m_provider, QString::fromStdWString(m_handler->dataServer().getError())});
    else if (item->plotCount() == 0 && !holdsSpectra(*dataset))
        tell({TImportResult::NothingToShow, m_provider, QString()});
    return kImported;
}

QString importFilterText(const QString& filter)
{
    if (filter.isEmpty())
        return QString();
    // Matches a text ending in a parenthesised, non-empty list: "Data (*.raw)" stays as it is,
    // while "Data" and "Data ()" both get " (*.*)" appended.
    static const QRegExp pattern("^.*\\([^\\)]+\\)$");
    return pattern.exactMatch(filter) ? filter : filter + " (*.*)";
}

void createImportConverters(TBasePlugin* plugin, TMassDataServerHandler* handler, QList<TBaseConverter*>& out)
{
    if (!handler)
        return;
    const std::vector<std::wstring> filters = handler->dataServer().getDatasetFilters();
    const std::vector<std::wstring> providers = handler->dataServer().getDatasetProviderIDs();
    // Paired by index; entries beyond the shorter list are ignored.
    for (size_t i = 0; i < filters.size() && i < providers.size(); ++i) {
        const QString filter = importFilterText(QString::fromStdWString(filters[i]));
        if (filter.isEmpty())
            continue;
        const QUuid provider(QString::fromStdWString(providers[i]));
        // The format list is passed as the import formats and an empty list as the export formats,
        // so this converter adds nothing to export filters.
        out.append(new TMassSpectrumConverter(plugin, handler, provider, QStringList(QString::fromLatin1(filter.toLatin1())),
                                              QStringList()));
    }
}
