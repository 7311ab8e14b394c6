#pragma once

// What the result cache reads of one entry of a run's file list. The fields
// carry the names of the prepared source file's fields, so the cache can
// take those records in its place.

#include <string>

#include "model/analyzer.hpp"

namespace quorv::check::cache {

struct CacheFile {
    model::Analyzer analyzer = model::default_analyzer;
    // Empty for the unnamed target.
    std::string target_name;
    // The parser contract of the file's analyzer.
    std::string backend_identity;
    // Relative to the repository root, "/" separators.
    std::string repository_path;
    // Relative to the target root, "/" separators.
    std::string path;
    // Lower-case hex SHA-256 of the file's text.
    std::string digest;

    friend bool operator==(const CacheFile&, const CacheFile&) = default;
};

}  // namespace quorv::check::cache
