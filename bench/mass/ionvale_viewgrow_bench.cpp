// The Mass Peaks table as the data grows: a chromatogram's peak list of
// 5,000 peaks beside 50,000 and 500,000 (a long run), each step a user
// takes on it timed at every size in one run, so that the summary gives
// the ratios at 10 and 100 times the rows: the table built (refresh), a
// column sorted, the last row selected and read back, and Copy of the
// whole table (the clipboard text).
#include "benchsummary.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>

#include <map>
#include <memory>

#include "recordinghost.h"
#include "tcanvasmass.h"
#include "testplugin.h"
#include "tmassdataobj.h"
#include "tmasspeakstable.h"

namespace {

lumatra::TestPlugin& plugin()
{
    static lumatra::TestPlugin p;
    return p;
}

lumatra::RecordingHost& host()
{
    static lumatra::RecordingHost h;
    static const bool loaded = (h.loadPlugin(&plugin()), true);
    (void)loaded;
    return h;
}

// A chromatogram item holding `count` peaks over a long run: apexes 0.002
// min apart, heights and areas varying, every type.
TCanvasMass* peaksItem(int count)
{
    static std::map<int, TCanvasMass*> items;
    TCanvasMass*& item = items[count];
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

// The table built from the peak list (every refresh of the peaks table
// builds it).
void BM_Build(benchmark::State& state)
{
    auto table = makeTable(size(state));
    for (auto _ : state)
        table->refresh();
    state.counters["rows"] = table->tableWidget()->rowCount();
}

// Area sorted, descending and ascending in turn (a click on its header).
void BM_Sort(benchmark::State& state)
{
    auto table = makeTable(size(state));
    bool down = false;
    for (auto _ : state) {
        down = !down;
        table->tableWidget()->sortItems(4, down ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    state.counters["rows"] = table->tableWidget()->rowCount();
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

// Copy of the whole table: the clipboard text.
void BM_CopyText(benchmark::State& state)
{
    auto table = makeTable(size(state));
    qsizetype length = 0;
    for (auto _ : state)
        length = table->clipboardText().size();
    state.counters["chars"] = static_cast<double>(length);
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
    for (auto fn : {std::make_pair("BM_Build", BM_Build), std::make_pair("BM_Sort", BM_Sort),
                    std::make_pair("BM_SelectLast", BM_SelectLast), std::make_pair("BM_CopyText", BM_CopyText)})
        for (int n : {5000, 50000, 500000}) {
            auto* b = benchmark::RegisterBenchmark(fn.first, fn.second)->Arg(n);
            // The largest size once per repetition: a build of 500,000 rows
            // takes seconds.
            if (n == 500000)
                b->Iterations(1);
            all.push_back(b);
        }
    all.push_back(ksbench::registerControl("BM_Build_again", BM_Build)->Arg(5000));
    for (auto* b : all)
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(ksbench::kRepetitions);
    const std::vector<ksbench::Pair> pairs{
        {"peaks table built, 50,000 / 5,000 peaks", "BM_Build/50000", "BM_Build/5000",
         "refresh of the peaks table (every cell made, sorted, sized)", "the same, 5,000 peaks"},
        {"peaks table built, 500,000 / 5,000 peaks", "BM_Build/500000", "BM_Build/5000"},
        {"Area sorted, 50,000 / 5,000", "BM_Sort/50000", "BM_Sort/5000", "sortItems on Area, direction alternating",
         "the same, 5,000 peaks"},
        {"Area sorted, 500,000 / 5,000", "BM_Sort/500000", "BM_Sort/5000"},
        {"last row selected, 50,000 / 5,000", "BM_SelectLast/50000", "BM_SelectLast/5000",
         "selection cleared, the last row selected, selectedRows", "the same, 5,000 peaks"},
        {"last row selected, 500,000 / 5,000", "BM_SelectLast/500000", "BM_SelectLast/5000"},
        {"Copy text, 50,000 / 5,000", "BM_CopyText/50000", "BM_CopyText/5000",
         "clipboardText of the whole table", "the same, 5,000 peaks"},
        {"Copy text, 500,000 / 5,000", "BM_CopyText/500000", "BM_CopyText/5000"},
        {"control: build 5,000 / again", "BM_Build/5000", "BM_Build_again/5000"},
    };
    return ksbench::runWithSummary(argc, argv, pairs);
}
