/*
 * Lists the data-service providers that have a data server, makes one data server per check or
 * open, and hands the opened dataset out as a tree of injections, functions and traces.
 * providerList asks the provider server afresh on each call. createDataServer matches a provider
 * by its normalized class identifier and creates that provider's data server. Each opened
 * dataset's data server sits in a shared DatasetCore. Every tree object owns a TreeNode that holds
 * a reference to that core, the collection or item interface it wraps, and the injection and item
 * indexes. Each getter builds a new node from its parent's node.
 */
#include "tksdataserver.h"

#include <cerrno>
#include <utility>

#include "ksactivation.h"
#include "ksfailurenote.h"
#include "ksfiles.h"
#include "kshandles.h"
#include "ksregistry.h"
#include "tkscollection.h"
#include "tkscore.h"

namespace tindrel {

namespace {

// Length of a class identifier in braces.
const size_t kClassIdLength = 38;

// One usable provider: the identifier callers pass back, the text shown for it, and the class of
// the data server that createDataServer instantiates.
struct ProviderEntry {
    std::wstring id;      // braced upper-case provider class identifier
    std::wstring filter;  // "File Filter", else "Menu Name"
    // Set only from a DataServerClassID that CLSIDFromString accepted; entries failing that are
    // never added.
    CLSID dataServer = CLSID_NULL;
};

// The providers of the provider server that have a data server, in its
// order: a DataServerClassID of exactly 38 characters that converts (the
// rule of dataset access's probing list), and a class identifier that
// converts.
std::vector<ProviderEntry> providerList()
{
    std::vector<ProviderEntry> out;
    ks::ComPtr<IKSProviderServer> server;
    if (FAILED(CoCreateInstance(CLSID_KSProviderServer, nullptr, CLSCTX_ALL, IID_IKSProviderServer, server.out())) ||
        !server)
        return out;
    LONG count = 0;
    if (FAILED(server->get_Count(&count)))
        return out;
    // The provider server's collection counts from 1, so items 1 to count are asked for.
    for (LONG i = 1; i <= count; ++i) {
        ks::ComPtr<IKSProviderDescription> description;
        if (FAILED(server->get_Item(i, &description)) || !description)
            continue;
        ks::ComPtr<IKSProviderDescription2> description2;
        // Only a provider whose description also answers IKSProviderDescription2 can name a data
        // server; others are skipped.
        if (FAILED(description2.queryFrom(description.get())) || !description2)
            continue;
        ks::Bstr dataServerId;
        // A braced identifier has 32 hex digits, 4 hyphens and 2 braces, so any other length is
        // dropped before conversion is tried.
        if (FAILED(description2->get_DataServerClassID(&dataServerId)) || dataServerId.length() != kClassIdLength)
            continue;
        ProviderEntry entry;
        if (FAILED(CLSIDFromString(dataServerId.c_str(), &entry.dataServer)))
            continue;
        ks::Bstr classId;
        if (FAILED(description->get_ClassID(&classId)))
            continue;
        // An identifier that does not convert comes back empty and drops the provider, so every
        // listed id is braced upper-case text.
        entry.id = normalizedClassId(classId.str());
        if (entry.id.empty())
            continue;
        ks::ComPtr<IKSProviderDescription3> description3;
        ks::Bstr filter;
        // The filter string is optional: it needs IKSProviderDescription3 and a successful call.
        // An empty result falls through to the menu name below.
        if (SUCCEEDED(description3.queryFrom(description.get())) && description3 &&
            SUCCEEDED(description3->get_FilterString(&filter)))
            entry.filter = filter.str();
        if (entry.filter.empty()) {
            ks::Bstr menuName;
            if (SUCCEEDED(description->get_MenuName(&menuName)))
                entry.filter = menuName.str();
        }
        out.push_back(std::move(entry));
    }
    return out;
}

// A new data server of the provider; null for an unknown provider or one
// whose data server cannot be made.
ks::ComPtr<IKSDataServer> createDataServer(const std::wstring& provider, std::wstring* normalized = nullptr,
                                           HRESULT* created = nullptr)
{
    // The caller's identifier is normalized the same way as the listed ones, so "{127ac576-...}"
    // in lower case matches the upper-case entry.
    const std::wstring id = normalizedClassId(provider);
    if (id.empty())
        return {};
    // The list and the data server it names from one state of the registry.
    const ks::RegistrySnapshot snapshot;
    // When two providers share an identifier, the first in the provider server's order is the one
    // created.
    for (const ProviderEntry& entry : providerList()) {
        if (entry.id != id)
            continue;
        ks::ComPtr<IKSDataServer> server;
        const HRESULT hr = CoCreateInstance(entry.dataServer, nullptr, CLSCTX_ALL, IID_IKSDataServer, server.out());
        // created is written only when a provider matched. With no match it keeps the caller's
        // value, S_OK in isValidDataset.
        if (created)
            *created = hr;
        if (FAILED(hr))
            return {};
        // normalized is written only on success, so openDataset's core->provider stays as it was
        // when no server was made.
        if (normalized)
            *normalized = id;
        return server;
    }
    return {};
}

// The count of a collection interface. A null collection, a failed call or a negative count gives
// 0, so callers can use it directly as a bound.
template <class I>
int collectionCount(I* collection)
{
    LONG count = 0;
    // A negative count is clamped here, so the getItem bounds checks below never see one.
    if (!collection || FAILED(collection->get_Count(&count)) || count < 0)
        return 0;
    return static_cast<int>(count);
}

// The object's name, or empty text for a null object or a failed get_Name.
template <class I>
std::wstring nameOf(I* object)
{
    ks::Bstr name;
    if (!object || FAILED(object->get_Name(&name)))
        return std::wstring();
    return name.str();
}

}  // namespace

// Braced identifier text in canonical form. Any text that is not exactly 38 characters or does not
// convert gives empty text, which callers treat as "no such provider".
std::wstring normalizedClassId(const std::wstring& text)
{
    if (text.size() != kClassIdLength)
        return std::wstring();
    CLSID clsid = CLSID_NULL;
    if (FAILED(CLSIDFromString(text.c_str(), &clsid)))
        return std::wstring();
    // StringFromGUID2 writes 38 characters and a terminator, 39 in all, so 40 is enough. It
    // returns 0 only when the buffer is too small.
    wchar_t buffer[40] = {};
    if (StringFromGUID2(clsid, buffer, 40) == 0)
        return std::wstring();
    return buffer;
}

}  // namespace tindrel

