// Why an import gave the user nothing to work with, found out from the
// data services and worded as ksdata words the same states, so that both
// programs tell a user the same thing.
#pragma once

#include <QString>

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

// Why the dataset at `path`, which a provider took, could not be read:
// that provider named as dataset access finds it when it opens the path
// again, "a provider" when it cannot be named that way, with the file the
// provider says it could not read.
QString unreadableDatasetReason(const QString& path);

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
