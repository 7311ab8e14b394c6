#pragma once

// What the file system says of the paths import resolution tries: whether
// each exists and, when it does, its canonical path. Thousands of imports
// try the same few directories, so each directory is listed and
// canonicalized once and its names are answered from the listing; a name
// the listing cannot vouch for (a link, an unknown type, an unlistable
// directory) is asked of the file system itself, as it always was.
// Shared by the workers of one preparation.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "analysis/directory_listings.hpp"
#include "support/result.hpp"

namespace quorv::web_rules {

// A tried path: `canonical` when it exists, else the lexical form. Text, as
// thousands of tries would each split a path object into its components.
struct ProbedPath {
    std::string resolved;
    bool within_target = false;
    bool exists = false;
};

class ImportProbes {
public:
    // `listings` (canonical directories, each after the one that named it)
    // answer for their directories as their own listing would.
    explicit ImportProbes(const std::filesystem::path& target_root,
                          std::span<const analysis::ListedDirectory> listings = {});
    ~ImportProbes();

    // Fails when the path exists but cannot be canonicalized.
    support::Result<ProbedPath> probe(const std::string& path) const;

    struct Directory;

private:
    const Directory& directory(const std::string& text) const;
    std::shared_ptr<const Directory> record(const std::string& text) const;
    std::shared_ptr<const Directory> same_directory(const std::string& text) const;
    using ChildKey = std::pair<const Directory*, std::string>;
    std::optional<ChildKey> child_key(const std::string& text) const;
    Directory read_directory(const std::string& text) const;
    std::optional<Directory> derived_directory(const std::string& text) const;
    void take_listings(std::span<const analysis::ListedDirectory> listings);

    const std::filesystem::path& target_root_;
    mutable std::mutex mutex_;
    // One record may stand under several texts of the same directory.
    mutable std::unordered_map<std::string, std::shared_ptr<const Directory>> directories_;
    // The records by the record of their parent and their name.
    mutable std::map<ChildKey, std::shared_ptr<const Directory>> children_;
};

}  // namespace quorv::web_rules
