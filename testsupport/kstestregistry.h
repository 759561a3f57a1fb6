// A registry as a user may have it after the files moved or with a hive
// closed, and the lines the platform writes about it, shared by the tests
// of the programs that show them. Header only: a test that includes it
// links the runtime (ksplatform).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ksguid.h"
#include "kshive.h"
#include "ksregistry.h"

namespace ks::test {

// The class's registration in the test's registry made to name `module`
// (an absolute path), as a registration made before the tree moved names
// a file that is gone.
inline void setRegisteredModule(REFCLSID clsid, const std::string& module)
{
    const std::wstring key = L"CLSID\\" + ks::guidToString(clsid) + L"\\InprocServer32";
    const std::wstring path = ks::reg::wideFromUtf8(module);
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(h, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

// What the platform says on standard error when the class is asked for
// and its registered `module` is gone.
inline std::string missingModuleLine(REFCLSID clsid, const std::string& module)
{
    return "ksplatform: the module " + module + " of class " + ks::guidToStringA(clsid) +
           " does not exist; if its files were moved, register it again from where they are now (ksregsvr on " +
           module.substr(module.rfind('/') + 1) + " there)\n";
}

// The file of a hive ("HKEY_LOCAL_MACHINE") in the test's registry folder.
inline std::string hiveFile(const char* hive)
{
    const char* folder = std::getenv("KESTROM_REGISTRY");
    return std::string(folder ? folder : "") + "/" + hive + ".hive";
}

// What the platform says of a hive of the user's own that the user may
// not read (mode 000).
inline std::string closedHiveLine(const std::string& hive)
{
    return "ksplatform: the registry hive " + hive + " cannot be read (Permission denied); give yourself the right "
           "to read it (chmod u+r " + hive + ")\n";
}

}  // namespace ks::test
