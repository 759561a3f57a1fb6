#include "routines.h"

#include <csignal>

int main(int argc, char** argv)
{
    // Beyond a file-size limit a write fails and is reported with its unit
    // and file, instead of the signal ending the run without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    return velmar::runProgram(argc, argv);
}
