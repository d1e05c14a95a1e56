// Lexical path handling: joining elements and cleaning the result without
// asking the file system.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "kestrum/export.hpp"

namespace kestrum {

// Returns the shortest path that names the same file as `path` by lexical
// rules alone: runs of '/' become one, "." elements go, each ".." goes with
// the ordinary element before it, ".." at the start of an absolute path goes
// and at the start of a relative one stays, and no '/' ends the result unless
// it is the root. An empty path cleans to ".".
KESTRUM_API std::string cleanPath(std::string_view path);

// Joins the non-empty `elements` with '/' and cleans the result; returns the
// empty text when every element is empty.
KESTRUM_API std::string joinPath(std::initializer_list<std::string_view> elements);

// Returns `path` without its last element, cleaned.
KESTRUM_API std::string directoryOf(std::string_view path);

}  // namespace kestrum
