// Deterministic benchmark documents: valid UTF-8, valid JSON, generated at
// start so that nothing large is committed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrum::bench {

struct Document {
    std::string name;
    std::string bytes;
};

// Returns the benchmark documents: a typical configuration, a large mixed
// object, long strings, deep nesting, numbers and hand-indented configuration.
std::vector<Document> makeDocuments();

}  // namespace kestrum::bench
