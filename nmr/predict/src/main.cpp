#include "ksstdout.h"
#include "routines.h"

#include <csignal>

int main(int argc, char** argv)
{
    // Beyond a file-size limit a write fails and is reported with its unit
    // and file, instead of the signal ending the run without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // Standard output that could not be written is an output error of the
    // run like any other.
    return ks::finishStandardOutput("VELMAR", velmar::runProgram(argc, argv), velmar::kExitFatal);
}
