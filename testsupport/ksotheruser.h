// Running a program as a process that file permissions bind, for tests of
// what a user without permission on a file sees: the super-user reads and
// writes every file whatever its permissions, and the tests may run as the
// super-user.
#pragma once

#include <string>
#include <vector>

namespace ks::test {

// The words to put in front of a program's arguments so that it runs
// bound by file permissions: nothing when this process is not the
// super-user (its own permissions bind it), else setpriv dropping every
// capability from the program (the user stays the same, so the program,
// its libraries and the case's folder are reached as before, wherever the
// build lies; files the super-user owns are then judged by their owner
// bits: a file the test closed with chmod 0 or 0444 is closed to it).
// False with the reason in *whyNot (for GTEST_SKIP) when neither works:
// no setpriv, or one that may not drop capabilities here.
bool otherUserPrefix(std::vector<std::string>& prefix, std::string* whyNot);

}  // namespace ks::test
