/*
 * Finds the data server that reads a path, and opens datasets, injections and functions through
 * it, either directly or through browse dialogs. At construction, one data server of each
 * registered provider is created. These instances serve only for probing, and their class
 * identifiers, kept at the same positions, create the fresh servers that are handed out.
 * OpenDataset asks each probe instance in turn whether it takes the path, and falls back to trying
 * Open on each class except the text server. The injection and function openers build on
 * OpenDataset or its storage twin. The browse methods run the open dialog, which fills the server
 * and injection pointers, then take functions and store the chosen path for the next dialog.
 */
#include "ksdataaccess.h"

#include "ksactivation.h"
#include "ksbrowsedialogs.h"
#include "kscomptr.h"
#include "ksnothrow.h"
#include "ksdialogs.h"
#include "ksfailurenote.h"
#include "ksregistry.h"
#include "readersettings.h"

#include <cstring>

namespace {

// The provider whose data server is probed after all others.
const wchar_t kMassLynxProviderName[] = L"KSMLProvider.KSMLProvider";
// The data server the fallback never tries: it would take any text file.
const wchar_t kTextDataServerProgId[] = L"KSTextProvider.KSTextDataServer";
// Length of a class identifier in braces.
const UINT kClassIdLength = 38;

HRESULT createServer(REFCLSID clsid, IKSDataServer** ppServer)
{
    // A new instance each call, asked directly for IKSDataServer.
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IKSDataServer, reinterpret_cast<void**>(ppServer));
}

// Item(index) of the collection the owner answers through getItems
// (a server's injections, an injection's functions) into ppItem.
template <class Owner, class Items, class Item>
HRESULT openItemOf(Owner* owner, HRESULT (Owner::*getItems)(Items**), LONG index, Item** ppItem)
{
    // A null owner, a failing collection getter or a null collection all fail before get_Item; the
    // index goes to get_Item unchanged.
    if (!owner)
        return E_FAIL;
    ks::ComPtr<Items> items;
    HRESULT hr = (owner->*getItems)(&items);
    if (FAILED(hr))
        return hr;
    if (!items)
        return E_FAIL;
    return items->get_Item(index, ppItem);
}

HRESULT openInjectionOf(IKSDataServer* server, LONG injection, IKSInjection** ppInjection)
{
    return openItemOf(server, &IKSDataServer::get_Injections, injection, ppInjection);
}

HRESULT openFunctionOf(IKSInjection* injection, LONG function, IKSFunction** ppFcn)
{
    return openItemOf(injection, &IKSInjection::get_Functions, function, ppFcn);
}

}  // namespace

KS_OBJECT_ENTRY(CLSID_KSDataAccess, CKSDataAccess);

HRESULT CKSDataAccess::FinalConstruct()
{
    // BuildProbingList stops quietly when no provider list can be had, so construction succeeds
    // even with an empty probing list.
    return ks::noThrow([&] {
        BuildProbingList();
        return S_OK;
    });
}

void CKSDataAccess::FinalRelease()
{
    ReleaseProbingList();
}

void CKSDataAccess::ReleaseProbingList()
{
    // m_servers is emptied before any Release runs, so it never holds a pointer that has already
    // been released.
    std::vector<IKSDataServer*> servers;
    servers.swap(m_servers);
    m_classIds.clear();
    for (IKSDataServer* server : servers)
        server->Release();
}

void CKSDataAccess::AppendServer(REFCLSID clsid)
{
    IKSDataServer* server = nullptr;
    // A class whose server cannot be created is left out of both lists, so m_servers[i] and
    // m_classIds[i] always describe the same provider.
    if (FAILED(createServer(clsid, &server)) || !server)
        return;
    m_servers.push_back(server);
    m_classIds.push_back(clsid);
}

