// The pixmaps of many mass items: lumatra opening a page of 200, 1,000 and
// 2,000 stacked mass items (the bundled text dataset's item, all on one
// spot, every one in view) and drawing it once (--screenshot), beside the
// same program opening the same document undrawn; whole programs
// (--open FILE [--screenshot PNG] --quit, offscreen), five runs of each
// in one shuffled order. The rows give the wall time; the table after
// them the peak resident memory of each (wait4) and what the drawing adds
// to the undrawn document's: at most the pixmap cache's limit and the
// window's own pictures whatever the count, the aim. Every item still
// draws in the first frame: its time grows with the items.
//
// Run as `lumatra_pixmaps_bench --stack ONE N OUT` it writes the document
// of N copies of ONE's items into OUT (in a process of its own, so that
// the measuring process stays small: a child's peak counts the parent's
// at exec).
#include "benchscratch.h"
#include "benchspawn.h"
#include "benchsummary.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "document.h"

namespace {

using ksbench::median;
using ksbench::runToEnd;

// --stack ONE N OUT: the items of ONE, N times over, into OUT.
int stack(const char* one, int times, const char* out)
{
    QFile in(QString::fromLocal8Bit(one));
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    lumatra::DocumentData single, many;
    QString error;
    if (!lumatra::parseDocument(in.readAll(), single, error) || single.items.size() != 1)
        return 1;
    many.pageWidth = single.pageWidth;
    many.pageHeight = single.pageHeight;
    for (int k = 0; k < times; ++k)
        many.items += single.items;
    QFile file(QString::fromLocal8Bit(out));
    const QByteArray bytes = lumatra::serializeDocument(many);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? 0 : 1;
}

const int kCounts[] = {200, 1000, 2000};
// What the drawing may add to the undrawn document's peak at any count:
// the cache's limit (64 MiB offscreen) and the window's pictures.
constexpr double kAimMb = 128;

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--stack") == 0)
        return stack(argv[2], std::atoi(argv[3]), argv[4]);
    if (!ksbench::initialize(argc, argv))
        return 1;
    const std::string before = ksbench::loadAverage();
    const std::string scratch = ksbench::scratchFolder("lumatra_pixmaps_bench");
    const std::string lumatra = std::string(KS_BIN_DIR) + "/lumatra";
    const std::string plugin = std::string(KS_LIB_DIR) + "/Ionvale.so";
    if (scratch.empty() || !std::filesystem::exists(lumatra) || !ksbench::registerComponent("KSProviderServer") ||
        !ksbench::registerComponent("KSTextProvider")) {
        std::fprintf(stderr, "lumatra_pixmaps_bench: no scratch folder, no %s or components not registered\n",
                     lumatra.c_str());
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_RUNTIME_DIR", scratch.c_str(), 1);
    const std::string one = scratch + "/one.lmd";
    const std::string dataset = KS_SOURCE_DIR "/../../dataservices/providers/text/samples/text_dataset.txt";
    if (runToEnd({lumatra, "--plugin", plugin, "--import", dataset, "--save", one, "--quit"}).wallSeconds < 0) {
        std::fprintf(stderr, "lumatra_pixmaps_bench: the text dataset was not imported and saved\n");
        return 1;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> runs;
    for (int n : kCounts) {
        const std::string doc = scratch + "/stacked" + std::to_string(n) + ".lmd";
        if (runToEnd({argv[0], "--stack", one, std::to_string(n), doc}).wallSeconds < 0) {
            std::fprintf(stderr, "lumatra_pixmaps_bench: the document of %d items was not written\n", n);
            return 1;
        }
        const std::vector<std::string> open = {lumatra, "--plugin", plugin, "--open", doc};
        std::vector<std::string> undrawn = open, drawn = open;
        undrawn.push_back("--quit");
        drawn.insert(drawn.end(), {"--screenshot", scratch + "/shot.png", "--quit"});
        runs.push_back({"program:drawn/" + std::to_string(n), drawn});
        runs.push_back({"program:undrawn/" + std::to_string(n), undrawn});
    }
    ksbench::ProgramRuns measured;
    if (!ksbench::runShuffled("lumatra_pixmaps_bench", ksbench::kRepetitions, runs, measured))
        return 1;
    auto& megabytes = measured.megabytes;
    ksbench::SummaryReporter reporter;
    for (const auto& [name, s] : measured.seconds)
        reporter.addRuns(name, s);
    const char* undrawnDid = "the same document opened, not drawn (--open FILE --quit)";
    reporter.printSummary(
        ksbench::programName(argv[0]),
        {{"200 stacked mass items drawn / opened undrawn", "program:drawn/200", "program:undrawn/200",
          "lumatra --plugin Ionvale.so --open FILE --screenshot PNG --quit (offscreen, 1600 x 1000): a page of "
          "the text dataset's mass item 200 times on one spot, opened and drawn once",
          undrawnDid},
         {"1,000 stacked mass items drawn / opened undrawn", "program:drawn/1000", "program:undrawn/1000",
          "the same with 1,000 items", undrawnDid},
         {"2,000 stacked mass items drawn / opened undrawn", "program:drawn/2000", "program:undrawn/2000",
          "the same with 2,000 items", undrawnDid}},
        before);

    std::string out = "\npeak resident memory (medians): drawn, undrawn, what the drawing adds:\n";
    char line[256];
    for (int n : kCounts) {
        const std::string k = std::to_string(n);
        const double drawn = median(megabytes["program:drawn/" + k]);
        const double undrawn = median(megabytes["program:undrawn/" + k]);
        std::snprintf(line, sizeof line, "%5d items: drawn %.1f MB, undrawn %.1f MB, %+.1f MB (%.3f MB an item); "
                                         "aim: at most %+g MB: %s\n",
                      n, drawn, undrawn, drawn - undrawn, (drawn - undrawn) / n, kAimMb,
                      drawn - undrawn <= kAimMb ? "goal met" : "goal NOT met");
        out += line;
    }
    ksbench::printToSummary(out);
    return 0;
}
