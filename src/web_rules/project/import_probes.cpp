#include "web_rules/project/import_probes.hpp"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/os_error.hpp"
#include "web_rules/project/web_paths.hpp"

namespace quorv::web_rules {
namespace fs = std::filesystem;

struct ImportProbes::Directory {
    enum class State {
        // Neither it nor anything below it exists.
        Missing,
        // Its names and their types are known, and its canonical path.
        Listed,
        // The file system answers for each of its names.
        Unknown,
    };
    State state = State::Unknown;
    fs::path canonical;
    bool canonical_within = false;
    fs::path normalized;
    bool normalized_within = false;
    std::unordered_map<std::string, unsigned char> entries;
    // The directory whose listing named this one as a plain subdirectory:
    // its ".." is that one.
    std::shared_ptr<const Directory> lister;
};

namespace {

using Directory = ImportProbes::Directory;

std::optional<fs::path> real_path(const std::string& text) {
    char buffer[PATH_MAX];
    if (::realpath(text.c_str(), buffer) == nullptr) return std::nullopt;
    return fs::path(buffer);
}

// Listing fails with these only when a path below it could not exist either.
bool names_nothing(int error) { return error == ENOENT || error == ENOTDIR; }

// A listed directory's names answer once its canonical path is known.
void take_names(fs::path canonical, const fs::path& target_root, Directory& directory) {
    directory.state = Directory::State::Listed;
    directory.canonical = std::move(canonical);
    directory.canonical_within = lies_within(directory.canonical, target_root);
}

void list_entries(DIR* stream, Directory& directory) {
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) directory.entries.emplace(entry->d_name, entry->d_type);
    if (errno != 0) directory.state = Directory::State::Unknown;
}

// Its names, once its canonical path is known; nothing when listing fails.
void list_directory(const std::string& text, fs::path canonical, const fs::path& target_root, Directory& directory) {
    DIR* stream = ::opendir(text.c_str());
    if (stream == nullptr) {
        directory.state = names_nothing(errno) ? Directory::State::Missing : Directory::State::Unknown;
        return;
    }
    // Without search permission the names could be listed but not reached.
    if (::access(text.c_str(), X_OK) == 0) {
        take_names(std::move(canonical), target_root, directory);
        list_entries(stream, directory);
    }
    ::closedir(stream);
}

bool plain_name(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// A link is followed and a type the listing does not give is looked up,
// so only these are answered from the listing.
bool known_type(unsigned char type) { return type != DT_LNK && type != DT_UNKNOWN; }

// The text `base / name` gives.
std::string joined(const fs::path& base, const std::string& name) {
    std::string text = base.native();
    if (!text.empty() && !text.ends_with('/')) text += '/';
    text += name;
    return text;
}

ProbedPath below(const fs::path& base, bool base_within, const std::string& name, bool exists,
                 const fs::path& target_root) {
    ProbedPath probed{joined(base, name), base_within, exists};
    // A name below a directory outside the target lies within it only by
    // being its root.
    if (!base_within) probed.within_target = lies_within(fs::path(probed.resolved), target_root);
    return probed;
}

support::Result<ProbedPath> probe_directly(const std::string& path, const fs::path& target_root) {
    ProbedPath probed;
    probed.exists = metadata_readable(path);
    fs::path resolved;
    if (!probed.exists) {
        resolved = normalize_path_lexically(path);
    } else {
        std::error_code error;
        resolved = fs::canonical(path, error);
        if (error)
            return support::fail(fmt::format("Could not canonicalize web import candidate {}: {}", path,
                                             platform::os_error_text(error.value())));
    }
    probed.within_target = lies_within(resolved, target_root);
    probed.resolved = std::move(resolved).native();
    return probed;
}

}  // namespace

// What the parent's listing says of a directory below the target root: its
// canonical path follows from the parent's, or it cannot exist. Nothing when
// the file system has to say it (links, unknown types, the root and above).
std::optional<Directory> ImportProbes::derived_directory(const std::string& text) const {
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos || slash == 0) return std::nullopt;
    const std::shared_ptr<const Directory> listing = record(text.substr(0, slash));
    const Directory& parent = *listing;
    if (!parent.normalized_within || parent.state == Directory::State::Unknown) return std::nullopt;
    Directory derived;
    derived.state = Directory::State::Missing;
    if (parent.state == Directory::State::Missing) return derived;
    const std::string name = text.substr(slash + 1);
    fs::path canonical;
    if (name == "..") {
        canonical = parent.canonical.parent_path();
    } else {
        const auto entry = parent.entries.find(name);
        if (entry == parent.entries.end()) return derived;
        if (!known_type(entry->second)) return std::nullopt;
        if (entry->second != DT_DIR) return derived;
        canonical = parent.canonical / name;
        derived.lister = listing;
    }
    list_directory(text, std::move(canonical), target_root_, derived);
    return derived;
}