void CKSDataAccess::BuildProbingList()
{
    // Calling this again replaces the list rather than adding to it.
    ReleaseProbingList();
    // The list and the data servers it names from one state of the
    // registry: a provider unregistered meanwhile is not listed and then
    // refused.
    const ks::RegistrySnapshot snapshot;

    ks::ComPtr<IKSProviderServer> providers;
    if (FAILED(CoCreateInstance(CLSID_KSProviderServer, nullptr, CLSCTX_ALL, IID_IKSProviderServer, providers.out())) ||
        !providers)
        return;
    LONG count = 0;
    if (FAILED(providers->get_Count(&count)))
        return;

    std::vector<CLSID> probedLast;
    // The provider collection counts from 1. A provider is skipped when its class name, its second
    // description interface or its data-server class identifier cannot be read, or when that
    // identifier is not 38 characters (36 plus braces) that parse as a CLSID.
    for (LONG i = 1; i <= count; ++i) {
        ks::ComPtr<IKSProviderDescription> description;
        if (FAILED(providers->get_Item(i, &description)) || !description)
            continue;
        ks::Bstr className;
        if (FAILED(description->get_ClassName(&className)))
            continue;
        ks::ComPtr<IKSProviderDescription2> description2;
        if (FAILED(description2.queryFrom(description.get())) || !description2)
            continue;
        ks::Bstr classId;
        if (FAILED(description2->get_DataServerClassID(&classId)))
            continue;
        if (classId.length() != kClassIdLength)
            continue;
        CLSID clsid = CLSID_NULL;
        if (FAILED(CLSIDFromString(classId.c_str(), &clsid)))
            continue;
        // The deferred provider keeps its place among any others deferred, and all of them are
        // created only after the rest, so they are probed last.
        if (className.str() == kMassLynxProviderName)
            probedLast.push_back(clsid);
        else
            AppendServer(clsid);
    }
    for (const CLSID& clsid : probedLast)
        AppendServer(clsid);
}

HRESULT CKSDataAccess::OpenDataset(BSTR Path, IKSDataServer** ppServer)
{
    return ks::noThrow([&] {
        if (!ppServer)
            return E_POINTER;
        *ppServer = nullptr;

        // A failing validity check ends the search: the server could not tell,
        // and guessing another reader for the path would hide that. So does
        // a server that answered no because it could not read the file that
        // decides (the note it left says which, and why): another reader
        // taking the path, or none, would blame the format.
        for (size_t i = 0; i < m_servers.size(); ++i) {
            LONG valid = 0;
            // The note is cleared before each probe so that a note seen afterwards was left by
            // this server's check alone.
            ks::clearFailureNote();
            const HRESULT hr = m_servers[i]->IsValidDataset(Path, &valid);
            if (FAILED(hr))
                return hr;
            if (valid == 0) {
                if (ks::probeFailureNoted())
                    return E_FAIL;
                continue;
            }
            // Cleared again so that any note present after Open is Open's own and not the probe's.
            ks::clearFailureNote();
            IKSDataServer* server = nullptr;
            // A fresh server of the same class is opened; the probe instance stays in the list,
            // unopened, for the next search.
            const HRESULT created = createServer(m_classIds[i], &server);
            if (FAILED(created) || !server) {
                *ppServer = nullptr;
                return FAILED(created) ? created : E_FAIL;
            }
            // The server stays with the caller even when Open fails.
            *ppServer = server;
            return server->Open(Path);
        }

        // Reached only when every server answered no without leaving a note. If the text server's
        // identifier cannot be found, textServer stays CLSID_NULL, which no parsed provider
        // identifier matches, so no class is skipped.
        CLSID textServer = CLSID_NULL;
        if (FAILED(CLSIDFromProgID(kTextDataServerProgId, &textServer)))
            textServer = CLSID_NULL;
        for (const CLSID& clsid : m_classIds) {
            if (std::memcmp(&clsid, &textServer, sizeof(CLSID)) == 0)
                continue;
            IKSDataServer* server = nullptr;
            const HRESULT created = createServer(clsid, &server);
            // A server that cannot be created ends the fallback with that error; the classes after
            // it are not tried.
            if (FAILED(created) || !server) {
                *ppServer = nullptr;
                return FAILED(created) ? created : E_FAIL;
            }
            *ppServer = server;
            if (SUCCEEDED(server->Open(Path)))
                return S_OK;
            // Each server whose Open fails is released, and the pointer is nulled before the next
            // class is tried; the first success returns S_OK at once.
            ks::releaseAndNull(ppServer);
        }
        // What the servers tried here said of a path none of them took
        // would pass for why it could not be read.
        ks::clearFailureNote();
        return E_FAIL;
    }, ppServer);
}

