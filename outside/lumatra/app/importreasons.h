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

// Why the dataset at `path`, which a provider took, could not be read:
// that provider named as dataset access finds it when it opens the path
// again, "a provider" when it cannot be named that way.
QString unreadableDatasetReason(const QString& path);

}  // namespace lumatra
