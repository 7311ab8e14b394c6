#include "check/cache/observations.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "platform/os_error.hpp"
#include "repository_io/relative_path.hpp"

namespace quorv::check::cache {

namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> walk_error(std::string_view configured, const std::error_code& error) {
    return std::unexpected(fmt::format("Could not fingerprint project observations under {}: {}", configured,
                                       platform::os_error_text(error.value())));
}

bool is_recorded(const fs::path& path, fs::file_type type) {
    if (type == fs::file_type::directory) return path.filename() != "__pycache__";
    if (type == fs::file_type::symlink) return true;
    fs::path extension = path.extension();
    return extension != ".pyc" && extension != ".pyo";
}

char kind_letter(fs::file_type type) {
    if (type == fs::file_type::symlink) return 'l';
    if (type == fs::file_type::directory) return 'd';
    return 'f';
}

void record(ObservationMap& observations, const fs::path& repository_root, const fs::path& entry, fs::file_type type) {
    auto key = repository_io::relative_path_text(entry, repository_root);
    if (!key) return;
    std::replace(key->begin(), key->end(), '\\', '/');
    // A directory listed under two configured paths is recorded once.
    observations.insert_or_assign(std::move(*key), Observation{kind_letter(type), entry});
}

support::Status walk(ObservationMap& observations, const fs::path& repository_root, const fs::path& start,
                     std::string_view configured) {
    std::error_code error;
    fs::file_status status = fs::status(start, error);
    if (error || !fs::is_directory(status)) return {};
    fs::recursive_directory_iterator entries(start, fs::directory_options::none, error);
    if (error) return walk_error(configured, error);
    for (; entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        if (error) return walk_error(configured, error);
        fs::file_type type = entries->symlink_status(error).type();
        if (error) return walk_error(configured, error);
        if (is_recorded(entries->path(), type)) record(observations, repository_root, entries->path(), type);
    }
    if (error) return walk_error(configured, error);
    return {};
}

}  // namespace

support::Result<ObservationMap> collect_observations(const fs::path& repository_root, const fs::path& target_root,
                                                     std::span<const std::span<const std::string>> configured_paths) {
    ObservationMap observations;
    for (std::span<const std::string> paths : configured_paths) {
        for (const std::string& configured : paths) {
            if (auto walked = walk(observations, repository_root, target_root / configured, configured); !walked)
                return std::unexpected(walked.error());
        }
    }
    return observations;
}

}  // namespace quorv::check::cache
