/*
 * Lets a test lay out files below a temporary directory and run code with another directory as the
 * process's current one, going back to the old one when the scope ends.
 */
#pragma once

// A throw-away repository on disk for the preparation and driver tests.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/temp_dir.hpp"

namespace quorv::check::testing {

class FixtureRepository {
public:
    FixtureRepository() = default;
    FixtureRepository(const FixtureRepository&) = delete;
    FixtureRepository& operator=(const FixtureRepository&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // Parent directories are created first and an existing file is replaced. Binary mode keeps the
    // bytes as given, so sizes and digests match the literal text.
    void write(std::string_view relative, std::string_view text) const {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

private:
    quorv::test_support::TempDir dir_;
    // Must stay declared after dir_, which it reads: members are initialised in declaration order.
    std::filesystem::path root_{dir_.path()};
};

// Runs a scope inside another working directory.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& directory) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace quorv::check::testing
