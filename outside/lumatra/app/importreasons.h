// Why an import gave the user nothing to work with, found out from the
// data services and worded as ksdata words the same states, so that both
// programs tell a user the same thing.
#pragma once

#include <QString>
#include <QUuid>

namespace lumatra {

// Why no converter took a file: without the provider server, or with no
// provider registered, the mass plug-in has no converter at all, and the
// user is told what to register; else "no converter takes this file".
QString noConverterReason();

// Before the converters are asked about a file: a failure note left by
// earlier work is not theirs.
void clearProbeFailure();
// After no converter took the file: "cannot be read: FILE: REASON" when a
// provider could not read the file telling its format (an I/O error, not
// a format no provider takes); empty otherwise.
QString probeFailureReason();

// Why a dataset that the provider `provider` (its class identifier) took
// could not be read: the provider by its menu name in the provider server
// ("a provider" where it has none there), and `note`, what it said of the
// file it could not read, where it said anything.
QString unreadDatasetReason(const QUuid& provider, const QString& note);

// "Permission denied" when the user may not read `path` (or list the
// folder, or reach it): no provider is asked about such a path. Empty
// otherwise.
QString permissionReason(const QString& path);
// After no converter took the folder `path`: "ENTRY: Permission denied"
// for an entry the user may not read (the MSD1.MS of a run folder), as
// `path` and its name; empty otherwise.
QString deniedEntryReason(const QString& path);

// Whether a registered provider takes `path` (a file or a folder) as a
// dataset, as dataset access asks them when it opens one.
bool isDataset(const QString& path);

}  // namespace lumatra
