#pragma once

// A Python environment whose interpreter is a small script that plays a
// host, so that every reply a host can give is reproducible.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "build_paths.hpp"
#include "support/temp_dir.hpp"

namespace quorv::test_support {

// The interpreter of the companion's environment beside the build, which
// starts faster than a version manager's shim.
inline std::string real_python() {
    return (std::filesystem::path(quorv_test::binary).parent_path() / "venv/bin/python").string();
}

// An environment whose interpreter is `script`, which finds the request
// read into `request`, named by QUORV_PYTHON for the life of the object,
// with the companion's metadata at `version`.
class StandInEnvironment {
public:
    explicit StandInEnvironment(const std::string& script, const std::optional<std::string>& version = "0.24.0") {
        const std::filesystem::path python =
            dir_.write("env/bin/python", "#!" + real_python() +
                                             "\nimport json, os, sys\n"
                                             // Read the request first, as a real host does.
                                             "request = sys.stdin.read()\n" +
                                             script);
        std::filesystem::permissions(python, std::filesystem::perms::owner_all);
        if (version)
            dir_.write("env/lib/python3.11/site-packages/quorv-" + *version + ".dist-info/METADATA",
                       "Name: quorv\nVersion: " + *version + "\n");
        ::setenv("QUORV_PYTHON", python.c_str(), 1);
    }
    ~StandInEnvironment() { ::unsetenv("QUORV_PYTHON"); }
    StandInEnvironment(const StandInEnvironment&) = delete;
    StandInEnvironment& operator=(const StandInEnvironment&) = delete;

    bool started() const { return std::filesystem::exists(dir_.path() / "started"); }
    std::string marker() const { return (dir_.path() / "started").string(); }

private:
    TempDir dir_;
};

}  // namespace quorv::test_support
