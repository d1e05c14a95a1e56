// Real documents for the reader benchmark, read in place from a folder beside
// the project (or one that an option or KESTRUM_CORPUS names): the standard
// benchmark files and a folder of real configuration files.
#pragma once

#include <string>
#include <vector>

namespace kestrum::bench {

// One row of the benchmark: a document, or a set of them decoded in turn
// (the configuration folder), whose bytes count together.
struct Sample {
    std::string name;
    std::vector<std::string> files;
};

// Reads twitter.json, citm_catalog.json and canada.json from `folder` as one
// sample each, and every file of `folder`/configs as one sample, in name
// order; whatever is missing is left out. Returns nothing when `folder` does
// not exist.
std::vector<Sample> readCorpus(const std::string& folder);

}  // namespace kestrum::bench
