// The "Select Bruker Dataset" dialog model, driven directly and through
// the platform's scripted dialog runner.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "brukerbrowse.h"
#include "brukerdataio.h"
#include "brukertest.h"
#include "ksdialogrunner.h"
#include "ksfiles.h"
#include "kstest.h"

using namespace xmass;
using ks::dialogs::DialogKind;
using ks::dialogs::ScriptedDialogRunner;

namespace {

// root/ds (the standard dataset), root/plain, root/.hidden, root/file.txt.
struct Root {
    // Member order matters: ds is built first at root/ds, and root names the folder that holds it,
    // to which the constructor adds a plain folder, a hidden folder and a file.
    Tree ds = StandardDataset("root/ds");
    Tree root{"root"};
    Root()
    {
        root.Folder("plain");
        root.Folder(".hidden");
        root.File("file.txt", "x");
    }
};

// InitialFolder drops the last component after the last separator of either kind: "/a/b" gives
// "/a", "C:\\x\\y" gives "C:\\x" and "/a/b/" gives "/a/b". A bare name stays as it is, and a
// single component below the root, "/a", gives an empty folder.
TEST(XmassBrowse, InitialFolder)
{
    struct Case {
        std::wstring path;
        std::wstring folder;
    } cases[] = {
        {L"", L""}, {L"/a/b", L"/a"}, {L"/a/b/", L"/a/b"}, {L"name", L"name"}, {L"/a", L""}, {L"C:\\x\\y", L"C:\\x"},
    };
    // Each case asks a freshly constructed dialog, without initialize().
    for (const Case& c : cases)
        EXPECT_EQ(CBrukerInputDialog(false, c.path).InitialFolder(), c.folder);
}

// Started on the dataset path, the dialog opens in its parent. It lists only visible folders, so
// ".hidden" and "file.txt" are absent, and it starts with no entry selected.
TEST(XmassBrowse, FolderListShowsFoldersOnly)
{
    const Root r;
    CBrukerInputDialog d(false, r.ds.WRoot());
    d.initialize();
    EXPECT_EQ(d.CurrentFolder(), r.root.WRoot());
    EXPECT_EQ(d.Entries(), (std::vector<std::wstring>{L"ds", L"plain"}));
    EXPECT_EQ(d.EntrySelection(), -1);
    ASSERT_TRUE(d.SelectEntryNamed(L"ds"));
    // Browse descends into the selected entry. The experiments, including 3, which has no
    // processing, are then listed as plain folder names.
    ASSERT_TRUE(d.Browse());
    EXPECT_EQ(d.CurrentFolder(), r.ds.WRoot());
    EXPECT_EQ(d.Entries(), (std::vector<std::wstring>{L"1", L"2", L"3", L"4.ser", L"7"}));
    // After browsing in, the dialog does not report itself ready, even though that folder is
    // itself a dataset.
    EXPECT_FALSE(d.Ready());
    ASSERT_TRUE(d.Up());
    EXPECT_EQ(d.CurrentFolder(), r.root.WRoot());
    // SetFolder refuses a file and leaves the current folder where it was.
    EXPECT_FALSE(d.SetFolder(r.root.WPath("file.txt")));
    EXPECT_EQ(d.CurrentFolder(), r.root.WRoot());

    // A start folder that does not exist: the current folder.
    CBrukerInputDialog lost(false, r.root.WPath("missing/x"));
    lost.initialize();
    EXPECT_FALSE(lost.CurrentFolder().empty());
}

// Started below a current folder deeper than PATH_MAX with no folder of
// its own, the dialog shows the current folder and what it holds. Before,
// it showed the root folder ("/"): the current folder was read into a
// buffer of 4,096 bytes.
TEST(XmassBrowse, StartsInADeepCurrentFolder)
{
    const Tree ds = StandardDataset("ds");
    // Held for the whole test, so that the working directory changed below is put back when it
    // ends.
    const ks::test::CurrentFolderKept back;
    ASSERT_EQ(::chdir(ks::test::tempDir().c_str()), 0);
    // Asks for a working directory whose path is 300 beyond PATH_MAX.
    ASSERT_TRUE(ks::test::enterDeepFolder(PATH_MAX + 300));
    // rename with the relative name "ds" moves the dataset into the deep working directory.
    ASSERT_EQ(::rename(ds.Root().c_str(), "ds"), 0);
    // An empty path gives the dialog no start folder of its own, so it must use the working
    // directory.
    CBrukerInputDialog d(false, L"");
    d.initialize();
    EXPECT_EQ(d.CurrentFolder(), ks::wideFromFileName(ks::absolutePath(std::string("."))));
    EXPECT_EQ(d.Entries(), (std::vector<std::wstring>{L"ds"}));
    ASSERT_TRUE(d.SelectEntryNamed(L"ds"));
    // Four experiments, not five, because experiment 3 has no processing.
    EXPECT_EQ(d.Experiments().size(), 4u);
}

TEST(XmassBrowse, SelectingADataset)
{
    const Root r;
    CBrukerInputDialog d(false, r.ds.WRoot());
    d.initialize();
    // Selecting a dataset entry fills the experiment list and selects its first experiment.
    ASSERT_TRUE(d.SelectEntryNamed(L"ds"));
    // Experiment 3 has no processing and is not listed.
    EXPECT_EQ(d.Experiments(), (std::vector<std::wstring>{L"1:  Sample A  ", L"2:  2024-01-03 10:00:00",
                                                          L"4.ser:  2024-01-04 00:00:00", L"7:  "}));
    EXPECT_TRUE(d.ExperimentListEnabled());
    EXPECT_EQ(d.ExperimentSelection(), 0);
    EXPECT_TRUE(d.Ready());
    EXPECT_TRUE(d.OpenEnabled());
    EXPECT_EQ(d.PathText(), r.ds.WRoot());
    EXPECT_EQ(d.Processings(), (std::vector<std::wstring>{L"1", L"2"}));
    EXPECT_TRUE(d.ProcessingListEnabled());
    // With several processings, the description is "procno: title" of the selected processing.
    // Selecting index 1 gives "2: second", and Procno becomes "2".
    EXPECT_EQ(d.Description(), L"1: first");
    d.SelectProcessing(1);
    EXPECT_EQ(d.Description(), L"2: second");
    EXPECT_EQ(d.Procno(), L"2");

    // Index 1 is experiment "2". Its single processing disables the processing list, and Procno
    // falls back to "1".
    d.SelectExperiment(1);  // one processing, without a title
    EXPECT_EQ(d.Experiment(), L"2");
    EXPECT_EQ(d.Processings(), std::vector<std::wstring>{L"1"});
    EXPECT_FALSE(d.ProcessingListEnabled());
    EXPECT_EQ(d.Procno(), L"1");
    EXPECT_EQ(d.Description(), L"");

    d.SelectExperiment(2);
    EXPECT_EQ(d.Description(), L"series");  // one processing: the title alone
    // accept forms the result from the dataset folder, the selected experiment ("4.ser") and its
    // procno.
    ASSERT_TRUE(d.accept());
    EXPECT_EQ(d.ResultDataSource(), FormatDataSource(r.ds.WRoot(), L"4.ser", L"1"));

    // Clearing the entry selection empties the experiments, disables Open and blanks the path
    // text.
    d.SelectEntry(-1);
    EXPECT_FALSE(d.Ready());
    EXPECT_TRUE(d.Experiments().empty());
    EXPECT_FALSE(d.ExperimentListEnabled());
    EXPECT_FALSE(d.OpenEnabled());
    EXPECT_EQ(d.PathText(), L"");
}

TEST(XmassBrowse, ScanNumberFollowsTheSelectedExperiment)
{
    const Root r;
    // true puts the dialog in spectrum mode, which shows the scan field.
    CBrukerInputDialog d(true, r.ds.WRoot());
    d.initialize();
    ASSERT_TRUE(d.SelectEntryNamed(L"ds"));
    EXPECT_EQ(d.ScanCount(), 1);
    EXPECT_FALSE(d.ScanEnabled());
    // The series has 3 scans, so the field is enabled with maximum 3 and its text reset to "1".
    d.SelectExperiment(2);  // the series
    EXPECT_EQ(d.ScanCount(), 3);
    EXPECT_TRUE(d.ScanEnabled());
    EXPECT_EQ(d.ScanMaximum(), 3);
    EXPECT_EQ(d.ScanText(), L"1");
    // Surrounding spaces are trimmed: " 3 " is accepted as "3".
    d.SetScanText(L" 3 ");
    ScriptedDialogRunner runner;
    // The runner is installed so that any message box would be logged. The empty log checked at
    // the end shows that accept raised none.
    ks::dialogs::ScopedDialogRunner scoped(runner);
    ASSERT_TRUE(d.accept());
    EXPECT_EQ(d.ResultScanText(), L"3");
    EXPECT_EQ(d.ResultDataSource(), FormatDataSource(r.ds.WRoot(), L"4.ser", L"1"));
    // Back on a one-scan experiment, the text is reset to "1".
    d.SelectExperiment(0);
    EXPECT_EQ(d.ScanCount(), 1);
    EXPECT_FALSE(d.ScanEnabled());
    EXPECT_EQ(d.ScanText(), L"1");
    EXPECT_TRUE(runner.log().empty());
}

TEST(XmassBrowse, OpenRefusedWithItsMessages)
{
    const Root r;
    ScriptedDialogRunner runner;
    ks::dialogs::ScopedDialogRunner scoped(runner);
    CBrukerInputDialog d(true, r.ds.WRoot());
    d.initialize();
    struct Step {
        const char* label;
        std::function<void()> act;
        std::wstring text;
        // Compared after masking with MB_ICONMASK, so only the icon bits count.
        UINT icon;
    } steps[] = {
        {"nothing selected", [&] { d.SelectEntry(-1); }, L"Nothing has been selected", MB_ICONSTOP},
        {"plain folder", [&] { d.SelectEntryNamed(L"plain"); },
         L"<" + r.root.WPath("plain") + L"> is not a valid Bruker dataset", MB_ICONSTOP},
        {"scan above the count",
         [&] {
             d.SelectEntryNamed(L"ds");
             d.SelectExperiment(2);
             d.SetScanText(L"4");
         },
         L"Please enter an integer between 1 and 3.", MB_ICONEXCLAMATION},
        {"scan that is no number", [&] { d.SetScanText(L"x"); }, L"Please enter an integer.", MB_ICONEXCLAMATION},
    };
    // The steps build on one another: the last keeps the series selected by the step before and
    // changes only the scan text. Each step must make accept fail with exactly one message box.
    for (const Step& s : steps) {
        // Before each step the log is cleared and one IDOK answer is queued for the expected
        // message.
        runner.clear();
        runner.answerMessage(IDOK);
        s.act();
        EXPECT_FALSE(d.accept()) << s.label;
        const auto log = runner.log();
        ASSERT_EQ(log.size(), 1u) << s.label;
        EXPECT_EQ(log[0].kind, DialogKind::MessageBox);
        EXPECT_EQ(log[0].text, s.text) << s.label;
        EXPECT_EQ(log[0].title, L"Select Bruker Dataset");
        EXPECT_EQ(log[0].flags & MB_ICONMASK, s.icon) << s.label;
    }
    EXPECT_TRUE(runner.errors().empty());
}

TEST(XmassBrowse, BrowseThroughTheDialogService)
{
    const Root r;
    ScriptedDialogRunner runner;
    ks::dialogs::ScopedDialogRunner scoped(runner);
    // "Open" first with a plain folder (refused, the dialog stays), then
    // with the dataset.
    runner.answerModalAs<CBrukerInputDialog>([](CBrukerInputDialog& d) { d.SelectEntryNamed(L"plain"); });
    runner.answerMessage(IDOK);
    runner.answerModalAs<CBrukerInputDialog>([](CBrukerInputDialog& d) {
        d.SelectEntryNamed(L"ds");
        d.SelectProcessing(1);
    });
    CBrukerBrowse browse;
    std::wstring source = L"unchanged";
    ASSERT_TRUE(browse.BrowseDataset(r.ds.WRoot(), source));
    EXPECT_EQ(source, FormatDataSource(r.ds.WRoot(), L"1", L"2"));
    const auto log = runner.log();
    // The modal dialog is logged once, although it is answered twice.
    ASSERT_EQ(log.size(), 2u);  // one dialog, answered twice, and the refusal's message
    EXPECT_EQ(log[0].kind, DialogKind::Modal);
    EXPECT_EQ(log[0].title, L"Select Bruker Dataset");
    EXPECT_EQ(log[0].answer, IDOK);
    EXPECT_EQ(log[1].kind, DialogKind::MessageBox);

    runner.clear();
    // The dataset is selected, but the dialog is closed with IDCANCEL. BrowseSpectrum must then
    // return false and leave both outputs untouched.
    runner.answerModalAs<CBrukerInputDialog>(
        [](CBrukerInputDialog& d) {
            EXPECT_TRUE(d.SpectrumMode());
            d.SelectEntryNamed(L"ds");
        },
        IDCANCEL);
    std::wstring scan = L"unchanged";
    source = L"unchanged";
    EXPECT_FALSE(browse.BrowseSpectrum(r.ds.WRoot(), source, scan));
    EXPECT_EQ(source, L"unchanged");
    EXPECT_EQ(scan, L"unchanged");
    EXPECT_TRUE(runner.errors().empty());
}

}  // namespace