using tindrel::TreeNode;

// --- TKSDataServer -----------------------------------------------------------

TKSDataServer::TKSDataServer() = default;
TKSDataServer::~TKSDataServer() = default;

// Each call queries the provider server again. Its pairing with getDatasetProviderIDs by position
// holds only while the providers do not change between the two calls.
std::vector<std::wstring> TKSDataServer::getDatasetFilters() const
{
    std::vector<std::wstring> filters;
    for (const auto& entry : tindrel::providerList())
        filters.push_back(entry.filter);
    return filters;
}

std::vector<std::wstring> TKSDataServer::getDatasetProviderIDs() const
{
    std::vector<std::wstring> ids;
    for (const auto& entry : tindrel::providerList())
        ids.push_back(entry.id);
    return ids;
}

// Clears m_error, so getError is empty after any check.
bool TKSDataServer::isValidDataset(std::wstring& path, const std::wstring& provider) const
{
    m_error.clear();
    // Out of memory the provider cannot tell: that is noted as a probe
    // that could not read the path (ks::noteProbeFailure), not taken for
    // a format it does not take.
    HRESULT hr = S_OK;
    ks::ComPtr<IKSDataServer> server = tindrel::createDataServer(provider, nullptr, &hr);
    ks::Bstr bstrPath(ks::absolutePath(path));
    LONG valid = 0;
    // An allocation failure of the path text is turned into E_OUTOFMEMORY, so it is noted like a
    // data server that ran out of memory.
    if (server)
        hr = bstrPath.allocationFailed() ? E_OUTOFMEMORY : server->IsValidDataset(bstrPath, &valid);
    // This also catches E_OUTOFMEMORY from creating the data server, which createDataServer passed
    // back through hr.
    if (hr == E_OUTOFMEMORY)
        ks::noteProbeFailure(ks::absolutePath(path), ENOMEM);
    // With no matching provider hr stays S_OK but server is null, so the result is false. The data
    // server must answer exactly 1, and any other value counts as not a dataset.
    return server && SUCCEEDED(hr) && valid == 1;
}

TKSDataset* TKSDataServer::openDataset(const std::wstring& path, const std::wstring& provider) const
{
    // The note of this open alone; left in place for the caller too.
    m_error.clear();
    ks::clearFailureNote();
    // Moves the pending failure note into m_error and sets it again, so both getError and the
    // failure note give the reason.
    const auto failed = [this]() -> TKSDataset* {
        m_error = ks::takeFailureNote();
        ks::setFailureNote(m_error);
        return nullptr;
    };
    auto core = std::make_shared<tindrel::DatasetCore>();
    // Fills core->provider with the normalized identifier only when a data server was made.
    core->server = tindrel::createDataServer(provider, &core->provider);
    if (!core->server)
        return failed();
    ks::Bstr bstrPath(ks::absolutePath(path));
    if (bstrPath.allocationFailed() || FAILED(core->server->Open(bstrPath)))
        return failed();
    // Keeps the path as the caller gave it, not the absolute form that was opened.
    core->name = path;
    return new TKSDataset(std::move(core));
}

