/*
 * Undoable commands on mass canvas items: elemental composition, molecule matching, showing a
 * selected match result's spectra and overlays, and hiding that highlight. Each constructor
 * snapshots the state it may change as bytes, written and read through the states' save and load.
 * Undo loads those snapshots back. The per-item hooks receive an index i, used as the position in
 * lists the constructors fill in the order of items. NotApplied marks a command that changed
 * nothing.
 */
#include "tcmdanalysis.h"

#include <cmath>

#include "tbaseplot.h"
#include "tcanvasmass.h"
#include "streambytes.h"
#include "tkscomposition.h"
#include "tksmatcher.h"
#include "tksvalues.h"
#include "tmassdataobj.h"
#include "tmasselementcomposition.h"
#include "tmassmoleculematch.h"

namespace {

template <class State>
QByteArray stateBytes(const State& state)
{
    // Works for any state type with save(TDataStream&); loadState below reads the bytes back
    // through its load.
    return writtenBytes([&](TDataStream& s) { state.save(s); });
}

template <class State>
void loadState(State& state, const QByteArray& bytes)
{
    readBytes(bytes, [&](TDataStream& s) { state.load(s); });
}

QByteArray resultObjectBytes(const TMassMoleculeMatch& match)
{
    // Only the result objects are written, not the whole match state.
    return writtenBytes([&](TDataStream& s) { match.saveResultObjects(s); });
}

void loadResultObjects(TMassMoleculeMatch& match, const QByteArray& bytes)
{
    readBytes(bytes, [&](TDataStream& s) { match.loadResultObjects(s); });
}

bool validResult(const TCanvasMass* item, int index)
{
    // A valid index names an existing matcher result, so -1 is never valid.
    return index >= 0 && index < static_cast<int>(item->moleculeMatch().matcher().getResults().size());
}

}  // namespace

bool hasSelectedMatchResult(const TCanvasMass* item)
{
    // A null item gives false. Otherwise true only when the selected index names an existing
    // result.
    return item && validResult(item, item->moleculeMatch().selectedResult());
}

TCmdMassElementComposition::TCmdMassElementComposition(const TMassSpecDataObj* spectrum, double value,
                                                       const TKSElementTable* table, const TCanvasItemList& list)
    : TMSSpectraCommand("Elemental Composition", list),
      mz(value),
      spectrumId(spectrum ? spectrum->id() : QUuid()),
      elementTable(table)
{
    // A single snapshot, taken from the current mass item only. Both a failed redo and undo load
    // this snapshot into the item they handle.
    if (TCanvasMass* current = currentMass())
        previousState = stateBytes(current->elementComposition());
}

const TMassSpecDataObj* TCmdMassElementComposition::spectrumFor(const TCanvasMass* item) const
{
    // A null id, from a null spectrum, finds nothing. Otherwise the item's own data object comes
    // first, then that of any item of the command.
    if (spectrumId.isNull())
        return nullptr;
    if (const TMassSpecDataObj* own = TMassSpecDataObj::cast(item->dataObject(spectrumId)))
        return own;
    for (const TCanvasItem* other : items)
        if (const TMassSpecDataObj* found =
                TMassSpecDataObj::cast(static_cast<const TCanvasMass*>(other)->dataObject(spectrumId)))
            return found;
    return nullptr;
}

void TCmdMassElementComposition::redoMass(TCanvasMass* item, int)
{
    // An m/z outside the spectrum's range has no peak to explain: the
    // calculator would still answer formulas for it.
    const TMassSpecDataObj* spectrum = spectrumFor(item);
    // NaN and infinity fail isfinite. With a spectrum spanning 100 to 1000, an m/z of 1200 marks
    // the command NotApplied and leaves the state untouched.
    if (!spectrum || !std::isfinite(mz) || mz < spectrum->getMinimumX() || mz > spectrum->getMaximumX()) {
        flags |= NotApplied;
        return;
    }
    TMassElementComposition& state = item->elementComposition();
    state.setSpectrumId(spectrum->id());
    TKSCompositionCalculator& calculator = state.calculator();
    calculator.setElementTable(elementTable);
    calculator.setSpectrum(spectrum->spectrum());
    if (!calculator.compute(mz)) {
        // Constraints it cannot search or a search past its bounds: the
        // state stays as it was, and the reason is kept for the user.
        failure = compositionFailureText(calculator, elementTable, mz);
        loadState(state, previousState);
        flags |= NotApplied;
    }
}

