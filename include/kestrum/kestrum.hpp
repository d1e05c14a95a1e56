// The whole public API of libkestrum in one include: the settings record and
// its process-wide instance, the search and the one-file read, their results
// and error texts, the reader, lexical paths and the observer interface.
#pragma once

#include "kestrum/config.hpp"
#include "kestrum/json_reader.hpp"
#include "kestrum/observer.hpp"
#include "kestrum/path.hpp"
#include "kestrum/result.hpp"
#include "kestrum/search.hpp"
