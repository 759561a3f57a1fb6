// Paths and texts as the vendor stand-ins receive and answer them: a path
// BSTR in either separator, the stand-in's files found inside a dataset
// folder without regard to case, manifest texts (UTF-8) answered as BSTRs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ksbstr.h"
#include "kswinerror.h"

namespace vendorkit {

// The UTF-8 file-system form of a path argument, "\" taken as "/"; a null
// BSTR is "".
std::string fileSystemPath(BSTR path);

// The path of the entry `name` inside `folder`, found without regard to
// case (ks::findNameNoCase): "folder/Name" as written in the folder, or
// nothing when the folder holds no such entry or cannot be read (errno
// ENOENT or ENOTDIR for no entry; else the listing's error, with "folder:
// reason" left as the failure note). Whether the entry is a regular file
// is the reader's check (readManifestFile).
std::optional<std::string> findInFolder(const std::string& folder, const std::string& name);

// Leaves why the stand-in could not read `file` ("FILE: WHY") as the
// calling thread's failure note, where the program that asked shows it
// with its own message: a line of the stand-in's own on standard error
// would be said again at each retry of the same open.
void noteUnreadable(const std::string& file, const std::string& why);

// Manifest text (UTF-8) as wide text; bytes outside UTF-8 stand for
// themselves (ks::wideFromFileName).
std::wstring wideText(std::string_view utf8);

// A new BSTR of the text for an out argument: E_POINTER for a null out,
// E_OUTOFMEMORY when it cannot be made.
HRESULT textOut(std::string_view utf8, BSTR* out);

}  // namespace vendorkit
