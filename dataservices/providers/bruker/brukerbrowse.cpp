/*
 * Models a dialog for choosing a Bruker dataset in a folder, then one of its experiments, then one
 * of that experiment's processings, and turns the choice into a data-source string plus a scan
 * number. Each selection step clears everything that depends on it and then chains to the next
 * step: SetFolder lists subfolders, SelectEntry lists experiments and calls SelectExperiment(0),
 * and that calls SelectProcessing(0). Only the last step of a chain calls Notify, so the observer
 * hears once per user action. accept checks the scan text against the range SelectProcessing set
 * and checks m_bReady before it stores the results. CBrukerBrowse runs the dialog modally, either
 * in spectrum mode (with a scan) or in dataset mode.
 */
#include "brukerbrowse.h"

#include <unistd.h>

#include "brukerdataio.h"
#include "brukerlayout.h"
#include "ksfiles.h"
#include "ksfilestat.h"
#include "kshive.h"
#include "kstextutil.h"

namespace {

const wchar_t kTitle[] = L"Select Bruker Dataset";
// The %ls receives the joined path of the selected entry in accept.
const wchar_t kNotADataset[] = L"<%ls> is not a valid Bruker dataset";
const wchar_t kNothingSelected[] = L"Nothing has been selected";
// The framework's own prompts for a number field.
const wchar_t kNotAnInteger[] = L"Please enter an integer.";
const wchar_t kIntegerRange[] = L"Please enter an integer between %d and %d.";

// Both slash kinds count, so paths written either way can be split and trimmed.
bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Of any length (a fixed buffer answered "/" below a deep folder).
std::wstring currentFolder()
{
    // An empty result or "." from absolutePath falls back to the root "/".
    const std::string here = ks::absolutePath(std::string("."));
    return here.empty() || here == "." ? std::wstring(L"/") : ks::reg::wideFromUtf8(here);
}

// Joins into a local copy, so the caller's folder string is left as it was passed.
std::wstring joined(const std::wstring& folder, const std::wstring& name)
{
    std::wstring path = folder;
    return JoinPath(path, name);
}

}  // namespace

// The initial folder is the text before the last separator: "/data/set1" scans back to index 6 and
// keeps "/data". A path with no separator is kept whole. A path like "/x" (separator 1) leaves
// m_InitialFolder empty, so initialize uses the current folder.
CBrukerInputDialog::CBrukerInputDialog(bool spectrumMode, const std::wstring& initialPath)
    : m_bSpectrumMode(spectrumMode)
{
    if (initialPath.empty())
        return;
    size_t separator = initialPath.size();
    while (separator > 0 && !isSeparator(initialPath[separator - 1]))
        --separator;
    if (separator == 0)
        m_InitialFolder = initialPath;
    else if (separator > 1)
        m_InitialFolder = initialPath.substr(0, separator - 1);
}

CBrukerInputDialog::~CBrukerInputDialog() = default;

std::wstring CBrukerInputDialog::title() const
{
    return kTitle;
}

void CBrukerInputDialog::initialize()
{
    // The result of the fallback SetFolder is not checked; if it fails too, the model stays as it
    // was constructed.
    if (m_InitialFolder.empty() || !SetFolder(m_InitialFolder))
        SetFolder(currentFolder());
}

// m_observer may be unset. Notify is how a view learns that any field changed.
void CBrukerInputDialog::Notify()
{
    if (m_observer)
        m_observer->ModelChanged();
}

// Nothing of an experiment and processing stays chosen.
void CBrukerInputDialog::ClearChoice()
{
    // Clears only the experiment and processing choice; the experiment list and the dataset folder
    // survive, which SelectExperiment relies on.
    m_bReady = false;
    m_bOpenEnabled = false;
    m_Processings.clear();
    m_nProcessing = -1;
    m_bProcessingsEnabled = false;
    m_Experiment.clear();
    m_Procno.clear();
    m_Description.clear();
}