HRESULT CKSDataAccess::OpenInjection(BSTR Path, LONG injection, IKSDataServer** ppServer, IKSInjection** ppInjection)
{
    return ks::noThrow([&] {
        if (!ppServer || !ppInjection)
            return E_POINTER;
        // Probing and opening are those of OpenDataset, and the injection is then taken from the
        // server it left in *ppServer.
        HRESULT hr = OpenDataset(Path, ppServer);
        if (FAILED(hr))
            return hr;
        return openInjectionOf(*ppServer, injection, ppInjection);
    }, ppServer, ppInjection);
}

HRESULT CKSDataAccess::OpenFunction(BSTR Path, LONG injection, LONG function, IKSDataServer** pServer,
                                    IKSInjection** ppInjection, IKSFunction** ppFcn)
{
    return ks::noThrow([&] {
        if (!pServer || !ppInjection || !ppFcn)
            return E_POINTER;
        // Builds on OpenInjection, so the path is probed once and the function comes from the
        // injection just opened.
        HRESULT hr = OpenInjection(Path, injection, pServer, ppInjection);
        if (FAILED(hr))
            return hr;
        return openFunctionOf(*ppInjection, function, ppFcn);
    }, pServer, ppInjection, ppFcn);
}

HRESULT CKSDataAccess::OpenDatasetFromStorage(IUnknown* piParentStg, BSTR substorageName, IKSDataServer** ppServer)
{
    return ks::noThrow([&] {
        if (!ppServer)
            return E_POINTER;
        *ppServer = nullptr;
        if (!piParentStg)
            return E_INVALIDARG;

        // No probing: the data cannot be asked for before a server opened it.
        const CLSID* chosen = nullptr;
        // The first probe server that answers IKSDataServer2 is chosen; if its OpenFromStorage
        // fails, no other server is tried.
        for (size_t i = 0; i < m_servers.size() && !chosen; ++i) {
            ks::ComPtr<IKSDataServer2> storageServer;
            if (SUCCEEDED(storageServer.queryFrom(m_servers[i])) && storageServer)
                chosen = &m_classIds[i];
        }
        if (!chosen)
            return E_FAIL;

        IKSDataServer* server = nullptr;
        const HRESULT created = createServer(*chosen, &server);
        if (FAILED(created) || !server)
            return FAILED(created) ? created : E_FAIL;
        *ppServer = server;
        ks::ComPtr<IKSDataServer2> storageServer;
        const HRESULT hr = storageServer.queryFrom(server);
        if (FAILED(hr) || !storageServer)
            return FAILED(hr) ? hr : E_NOINTERFACE;
        return storageServer->OpenFromStorage(piParentStg, substorageName);
    }, ppServer);
}

HRESULT CKSDataAccess::OpenInjectionFromStorage(IUnknown* piParentStg, BSTR substorageName, LONG injection,
                                                IKSDataServer** ppServer, IKSInjection** ppInjection)
{
    return ks::noThrow([&] {
        if (!ppServer || !ppInjection)
            return E_POINTER;
        HRESULT hr = OpenDatasetFromStorage(piParentStg, substorageName, ppServer);
        if (FAILED(hr))
            return hr;
        return openInjectionOf(*ppServer, injection, ppInjection);
    }, ppServer, ppInjection);
}

HRESULT CKSDataAccess::OpenFunctionFromStorage(IUnknown* piParentStg, BSTR substorageName, LONG injection,
                                               LONG function, IKSDataServer** pServer, IKSInjection** ppInjection,
                                               IKSFunction** ppFcn)
{
    return ks::noThrow([&] {
        if (!pServer || !ppInjection || !ppFcn)
            return E_POINTER;
        HRESULT hr = OpenInjectionFromStorage(piParentStg, substorageName, injection, pServer, ppInjection);
        if (FAILED(hr))
            return hr;
        return openFunctionOf(*ppInjection, function, ppFcn);
    }, pServer, ppInjection, ppFcn);
}

