/*
 * Builds command prefixes and child processes that run under other privileges, for permission
 * tests. otherUserPrefix keeps the same user but has setpriv drop every capability. userPrefix has
 * setpriv switch ids, and runAsUser switches ids itself in a forked child. Each prefix is tried
 * once through run() before it is handed out. An empty prefix with false tells the caller to skip.
 */
#include "ksotheruser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kstest.h"

namespace ks::test {

namespace {

// Searched in this order without consulting PATH; the first executable setpriv found is used.
const char* const kSetprivFolders[] = {"/usr/bin", "/bin", "/usr/sbin", "/sbin"};

// The setpriv program, or empty when there is none.
std::string setprivPath()
{
    for (const char* folder : kSetprivFolders)
        if (access((std::string(folder) + "/setpriv").c_str(), X_OK) == 0)
            return std::string(folder) + "/setpriv";
    return std::string();
}

// The folder of this test program: the build's programs lie beside it.
std::string programFolder()
{
    char path[4096];
    // readlink adds no terminator, so the path is built from the length n.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    const std::string exe(path, size_t(n));
    // /build/tests/kstest gives /build/tests. A path without '/' is answered whole, since rfind
    // gives npos.
    return exe.substr(0, exe.rfind('/'));
}

}  // namespace

bool otherUserPrefix(std::vector<std::string>& prefix, std::string* whyNot)
{
    prefix.clear();
    // Not the super-user: the empty prefix already leaves the program bound by permissions.
    if (geteuid() != 0)
        return true;
    const std::string setpriv = setprivPath();
    if (setpriv.empty()) {
        if (whyNot)
            *whyNot = "the tests run as the super-user, whom permissions do not bind, and there is no setpriv to run "
                      "the program without its privileges";
        return false;
    }
    // Every capability leaves the program's bounding and inheritable sets,
    // so its exec gives it none: no reading or writing past permissions.
    prefix = {setpriv, "--inh-caps=-all", "--bounding-set=-all", "--"};
    // setpriv may exist yet be refused dropping capabilities. Running it once on /bin/true finds
    // that out, and the probe's standard error becomes the reason.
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

bool canActAsOtherUsers(std::string* whyNot)
{
    if (geteuid() == 0)
        return true;
    if (whyNot)
        *whyNot = "only the super-user may act as other users, and the tests do not run as the super-user";
    return false;
}

int runAsUser(const TestUser& user, const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        std::vector<gid_t> groups(user.groups.begin(), user.groups.end());
        // Groups and group id are set before the user id: once setresuid gives up the super-user,
        // the process may no longer change its groups.
        if (setgroups(groups.size(), groups.data()) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
            setresuid(user.uid, user.uid, user.uid) != 0)
            _exit(255);
        // An exit status carries only 8 bits: a body answering 300 gives 44.
        _exit(body() & 0xFF);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    const int code = WEXITSTATUS(status);
    return code == 255 ? -1 : code;
}

bool userPrefix(const TestUser& user, std::vector<std::string>& prefix, std::string* whyNot)
{
    prefix.clear();
    if (!canActAsOtherUsers(whyNot))
        return false;
    const std::string setpriv = setprivPath();
    if (setpriv.empty()) {
        if (whyNot)
            *whyNot = "there is no setpriv to run a program as another user";
        return false;
    }
    std::string groups;
    // Groups {100, 27} give "--groups=100,27"; no groups at all give --clear-groups.
    for (unsigned g : user.groups)
        groups += (groups.empty() ? "" : ",") + std::to_string(g);
    prefix = {setpriv, "--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
              groups.empty() ? std::string("--clear-groups") : "--groups=" + groups, "--"};
    // A build in a folder the user may not enter (a clone in the
    // superuser's home folder, or in a folder made 0700) cannot run as
    // that user.
    const std::string folder = programFolder();
    std::vector<std::string> probe = prefix;
    // test -x on a folder checks search permission, the right to enter it, as the user the prefix
    // makes.
    probe.insert(probe.end(), {"/usr/bin/test", "-x", folder});
    // An empty folder, when readlink failed, is refused too.
    if (folder.empty() || run(probe).exitCode != 0) {
        if (whyNot)
            *whyNot = "user " + std::to_string(user.uid) + " may not enter the build's folder " + folder;
        prefix.clear();
        return false;
    }
    return true;
}

}  // namespace ks::test
