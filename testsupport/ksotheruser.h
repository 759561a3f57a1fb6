// Running a program as a user other than the super-user, for tests of what
// a user without permission on a file sees: the super-user reads every
// file whatever its permissions, and the tests run as the super-user here.
#pragma once

#include <string>
#include <vector>

namespace ks::test {

// The words to put in front of a program's arguments so that it runs as a
// user whom file permissions bind: nothing when this process is not the
// super-user (its own permissions bind it), else setpriv as the user and
// group "nobody" (65534) without supplementary groups. False with the
// reason in *whyNot (for GTEST_SKIP) when neither works: no setpriv.
// With setpriv the running test case's folder is opened to others for
// reading (its files, the registry in it), so that the program finds what
// the case prepared; the files a test then closes with chmod stay closed.
bool otherUserPrefix(std::vector<std::string>& prefix, std::string* whyNot);

}  // namespace ks::test
