/*
 * Makes a uniquely named directory on construction, lets a test write and read files below it, and
 * deletes the whole tree on destruction.
 */
#pragma once

// A fresh temporary directory for one test, removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quorv::test_support {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorv-test-XXXXXX").string();
        // Replaces the X characters in place, so the pattern must be a writable string; returns
        // null on failure.
        char* made = ::mkdtemp(pattern.data());
        path_ = std::filesystem::canonical(made ? made : pattern);
    }
    ~TempDir() {
        std::error_code ignored;
        // A test may have taken away its own access to the directory, which would stop the
        // removal. The error_code overloads keep the destructor from throwing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the directory while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `contents` to a path relative to the directory, creating parents.
    std::filesystem::path write(std::string_view relative, std::string_view contents) const {
        std::filesystem::path target = path_ / relative;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary);
        out << contents;
        return target;
    }

    // A file that can't be opened reads as an empty string.
    std::string read(std::string_view relative) const {
        std::ifstream in(path_ / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path path_;
};

}  // namespace quorv::test_support
