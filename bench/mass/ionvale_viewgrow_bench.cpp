// The Mass Peaks table as the data grows: a chromatogram's peak list of
// 5,000 peaks beside 50,000 and 500,000 (a long run), each step a user
// takes on it timed at every size in one run, so that the summary gives
// the ratios at 10 and 100 times the rows: the table built (refresh), a
// column sorted, the last row selected and read back, and Copy of the
// whole table (the clipboard text).
// The Elemental Composition table likewise at 2,000, 20,000 and its bound,
// 200,000 formulas (one wide search, its result limit set to each).
// And the traces a plot paints as the data grows, into a 1600 x 1000
// image: a chromatogram profile of 2,500, 25,000 and 250,000 scans and a
// centroid spectrum of 100,000, 1,000,000 and 10,000,000 points, each
// painted whole (the first frame), zoomed to a hundredth of the range in
// the middle, panned to the last hundredth, and whole with a tenth cut
// out of the middle.
#include "benchsummary.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>

#include <cmath>

#include <map>
#include <memory>

#include "recordinghost.h"
#include "tcanvasmass.h"
#include "testplugin.h"
#include "tmassdataobj.h"
#include "tmasselementcompositiontable.h"
#include "tmasspeakstable.h"
#include "tracebench.h"

namespace {

// The host, its plug-in and items live to the end of the program: their
// widgets cannot be destroyed after the application.
lumatra::TestPlugin& plugin()
{
    static auto* p = new lumatra::TestPlugin;
    return *p;
}

lumatra::RecordingHost& host()
{
    static auto* h = [] {
        auto* made = new lumatra::RecordingHost;
        made->loadPlugin(&plugin());
        return made;
    }();
    return *h;
}

// A chromatogram item holding `count` peaks over a long run: apexes 0.002
// min apart, heights and areas varying, every type.
TCanvasMass* peaksItem(int count, bool twin = false)
{
    static std::map<std::pair<int, bool>, TCanvasMass*> items;
    TCanvasMass*& item = items[{count, twin}];
    if (item)
        return item;
    TKSChromatogram chromatogram;
    chromatogram.setPoints({0.0, 0.002 * count}, {0.0, 1.0});
    auto* object = new TChromatogramDataObj(QUuid::createUuid(), chromatogram, 1);
    QVector<TMSChromPeak>& peaks = object->peaks();
    peaks.resize(count);
    for (int i = 0; i < count; ++i) {
        TMSChromPeak& p = peaks[i];
        const double rt = 0.002 * i + 0.001;
        p.height = 1000.0 + 17.0 * ((i * 7919) % 1009);
        p.area = p.height * (0.01 + 0.0001 * ((i * 104729) % 97));
        p.position = QPointF(rt, p.height);
        p.start = QPointF(rt - 0.0008, 10.0);
        p.end = QPointF(rt + 0.0008, 10.0);
        p.scan = 3 * i;
        p.peakType = i % 6;
    }
    item = new TCanvasMass(QUuid(), 0, nullptr, nullptr);
    item->addPlotObject(object);
    item->setCurrentPlot(item->plot(object->id(), false));
    host().addItem(item);
    return item;
}

std::unique_ptr<TMassPeaksTable> makeTable(int count)
{
    host();
    auto table = std::make_unique<TMassPeaksTable>(&plugin(), nullptr, nullptr);
    table->setupView();
    table->resize(900, 600);
    table->setItem(peaksItem(count));
    table->refresh();
    return table;
}

int size(benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

// The table built from the peak list: pointed at the other item holding
// the same peaks, refreshed.
void BM_Build(benchmark::State& state)
{
    auto table = makeTable(size(state));
    bool twin = false;
    for (auto _ : state) {
        twin = !twin;
        table->setItem(peaksItem(size(state), twin));
        table->refresh();
    }
    state.counters["rows"] = table->tableWidget()->rowCount();
}

// A refresh that finds the same peaks (the host's after every command
// while the dock is shown).
void BM_Unchanged(benchmark::State& state)
{
    auto table = makeTable(size(state));
    for (auto _ : state)
        table->refresh();
    state.counters["rows"] = table->tableWidget()->rowCount();
}

// A column sorted, descending and ascending in turn (clicks on its header).
void sortColumn(benchmark::State& state, QTableWidget* view, int column)
{
    bool down = false;
    for (auto _ : state) {
        down = !down;
        view->sortItems(column, down ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    state.counters["rows"] = view->rowCount();
}

// The clipboard text of the whole table, as Copy makes it.
void copyText(benchmark::State& state, TBaseTable& table)
{
    qsizetype length = 0;
    for (auto _ : state)
        length = table.clipboardText().size();
    state.counters["chars"] = static_cast<double>(length);
}

// Area sorted.
void BM_Sort(benchmark::State& state)
{
    sortColumn(state, makeTable(size(state))->tableWidget(), 4);
}

// The last row selected (a click), then the selected rows asked for, as
// Report and Copy ask.
void BM_SelectLast(benchmark::State& state)
{
    auto table = makeTable(size(state));
    QTableWidget* view = table->tableWidget();
    for (auto _ : state) {
        view->clearSelection();
        view->selectRow(view->rowCount() - 1);
        const QList<int> rows = table->selectedRows();
        if (rows.size() != 1 || rows.first() != view->rowCount() - 1)
            state.SkipWithError("wrong row selected");
    }
}

void BM_CopyText(benchmark::State& state)
{
    copyText(state, *makeTable(size(state)));
}

// Two items holding the same results of a wide search (m/z 597.4, C0-60
// H0-120 N0-20 O0-20 S0-5 within 14 Da: just under the calculator's bound
// of 200,000 candidates), at most `limit` of them (0: all): a table
// pointed at the other one is rebuilt.
const TKSElementTable* elementTable()
{
    static auto* elements = [] {
        auto* e = new TKSElementTable;
        e->initialize(QString::fromStdString(std::string(KS_BIN_DIR) + "/KSElements.ini").toStdWString());
        return e;
    }();
    return elements;
}

std::pair<TCanvasMass*, TCanvasMass*> compositionItems(int limit)
{
    static std::map<int, std::pair<TCanvasMass*, TCanvasMass*>> items;
    auto& pair = items[limit];
    if (pair.first)
        return pair;
    TKSMassSpectrum spectrum;
    spectrum.setPoints({597.4, 598.4, 599.4}, {100.0, 35.0, 8.0});
    spectrum.setCentroid(true);
    for (TCanvasMass** item : {&pair.first, &pair.second}) {
        *item = new TCanvasMass(QUuid(), 0, nullptr, nullptr);
        TKSCompositionCalculator& c = (*item)->elementComposition().calculator();
        TKSCompositionConstraints constraints = c.getConstraints();
        constraints.setElementConstraints({TKSElementConstraint(L"C", 0, 60), TKSElementConstraint(L"H", 0, 120),
                                           TKSElementConstraint(L"N", 0, 20), TKSElementConstraint(L"O", 0, 20),
                                           TKSElementConstraint(L"S", 0, 5)});
        constraints.setUseToleranceInDa(true);
        constraints.setTolerance(14);
        constraints.setMaximumResultCount(limit > 0 ? limit : -1);
        c.setConstraints(constraints);
        c.setElementTable(elementTable());
        c.setSpectrum(spectrum);
        host().addItem(*item);
    }
    pair.first->elementComposition().calculator().compute(597.4);
    pair.second->elementComposition().calculator() = pair.first->elementComposition().calculator();
    std::printf("composition limit %d: %zu results\n", limit,
                pair.first->elementComposition().calculator().getResults().size());
    return pair;
}

std::unique_ptr<TMassElementCompositionTable> makeCompositionTable(int limit)
{
    host();
    auto table = std::make_unique<TMassElementCompositionTable>(
        &plugin(), [] { return elementTable(); },
        nullptr, nullptr, nullptr);
    table->setupView();
    table->resize(900, 600);
    table->setItem(compositionItems(limit).first);
    table->refresh();
    return table;
}

// Rebuilt: pointed at the other item holding the same results.
void BM_CompositionBuild(benchmark::State& state)
{
    auto table = makeCompositionTable(size(state));
    const auto items = compositionItems(size(state));
    bool other = false;
    for (auto _ : state) {
        other = !other;
        table->setItem(other ? items.second : items.first);
        table->refresh();
    }
    state.counters["rows"] = table->tableWidget()->rowCount();
}

// Calculated Mass sorted.
void BM_CompositionSort(benchmark::State& state)
{
    sortColumn(state, makeCompositionTable(size(state))->tableWidget(), 1);
}

// The last row made current (its isotope cluster computed) and selected.
void BM_CompositionSelectLast(benchmark::State& state)
{
    auto table = makeCompositionTable(size(state));
    QTableWidget* view = table->tableWidget();
    for (auto _ : state) {
        view->clearSelection();
        view->setCurrentCell(0, 0);
        view->setCurrentCell(view->rowCount() - 1, 0);
        if (table->selectedRows() != QList<int>{view->rowCount() - 1})
            state.SkipWithError("wrong row selected");
    }
}

void BM_CompositionCopyText(benchmark::State& state)
{
    copyText(state, *makeCompositionTable(size(state)));
}

// A trace of `count` points over 0 .. 1000 (minutes or m/z).
struct Trace : tracebench::Canvas {
    Trace(int count, bool centroid)
    {
        xs.resize(size_t(count));
        ys.resize(size_t(count));
        uint32_t r = 1;
        for (int i = 0; i < count; ++i) {
            r = r * 1664525u + 1013904223u;
            xs[size_t(i)] = 1000.0 * i / count;
            ys[size_t(i)] = centroid ? 20 + (r >> 22) * 0.9 : 500 + 400 * std::sin(i * 0.003) + (r >> 26);
        }
        setRanges(0, 1000, 1100);
    }
};

Trace& trace(int count, bool centroid)
{
    // Kept to the end, as the host: fonts go before the application.
    static std::map<std::pair<int, bool>, Trace*> traces;
    Trace*& t = traces[{count, centroid}];
    if (!t)
        t = new Trace(count, centroid);
    return *t;
}

enum View { Whole = 0, Zoomed = 1, PannedToEnd = 2, Cut = 3 };

void paintTrace(benchmark::State& state, bool centroid)
{
    Trace& t = trace(size(state), centroid);
    t.x.showFullRange();
    t.sx.set(TValueRange(0, 1000));
    switch (state.range(1)) {
    case Zoomed: t.x.setVisibleRange(495, 505); break;
    case PannedToEnd: t.x.setVisibleRange(990, 1000); break;
    case Cut: t.sx.remove(TValueRange(450, 550)); break;
    default: break;
    }
    const TValueArray xs = valueArrayOf(t.xs), ys = valueArrayOf(t.ys);
    for (auto _ : state) {
        QPainter p(&t.image);
        if (centroid)
            t.plotter.drawCentroids(&p, xs, ys);
        else
            t.plotter.drawProfile(&p, xs, ys);
    }
    t.x.showFullRange();
    t.sx.set(TValueRange(0, 1000));
}

void BM_Chromatogram(benchmark::State& state)
{
    paintTrace(state, false);
}

void BM_Spectrum(benchmark::State& state)
{
    paintTrace(state, true);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", ksbench::benchPath("ionvale_viewgrow_bench_config").c_str(), 1);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Kestrom");
    QCoreApplication::setApplicationName("Lumatra");
    std::vector<benchmark::internal::Benchmark*> all;
    for (auto fn : {std::make_pair("BM_Build", BM_Build), std::make_pair("BM_Unchanged", BM_Unchanged),
                    std::make_pair("BM_Sort", BM_Sort),
                    std::make_pair("BM_SelectLast", BM_SelectLast), std::make_pair("BM_CopyText", BM_CopyText)})
        for (int n : {5000, 50000, 500000}) {
            auto* b = benchmark::RegisterBenchmark(fn.first, fn.second)->Arg(n);
            // The largest size once per repetition: a build of 500,000 rows
            // takes seconds.
            if (n == 500000)
                b->Iterations(1);
            all.push_back(b);
        }
    for (auto fn : {std::make_pair("BM_CompositionBuild", BM_CompositionBuild),
                    std::make_pair("BM_CompositionSort", BM_CompositionSort),
                    std::make_pair("BM_CompositionSelectLast", BM_CompositionSelectLast),
                    std::make_pair("BM_CompositionCopyText", BM_CompositionCopyText)})
        for (int n : {2000, 20000, 0}) {
            auto* b = benchmark::RegisterBenchmark(fn.first, fn.second)->Arg(n);
            if (n == 0)
                b->Iterations(1);
            all.push_back(b);
        }
    for (int v : {Whole, Zoomed, PannedToEnd, Cut}) {
        for (int n : {2500, 25000, 250000})
            all.push_back(benchmark::RegisterBenchmark("BM_Chromatogram", BM_Chromatogram)->Args({n, v}));
        for (int n : {100000, 1000000, 10000000})
            all.push_back(benchmark::RegisterBenchmark("BM_Spectrum", BM_Spectrum)->Args({n, v}));
    }
    all.push_back(ksbench::registerControl("BM_Build_again", BM_Build)->Arg(5000));
    for (auto* b : all)
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(ksbench::kRepetitions);
    const std::vector<ksbench::Pair> pairs{
        {"peaks table built, 50,000 / 5,000 peaks", "BM_Build/50000", "BM_Build/5000",
         "refresh of the peaks table (every cell made, sorted, sized)", "the same, 5,000 peaks"},
        {"peaks table built, 500,000 / 5,000 peaks", "BM_Build/500000", "BM_Build/5000"},
        {"peaks unchanged, refreshed, 500,000 / 5,000", "BM_Unchanged/500000", "BM_Unchanged/5000",
         "refresh finding the same peaks (after any command, the dock shown): the view kept",
         "the same, 5,000 peaks"},
        {"peaks unchanged, refreshed / built, 500,000", "BM_Unchanged/500000", "BM_Build/500000",
         "the same refresh", "the table built"},
        {"Area sorted, 50,000 / 5,000", "BM_Sort/50000", "BM_Sort/5000", "sortItems on Area, direction alternating",
         "the same, 5,000 peaks"},
        {"Area sorted, 500,000 / 5,000", "BM_Sort/500000", "BM_Sort/5000"},
        {"last row selected, 50,000 / 5,000", "BM_SelectLast/50000", "BM_SelectLast/5000",
         "selection cleared, the last row selected, selectedRows", "the same, 5,000 peaks"},
        {"last row selected, 500,000 / 5,000", "BM_SelectLast/500000", "BM_SelectLast/5000"},
        {"Copy text, 50,000 / 5,000", "BM_CopyText/50000", "BM_CopyText/5000",
         "clipboardText of the whole table", "the same, 5,000 peaks"},
        {"Copy text, 500,000 / 5,000", "BM_CopyText/500000", "BM_CopyText/5000"},
        {"composition built, 20,000 / 2,000 formulas", "BM_CompositionBuild/20000", "BM_CompositionBuild/2000",
         "refresh after the table was pointed at another item with the same results", "the same, 2,000 formulas"},
        {"composition built, bound (200,000) / 2,000", "BM_CompositionBuild/0", "BM_CompositionBuild/2000"},
        {"composition sorted, 20,000 / 2,000", "BM_CompositionSort/20000", "BM_CompositionSort/2000",
         "sortItems on Calculated Mass, direction alternating", "the same, 2,000 formulas"},
        {"composition sorted, bound / 2,000", "BM_CompositionSort/0", "BM_CompositionSort/2000"},
        {"composition last row current, 20,000 / 2,000", "BM_CompositionSelectLast/20000",
         "BM_CompositionSelectLast/2000", "first, then last row made current (its isotope cluster computed)",
         "the same, 2,000 formulas"},
        {"composition last row current, bound / 2,000", "BM_CompositionSelectLast/0", "BM_CompositionSelectLast/2000"},
        {"composition Copy text, 20,000 / 2,000", "BM_CompositionCopyText/20000", "BM_CompositionCopyText/2000",
         "clipboardText of the whole table", "the same, 2,000 formulas"},
        {"composition Copy text, bound / 2,000", "BM_CompositionCopyText/0", "BM_CompositionCopyText/2000"},
        {"chromatogram painted whole, 25,000 / 2,500 scans", "BM_Chromatogram/25000/0", "BM_Chromatogram/2500/0",
         "drawProfile of the whole trace into a 1600 x 1000 image", "the same, 2,500 scans"},
        {"chromatogram painted whole, 250,000 / 2,500 scans", "BM_Chromatogram/250000/0", "BM_Chromatogram/2500/0"},
        {"chromatogram zoomed, 250,000 / 2,500", "BM_Chromatogram/250000/1", "BM_Chromatogram/2500/1",
         "a hundredth of the range in the middle", "the same, 2,500 scans"},
        {"chromatogram panned to the end, 250,000 / 2,500", "BM_Chromatogram/250000/2", "BM_Chromatogram/2500/2",
         "the last hundredth of the range", "the same, 2,500 scans"},
        {"chromatogram with a cut, 250,000 / 2,500", "BM_Chromatogram/250000/3", "BM_Chromatogram/2500/3",
         "whole, a tenth cut out of the middle", "the same, 2,500 scans"},
        {"spectrum painted whole, 1e6 / 1e5 points", "BM_Spectrum/1000000/0", "BM_Spectrum/100000/0",
         "drawCentroids of the whole spectrum", "the same, 100,000 points"},
        {"spectrum painted whole, 1e7 / 1e5 points", "BM_Spectrum/10000000/0", "BM_Spectrum/100000/0"},
        {"spectrum zoomed, 1e7 / 1e5", "BM_Spectrum/10000000/1", "BM_Spectrum/100000/1",
         "a hundredth of the range in the middle", "the same, 100,000 points"},
        {"spectrum panned to the end, 1e7 / 1e5", "BM_Spectrum/10000000/2", "BM_Spectrum/100000/2",
         "the last hundredth", "the same, 100,000 points"},
        {"spectrum with a cut, 1e7 / 1e5", "BM_Spectrum/10000000/3", "BM_Spectrum/100000/3",
         "whole, a tenth cut out of the middle", "the same, 100,000 points"},
        {"spectrum zoomed / whole, 1e7 points", "BM_Spectrum/10000000/1", "BM_Spectrum/10000000/0",
         "a hundredth of the range", "the whole range"},
        {"control: build 5,000 / again", "BM_Build/5000", "BM_Build_again/5000"},
    };
    return ksbench::runWithSummary(argc, argv, pairs);
}
