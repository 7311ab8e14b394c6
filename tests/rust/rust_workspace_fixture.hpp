/*
 * Lets a test lay out crates on disk, file by file or by copying a prepared tree, and hand root()
 * to the code that loads a workspace. The two manifest builders supply the text to write.
 */
#pragma once

// A Cargo workspace written into a fresh temporary directory, removed again
// when the fixture goes.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/temp_dir.hpp"

namespace quorv::rust::testing {

class WorkspaceFixture {
public:
    WorkspaceFixture() = default;
    WorkspaceFixture(const WorkspaceFixture&) = delete;
    WorkspaceFixture& operator=(const WorkspaceFixture&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // The path must be relative, since joining an absolute one would replace root_. An existing
    // file is overwritten.
    void write(const std::string& relative, const std::string& text) const {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    void write_all(const std::map<std::string, std::string>& files) const {
        for (const auto& [path, text] : files) write(path, text);
    }

    void copy_from(const std::filesystem::path& source) const {
        // Copies what is inside source, not the directory itself, and throws if a file is already
        // there.
        std::filesystem::copy(source, root_, std::filesystem::copy_options::recursive);
    }

private:
    quorv::test_support::TempDir dir_;
    // Initialised from dir_, so it must stay declared after it.
    std::filesystem::path root_{dir_.path()};
};

// A crate manifest that inherits the workspace policy.
inline std::string package_manifest(const std::string& name, const std::string& extra = "") {
    return "[package]\nname = \"" + name +
           "\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n[lints]\nworkspace = true\n" + extra;
}

// members goes in unchanged, so the caller supplies the quotes and commas, as in "\"a\", \"b\"".
inline std::string workspace_manifest(const std::string& members) {
    return "[workspace]\nmembers = [" + members +
           "]\nresolver = \"2\"\n\n[workspace.lints.rust]\nunsafe_code = \"forbid\"\nunreachable_pub = "
           "\"deny\"\nunused_must_use = \"deny\"\n\n[workspace.lints.clippy]\nawait_holding_lock = \"deny\"\n";
}

}  // namespace quorv::rust::testing
