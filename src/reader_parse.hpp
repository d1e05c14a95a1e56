// The one-file read behind the search with its plain status, kept out of the
// installed headers: services read one file through reloadConfig instead.
#pragma once

#include <string_view>

#include "kestrum/config.hpp"
#include "kestrum/result.hpp"

namespace kestrum {

// Reads the file at `filePath` and decodes it into `configOptionStorage`.
// Fails with "Config file does not exist" when the file cannot be read and
// with "Config file could not be read" when its contents do not decode.
Status _configReaderParse(std::string_view filePath, Config& configOptionStorage);

}  // namespace kestrum
