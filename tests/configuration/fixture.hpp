#pragma once

// Temporary repositories holding small configuration files.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "configuration/loading.hpp"
#include "support/temp_dir.hpp"

namespace quorv::configuration::testing_support {

class TempRepository {
public:
    TempRepository() = default;
    TempRepository(const TempRepository&) = delete;
    TempRepository& operator=(const TempRepository&) = delete;

    const std::filesystem::path& path() const { return root_; }

    std::filesystem::path write(const std::filesystem::path& relative, std::string_view text) const {
        const auto file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    std::filesystem::path mkdir(const std::filesystem::path& relative) const {
        std::filesystem::create_directories(root_ / relative);
        return root_ / relative;
    }

private:
    quorv::test_support::TempDir dir_;
    std::filesystem::path root_{dir_.path()};
};

// Loads `text` as quorv.toml of a fresh repository: the error text, or ""
// when the load succeeds.
inline std::string load_error(std::string_view text, const std::optional<std::string>& target = std::nullopt) {
    TempRepository repository;
    repository.write("quorv.toml", text);
    auto loaded = load_target_configurations(repository.path(), target);
    if (loaded) return std::string();
    // A fault of the content names the file first; the cases compare the rest.
    const std::string named = (std::filesystem::canonical(repository.path()) / "quorv.toml").string() + ": ";
    std::string error = loaded.error();
    if (error.starts_with(named)) error.erase(0, named.size());
    return error;
}

// Loads `text` and returns its one configuration; fails the test otherwise.
inline Configuration load_one(std::string_view text, const std::optional<std::string>& target = std::nullopt) {
    TempRepository repository;
    repository.write("quorv.toml", text);
    auto loaded = load_configuration(repository.path(), target);
    if (!loaded) throw std::runtime_error(loaded.error());
    return std::move(loaded->configuration);
}

inline toml::table parse_table(std::string_view text) { return toml::parse(text); }

}  // namespace quorv::configuration::testing_support
