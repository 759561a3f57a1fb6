/*
 * Ties a spectrum canvas item to a mass dataset that an IMassDataServer holds under a key, and
 * keeps one data object per plot in m_plotData, keyed by plot id. When the key resolves to a
 * dataset, the constructor caches its name and provider, builds a TIC chromatogram and the
 * spectrum at the TIC's highest peak from injection 0, function 0, and gives each injection an
 * active function of 0. The lookups, the active-function checks and the matcher input all read the
 * dataset through the server on each call. Plug-in data is written as nested blocks that
 * readMassData reads back in the same order. Reading reopens the dataset by name and provider,
 * swaps the key, and ends in dropUnpairedPlots, so every plot keeps an object and every object a
 * plot.
 */
#include "tcanvasmass.h"

#include <QSet>

#include <memory>
#include <utility>

#include "massutils.h"
#include "t1dmassplot.h"
#include "tdatastream.h"
#include "temptyplugin.h"
#include "tmassdataobj.h"
#include "tmassdataserver.h"
#include "tmassplottitleparser.h"
#include "tmassspectrumpropertiesbag.h"
#include "tstreambytes.h"

namespace {

// The dataset API reports names and provider ids as wide strings; Qt gets them through this one
// conversion.
QString fromWide(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

}  // namespace

// A null key, or a key the server cannot resolve, gives an item with flags 2, no plots and no
// active functions. The stored name and provider then stay empty until plug-in data is read.
TCanvasMass::TCanvasMass(const QUuid& key, quintptr ownerTag, IMassDataServer* server, IProgress* progress)
    : TCanvasSpectrum(MassSpectrumItemType, ownerTag, QString(), progress), m_key(key), m_server(server)
{
    setOwnerPlugin(TEmptyPlugin::instance());
    TKSDataset* data = dataset();
    if (data) {
        setItemFlags(3, false);
        m_name = fromWide(data->getDatasetName());
        m_provider = QUuid(fromWide(data->getDatasetProviderID()));
        makeDefaultObjects();
        fillActiveFunctions();
    } else {
        setItemFlags(2, false);
    }
    properties()->addBag(new TMassSpectrumPropertiesBag(this));
    if (data)
        properties();
    m_composition.loadSavedConstraints();
    m_match.loadSavedSettings();
    setOwnerTag(ownerTag);
}

// The destructor runs the server's closeDataset for a non-null key, which gives back this item's
// use of the server entry.
TCanvasMass::~TCanvasMass()
{
    // The bags let go of the item before its parts go.
    hide();
    // The item owns the isotope cluster object, so it is deleted here.
    delete m_isotopeCluster;
    m_isotopeCluster = nullptr;
    if (!m_key.isNull() && m_server)
        m_server->closeDataset(m_key);
    // Plots first: they hold this item as their data source.
    while (plotCount() > 0)
        delete takePlotAt(plotCount() - 1);
    // Plots are gone by now, so their objects can be deleted.
    qDeleteAll(m_plotData);
    m_plotData.clear();
}

QString TCanvasMass::type() const
{
    return QStringLiteral("MS");
}

// Looked up on every call. The result is null without a server, or when the server cannot resolve
// the key, for example a key whose dataset no longer opens.
TKSDataset* TCanvasMass::dataset() const
{
    return m_server ? m_server->dataset(m_key) : nullptr;
}

TKSMSCollection* TCanvasMass::msCollection(int injection, int function) const
{
    return m_server ? m_server->msCollection(m_key, injection, function) : nullptr;
}

// Falls back to the name that the constructor or readMassData stored. An item whose dataset is
// missing still reports that name and writes it back unchanged.
QString TCanvasMass::datasetName() const
{
    if (const TKSDataset* d = dataset())
        return fromWide(d->getDatasetName());
    return m_name;
}

QUuid TCanvasMass::providerId() const
{
    if (const TKSDataset* d = dataset())
        return QUuid(fromWide(d->getDatasetProviderID()));
    return m_provider;
}

// Fills the list only while it is empty and a dataset is open, with one 0 per injection; two
// injections give {0, 0}. A list read from plug-in data is never resized to match the dataset.
void TCanvasMass::fillActiveFunctions()
{
    const TKSDataset* d = dataset();
    if (!d || !m_activeFunctions.isEmpty())
        return;
    const int n = d->getInjectionCount();
    if (n > 0)
        m_activeFunctions.fill(0, n);
}

// datasetFunction hands back an object that the unique_ptr frees. A missing function reads as
// order 0.
int TCanvasMass::msOrder(int injection, int function) const
{
    std::unique_ptr<TKSFunction> f(datasetFunction(dataset(), injection, function));
    return f ? f->getMSOrder() : 0;
}

// Returns -1 for a negative injection or one past the list. A stored index is returned unchecked
// when no dataset is open, so an item whose dataset is missing still reports what it read.
int TCanvasMass::activeFunction(int injection)
{
    if (injection < 0)
        return -1;
    fillActiveFunctions();
    if (injection >= m_activeFunctions.size())
        return -1;
    const int function = m_activeFunctions.at(injection);
    // A stored index is never handed on as one of the open dataset's
    // functions when the dataset does not hold it.
    if (const TKSDataset* d = dataset()) {
        const int count = functionCount(d, injection);
        if (function < 0 || function >= count)
            return -1;
    }
    return function;
}

// Accepts only an existing injection slot and a function below the dataset's function count for
// that injection. On any refusal the list stays unchanged.
bool TCanvasMass::setActiveFunction(int injection, int function)
{
    if (injection < 0)
        return false;
    fillActiveFunctions();
    if (injection >= m_activeFunctions.size() || function < 0 || function >= functionCount(dataset(), injection))
        return false;
    m_activeFunctions[injection] = function;
    return true;
}

// m_toleranceUnits holds one Da bit per tolerance. Clearing ChromatogramToleranceInDa from 3 gives
// 2, as the tests show, so this setter only touches its own bit.
void TCanvasMass::setChromatogramTolerance(double value, bool inDa)
{
    m_chromatogramTolerance = value;
    m_toleranceUnits = inDa ? (m_toleranceUnits | ChromatogramToleranceInDa)
                            : (m_toleranceUnits & ~ChromatogramToleranceInDa);
}

// Same as setChromatogramTolerance, but for the merge bit. Clearing it from 2 gives 0, and setting
// it again gives 2.
void TCanvasMass::setMergeTolerance(double value, bool inDa)
{
    m_mergeTolerance = value;
    m_toleranceUnits = inDa ? (m_toleranceUnits | MergeToleranceInDa) : (m_toleranceUnits & ~MergeToleranceInDa);
}

// The item takes ownership of the object and deletes the one it replaces. Passing the pointer it
// already holds returns early, so that object is not deleted while still in use.
void TCanvasMass::setIsotopeClusterSpectrum(IMassPlotData* object)
{
    if (object == m_isotopeCluster)
        return;
    delete m_isotopeCluster;
    m_isotopeCluster = object;
}

// Null when there is no current plot or the current plot has no object.
TMassDataObj* TCanvasMass::currentDataObject() const
{
    return currentPlot() ? dataObject(currentPlot()->id()) : nullptr;
}

bool TCanvasMass::isSpectrumPlot(const QUuid& id) const
{
    const TMassDataObj* o = dataObject(id);
    return o && o->kind() == TMassDataObj::MassSpectrum;
}

bool TCanvasMass::isChromatogramPlot(const QUuid& id) const
{
    const TMassDataObj* o = dataObject(id);
    return o && o->kind() == TMassDataObj::Chromatogram;
}

namespace {

// Finds objects of the given kind with subtype 1, the subtype makeDefaultObjects gives. It walks
// dataObjects() in key order and returns the first visible match. If none is visible it returns
// the first match, and if there is no match a null id.
QUuid firstAcquired(const TCanvasMass& item, int kind, int injection, int function)
{
    QUuid first;
    for (auto it = item.dataObjects().begin(); it != item.dataObjects().end(); ++it) {
        const TMassDataObj* o = it.value();
        if (o->kind() != kind || o->subtype() != 1 || o->getInjectionIndex() != injection ||
            o->getFunctionIndex() != function)
            continue;
        if (item.isPlotVisible(it.key()))
            return it.key();
        if (first.isNull())
            first = it.key();
    }
    return first;
}

}  // namespace

QUuid TCanvasMass::datasetSpectrumId(int injection, int function) const
{
    return firstAcquired(*this, TMassDataObj::MassSpectrum, injection, function);
}

QUuid TCanvasMass::datasetChromatogramId(int injection, int function) const
{
    return firstAcquired(*this, TMassDataObj::Chromatogram, injection, function);
}

// Matches the index against the function index when byFunction is true, otherwise against the
// trace index. out is cleared first, so a false result leaves it empty.
bool TCanvasMass::dataObjectsOf(int injection, int index, QVector<TMassDataObj*>& out, bool byFunction) const
{
    out.clear();
    for (TMassDataObj* o : m_plotData)
        if (o->getInjectionIndex() == injection &&
            (byFunction ? o->getFunctionIndex() : o->getTraceIndex()) == index)
            out.append(o);
    return !out.isEmpty();
}

// Feeds the matcher the first plotted function of each polarity and MS order (1 or 2) in the
// current object's injection, in m_plotData order. Other orders are ignored, and an empty slot
// stays -1. The method returns early and leaves the match untouched when there is no current
// object or the injection's functions cannot be read.
void TCanvasMass::setMatcherSpectra()
{
    const TMassDataObj* current = currentDataObject();
    if (!current)
        return;
    const int injection = current->getInjectionIndex();
    std::unique_ptr<TKSFunctions> functions(injectionFunctions(dataset(), injection));
    if (!functions)
        return;
    const int count = functions->getCount();
    int msPositive = -1, msmsPositive = -1, msNegative = -1, msmsNegative = -1;
    // Providers that do not know the polarity (text runs, some vendor files)
    // report 0; matching such a run found nothing at all. Their functions
    // stand in for positive ones, but only where no positive function is
    // plotted.
    int msUnknown = -1, msmsUnknown = -1;
    // A function index outside the injection's count is skipped, so an object from another dataset
    // cannot pick a function.
    for (const TMassDataObj* o : m_plotData) {
        const int f = o->getFunctionIndex();
        if (o->getInjectionIndex() != injection || f < 0 || f >= count)
            continue;
        std::unique_ptr<TKSFunction> function(functions->getItem(f));
        if (!function)
            continue;
        const int polarity = function->getPolarity();
        const int order = function->getMSOrder();
        int* slot = nullptr;
        if (polarity == 1)
            slot = order == 1 ? &msPositive : order == 2 ? &msmsPositive : nullptr;
        else if (polarity == 2)
            slot = order == 1 ? &msNegative : order == 2 ? &msmsNegative : nullptr;
        else if (polarity == 0)
            slot = order == 1 ? &msUnknown : order == 2 ? &msmsUnknown : nullptr;
        // The first function found keeps its slot; later ones of the same polarity and order are
        // ignored.
        if (slot && *slot < 0)
            *slot = f;
    }
    if (msPositive < 0)
        msPositive = msUnknown;
    if (msmsPositive < 0)
        msmsPositive = msmsUnknown;
    m_match.setInputFunctions(injection, msPositive, msmsPositive, msNegative, msmsNegative);
    m_match.matcher().setSpectra(msCollection(injection, msPositive), msCollection(injection, msmsPositive),
                                 msCollection(injection, msNegative), msCollection(injection, msmsNegative));
}

// Empty for an unknown plot id. Otherwise the parser fills the placeholders of format, such as
// {injN}, from the dataset, the object and the name, with the given number of decimals.
QString TCanvasMass::plotTitle(const QUuid& plotId, const QString& format, int decimals)
{
    const TMassDataObj* o = dataObject(plotId);
    if (!o)
        return QString();
    TMassPlotTitleParser parser(dataset(), o, datasetName(), decimals);
    return parser.expand(format);
}

// Builds the opening objects from injection 0, function 0. Without that collection it adds
// nothing.
void TCanvasMass::makeDefaultObjects()
{
    TKSMSCollection* collection = msCollection(0, 0);
    if (!collection)
        return;
    TKSChromatogram tic;
    collection->getTICChromatogram(tic);
    // A TIC of one point is not plotted, so a one-scan run opens with the spectrum alone.
    if (tic.getCount() > 1) {
        auto* chromatogram = new TChromatogramDataObj(QUuid::createUuid(), tic, 1);
        chromatogram->detectPeaks();
        addPlotObject(chromatogram);
    }
    int index = -1;
    TKSChromatogramPeakDetect detector;
    // The strict > keeps the first of several equally high peaks. When no peak is found, spectrum
    // 0 is used.
    if (detector.detect(tic) > 0) {
        double highest = 0;
        bool found = false;
        for (const TKSChromatogramPeak& peak : detector.getPeaks())
            if (!found || peak.height > highest) {
                found = true;
                highest = peak.height;
                index = peak.scan;
            }
    }
    if (index < 0)
        index = 0;
    TKSMassSpectrum spectrum;
    collection->getSpectrum(index, spectrum);
    // The spectrum is centroided and its peaks built before it becomes a plot object.
    auto* object = new TMassSpecDataObj(QUuid::createUuid(), std::move(spectrum), 1);
    object->centroid();
    object->buildPeaks();
    addPlotObject(object);
}

// Layout: a block for the base class, then a block holding two blocks. The first holds an empty
// block and the active-function count with each index as qint32. The second holds the name,
// provider, settings, a block of data objects, then composition and match. readMassData reads them
// in exactly this order.
void TCanvasMass::writePluginData(TDataStream& s) const
{
    s.beginBlock();
    TCanvasSpectrum::writePluginData(s);
    s.endBlock();
    s.beginBlock();
    s.beginBlock();
    s.beginBlock();
    s.endBlock();
    s << qint32(m_activeFunctions.size());
    for (int f : m_activeFunctions)
        s << qint32(f);
    s.endBlock();
    s.beginBlock();
    // datasetName() and providerId() fall back to the stored values, so an item whose dataset is
    // missing writes the same bytes it read.
    s << datasetName() << providerId() << qint8(m_selectionMode) << qint32(m_behaviourFlags)
      << m_chromatogramTolerance << m_mergeTolerance << qint8(m_toleranceUnits);
    s.beginBlock();
    s << qint32(m_plotData.size());
    for (const TMassDataObj* o : m_plotData)
        TMassDataObj::writeToStream(s, *o);
    s.endBlock();
    m_composition.save(s);
    m_match.save(s);
    s.endBlock();
    s.endBlock();
}

void TCanvasMass::readPluginData(TDataStream& s)
{
    // holdsContent means the item already has content. The item's two blocks are still skipped, so
    // the stream ends up after this item's data.
    if (holdsContent()) {
        // Fresh items only: reading over plots and objects would leave
        // them twice and lose the ones replaced.
        s.skipBlock();
        s.skipBlock();
        return;
    }
    // An item that was valid before reading is invalidated and updated around the read. An item
    // that was not valid is not updated afterwards.
    const bool entered = isValid();
    if (entered)
        invalidate();
    readBlock(s, BlockLength::Checked, [&] { readSpectrumData(s); });
    readBlock(s, BlockLength::Checked, [&] { readMassData(s); });
    // Runs after any read, including a partial or failed one, so plots and objects always end up
    // paired.
    dropUnpairedPlots();
    if (entered)
        update();
}

void TCanvasMass::readMassData(TDataStream& s)
{
    readBlock(s, BlockLength::Checked, [&] {
        s.skipBlock();
        // readCount is given 4, the byte size of each index. The tests show that a count the block
        // cannot hold reads nothing.
        const qint32 count = s.readCount(4);
        QVector<int> functions;
        for (qint32 i = 0; i < count && s.ok(); ++i) {
            qint32 f = 0;
            s >> f;
            functions.append(f);
        }
        // The list is replaced only when every index was read. The indices are not checked against
        // the dataset here; activeFunction checks them later.
        if (s.ok())
            m_activeFunctions = functions;
    });
    if (!s.ok())
        return;
    readBlock(s, BlockLength::Checked, [&] {
        QString name;
        QUuid provider;
        // If the name or provider cannot be read, nothing of the item changes.
        if (!s.readString(name))
            return;
        s >> provider;
        if (!s.ok())
            return;
        m_name = name;
        m_provider = provider;
        if (m_server) {
            // Open the new before closing the old: the same dataset keeps
            // its entry.
            const QUuid key = m_server->openDataset(m_name, m_provider);
            const QUuid old = m_key;
            m_key = key;
            if (!old.isNull())
                m_server->closeDataset(old);
            setItemFlags(dataset() ? 3 : 2, false);
        }
        qint8 mode = 0, units = 0;
        qint32 flags = 0;
        double chromatogramTolerance = 0, mergeTolerance = 0;
        // The five settings are applied together, and only after all of them read.
        s >> mode >> flags >> chromatogramTolerance >> mergeTolerance >> units;
        if (!s.ok())
            return;
        m_selectionMode = mode;
        m_behaviourFlags = flags;
        m_chromatogramTolerance = chromatogramTolerance;
        m_mergeTolerance = mergeTolerance;
        m_toleranceUnits = static_cast<quint8>(units);
        readBlock(s, BlockLength::Checked, [&] {
            // A data object takes at least its kind and two block lengths.
            const qint32 n = s.readCount(12);
            for (qint32 i = 0; i < n && s.ok(); ++i) {
                // An unknown kind cannot be passed over: the list ends
                // there (the block's end is where reading goes on).
                TMassDataObj* o = TMassDataObj::createFromStream(s);
                if (!o)
                    break;
                // A repeated id replaces the earlier object, which is deleted, so the map never
                // leaks an object.
                delete m_plotData.value(o->id(), nullptr);
                m_plotData.insert(o->id(), o);
            }
        });
        if (!s.ok())
            return;
        // The order composition, then match, is the order used by writePluginData.
        m_composition.load(s);
        if (s.ok())
            m_match.load(s);
    });
}

// Walks plots backwards so that takePlotAt leaves the remaining indices valid. A plot goes when it
// has no object or its type is not 1. Objects without a plot are then deleted, and a current plot
// is chosen again if the old one was removed.
void TCanvasMass::dropUnpairedPlots()
{
    for (int i = plotCount() - 1; i >= 0; --i) {
        TBasePlot* p = plotAtIndex(i);
        if (!m_plotData.contains(p->id()) || p->type() != 1)
            delete takePlotAt(i);
    }
    for (auto it = m_plotData.begin(); it != m_plotData.end();) {
        if (plotIndex(it.key()) < 0) {
            delete it.value();
            it = m_plotData.erase(it);
        } else {
            ++it;
        }
    }
    if (!currentPlot() && plotCount() > 0)
        setCurrentPlot(plotAtIndex(0));
}