void CBrukerInputDialog::Reset()
{
    ClearChoice();
    // After a reset the scan range is 1..1 with text "1", so dataset mode (which never widens it)
    // always passes accept's range check.
    m_nScanMin = 1;
    m_nScanMax = 1;
    m_ExperimentNames.clear();
    m_ExperimentTexts.clear();
    m_nExperiment = -1;
    m_bExperimentsEnabled = false;
    m_PathText.clear();
    m_DatasetFolder.clear();
    m_ScanText = L"1";
    m_nScanCount = 1;
    m_bScanEnabled = false;
}

void CBrukerInputDialog::ListEntries()
{
    // Only subfolders are listed, and any name starting with '.' is skipped, which also drops "."
    // and "..".
    m_Entries.clear();
    const std::string folder = FileSystemPath(m_CurrentFolder);
    for (const std::string& name : ks::listFolderNoCase(folder))
        if (!name.empty() && name[0] != '.' && ks::isFolder(folder + "/" + name))
            m_Entries.push_back(ks::reg::wideFromUtf8(name));
}

bool CBrukerInputDialog::SetFolder(const std::wstring& folder)
{
    std::wstring f = folder;
    // Trailing separators are trimmed but a lone "/" is kept: "/data//" becomes "/data". An
    // invalid folder returns false and leaves the current state untouched.
    while (f.size() > 1 && isSeparator(f.back()))
        f.pop_back();
    if (f.empty() || !ks::isFolder(FileSystemPath(f)))
        return false;
    m_CurrentFolder = f;
    ListEntries();
    // The old selection index would point into the new listing, so it is dropped before Reset.
    m_nEntry = -1;
    Reset();
    Notify();
    return true;
}

bool CBrukerInputDialog::Browse()
{
    if (m_nEntry < 0)
        return false;
    return SetFolder(joined(m_CurrentFolder, m_Entries[static_cast<size_t>(m_nEntry)]));
}

bool CBrukerInputDialog::Up()
{
    const std::wstring parent = CKSFileStat(m_CurrentFolder).GetFolder(false);
    // A parent equal to the current folder means the top was reached; this stops Up from reloading
    // the same folder.
    return !parent.empty() && parent != m_CurrentFolder && SetFolder(parent);
}

bool CBrukerInputDialog::SelectEntryNamed(const std::wstring& name)
{
    // Exact, case-sensitive match; the first hit wins.
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i] == name) {
            SelectEntry(static_cast<int>(i));
            return true;
        }
    return false;
}

void CBrukerInputDialog::SelectEntry(int index)
{
    // Reset comes first, so an out-of-range index or a folder without experiments leaves nothing
    // chosen. m_ExperimentTexts is filled index for index with m_ExperimentNames.
    Reset();
    m_nEntry = index >= 0 && static_cast<size_t>(index) < m_Entries.size() ? index : -1;
    if (m_nEntry >= 0) {
        m_DatasetFolder = joined(m_CurrentFolder, m_Entries[static_cast<size_t>(m_nEntry)]);
        ListExperiments(m_DatasetFolder, true, m_ExperimentNames);
        for (const std::wstring& name : m_ExperimentNames)
            m_ExperimentTexts.push_back(ExperimentDescription(m_DatasetFolder, name));
        if (!m_ExperimentNames.empty()) {
            m_bExperimentsEnabled = true;
            SelectExperiment(0);
            return;
        }
    }
    Notify();
}

void CBrukerInputDialog::SelectExperiment(int index)
{
    // An invalid index keeps the previous experiment and only notifies.
    if (index < 0 || static_cast<size_t>(index) >= m_ExperimentNames.size()) {
        Notify();
        return;
    }
    m_nExperiment = index;
    ClearChoice();
    const std::wstring& expno = m_ExperimentNames[static_cast<size_t>(index)];
    // The scan count follows the selected experiment.
    m_Acquisition.Clear();
    bool firstRead = false;
    // The acquisition is kept whatever the load returns, because SelectProcessing later reads the
    // scan count from it.
    LoadDatasetParameters(m_DatasetFolder, expno, std::wstring(), false, m_Acquisition, &firstRead);
    // Without processings m_bReady stays false from ClearChoice, so accept reports the entry as
    // not a valid dataset.
    if (ListProcessings(m_DatasetFolder, expno, m_Processings) > 0) {
        m_bReady = true;
        m_Experiment = expno;
        m_PathText = m_DatasetFolder;
        m_bOpenEnabled = true;
        m_bProcessingsEnabled = m_Processings.size() > 1;
        SelectProcessing(0);
        return;
    }
    Notify();
}

