#include "check/cache/observations.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/directory_listing.hpp"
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

enum class EntryType { File, Directory, Link };

// The text after the last "." of a name; a name whose only "." leads has none.
std::string_view extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot);
}

bool is_recorded(std::string_view name, EntryType type) {
    if (type == EntryType::Directory) return name != "__pycache__";
    if (type == EntryType::Link) return true;
    const std::string_view extension = extension_of(name);
    return extension != ".pyc" && extension != ".pyo";
}

char kind_letter(EntryType type) {
    if (type == EntryType::Link) return 'l';
    if (type == EntryType::Directory) return 'd';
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

// The directory a name below `directory` names, following links; nothing
// for anything else.
std::optional<DirectoryId> directory_id(int directory, const char* name) {
    struct stat info {};
    if (::fstatat(directory, name, &info, 0) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return DirectoryId{info.st_dev, info.st_ino};
}

EntryType entry_type(platform::ListedType type) {
    if (type == platform::ListedType::Link) return EntryType::Link;
    return type == platform::ListedType::Directory ? EntryType::Directory : EntryType::File;
}

struct PendingDirectory {
    std::string path;
    // Relative to the repository root; nothing when the directory lies outside it.
    std::optional<std::string> key;
    std::shared_ptr<const Chain> chain;
};

class ObservationWalk {
public:
    ObservationWalk(ObservationMap& observations, const fs::path& repository_root, std::string_view configured)
        : observations_(observations), repository_root_(repository_root), configured_(configured) {}

    support::Status run(const fs::path& start) {
        struct stat info {};
        if (::stat(start.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
        auto key = repository_io::relative_path_text(start, repository_root_);
        if (key) std::replace(key->begin(), key->end(), '\\', '/');
        pending_.push_back({start.native(), std::move(key),
                            std::make_shared<const Chain>(Chain{{info.st_dev, info.st_ino}, nullptr})});
        while (!pending_.empty()) {
            PendingDirectory directory = std::move(pending_.back());
            pending_.pop_back();
            if (auto listed = list(directory); !listed) return listed;
        }
        return {};
    }

private:
    support::Status list(const PendingDirectory& directory) {
        platform::DirectoryListing listing(directory.path);
        if (!listing.is_open()) return walk_error(errno);
        const int descriptor = listing.descriptor();
        while (const dirent* entry = listing.next_named()) {
            auto type = platform::listed_type(descriptor, *entry);
            if (!type) return walk_error(errno);
            visit(directory, descriptor, entry->d_name, entry_type(*type));
        }
        if (listing.read_error() != 0) return walk_error(listing.read_error());
        return {};
    }

    std::unexpected<std::string> walk_error(int error) const {
        return cache::walk_error(configured_, std::error_code(error, std::generic_category()));
    }

    // Directory links are entered like directories, so that whatever a scan
    // that follows links can read below the roots is observed as well.
    void visit(const PendingDirectory& directory, int descriptor, const char* name, EntryType type) {
        std::string path = platform::path_below(directory.path, name);
        auto key = directory.key ? (directory.key->empty() ? std::string(name) : *directory.key + '/' + name)
                                 : repository_io::relative_path_text(path, repository_root_);
        if (key) std::replace(key->begin(), key->end(), '\\', '/');
        if (key && *key == cache_directory_key) return;
        if (key && is_recorded(name, type) && !(*key == cache_home_key && type == EntryType::Directory))
            // A directory listed under two configured paths is recorded once.
            observations_.insert_or_assign(*key, Observation{kind_letter(type), path});

        if (type == EntryType::File) return;
        auto id = directory_id(descriptor, name);
        if (!id || directory.chain->contains(*id)) return;
        pending_.push_back(
            {std::move(path), std::move(key), std::make_shared<const Chain>(Chain{*id, directory.chain})});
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
