// The whole public API of libkestrum in one include: the settings record and
// its process-wide instance, the search and the one-file read, their results
// and error texts, the reader, lexical paths, the observer interface, the
// load, reload and snapshot for services that keep running, the watcher
// that follows the file as it is replaced, and the
// diagnostics engine that finds and places every fault of a document.
#pragma once

#include "kestrum/config.hpp"
#include "kestrum/diagnostics.hpp"
#include "kestrum/json_reader.hpp"
#include "kestrum/observer.hpp"
#include "kestrum/path.hpp"
#include "kestrum/reload.hpp"
#include "kestrum/result.hpp"
#include "kestrum/search.hpp"
#include "kestrum/watcher.hpp"