HRESULT CKSDataAccess::IsValidDataset(BSTR Path, LONG* pbIsValid)
{
    return ks::noThrow([&] {
        // FindDataset answers S_OK whenever pbIsValid is given, so a failing server shows only as
        // 0.
        return FindDataset(Path, pbIsValid, nullptr);
    });
}

HRESULT CKSDataAccess::FindDataset(BSTR Path, LONG* pbIsValid, bool* pMultipleInjections)
{
    if (!pbIsValid)
        return E_POINTER;
    *pbIsValid = 0;
    if (pMultipleInjections)
        *pMultipleInjections = false;
    // Unlike OpenDataset, only an exact 1 counts and a failing server is
    // passed over: the question is only whether some reader takes the path.
    for (IKSDataServer* server : m_servers) {
        LONG valid = 0;
        if (FAILED(server->IsValidDataset(Path, &valid)) || valid != 1)
            continue;
        *pbIsValid = 1;
        // The injection count is asked only of the server that took the path; if that call fails,
        // the flag stays false.
        if (pMultipleInjections) {
            LONG injections = 0;
            if (SUCCEEDED(server->get_InjectionCountFromPath(Path, &injections)))
                *pMultipleInjections = injections > 1;
        }
        break;
    }
    return S_OK;
}

HRESULT CKSDataAccess::put_SmartExpansionBoxes(LONG value)
{
    return ks::noThrow([&] {
        // Only exactly 1 turns the option on; any other value turns it off, and the same holds for
        // ShowTextFiles.
        m_smartExpansionBoxes = value == 1;
        return S_OK;
    });
}

HRESULT CKSDataAccess::put_ShowTextFiles(LONG value)
{
    return ks::noThrow([&] {
        m_showTextFiles = value == 1;
        return S_OK;
    });
}

HRESULT CKSDataAccess::AddComboFilter(BSTR title, FunctionType fcnType, LONG order)
{
    return ks::noThrow([&] {
        // The older form adds a filter with unknown polarity.
        return AddComboFilter3(title, fcnType, order, FunctionPolarityUnknown);
    });
}

HRESULT CKSDataAccess::AddComboFilter3(BSTR title, FunctionType fcnType, LONG order, FunctionPolarity Polarity)
{
    return ks::noThrow([&] {
        // At most kMaxComboFilters filters are kept; BrowseCombo3 relies on this bound when it
        // indexes its fixed array of outputs.
        if (m_filters.size() >= kMaxComboFilters)
            return DISP_E_BADINDEX;
        KSComboFilter filter;
        // A null title becomes empty, since SysStringLen of null is 0; the length is taken from
        // the BSTR, so embedded zeros are kept.
        filter.title.assign(title ? title : L"", SysStringLen(title));
        filter.type = fcnType;
        filter.order = order;
        filter.polarity = Polarity;
        m_filters.push_back(std::move(filter));
        return S_OK;
    });
}

HRESULT CKSDataAccess::BrowseInjection(IKSDataServer** ppServer, IKSInjection** ppInjection)
{
    return ks::noThrow([&] {
        if (!ppServer || !ppInjection)
            return E_POINTER;
        *ppServer = nullptr;
        *ppInjection = nullptr;

        std::wstring start;
        // The dialog starts at the path stored after the last successful browse, and that path is
        // written back only when the browse succeeds.
        ReadSourcePath(kBrowserSettingsKey, start);
        COpenDialog dialog(this, ppServer, ppInjection, COpenDialog::ModeInjection, m_smartExpansionBoxes,
                           m_showTextFiles, {}, start);
        // The dialog fills ppServer and ppInjection itself while the user browses.
        if (ks::dialogs::runModal(dialog) == IDOK) {
            // OK is enabled on a dataset node even when opening it failed; an
            // injection that did not open is no answer.
            if (!*ppInjection) {
                // The injection pointer is already null here; the server the dialog opened is
                // released.
                ks::releaseAndNull(ppInjection);
                ks::releaseAndNull(ppServer);
                return E_FAIL;
            }
            WriteSourcePath(kBrowserSettingsKey, dialog.ResultPath());
            return S_OK;
        }
        ks::releaseAndNull(ppInjection);
        ks::releaseAndNull(ppServer);
        return S_FALSE;
    }, ppServer, ppInjection);
}

