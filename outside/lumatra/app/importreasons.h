// Why an import gave the user nothing to work with, found out from the
// data services and worded as ksdata words the same states, so that both
// programs tell a user the same thing.
#pragma once

#include <QString>
#include <QUuid>

namespace lumatra {

// Why no converter took `path`, in this order: an entry of the folder the
// user may not read ("ENTRY: Permission denied", the MSD1.MS of a run
// folder, as `path` and its name); the file a provider could not read
// while telling its format, which the plug-in told (`told`,
// TImportResult::reason: "cannot be read: FILE: REASON"); without the
// provider server, or with no provider registered, what to register (the
// mass plug-in then has no converter at all); else "no converter takes
// this file".
QString notTakenReason(const QString& path, const QString& told);

// Why a dataset that the provider `provider` (its class identifier) took
// could not be read: the provider by its menu name in the provider server
// ("a provider" where it has none there), and `note`, what it said of the
// file it could not read, where it said anything.
QString unreadDatasetReason(const QUuid& provider, const QString& note);

// "Permission denied" when the user may not read `path` (or list the
// folder, or reach it): no provider is asked about such a path. Empty
// otherwise.
QString permissionReason(const QString& path);
// Whether a registered provider takes `path` (a file or a folder) as a
// dataset, as dataset access asks them when it opens one.
bool isDataset(const QString& path);

}  // namespace lumatra