void CBrukerInputDialog::SelectProcessing(int index)
{
    // m_Experiment is set only when SelectExperiment found processings, so this rejects calls made
    // before that.
    if (index < 0 || static_cast<size_t>(index) >= m_Processings.size() || m_Experiment.empty()) {
        Notify();
        return;
    }
    m_nProcessing = index;
    const std::wstring& procno = m_Processings[static_cast<size_t>(index)];
    m_Processing.Clear();
    if (LoadDatasetParameters(m_DatasetFolder, m_Experiment, procno, false, m_Processing)) {
        m_Procno = procno;
        std::wstring title;
        m_Processing.GetString(L"KSTitle", title);
        if (title.empty())
            m_Processing.GetString(L"$TI", title);
        // With two or more processings the number is prefixed, as in "2: title"; a single
        // processing shows only its title.
        m_Description = m_Processings.size() >= 2 ? procno + L": " + title : title;
        m_bReady = true;
    } else {
        // A processing whose parameters cannot be read is no choice.
        m_Procno.clear();
        m_Description.clear();
        m_bReady = false;
    }
    // In spectrum mode a count of 5 gives the range 1..5 and enables the field; a count of 1 fixes
    // it at 1. Dataset mode keeps Reset's values.
    m_nScanCount = GetScanCount(m_Acquisition);
    if (m_bSpectrumMode) {
        m_ScanText = L"1";
        m_nScanMin = 1;
        m_nScanMax = m_nScanCount > 1 ? m_nScanCount : 1;
        m_bScanEnabled = m_nScanCount > 1;
    }
    Notify();
}

void CBrukerInputDialog::SetScanText(const std::wstring& text)
{
    // No check here; accept parses and range-checks the text.
    m_ScanText = text;
}

bool CBrukerInputDialog::accept()
{
    LONG scan = 0;
    // Returning false keeps the dialog open after the message.
    if (!ParseBrukerInteger(m_ScanText, scan, true)) {
        ks::dialogs::messageBox(kNotAnInteger, kTitle, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (scan < m_nScanMin || scan > m_nScanMax) {
        std::wstring text;
        FormatWide(text, kIntegerRange, static_cast<int>(m_nScanMin), static_cast<int>(m_nScanMax));
        ks::dialogs::messageBox(text, kTitle, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (m_bReady) {
        // The results are written only on success, so the Browse helpers read them only after
        // IDOK.
        m_ResultDataSource = FormatDataSource(m_DatasetFolder, m_Experiment, m_Procno);
        m_ResultScanText = std::to_wstring(scan);
        return true;
    }
    std::wstring text = kNothingSelected;
    // Names the selected entry when there is one; otherwise the "nothing selected" text is kept.
    if (m_nEntry >= 0)
        FormatWide(text, kNotADataset, joined(m_CurrentFolder, m_Entries[static_cast<size_t>(m_nEntry)]).c_str());
    ks::dialogs::messageBox(text, kTitle, MB_OK | MB_ICONSTOP);
    return false;
}

// ---------------------------------------------------------------------------

bool CBrukerBrowse::BrowseSpectrum(const std::wstring& initialPath, std::wstring& dataSource,
                                   std::wstring& scanText)
{
    ks::dialogs::WaitCursor wait;
    CBrukerInputDialog dialog(true, initialPath);
    // On cancel the outputs are left untouched and the WaitCursor's destructor handles the cursor.
    if (ks::dialogs::runModal(dialog) != IDOK)
        return false;
    wait.restore();
    dataSource = dialog.ResultDataSource();
    scanText = dialog.ResultScanText();
    return true;
}

bool CBrukerBrowse::BrowseDataset(const std::wstring& initialPath, std::wstring& dataSource)
{
    ks::dialogs::WaitCursor wait;
    // Dataset mode: the scan range stays 1..1 and no scan text is returned.
    CBrukerInputDialog dialog(false, initialPath);
    if (ks::dialogs::runModal(dialog) != IDOK)
        return false;
    wait.restore();
    dataSource = dialog.ResultDataSource();
    return true;
}
