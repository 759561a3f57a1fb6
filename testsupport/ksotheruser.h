// Running a program as a process that file permissions bind, for tests of
// what a user without permission on a file sees: the super-user reads and
// writes every file whatever its permissions, and the tests may run as the
// super-user.
#pragma once

#include <functional>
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

// A user of its own, for tests of a folder several users share: ids no
// account of the machine needs to have (the system takes any number).
struct TestUser {
    unsigned uid = 0;
    unsigned gid = 0;                 // its primary group
    std::vector<unsigned> groups;     // every group it is in, the primary one too
};

// True when this process may act as other users (the super-user); else
// false with the reason for GTEST_SKIP.
bool canActAsOtherUsers(std::string* whyNot);

// Runs `body` in a child process that is `user` (real, effective and saved
// ids, its groups and nothing else) and answers what it answers, or
// 128 + the signal that ended it; -1 when the child could not become the
// user. Needs canActAsOtherUsers.
int runAsUser(const TestUser& user, const std::function<int()>& body);

// The words to put in front of a program's arguments so that it runs as
// `user` (setpriv with the user's ids and groups); false with the reason
// when there is no setpriv or this process may not change users.
bool userPrefix(const TestUser& user, std::vector<std::string>& prefix, std::string* whyNot);

}  // namespace ks::test
