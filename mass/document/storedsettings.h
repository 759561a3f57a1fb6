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
// storeSettingsValue has QSettings write the new file under a fresh name
// beside the old one, reads it back under another fresh name (QSettings
// answers a path it wrote from its cache, not from the disk) and renames
// it over the old file only when it holds every key with its value. What
// the old file held is read twice (QSettings reads a file that fails
// part-way as a shorter one) and must agree. The file's format, keys and
// encoding are QSettings' own.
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
bool storeSettingsValue(const QString& key, const QVariant& value, QString* error = nullptr);
