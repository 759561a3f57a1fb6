#include "ksotheruser.h"

#include <unistd.h>

#include <filesystem>

#include "kstest.h"

namespace fs = std::filesystem;

namespace ks::test {

namespace {

const char* const kSetprivFolders[] = {"/usr/bin", "/bin", "/usr/sbin", "/sbin"};

// Others may read what the case prepared and pass through its folders.
void openForReading(const fs::path& folder)
{
    std::error_code ec;
    fs::permissions(folder, fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_symlink())
            continue;
        const fs::perms add = it->is_directory() ? fs::perms::group_read | fs::perms::group_exec |
                                                       fs::perms::others_read | fs::perms::others_exec
                                                 : fs::perms::group_read | fs::perms::others_read;
        fs::permissions(it->path(), add, fs::perm_options::add, ec);
        ec.clear();
    }
}

}  // namespace

bool otherUserPrefix(std::vector<std::string>& prefix, std::string* whyNot)
{
    prefix.clear();
    if (geteuid() != 0)
        return true;
    std::string setpriv;
    for (const char* folder : kSetprivFolders)
        if (access((std::string(folder) + "/setpriv").c_str(), X_OK) == 0) {
            setpriv = std::string(folder) + "/setpriv";
            break;
        }
    if (setpriv.empty()) {
        if (whyNot)
            *whyNot = "the tests run as the super-user, whom permissions do not bind, and there is no setpriv to run "
                      "the program as another user";
        return false;
    }
    openForReading(tempDir());
    prefix = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    return true;
}

}  // namespace ks::test
