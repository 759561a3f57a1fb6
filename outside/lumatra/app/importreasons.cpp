// The data services' headers come before any Qt header: Qt's keyword
// macro "slots" would otherwise rewrite a name in their templates (and so
// this file is kept out of the unity build).
#include "ksactivation.h"
#include "kscomerror.h"
#include "kscomptr.h"
#include "kscontract.h"
#include "ksfailurenote.h"
#include "ksfiles.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "importreasons.h"
#include "systemreason.h"

#include <QFile>

namespace lumatra {

namespace {

// Creates the provider server; `hr` carries the creation result so a caller can tell "class not
// registered" from other failures, and the returned pointer is null whenever creation failed.
ks::ComPtr<IKSProviderServer> providerServer(HRESULT& hr)
{
    ks::ComPtr<IKSProviderServer> server;
    hr = CoCreateInstance(CLSID_KSProviderServer, nullptr, CLSCTX_ALL, IID_IKSProviderServer, server.out());
    return server;
}

// The menu name of the registered provider whose class identifier is
// `provider`; empty when no registered provider has it.
QString providerName(const QUuid& provider)
{
    HRESULT hr = S_OK;
    ks::ComPtr<IKSProviderServer> providers = providerServer(hr);
    LONG count = 0;
    if (FAILED(hr) || !providers || FAILED(providers->get_Count(&count)))
        return QString();
    const std::wstring wanted = provider.toString().toStdWString();
    // The collection is walked from 1 to `count` inclusive; a description that fails at any step
    // is skipped, and the class identifiers are compared without regard to letter case.
    for (LONG i = 1; i <= count; ++i) {
        ks::ComPtr<IKSProviderDescription> description;
        ks::Bstr classId;
        ks::Bstr menuName;
        if (SUCCEEDED(providers->get_Item(i, &description)) && description &&
            SUCCEEDED(description->get_ClassID(&classId)) && ks::equalNoCase(classId.str(), wanted) &&
            SUCCEEDED(description->get_MenuName(&menuName)))
            return QString::fromStdWString(menuName.str());
    }
    return QString();
}

}  // namespace

QString notTakenReason(const QString& path, const QString& told)
{
    // A denied folder entry is checked first, so a permission problem wins over any reason the
    // plug-in told.
    const std::optional<std::string> denied = ks::deniedEntry(QFile::encodeName(path).toStdString());
    if (denied)
        return QFile::decodeName(QByteArray::fromStdString(*denied)) + QStringLiteral(": ") + systemReason(EACCES);
    if (!told.isEmpty())
        return QStringLiteral("cannot be read: ") + told;
    HRESULT hr = S_OK;
    // The note is cleared before the server is created, so the note taken afterwards can only come
    // from this creation.
    ks::clearFailureNote();
    ks::ComPtr<IKSProviderServer> providers = providerServer(hr);
    // An unregistered server class gets its own advice and skips the platform's note.
    if (hr == REGDB_E_CLASSNOTREG)
        return QStringLiteral("the provider server is not registered: run ksregsvr on the provider server "
                              "(KSProviderServer.so), then on the providers");
    // Its module file gone, the registry unreadable: the platform's note
    // names the file and what mends it.
    const std::wstring note = ks::takeFailureNote();
    // The platform's note is preferred; without one, the system's message for `hr` is used.
    if (FAILED(hr))
        return QStringLiteral("the provider server cannot be created: ") +
               (note.empty() ? QString::fromWCharArray(_com_error(hr).ErrorMessage()) : QString::fromStdWString(note));
    LONG count = 0;
    // Only a count read as exactly zero names registration; a count that cannot be read falls
    // through to the generic reason.
    if (SUCCEEDED(hr) && providers && SUCCEEDED(providers->get_Count(&count)) && count == 0)
        return QStringLiteral("no providers are registered: run ksregsvr on the provider server, then on the "
                              "providers");
    return QStringLiteral("no converter takes this file");
}

QString unreadDatasetReason(const QUuid& provider, const QString& note)
{
    // A null identifier skips the lookup. For example, provider "X" with an empty note gives: the
    // provider "X" accepts this dataset but cannot read it.
    const QString name = provider.isNull() ? QString() : providerName(provider);
    return (name.isEmpty() ? QStringLiteral("a provider") : QStringLiteral("the provider \"%1\"").arg(name)) +
           QStringLiteral(" accepts this dataset but cannot read it") +
           (note.isEmpty() ? QString() : QStringLiteral(": ") + note);
}

QString permissionReason(const QString& path)
{
    // Empty when the path can be read, so callers can test with isEmpty().
    return ks::readingDenied(QFile::encodeName(path).toStdString()) ? systemReason(EACCES)
                                                                    : QString();
}

bool isDataset(const QString& path)
{
    ks::ComPtr<IKSDataAccess5> access;
    const ks::Bstr bstrPath(path.toStdWString());
    LONG valid = 0;
    // A failed string allocation answers false before any object is created; only a nonzero
    // `valid` counts as a dataset.
    return !bstrPath.allocationFailed() &&
           SUCCEEDED(CoCreateInstance(CLSID_KSDataAccess, nullptr, CLSCTX_ALL, IID_IKSDataAccess5, access.out())) &&
           access && SUCCEEDED(access->IsValidDataset(bstrPath, &valid)) && valid != 0;
}

}  // namespace lumatra
