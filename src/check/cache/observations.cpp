#include "check/cache/observations.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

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

// The cache writes its own database below the repository root; observing it
// would make every publication change the identity it was stored under.
constexpr std::string_view cache_home_key = ".quorv";
constexpr std::string_view cache_directory_key = ".quorv/cache";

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

struct DirectoryId {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const DirectoryId&, const DirectoryId&) = default;
};

// The directories from the start down to one being walked, so that a link
// back to one of them is recorded but not entered again.
struct Chain {
    DirectoryId id;
    std::shared_ptr<const Chain> parent;

    bool contains(const DirectoryId& other) const {
        for (const Chain* link = this; link; link = link->parent.get())
            if (link->id == other) return true;
        return false;
    }
};

// The directory a path names, following links; nothing for anything else.
std::optional<DirectoryId> directory_id(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return DirectoryId{info.st_dev, info.st_ino};
}

struct PendingDirectory {
    fs::path path;
    std::shared_ptr<const Chain> chain;
};

class ObservationWalk {
public:
    ObservationWalk(ObservationMap& observations, const fs::path& repository_root, std::string_view configured)
        : observations_(observations), repository_root_(repository_root), configured_(configured) {}

    support::Status run(const fs::path& start) {
        auto id = directory_id(start);
        if (!id) return {};
        pending_.push_back({start, std::make_shared<const Chain>(Chain{*id, nullptr})});
        while (!pending_.empty()) {
            PendingDirectory directory = std::move(pending_.back());
            pending_.pop_back();
            if (auto listed = list(directory); !listed) return listed;
        }
        return {};
    }

private:
    support::Status list(const PendingDirectory& directory) {
        std::error_code error;
        fs::directory_iterator entries(directory.path, error);
        if (error) return walk_error(configured_, error);
        for (; entries != fs::directory_iterator(); entries.increment(error)) {
            if (error) return walk_error(configured_, error);
            fs::file_type type = entries->symlink_status(error).type();
            if (error) return walk_error(configured_, error);
            visit(entries->path(), type, directory.chain);
        }
        if (error) return walk_error(configured_, error);
        return {};
    }

    // Directory links are entered like directories, so that whatever a scan
    // that follows links can read below the roots is observed as well.
    void visit(const fs::path& entry, fs::file_type type, const std::shared_ptr<const Chain>& chain) {
        auto key = repository_io::relative_path_text(entry, repository_root_);
        if (key) std::replace(key->begin(), key->end(), '\\', '/');
        if (key && *key == cache_directory_key) return;
        if (key && is_recorded(entry, type) && !(*key == cache_home_key && type == fs::file_type::directory))
            // A directory listed under two configured paths is recorded once.
            observations_.insert_or_assign(std::move(*key), Observation{kind_letter(type), entry});

        if (type != fs::file_type::directory && type != fs::file_type::symlink) return;
        auto id = directory_id(entry);
        if (!id || chain->contains(*id)) return;
        pending_.push_back({entry, std::make_shared<const Chain>(Chain{*id, chain})});
    }

    ObservationMap& observations_;
    const fs::path& repository_root_;
    std::string_view configured_;
    std::vector<PendingDirectory> pending_;
};

}  // namespace

support::Result<ObservationMap> collect_observations(const fs::path& repository_root, const fs::path& target_root,
                                                     std::span<const std::span<const std::string>> configured_paths) {
    ObservationMap observations;
    for (std::span<const std::string> paths : configured_paths) {
        for (const std::string& configured : paths) {
            ObservationWalk walk(observations, repository_root, configured);
            if (auto walked = walk.run(target_root / configured); !walked) return std::unexpected(walked.error());
        }
    }
    return observations;
}

}  // namespace quorv::check::cache