HRESULT CKSDataAccess::BrowseFunction(IKSDataServer** ppServer, IKSInjection** ppInjection, IKSFunction** ppFcn)
{
    return ks::noThrow([&] {
        if (!ppServer || !ppInjection || !ppFcn)
            return E_POINTER;
        *ppServer = nullptr;
        *ppInjection = nullptr;
        *ppFcn = nullptr;

        std::wstring start;
        ReadSourcePath(kBrowserSettingsKey, start);
        COpenDialog dialog(this, ppServer, ppInjection, COpenDialog::ModeFunction, m_smartExpansionBoxes,
                           m_showTextFiles, {}, start);
        HRESULT hr = S_FALSE;
        if (ks::dialogs::runModal(dialog) == IDOK) {
            // The chosen function may belong to an injection that then failed
            // to open: no injection, no function.
            hr = *ppInjection ? openFunctionOf(*ppInjection, dialog.ResultFunction(), ppFcn) : E_FAIL;
            if (SUCCEEDED(hr)) {
                WriteSourcePath(kBrowserSettingsKey, dialog.ResultPath());
                return hr;
            }
        }
        // Reached on cancel (S_FALSE) and on any failure: nothing is handed back in either case.
        ks::releaseAndNull(ppFcn);
        ks::releaseAndNull(ppInjection);
        ks::releaseAndNull(ppServer);
        return hr;
    }, ppServer, ppInjection, ppFcn);
}

HRESULT CKSDataAccess::BrowseCombo(IKSFunction** ppFcn1, IKSFunction** ppFcn2, IKSFunction** ppFcn3,
                                   IKSFunction** ppFcn4, IKSInjection** ppInjection, IKSDataServer** ppServer)
{
    return ks::noThrow([&] {
        // Four extra outputs give BrowseCombo3 its eight positions; anything it returns in them
        // for filters five to eight is released, so this form returns only the first four.
        IKSFunction* extra[4] = {nullptr, nullptr, nullptr, nullptr};
        const HRESULT hr = BrowseCombo3(ppFcn1, ppFcn2, ppFcn3, ppFcn4, &extra[0], &extra[1], &extra[2], &extra[3],
                                        ppInjection, ppServer);
        for (IKSFunction*& fcn : extra)
            ks::releaseAndNull(&fcn);
        return hr;
    }, ppFcn1, ppFcn2, ppFcn3, ppFcn4, ppInjection, ppServer);
}

