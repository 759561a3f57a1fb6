// Storing one value in the application settings so that a failed write
// keeps what the settings file held.
//
// QSettings writes its whole file anew through QSaveFile on every change.
// The last part of the file reaches the disk only when QSaveFile's commit
// closes it, and commit renames the new file over the old one even when
// that write failed: on a full disk or under a file-size limit the
// settings file is left empty or cut short, every stored table layout and
// default with it, and QSettings::status() still answers NoError.
//
// storeSettingsValue has QSettings write the new file in a folder of the
// store's own beside the settings file (the temporary space may take no
// folder: full, read-only, another user's), reads it back under another
// fresh name (QSettings answers a path it wrote from its cache, not from
// the disk) and puts its bytes in the settings file's place only when it
// holds every key with its value. A settings folder that takes no new file
// fails the store, as the file is replaced in it. What the old file held is read twice (QSettings
// reads a file that fails part-way as a shorter one) and must agree. The
// file's format, keys and encoding are QSettings' own.
//
// The settings file is replaced through ks::ReplacingFile, as every file
// replaced whole: it keeps its owner and group, permission bits, access
// ACL and user attributes (or the store is refused), and nothing is left
// beside it; what writers that ended left there (a store's staging folder
// and its mark, also the "NAME.PID-N" staging names earlier versions of
// this writer gave) goes by the rule of the file layer.
#pragma once

#include <QString>
#include <QVariant>

// Stores `value` under `key` in the application settings: the file of a
// QSettings made with no arguments (user scope, the application's
// organisation and name, the default format), without its fallbacks.
//
// Answers true when the file holds it. Otherwise answers false and leaves
// the file as it was (nothing of it is lost); `error`, when given, gets
// the file's path and the reason ("<path>: No space left on device").
// A symbolic link to the file stays a link: the file it names is replaced.
// A settings file larger than 64 MiB is not read (the store fails).
bool storeSettingsValue(const QString& key, const QVariant& value, QString* error = nullptr);