void TCmdMassElementComposition::undoMass(TCanvasMass* item, int)
{
    // Only undoes when applied. A NotApplied item had its state left or put back as it was.
    if (isApplied())
        loadState(item->elementComposition(), previousState);
}

TCmdMoleculeMatcher::TCmdMoleculeMatcher(const std::vector<std::wstring>& files, const std::vector<std::wstring>& ids,
                                         const TKSElementTable* table, const TCanvasItemList& list)
    : TMSSpectraCommand("Molecule Matcher", list), molfiles(files), moleculeIds(ids), elementTable(table)
{
    // One snapshot per item, in items' order, so previousStates[i] belongs to the item at index i.
    for (TCanvasItem* item : items)
        previousStates.append(stateBytes(static_cast<TCanvasMass*>(item)->moleculeMatch()));
}

void TCmdMoleculeMatcher::doRedo()
{
    // Runs the per-item redo. If no item's matcher ran, the command as a whole changed nothing.
    TMSSpectraCommand::doRedo();
    if (!computed.contains(true))
        flags |= NotApplied;  // the matcher ran for no item: no change
}

void TCmdMoleculeMatcher::redoMass(TCanvasMass* item, int i)
{
    // Entries are appended on the first pass, when each index i arrives in order and equals the
    // list's size. Later redos find them already there.
    if (computed.size() == i) {
        computed.append(false);
        resultStates.append(QByteArray());
    }
    TMassMoleculeMatch& match = item->moleculeMatch();
    if (!computed.at(i)) {
        match.matcher().setElementTable(elementTable);
        item->setMatcherSpectra();
        // The matcher answers false for what it cannot match at all (no
        // molecules, no spectra, settings it refuses), its results as they
        // were: the state goes back to what it was. Otherwise its results
        // are the answer, also where no molecule matched: they list the
        // molecules as not matched, where keeping the state would show an
        // earlier match (under other settings) as this one's.
        const bool ran = match.matcher().matchMolecules(molfiles, moleculeIds);
        // computed[i] also decides whether later redos replay the results and whether undo
        // restores this item.
        computed[i] = ran;
        if (ran) {
            // The selection and its overlays were of the earlier results.
            match.clearResultObjects();
            match.setSelectedResult(-1);
            resultStates[i] = stateBytes(match);
        } else {
            match.clearResultObjects();
            loadState(match, previousStates.at(i));
        }
    } else {
        // A redo after an undo replays the results saved on the first run without running the
        // matcher again.
        match.clearResultObjects();
        loadState(match, resultStates.at(i));
    }
}

void TCmdMoleculeMatcher::undoMass(TCanvasMass* item, int i)
{
    // An index past the computed list, or an item whose matcher did not run, is left as it is.
    if (i >= computed.size() || !computed.at(i))
        return;  // this item's match changed nothing
    TMassMoleculeMatch& match = item->moleculeMatch();
    match.clearResultObjects();
    loadState(match, previousStates.at(i));
}

TCmdSelectMolMatchResult::TCmdSelectMolMatchResult(const TCanvasItemList& list)
    : TMSSpectraCommand("Show Molecule Match Highlight", list)
{
    takeSnapshots();
}

// A null item gives a previous index of -1.
TCmdSelectMolMatchResult::TCmdSelectMolMatchResult(int index, TCanvasMass* item)
    : TMSSpectraCommand("Select Molecule Match Result", TCanvasItemList(item)), resultIndex(index)
{
    previousIndex = item ? item->moleculeMatch().selectedResult() : -1;
    takeSnapshots();
}

TCmdSelectMolMatchResult::~TCmdSelectMolMatchResult()
{
    // Undo hands the replaced objects back and empties the lists: what they
    // still hold is the command's, done or not (the script's selection runs
    // doRedo alone and never becomes done).
    for (const auto& entries : replacedObjects)
        for (const auto& entry : entries)
            delete entry.first;
}

