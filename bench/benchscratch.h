// The benchmark's own folder, removed when the program ends, holding the
// registry (and the settings) its components use: no benchmark reads or
// writes the user's.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "benchsummary.h"

namespace ksbench {

inline std::string& scratchFolderName()
{
    static std::string folder;
    return folder;
}

inline void removeScratchFolder()
{
    std::error_code ec;
    if (!scratchFolderName().empty())
        std::filesystem::remove_all(scratchFolderName(), ec);
}

// The folder, made at the first call under the temporary folder with
// `prefix` in its name; the registry and, with `settings`, the settings
// point into it from then on. Empty when it cannot be made.
inline const std::string& scratchFolder(const char* prefix = "ks_bench", bool settings = true)
{
    std::string& folder = scratchFolderName();
    if (!folder.empty())
        return folder;
    std::string made = std::filesystem::temp_directory_path().string() + "/" + prefix + "_XXXXXX";
    if (!mkdtemp(made.data()))
        return folder;
    folder = made;
    std::atexit(removeScratchFolder);
    setenv("KESTROM_REGISTRY", (folder + "/registry").c_str(), 1);
    if (settings)
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    return folder;
}

// Registers the built component MODULE.so into the scratch registry.
inline bool registerComponent(const char* module)
{
    const std::string path = std::string(KS_LIB_DIR) + "/" + module + ".so";
    return std::filesystem::exists(path) && runQuiet({std::string(KS_BIN_DIR) + "/ksregsvr", path});
}

}  // namespace ksbench