HRESULT CKSDataAccess::BrowseCombo3(IKSFunction** ppFcn1, IKSFunction** ppFcn2, IKSFunction** ppFcn3,
                                    IKSFunction** ppFcn4, IKSFunction** ppFcn5, IKSFunction** ppFcn6,
                                    IKSFunction** ppFcn7, IKSFunction** ppFcn8, IKSInjection** ppInjection,
                                    IKSDataServer** ppServer)
{
    return ks::noThrow([&] {
        // Only the first function pointer is required; later ones may be null, and a combo at a
        // null position is simply not answered.
        if (!ppFcn1 || !ppInjection || !ppServer)
            return E_POINTER;
        if (m_filters.empty())
            return E_FAIL;

        // Each combo answers into the pointer of its own position; a position
        // beyond the filters, or not given, receives nothing.
        IKSFunction** given[kMaxComboFilters] = {ppFcn1, ppFcn2, ppFcn3, ppFcn4, ppFcn5, ppFcn6, ppFcn7, ppFcn8};
        std::vector<IKSFunction**> outputs(m_filters.size(), nullptr);
        for (size_t k = 0; k < m_filters.size(); ++k) {
            // given holds kMaxComboFilters entries and m_filters never has more, so k stays within
            // it.
            outputs[k] = given[k];
            if (outputs[k])
                *outputs[k] = nullptr;
        }
        *ppInjection = nullptr;
        *ppServer = nullptr;

        std::wstring start;
        ReadSourcePath(kBrowserSettingsKey, start);
        // The combos choose the functions; the function list stays out of it.
        COpenDialog dialog(this, ppServer, ppInjection, COpenDialog::ModeInjection, m_smartExpansionBoxes,
                           m_showTextFiles, m_filters, start);
        HRESULT hr = S_FALSE;
        if (ks::dialogs::runModal(dialog) == IDOK && *ppInjection) {
            ks::dialogs::WaitCursor wait;
            ks::ComPtr<IKSFunctions> functions;
            hr = (*ppInjection)->get_Functions(&functions);
            if (SUCCEEDED(hr) && !functions)
                hr = E_FAIL;
            if (SUCCEEDED(hr)) {
                bool stored = false;
                HRESULT last = S_OK;
                for (size_t k = 0; k < outputs.size(); ++k) {
                    // A combo answering 0 or less chose nothing and is skipped. With three filters
                    // answering 2, 0 and 5, position 1 gets item 2 and position 3 gets item 5; if
                    // item 5 fails, the loop stops with that error and item 2 is released below.
                    const LONG n = dialog.ResultComboFunction(k);
                    if (n <= 0 || !outputs[k])
                        continue;
                    last = functions->get_Item(n, outputs[k]);
                    if (FAILED(last))
                        break;
                    stored = true;
                }
                // When no combo chose a function the result is S_FALSE, and the server and
                // injection are released below, just as on cancel.
                if (stored) {
                    hr = last;
                    if (SUCCEEDED(hr))
                        WriteSourcePath(kBrowserSettingsKey, dialog.ResultPath());
                } else {
                    hr = S_FALSE;
                }
            }
        }
        if (FAILED(hr)) {
            // A failure hands nothing back, not even the functions of the
            // combos that did open.
            for (IKSFunction** out : outputs)
                ks::releaseAndNull(out);
        }
        // S_FALSE hands back no server and no injection.
        if (FAILED(hr) || hr == S_FALSE) {
            ks::releaseAndNull(ppInjection);
            ks::releaseAndNull(ppServer);
        }
        return hr;
    }, ppFcn1, ppFcn2, ppFcn3, ppFcn4, ppFcn5, ppFcn6, ppFcn7, ppFcn8, ppInjection, ppServer);
}

HRESULT CKSDataAccess::BrowseInjectionFunctions(BSTR Path, LONG injection, IKSDataServer** pServer,
                                                IKSInjection** ppInjection, IKSFunction** ppFcn)
{
    return ks::noThrow([&] {
        if (!pServer || !ppInjection || !ppFcn)
            return E_POINTER;
        *ppInjection = nullptr;
        *ppFcn = nullptr;

        // OpenInjection fills pServer and ppInjection; the function dialog then lists the
        // functions of that injection.
        HRESULT hr = OpenInjection(Path, injection, pServer, ppInjection);
        if (FAILED(hr))
            return hr;
        if (!*ppInjection)
            return E_FAIL;
        ks::ComPtr<IKSFunctions> functions;
        hr = (*ppInjection)->get_Functions(&functions);
        if (FAILED(hr))
            return hr;
        if (!functions)
            return E_FAIL;

        CFunctionDialog dialog(functions.get());
        // The chosen entry's own function number: counting positions would
        // pick the wrong function after one whose name could not be read.
        if (ks::dialogs::runModal(dialog) == IDOK && dialog.ResultPosition() != -1) {
            ks::dialogs::WaitCursor wait;
            return functions->get_Item(dialog.ResultFunction(), ppFcn);
        }
        return S_FALSE;
    }, pServer, ppInjection, ppFcn);
}