void TCmdSelectMolMatchResult::takeSnapshots()
{
    // One slot per item is made before any redo, so replacedObjects[i] and addedIds[i] are always
    // in range.
    replacedObjects.resize(items.size());
    addedIds.resize(items.size());
    for (TCanvasItem* item : items)
        resultObjectStates.append(resultObjectBytes(static_cast<TCanvasMass*>(item)->moleculeMatch()));
}

bool TCmdSelectMolMatchResult::acceptMass(TCanvasMass* item)
{
    if (!item)
        return false;
    // With both indices -1, any item with a selected result is handled. Otherwise only the current
    // mass item, and only when resultIndex names an existing result.
    if (resultIndex == -1 && previousIndex == -1)
        return hasSelectedMatchResult(item);
    return item == currentMass() && validResult(item, resultIndex);
}

QUuid TCmdSelectMolMatchResult::showSpectrum(TCanvasMass* item, int i, const TKSMassSpectrum& spectrum)
{
    // A null id means the item has no dataset spectrum for that injection and function. A fresh id
    // is then made and the plot is added, and addedIds lets undo remove it.
    QUuid id = item->datasetSpectrumId(spectrum.getInjectionIndex(), spectrum.getFunctionIndex());
    const bool isNew = id.isNull();
    if (isNew)
        id = QUuid::createUuid();
    auto* object = new TMassSpecDataObj(id, spectrum, 1);
    if (isNew) {
        addedIds[i].append(id);
        item->addPlotObject(object);
        return id;
    }
    // An existing plot is replaced. The old object and its visibility are kept, so undo can hand
    // them back.
    const bool wasVisible = item->isPlotVisible(id);
    TMassDataObj* old = item->replaceDataObject(object);
    // If the item did not take the new object under that id, the object is deleted. The null id
    // returned makes redo skip this step's overlay.
    if (item->dataObject(id) != object) {
        delete object;
        return QUuid();
    }
    if (old)
        replacedObjects[i].append(qMakePair(old, wasVisible));
    return id;
}

void TCmdSelectMolMatchResult::showChromatogram(TCanvasMass* item, const TKSChromatogram& chromatogram, bool positive)
{
    // An empty chromatogram is not shown.
    if (chromatogram.getCount() <= 0)
        return;
    TMassMoleculeMatch& match = item->moleculeMatch();
    const int ms = match.inputFunction(positive ? TMassMoleculeMatch::MSPositive : TMassMoleculeMatch::MSNegative);
    const int msms =
        match.inputFunction(positive ? TMassMoleculeMatch::MSMSPositive : TMassMoleculeMatch::MSMSNegative);
    // The MS function's chromatogram id is preferred, then the MS/MS one. With neither, nothing is
    // shown.
    QUuid id;
    if (ms >= 0)
        id = item->datasetChromatogramId(match.injection(), ms);
    if (id.isNull() && msms >= 0)
        id = item->datasetChromatogramId(match.injection(), msms);
    if (id.isNull())
        return;
    match.setResultObject(positive ? 4 : 5, new TChromatogramDataObj(id, chromatogram, 3));
}

