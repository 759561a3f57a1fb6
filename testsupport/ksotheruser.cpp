#include "ksotheruser.h"

#include <unistd.h>

#include "kstest.h"

namespace ks::test {

namespace {

const char* const kSetprivFolders[] = {"/usr/bin", "/bin", "/usr/sbin", "/sbin"};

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
                      "the program without its privileges";
        return false;
    }
    // Every capability leaves the program's bounding and inheritable sets,
    // so its exec gives it none: no reading or writing past permissions.
    prefix = {setpriv, "--inh-caps=-all", "--bounding-set=-all", "--"};
    const RunResult probe = run([&] {
        std::vector<std::string> argv = prefix;
        argv.push_back("/bin/true");
        return argv;
    }());
    if (probe.exitCode != 0) {
        if (whyNot)
            *whyNot = "the tests run as the super-user, whom permissions do not bind, and setpriv may not drop its "
                      "capabilities here: " + probe.err;
        prefix.clear();
        return false;
    }
    return true;
}

}  // namespace ks::test
