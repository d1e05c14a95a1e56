// Runs a piece of a test in a child process: one that may hang, crash or
// change the process for good (its root, its user namespace), reporting back
// through a pipe.
#pragma once

#include <functional>
#include <string>

namespace kestrum::testing {

// Runs `body` in a forked child, which SIGALRM ends after `seconds`. `body`
// returns an empty text when all was as expected and otherwise what was not;
// it must not use the test framework's assertions. Returns what `body`
// returned, or why the child ended without returning.
std::string runInChild(const std::function<std::string()>& body, unsigned seconds);

}  // namespace kestrum::testing