// --- TKSDataset --------------------------------------------------------------

TKSDataset::TKSDataset(std::shared_ptr<tindrel::DatasetCore> core) : m_core(std::move(core)) {}
TKSDataset::~TKSDataset() = default;

std::wstring TKSDataset::getDatasetName() const
{
    return m_core->name;
}

std::wstring TKSDataset::getDatasetProviderID() const
{
    return m_core->provider;
}

// Asks the data server for its injections on each call. A failed call gives 0.
int TKSDataset::getInjectionCount() const
{
    ks::ComPtr<IKSInjections> injections;
    if (FAILED(m_core->server->get_Injections(&injections)))
        return 0;
    return tindrel::collectionCount(injections.get());
}

// The node shares the dataset core, so the returned collection keeps the data server alive even
// after the TKSDataset is deleted.
TKSInjections* TKSDataset::getInjections() const
{
    auto node = std::make_unique<TreeNode>();
    node->core = m_core;
    // A success that returns no interface is treated as failure too. The node built so far is
    // released with the unique_ptr.
    if (FAILED(m_core->server->get_Injections(&node->injections)) || !node->injections)
        return nullptr;
    return new TKSInjections(std::move(node));
}

// --- TKSInjections, TKSInjection ---------------------------------------------

TKSInjections::TKSInjections(std::unique_ptr<TreeNode> node) : m_node(std::move(node)) {}
TKSInjections::~TKSInjections() = default;

int TKSInjections::getCount() const
{
    return tindrel::collectionCount(m_node->injections.get());
}

// index is 0-based and checked against a fresh count, so an index outside 0 to count-1 gives null
// before the collection is asked.
TKSInjection* TKSInjections::getItem(int index) const
{
    if (index < 0 || index >= getCount())
        return nullptr;
    auto node = std::make_unique<TreeNode>();
    node->core = m_node->core;
    // The data-service collection counts from 1, so index 0 asks for item 1.
    if (FAILED(m_node->injections->get_Item(index + 1, &node->injection)) || !node->injection)
        return nullptr;
    LONG idx = 0;
    // The item's own 1-based Index wins over its position. If get_Item(1) reports Index 3,
    // getIndex returns 2, and if get_Index fails it returns the position.
    node->injectionIndex = SUCCEEDED(node->injection->get_Index(&idx)) ? static_cast<int>(idx) - 1 : index;
    return new TKSInjection(std::move(node));
}

TKSInjection::TKSInjection(std::unique_ptr<TreeNode> node) : m_node(std::move(node)) {}
TKSInjection::~TKSInjection() = default;

std::wstring TKSInjection::getName() const
{
    return tindrel::nameOf(m_node->injection.get());
}

int TKSInjection::getIndex() const
{
    return m_node->injectionIndex;
}

// The injection index is copied down, so functions and the traces below know which injection they
// belong to.
TKSFunctions* TKSInjection::getFunctions() const
{
    auto node = std::make_unique<TreeNode>();
    node->core = m_node->core;
    node->injectionIndex = m_node->injectionIndex;
    if (FAILED(m_node->injection->get_Functions(&node->functions)) || !node->functions)
        return nullptr;
    return new TKSFunctions(std::move(node));
}

TKSTraces* TKSInjection::getTraces() const
{
    auto node = std::make_unique<TreeNode>();
    node->core = m_node->core;
    node->injectionIndex = m_node->injectionIndex;
    if (FAILED(m_node->injection->get_Traces(&node->traces)) || !node->traces)
        return nullptr;
    return new TKSTraces(std::move(node));
}

// --- TKSFunctions, TKSFunction -----------------------------------------------

TKSFunctions::TKSFunctions(std::unique_ptr<TreeNode> node) : m_node(std::move(node)) {}
TKSFunctions::~TKSFunctions() = default;

int TKSFunctions::getCount() const
{
    return tindrel::collectionCount(m_node->functions.get());
}

