// Another program working on a file: a child process that answers calls
// one at a time on request. `serve` runs in the child for each request
// letter and returns the answer. Start it before the test opens the file,
// so the child holds nothing of the test's open handles.
#pragma once

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace zt {

class Program {
public:
    explicit Program(const std::function<int(char)>& serve)
    {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            char what;
            while (read(toChild[0], &what, 1) == 1) {
                const int rc = serve(what);
                if (write(fromChild[1], &rc, sizeof rc) != sizeof rc)
                    break;
            }
            _exit(0);
        }
        close(toChild[0]);
        close(fromChild[1]);
        to_ = toChild[1];
        from_ = fromChild[0];
    }
    ~Program()
    {
        close(to_);
        close(from_);
        int status = 0;
        if (pid_ > 0)
            waitpid(pid_, &status, 0);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    int call(char what)
    {
        int rc = -1;
        if (write(to_, &what, 1) != 1 || read(from_, &rc, sizeof rc) != sizeof rc)
            return -1;
        return rc;
    }
    // Ends it at once, as a kill does: nothing of it is closed.
    void kill()
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

}  // namespace zt