void TCmdSelectMolMatchResult::redoMass(TCanvasMass* item, int i)
{
    TMassMoleculeMatch& match = item->moleculeMatch();
    // -1 means the item's current selection is shown again.
    const int index = resultIndex != -1 ? resultIndex : match.selectedResult();
    if (!validResult(item, index))
        return;
    const TKSMoleculeMatchResult2 result = match.matcher().getResults().at(static_cast<size_t>(index));
    // An unmatched or out-of-range result leaves everything as it was, including the earlier
    // overlays.
    if (!result.getIsMatched())
        return;
    // The earlier result's objects go (also those under keys this result
    // lacks).
    match.clearResultObjects();
    if (resultIndex != -1)
        match.setSelectedResult(resultIndex);

    // Each step pairs the getter of the spectrum to show with the getter of its overlay, the
    // result-object key and the overlay's subtype.
    struct Step {
        bool (TKSMoleculeMatchResult2::*shown)(TKSMassSpectrum&) const;
        bool (TKSMoleculeMatchResult2::*overlay)(TKSMassSpectrum&) const;
        int key;
        int subtype;
    };
    const Step steps[] = {
        {&TKSMoleculeMatchResult2::getMSPosSpectrum, &TKSMoleculeMatchResult2::getIsoClusterPosSpectrum,
         TMassMoleculeMatch::PositiveCluster, 2},
        {&TKSMoleculeMatchResult2::getMSMSPosSpectrum, &TKSMoleculeMatchResult2::getFragmentPosSpectrum,
         TMassMoleculeMatch::PositiveFragments, 3},
        {&TKSMoleculeMatchResult2::getMSNegSpectrum, &TKSMoleculeMatchResult2::getIsoClusterNegSpectrum,
         TMassMoleculeMatch::NegativeCluster, 2},
        {&TKSMoleculeMatchResult2::getMSMSNegSpectrum, &TKSMoleculeMatchResult2::getFragmentNegSpectrum,
         TMassMoleculeMatch::NegativeFragments, 3},
    };
    TKSMassSpectrum spectrum;
    // The one spectrum variable is refilled by each getter. The overlay getter writes into it only
    // after showSpectrum has used the shown spectrum.
    for (const Step& step : steps) {
        if (!(result.*step.shown)(spectrum))
            continue;
        const QUuid id = showSpectrum(item, i, spectrum);
        // With no plot to lay it on, or no overlay in the result, the step adds no result object.
        if (id.isNull() || !(result.*step.overlay)(spectrum))
            continue;
        match.setResultObject(step.key, new TMassSpecDataObj(id, spectrum, step.subtype));
    }
    TKSChromatogram chromatogram;
    if (result.getMICPosChromatogram(chromatogram))
        showChromatogram(item, chromatogram, true);
    TKSChromatogram negative;
    if (result.getMICNegChromatogram(negative))
        showChromatogram(item, negative, false);
}

void TCmdSelectMolMatchResult::undoMass(TCanvasMass* item, int i)
{
    TMassMoleculeMatch& match = item->moleculeMatch();
    match.clearResultObjects();
    // value(i) gives an empty snapshot for an index past the list. The selection is restored only
    // for the select-by-index form.
    loadResultObjects(match, resultObjectStates.value(i));
    if (resultIndex != -1)
        match.setSelectedResult(previousIndex);
    for (const auto& entry : replacedObjects.value(i)) {
        const QUuid id = entry.first->id();
        TMassDataObj* back = item->replaceDataObject(entry.first);
        if (item->dataObject(id) != entry.first)
            delete entry.first;  // the item lost that plot meanwhile
        // back is the object redo put under this id, and the old object has replaced it.
        delete back;
        item->setPlotVisible(id, entry.second);
    }
    if (i < replacedObjects.size())
        replacedObjects[i].clear();
    // Plots that redo added are removed.
    for (const QUuid& id : addedIds.value(i))
        item->removePlotObject(id);
    if (i < addedIds.size())
        addedIds[i].clear();
}

TCmdHideMolMatchHighlight::TCmdHideMolMatchHighlight(const TCanvasItemList& list)
    : TMSSpectraCommand("Hide Molecule Match Highlight", list)
{
    // One snapshot of the result objects per item, in items' order.
    for (TCanvasItem* item : items)
        resultObjectStates.append(resultObjectBytes(static_cast<TCanvasMass*>(item)->moleculeMatch()));
}

bool TCmdHideMolMatchHighlight::acceptMass(TCanvasMass* item)
{
    // Only items with a selected existing result are handled.
    return hasSelectedMatchResult(item);
}

void TCmdHideMolMatchHighlight::redoMass(TCanvasMass* item, int)
{
    // Only the overlays go. The selected index stays, so the highlight can be shown again.
    item->moleculeMatch().clearResultObjects();
}

void TCmdHideMolMatchHighlight::undoMass(TCanvasMass* item, int i)
{
    TMassMoleculeMatch& match = item->moleculeMatch();
    match.clearResultObjects();
    // The overlays are restored from the snapshot. value(i) gives an empty one past the list.
    loadResultObjects(match, resultObjectStates.value(i));
}