// Same 0-based bounds check and 1-based item lookup as the injections. The function's own Index
// minus 1, or else its position, becomes node->index.
TKSFunction* TKSFunctions::getItem(int index) const
{
    if (index < 0 || index >= getCount())
        return nullptr;
    auto node = std::make_unique<TreeNode>();
    node->core = m_node->core;
    node->injectionIndex = m_node->injectionIndex;
    if (FAILED(m_node->functions->get_Item(index + 1, &node->function)) || !node->function)
        return nullptr;
    LONG idx = 0;
    node->index = SUCCEEDED(node->function->get_Index(&idx)) ? static_cast<int>(idx) - 1 : index;
    return new TKSFunction(std::move(node));
}

TKSFunction::TKSFunction(std::unique_ptr<TreeNode> node) : m_node(std::move(node)) {}
TKSFunction::~TKSFunction() = default;

std::wstring TKSFunction::getName() const
{
    return tindrel::nameOf(m_node->function.get());
}

int TKSFunction::getIndex() const
{
    return m_node->index;
}

// A failed call gives FunctionTypeUnknown rather than an error, so callers cannot tell "unknown"
// from "not answered".
int TKSFunction::getMSType() const
{
    FunctionType type = FunctionTypeUnknown;
    if (FAILED(m_node->function->get_Type(&type)))
        return FunctionTypeUnknown;
    return static_cast<int>(type);
}

int TKSFunction::getMSAnalyzerType() const
{
    return 0;
}

// 0 when the data server cannot give the order.
int TKSFunction::getMSOrder() const
{
    LONG order = 0;
    if (FAILED(m_node->function->get_MSOrder(&order)))
        return 0;
    return static_cast<int>(order);
}

int TKSFunction::getMSMSType() const
{
    FunctionMSMSType type = FunctionMSMSTypeNone;
    if (FAILED(m_node->function->get_MSMSType(&type)))
        return FunctionMSMSTypeNone;
    return static_cast<int>(type);
}

int TKSFunction::getPolarity() const
{
    FunctionPolarity polarity = FunctionPolarityUnknown;
    if (FAILED(m_node->function->get_Polarity(&polarity)))
        return FunctionPolarityUnknown;
    return static_cast<int>(polarity);
}

// Counts on the function interface itself, not on a separate collection.
int TKSFunction::getCount() const
{
    return tindrel::collectionCount(m_node->function.get());
}

// --- TKSTraces, TKSTrace -----------------------------------------------------

TKSTraces::TKSTraces(std::unique_ptr<TreeNode> node) : m_node(std::move(node)) {}
TKSTraces::~TKSTraces() = default;

int TKSTraces::getCount() const
{
    return tindrel::collectionCount(m_node->traces.get());
}

// Same bounds rule and index derivation as TKSFunctions::getItem. Each trace keeps its injection's
// index for getChromatogram.
TKSTrace* TKSTraces::getItem(int index) const
{
    if (index < 0 || index >= getCount())
        return nullptr;
    auto node = std::make_unique<TreeNode>();
    node->core = m_node->core;
    node->injectionIndex = m_node->injectionIndex;
    if (FAILED(m_node->traces->get_Item(index + 1, &node->trace)) || !node->trace)
        return nullptr;
    LONG idx = 0;
    node->index = SUCCEEDED(node->trace->get_Index(&idx)) ? static_cast<int>(idx) - 1 : index;
    return new TKSTrace(std::move(node));
}

TKSTrace::TKSTrace(std::unique_ptr<TreeNode> node) : m_node(std::move(node)) {}
TKSTrace::~TKSTrace() = default;

std::wstring TKSTrace::getName() const
{
    return tindrel::nameOf(m_node->trace.get());
}

int TKSTrace::getIndex() const
{
    return m_node->index;
}

bool TKSTrace::getChromatogram(TKSChromatogram& chromatogram) const
{
    // The chromatogram is emptied and its source set before the call, so a failure leaves an empty
    // chromatogram tagged with this injection and trace (function -1).
    chromatogram.clearPoints();
    chromatogram.setSource(m_node->injectionIndex, -1, m_node->index);
    CChromatogram points;
    CKSChromatogram handle(&points);
    // The data server fills the local points through the handle's address, passed as an integer.
    // Both points and handle must outlive this call.
    if (FAILED(m_node->trace->get_ChromatogramDirect(reinterpret_cast<ULONG_PTR>(&handle))))
        return false;
    const LONG n = points.GetCount();
    // A trace with no points, or without the time or intensity arrays, still counts as read: true
    // with an empty chromatogram.
    if (n <= 0 || !points.Times() || !points.Intensities())
        return true;
    chromatogram.setPoints(std::vector<double>(points.Times(), points.Times() + n),
                           std::vector<double>(points.Intensities(), points.Intensities() + n));
    return true;
}