ImportProbes::Directory ImportProbes::read_directory(const std::string& text) const {
    std::optional<Directory> derived = derived_directory(text);
    Directory directory = derived ? std::move(*derived) : Directory{};
    directory.normalized = normalize_path_lexically(text);
    directory.normalized_within = lies_within(directory.normalized, target_root_);
    if (derived) return directory;
    if (std::optional<fs::path> canonical = real_path(text)) {
        list_directory(text, std::move(*canonical), target_root_, directory);
    } else if (names_nothing(errno)) {
        directory.state = Directory::State::Missing;
    }
    return directory;
}

ImportProbes::ImportProbes(const fs::path& target_root, std::span<const analysis::ListedDirectory> listings)
    : target_root_(target_root) {
    take_listings(listings);
}

// Each listing becomes the record its directory's own listing would make: a
// directory named by its parent's listing as a plain directory has that
// parent for its "..".
void ImportProbes::take_listings(std::span<const analysis::ListedDirectory> listings) {
    std::vector<std::shared_ptr<const Directory>> records(listings.size());
    for (std::size_t index = 0; index < listings.size(); ++index) {
        const analysis::ListedDirectory& listed = listings[index];
        Directory directory;
        directory.normalized = normalize_path_lexically(listed.path);
        directory.normalized_within = lies_within(directory.normalized, target_root_);
        // A file opened through it shows search permission; else it is asked.
        if (listed.searched || ::access(listed.path.c_str(), X_OK) == 0) {
            take_names(fs::path(listed.path), target_root_, directory);
            for (const auto& [name, type] : listed.names) directory.entries.emplace(name, type);
        }
        const std::shared_ptr<const Directory> parent =
            listed.parent < index ? records[listed.parent] : std::shared_ptr<const Directory>();
        const std::string name = listed.path.substr(listed.path.rfind('/') + 1);
        if (parent && parent->state == Directory::State::Listed) {
            const auto entry = parent->entries.find(name);
            if (entry != parent->entries.end() && entry->second == DT_DIR) directory.lister = parent;
        }
        records[index] = std::make_shared<const Directory>(std::move(directory));
        directories_.try_emplace(listed.path, records[index]);
        if (parent) children_.try_emplace(ChildKey{parent.get(), name}, records[index]);
    }
}

ImportProbes::~ImportProbes() = default;

const Directory& ImportProbes::directory(const std::string& text) const { return *record(text); }

std::shared_ptr<const Directory> ImportProbes::record(const std::string& text) const {
    {
        std::lock_guard lock(mutex_);
        if (auto found = directories_.find(text); found != directories_.end()) return found->second;
    }
    std::shared_ptr<const Directory> read = same_directory(text);
    std::optional<ChildKey> child;
    if (!read) {
        child = child_key(text);
        if (child) {
            std::lock_guard lock(mutex_);
            if (auto found = children_.find(*child); found != children_.end()) read = found->second;
        }
    }
    if (!read) read = std::make_shared<const Directory>(read_directory(text));
    std::lock_guard lock(mutex_);
    if (child) children_.try_emplace(std::move(*child), read);
    // Another worker may have read it meanwhile; both readings are the same.
    return directories_.try_emplace(text, std::move(read)).first->second;
}

// A name below a directory is the same directory whichever text reached
// that directory's record ("G/main/../lib" and "G/lib"): the records a text
// shares are those whose normalized forms agree.
std::optional<ImportProbes::ChildKey> ImportProbes::child_key(const std::string& text) const {
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos || slash == 0) return std::nullopt;
    std::string name = text.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return ChildKey{record(text.substr(0, slash)).get(), std::move(name)};
}

// A directory already read under another text: "X/." (or "X/") is X below
// the target root, and "G/P/.." is G when G's listing named P as a plain
// directory. Imports climb out of every directory, so this spares listing
// each directory once more per name it is reached by.
std::shared_ptr<const Directory> ImportProbes::same_directory(const std::string& text) const {
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos || slash == 0) return nullptr;
    const std::string_view name = std::string_view(text).substr(slash + 1);
    if (!name.empty() && name != "." && name != "..") return nullptr;
    std::shared_ptr<const Directory> parent = record(text.substr(0, slash));
    if (name == "..") return parent->state == Directory::State::Listed ? parent->lister : nullptr;
    if (!parent->normalized_within || parent->state == Directory::State::Unknown) return nullptr;
    return parent;
}

support::Result<ProbedPath> ImportProbes::probe(const std::string& path) const {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return probe_directly(path, target_root_);
    const std::string name = path.substr(slash + 1);
    if (!plain_name(name)) return probe_directly(path, target_root_);
    const Directory& parent = directory(path.substr(0, slash));
    switch (parent.state) {
        case Directory::State::Missing:
            return below(parent.normalized, parent.normalized_within, name, false, target_root_);
        case Directory::State::Listed: {
            const auto entry = parent.entries.find(name);
            if (entry == parent.entries.end())
                return below(parent.normalized, parent.normalized_within, name, false, target_root_);
            if (known_type(entry->second))
                return below(parent.canonical, parent.canonical_within, name, true, target_root_);
            return probe_directly(path, target_root_);
        }
        case Directory::State::Unknown: break;
    }
    return probe_directly(path, target_root_);
}

}  // namespace quorv::web_rules
