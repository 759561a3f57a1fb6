// Molecules added to the page one at a time, as the command line's
// molecule files are: 1,000 and 4,000 caffeine molfiles, each read, made
// into an item and placed where it covers least (the A4 page holds 18 of
// them clear of each other). The row of 4,000 against the row of 1,000
// reads about 4 when the cost grows in proportion to the molecules.
// The window is the command line's: shown offscreen, the mass plug-in
// loaded, its settings in a folder of the benchmark's own.
#include "benchscratch.h"
#include "benchsummary.h"
#include "hostwindowbench.h"

#include <QApplication>

#include <memory>

#include "hostwindow.h"

namespace {

struct Fixture {
    std::unique_ptr<lumatra::LumatraWindow> window;
    bool ok = false;
};

Fixture& fixture()
{
    static Fixture f = [] {
        Fixture x;
        if (ksbench::scratchFolder("lumatra_place_bench").empty())
            return x;
        x.ok = ksbench::openHostWindow(x.window);
        return x;
    }();
    return f;
}

void BM_AddMolecules(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString caffeine = QStringLiteral(KS_SOURCE_DIR "/../../outside/tindrel/data/molfiles/caffeine.mol");
    QString error;
    if (!f.ok) {
        state.SkipWithError("the plug-in does not load");
        return;
    }
    const int count = int(state.range(0));
    for (auto _ : state) {
        if (!f.window->openDocumentData(ksbench::emptyDocument(), error)) {
            state.SkipWithError("the empty document does not open");
            return;
        }
        bool added = true;
        state.SetIterationTime(ksbench::timed([&] {
            for (int i = 0; i < count && added; ++i)
                added = f.window->addMolecule(caffeine, error);
        }));
        if (!added) {
            state.SkipWithError(("a molecule was not added: " + error.toStdString()).c_str());
            return;
        }
    }
    // The page emptied: the next run starts from the same page.
    f.window->openDocumentData(ksbench::emptyDocument(), error);
}

}  // namespace

int main(int argc, char** argv)
{
    ksbench::prepareHostApplication();
    QApplication app(argc, argv);
    for (int count : {1000, 4000})
        ksbench::timedOnce(benchmark::RegisterBenchmark("BM_AddMolecules", BM_AddMolecules)->Arg(count));
    ksbench::timedOnce(benchmark::RegisterBenchmark("BM_AddMolecules_again", BM_AddMolecules)->Arg(1000));
    const std::vector<ksbench::Pair> pairs = {
        {"1,000 molecules added one at a time", "BM_AddMolecules/1000", nullptr,
         "addMolecule of caffeine.mol 1,000 times on an empty A4 page: read, parsed, placed, the window refreshed"},
        {"4,000 molecules added one at a time", "BM_AddMolecules/4000", nullptr, "the same 4,000 times"},
        {"4,000 molecules / 1,000 (4 when in proportion)", "BM_AddMolecules/4000", "BM_AddMolecules/1000",
         "the same 4,000 times", "the same 1,000 times"},
        {"control: 1,000 molecules / again", "BM_AddMolecules/1000", "BM_AddMolecules_again/1000"},
    };
    const int status = ksbench::runWithSummary(argc, argv, pairs);
    fixture().window.reset();
    return status;
}
