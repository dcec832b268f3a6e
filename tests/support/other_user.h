// A second local user for the tests of attacks by one: the steps he takes
// run in a child process under his own uid and gid (65534, nobody) when the
// tests run as root, so that only what that user may do succeeds; run as
// another user, the tests take the steps under their own uid.
#pragma once

#include <functional>
#include <sys/types.h>

constexpr uid_t OTHER_USER_UID = 65534;
constexpr gid_t OTHER_USER_GID = 65534;

// Runs steps as the other user and waits for them; true when they ran and
// returned true.
bool as_other_user(const std::function<bool()> &steps);
