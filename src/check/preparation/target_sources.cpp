#include "check/preparation/target_sources.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "analysis/source_candidates.hpp"
#include "check/preparation/test_subjects.hpp"
#include "model/analyzer.hpp"
#include "platform/descriptor_table.hpp"
#include "platform/directory_listing.hpp"
#include "platform/file_bytes.hpp"
#include "platform/worker_pool.hpp"
#include "repository_io/bytecode_cleanup.hpp"
#include "repository_io/relative_path.hpp"
#include "support/parallel.hpp"
#include "support/path_pattern.hpp"
#include "support/permutation.hpp"
#include "support/printable_text.hpp"
#include "support/process_end.hpp"
#include "support/sha256.hpp"
#include "support/unicode.hpp"

namespace quorv::check {
namespace fs = std::filesystem;
namespace {

struct ConfiguredEntry {
    const std::string* text;
    configuration::RootKind scope;
};

std::vector<ConfiguredEntry> configured_entries(const configuration::Configuration& configuration) {
    std::vector<ConfiguredEntry> entries;
    for (const std::string& entry : configuration.roots) entries.push_back({&entry, configuration::RootKind::Runtime});
    for (const std::string& entry : configuration.tests) entries.push_back({&entry, configuration::RootKind::Test});
    for (const std::string& entry : configuration.tooling)
        entries.push_back({&entry, configuration::RootKind::Tooling});
    return entries;
}

// The text after the last "."; a name whose only "." leads has none.
bool is_ignored_directory_name(std::string_view name, model::Analyzer analyzer) {
    const auto& ignored = model::analyzer_descriptor(analyzer).ignored_directories;
    return std::find(ignored.begin(), ignored.end(), name) != ignored.end();
}

bool is_ignored_directory(const fs::path& path, model::Analyzer analyzer) {
    return is_ignored_directory_name(path.filename().native(), analyzer);
}

std::string lossy_text_of(std::string_view path) {
    std::string text = support::unicode::to_valid_utf8(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The same of a text of its own: well-formed, it is its own decoding.
std::string lossy_text_of(std::string&& path) {
    if (!support::unicode::is_valid_utf8(path)) return lossy_text_of(std::string_view(path));
    std::replace(path.begin(), path.end(), '\\', '/');
    return std::move(path);
}

std::string lossy_text(const fs::path& path) { return lossy_text_of(path.generic_string()); }

// The "/"-joined names of `file` below `base`, as texts: asked for every
// source, so plain paths are answered without building paths.
std::optional<std::string> names_below(const std::string& file, const fs::path& base) {
    return repository_io::relative_text(file, base.native());
}

std::string joined_names(std::string_view above, std::string_view below) {
    if (above.empty()) return std::string(below);
    if (below.empty()) return std::string(above);
    std::string text;
    text.reserve(above.size() + 1 + below.size());
    text.append(above).append("/").append(below);
    return text;
}

std::vector<std::string> lossy_names(std::string_view relative) {
    std::vector<std::string> names;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        if (slash != 0) names.push_back(support::unicode::to_valid_utf8(relative.substr(0, slash)));
        if (slash == std::string_view::npos) break;
        relative.remove_prefix(slash + 1);
    }
    return names;
}

// The system's text alone would not say which of thousands of files failed.
std::unexpected<std::string> read_failure(const fs::path& path, const fs::path& repository_root, int error) {
    const auto relative = repository_io::relative_path(path, repository_root);
    return support::fail(fmt::format("Could not read source file {}: {}",
                                     support::escape_control_characters(lossy_text(relative ? *relative : path)),
                                     platform::read_error_text(error)));
}

bool matches_any(std::string_view path, const std::vector<std::string>& globs) {
    return std::any_of(globs.begin(), globs.end(),
                       [&](const std::string& glob) { return support::path_matches_glob(path, glob); });
}

std::vector<std::string> remainder_segments(std::string_view path, std::string_view directory) {
    std::string_view rest;
    if (directory == ".") {
        rest = path;
    } else if (path.size() > directory.size() && path.starts_with(directory) && path[directory.size()] == '/') {
        rest = path.substr(directory.size() + 1);
    }
    std::vector<std::string> segments;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        if (!segment.empty()) segments.emplace_back(segment);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return segments;
}

struct SourceFrame {
    const fs::path& repository_root;
    const fs::path& target_root;
    const configuration::Configuration& configuration;
    std::span<const analysis::ResolvedOwnershipRoot> ownership_roots;
    SourceDigests digests;
    // Whether the walk keeps its listings for an analyzer that asks the file
    // system below the sources again.
    bool keeps_listings;
    // Whether the caller reads what the walk vouches for (`listed_all`,
    // `bytecode_free`), so that it lists the ignored directories too.
    bool vouches = true;
    WalkDescriptors descriptors = WalkDescriptors::Shared;
};

// Colocated web tests live among the production files and are told apart by
// name: the name alone is made a path, which is cheap where a whole path is not.
bool is_colocated_web_test(const configuration::Configuration& configuration, std::string_view file) {
    return model::analyzer_descriptor(configuration.analyzer).chooses_test_layout &&
           configuration.test_layout == configuration::TestLayout::Colocated &&
           is_web_test_file(fs::path(file.substr(file.rfind('/') + 1)));
}

std::size_t component_count(const fs::path& path) {
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

// A walked root and where it lies: a file's names below the repository and
// the target are the root's, then the file's below the root. Listing names
// are never empty, "." or "..", so the joined names are the ones the whole
// path would give.
struct RootPlace {
    const fs::path& root;
    const ConfiguredEntry& entry;
    std::optional<std::string> below_repository;
    std::optional<std::string> below_target;
    std::size_t depth;

    RootPlace(const SourceFrame& frame, const fs::path& walked, const ConfiguredEntry& configured)
        : root(walked),
          entry(configured),
          below_repository(names_below(walked.native(), frame.repository_root)),
          below_target(names_below(walked.native(), frame.target_root)),
          depth(component_count(walked)) {}
};

// A located source and its names below its walked root, not yet lossy.
struct Located {
    LocatedSource source;
    std::string root_relative;
};

// `bytes` is what reading `file` gave. The file's path stays text: a path
// object parses its names into a list of their own, which cost a web
// tree's walk as much as the rest of its records.
support::Result<Located> locate_source(const SourceFrame& frame, const RootPlace& place, std::string file,
                                       std::expected<std::string, int> bytes) {
    Located located;
    LocatedSource& source = located.source;
    if (!bytes) return read_failure(fs::path(file), frame.repository_root, bytes.error());
    source.contents = std::move(*bytes);
    auto root_relative = names_below(file, place.root);
    if (!place.below_repository || !place.below_target || !root_relative) return support::fail("prefix not found");
    source.repository_path = lossy_text_of(joined_names(*place.below_repository, *root_relative));
    source.path = lossy_text_of(joined_names(*place.below_target, *root_relative));
    source.scope = place.entry.scope;
    if (is_colocated_web_test(frame.configuration, file)) source.scope = configuration::RootKind::Test;
    source.root_depth = place.depth;
    source.absolute_path = std::move(file);
    located.root_relative = std::move(*root_relative);
    return located;
}

// Records of one kind are built by one of these.
support::Result<LocatedSource> build_record(const SourceFrame& frame, const RootPlace& place, std::string file,
                                            std::expected<std::string, int> bytes, const LocatedSource*) {
    auto located = locate_source(frame, place, std::move(file), std::move(bytes));
    if (!located) return std::unexpected(std::move(located.error()));
    return std::move(located->source);
}

support::Result<analysis::SourceFile> build_record(const SourceFrame& frame, const RootPlace& place, std::string file,
                                                   std::expected<std::string, int> bytes, const analysis::SourceFile*) {
    auto located = locate_source(frame, place, std::move(file), std::move(bytes));
    if (!located) return std::unexpected(std::move(located.error()));
    const fs::path& root = place.root;
    const ConfiguredEntry& entry = place.entry;
    analysis::SourceFile source;
    source.contents = std::move(located->source.contents);
    source.repository_path = std::move(located->source.repository_path);
    source.path = std::move(located->source.path);
    source.scope = located->source.scope;
    source.absolute_path = fs::path(std::move(located->source.absolute_path));
    const fs::path& file_path = source.absolute_path;
    source.relative_parts = lossy_names(located->root_relative);
    const model::Analyzer analyzer = frame.configuration.analyzer;
    if (matches_any(source.path, frame.configuration.generated)) {
        source.purpose = analysis::SourcePurpose::Generated;
    } else if (!analysis::is_direct_source(file_path, analyzer)) {
        source.purpose = analysis::SourcePurpose::Support;
    }
    if (source.scope == configuration::RootKind::Runtime) {
        if (const analysis::ResolvedOwnershipRoot* owner = find_ownership_root(source.path, frame.ownership_roots)) {
            source.ownership_root = owner->ownership_root;
            source.ownership_root_declaration = owner->ownership_root_declaration;
            source.ownership_relative_parts = remainder_segments(source.path, owner->ownership_root);
        }
    }
    if (frame.digests == SourceDigests::Computed) source.digest = support::sha256_hex(source.contents);
    source.target_name = frame.configuration.target_name.value_or("");
    source.resolved_root = root;
    source.scope_root = *entry.text;
    source.backend_identity = std::string(model::analyzer_descriptor(analyzer).parser_contract);
    source.analyzer = analyzer;
    return source;
}

template <class Record>
support::Result<Record> build_record(const SourceFrame& frame, const RootPlace& place, std::string file,
                                     std::expected<std::string, int> bytes) {
    return build_record(frame, place, std::move(file), std::move(bytes), static_cast<const Record*>(nullptr));
}

// A candidate file as the walk found it: its path and what reading it gave.
// The record is built later, once, in its final place.
struct FoundFile {
    std::string path;
    std::expected<std::string, int> bytes;
};

// What a directory's listing held, in listing order: its candidate files,
// read, and its subdirectories; then why the listing stopped early, if it
// did.
struct WalkedDirectory {
    std::vector<std::variant<FoundFile, std::unique_ptr<WalkedDirectory>>> items;
    std::optional<std::error_code> failure;
    // Its whole listing, kept when the analyzer asks for it.
    std::optional<analysis::ListedDirectory> listing;
};

constexpr std::string_view kBytecodeCacheName = "__pycache__";

// The cache identity reads a ".pyi" file wherever it lies.
bool has_stub_name(std::string_view name) { return name.size() > 4 && name.ends_with(".pyi"); }

// Whether `left` comes before `right` among one directory's kept entries,
// (directory, name), in the order of the paths below them: a directory's
// name as if followed by "/". A walk in this order lists its files sorted.
bool walks_before(const std::pair<bool, std::string>& left, const std::pair<bool, std::string>& right) {
    const std::string_view x = left.second;
    const std::string_view y = right.second;
    const std::size_t common = std::min(x.size(), y.size());
    if (const int by_text = x.substr(0, common).compare(y.substr(0, common)); by_text != 0) return by_text < 0;
    if (x.size() == y.size()) return false;
    // One name begins the other: the shorter ends there, or goes on with "/".
    // Bytes compare unsigned, as the paths' texts do.
    constexpr auto slash = static_cast<unsigned char>('/');
    if (x.size() < y.size()) return !left.first || slash < static_cast<unsigned char>(y[common]);
    return right.first && static_cast<unsigned char>(x[common]) < slash;
}

// Lists each directory and reads its files on the workers (on this thread,
// one directory after another, while the pool is held back); links are not
// followed and ignored directories not entered.
class SourceWalk {
public:
    SourceWalk(model::Analyzer analyzer, const fs::path& root, bool keeps_listings, bool scans_ignored,
               WalkDescriptors descriptors)
        : analyzer_(analyzer),
          root_(root),
          keeps_listings_(keeps_listings),
          scans_ignored_(scans_ignored),
          own_tables_(descriptors == WalkDescriptors::PerThread) {}

    void run(WalkedDirectory& top) {
        list(top, root_.native());
        tasks_.wait();
    }

    bool listed_all() const { return !passed_over_.load(std::memory_order_relaxed); }
    // Whether the bytecode clean-up below the root would remove nothing: it
    // walks every directory but links, ignored ones too, and this walk
    // listed each of them and met no "__pycache__".
    bool bytecode_free() const {
        return !unlisted_.load(std::memory_order_relaxed) && !saw_bytecode_cache_.load(std::memory_order_relaxed);
    }

private:
    // An ignored directory holds no sources, but the clean-up and the cache
    // identity walk it: its names are listed, and nothing below it is read
    // or kept. What they would find there and this walk cannot vouch for
    // counts as passed over, as in the directories with sources.
    void scan(std::string path) {
        take_own_table();
        platform::DirectoryListing listing(path);
        if (!listing.is_open()) {
            pass_over_unlisted();
            return;
        }
        while (const dirent* entry = listing.next_named()) {
            const std::string_view name = entry->d_name;
            const std::optional<platform::ListedType> type = platform::listed_type(listing.descriptor(), *entry);
            note_for_cleanup(name, type);
            if (!type || type == platform::ListedType::Link || has_stub_name(name))
                passed_over_.store(true, std::memory_order_relaxed);
            if (type == platform::ListedType::Directory)
                tasks_.run([this, below_path = platform::path_below(path, name)] { scan(below_path); });
        }
        if (listing.read_error() != 0) pass_over_unlisted();
    }

    void pass_over_unlisted() {
        unlisted_.store(true, std::memory_order_relaxed);
        passed_over_.store(true, std::memory_order_relaxed);
    }

    // An entry of unknown type may be a directory the clean-up enters.
    void note_for_cleanup(std::string_view name, std::optional<platform::ListedType> type) {
        if (name == kBytecodeCacheName) saw_bytecode_cache_.store(true, std::memory_order_relaxed);
        if (!type) unlisted_.store(true, std::memory_order_relaxed);
    }

    void list(WalkedDirectory& into, std::string path) {
        take_own_table();
        platform::DirectoryListing listing(path);
        if (!listing.is_open()) {
            into.failure = std::error_code(errno, std::generic_category());
            return;
        }
        const int descriptor = listing.descriptor();
        if (keeps_listings_) into.listing.emplace().path = path;
        // The kept names first, so that the items are placed once.
        std::vector<std::pair<bool, std::string>> kept;
        while (const dirent* entry = listing.next_named()) {
            const std::string_view name = entry->d_name;
            if (into.listing) into.listing->names.emplace_back(name, entry->d_type);
            // An entry that cannot be looked at is passed over.
            const std::optional<platform::ListedType> type = platform::listed_type(descriptor, *entry);
            note_for_cleanup(name, type);
            const bool directory = type == platform::ListedType::Directory;
            if (directory && !is_ignored_directory_name(name, analyzer_)) {
                kept.emplace_back(true, name);
            } else if (type == platform::ListedType::RegularFile &&
                       analysis::is_source_candidate_name(name, analyzer_)) {
                kept.emplace_back(false, name);
            } else if (directory && scans_ignored_ && name != kBytecodeCacheName) {
                tasks_.run([this, below_path = platform::path_below(path, name)] { scan(below_path); });
            } else if (directory || !type || type == platform::ListedType::Link) {
                passed_over_.store(true, std::memory_order_relaxed);
            }
            if (has_stub_name(name)) passed_over_.store(true, std::memory_order_relaxed);
        }
        if (listing.read_error() != 0) into.failure = std::error_code(listing.read_error(), std::generic_category());
        std::sort(kept.begin(), kept.end(), walks_before);
        into.items.reserve(kept.size());
        std::vector<std::pair<std::size_t, const std::string*>> files;
        for (const auto& [is_directory, name] : kept) {
            if (!is_directory) {
                files.emplace_back(into.items.size(), &name);
                into.items.emplace_back(FoundFile{platform::path_below(path, name), std::string()});
                continue;
            }
            auto& below = std::get<std::unique_ptr<WalkedDirectory>>(
                into.items.emplace_back(std::make_unique<WalkedDirectory>()));
            tasks_.run([this, directory = below.get(), below_path = platform::path_below(path, name)] {
                list(*directory, below_path);
            });
        }
        read_files(into, path, descriptor, files);
        if (into.listing)
            into.listing->searched = std::any_of(files.begin(), files.end(), [&](const auto& file) {
                return std::get<FoundFile>(into.items[file.first]).bytes.has_value();
            });
    }

    // The bytes read here while the pool is held back.
    static void count_read_on_this_thread(const WalkedDirectory& into,
                                          std::span<const std::pair<std::size_t, const std::string*>> files) {
        std::size_t bytes = 0;
        for (const auto& file : files)
            if (const auto& read = std::get<FoundFile>(into.items[file.first]).bytes) bytes += read->size();
        platform::count_read_while_held_back(bytes);
    }

    void take_own_table() const {
        if (own_tables_) platform::use_own_descriptor_table();
    }

    // The listing's files, each into its slot. Where the threads keep
    // tables of their own, the lister's descriptor is valid on it alone: a
    // stretch of files another thread takes opens the directory again
    // there, so the stretches are long enough that most directories are
    // read whole by their lister.
    void read_files(WalkedDirectory& into, const std::string& path, int descriptor,
                    std::span<const std::pair<std::size_t, const std::string*>> files) {
        if (!own_tables_) {
            support::for_each_index(files.size(), [&](std::size_t index) {
                const auto& [slot, name] = files[index];
                std::get<FoundFile>(into.items[slot]).bytes = platform::read_listed_file_at(descriptor, name->c_str());
            });
            if (support::pool_held_back()) count_read_on_this_thread(into, files);
            return;
        }
        // Only a walk whose pool is set up from the start keeps tables of its own.
        const std::thread::id lister = std::this_thread::get_id();
        oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::size_t>(0, files.size(), kFilesAStretch),
                                  [&](const oneapi::tbb::blocked_range<std::size_t>& range) {
                                      const bool lists = std::this_thread::get_id() == lister;
                                      read_stretch(into, path, lists ? descriptor : -1,
                                                   files.subspan(range.begin(), range.size()));
                                  });
    }

    // The files of one stretch through `descriptor`, or through the
    // directory opened again on this thread where that is -1; a directory
    // that cannot be opened again fails each of its files as their opening
    // would have.
    void read_stretch(WalkedDirectory& into, const std::string& path, int descriptor,
                      std::span<const std::pair<std::size_t, const std::string*>> files) {
        std::optional<platform::DirectoryListing> reopened;
        int failure = 0;
        if (descriptor < 0) {
            take_own_table();
            reopened.emplace(path);
            descriptor = reopened->descriptor();
            failure = errno;
        }
        for (const auto& [slot, name] : files)
            std::get<FoundFile>(into.items[slot]).bytes =
                descriptor < 0 ? std::unexpected(failure) : platform::read_listed_file_at(descriptor, name->c_str());
    }

    static constexpr std::size_t kFilesAStretch = 16;

    model::Analyzer analyzer_;
    const fs::path& root_;
    support::TaskGroup tasks_;
    std::atomic<bool> passed_over_{false};
    std::atomic<bool> saw_bytecode_cache_{false};
    std::atomic<bool> unlisted_{false};
    bool keeps_listings_;
    bool scans_ignored_;
    bool own_tables_;
};

// The kept listings below `directory` in walk order, each after the one
// that named it.
void take_listings(WalkedDirectory& directory, std::size_t parent, analysis::DirectoryListings& listings) {
    if (!directory.listing || directory.failure) return;
    const std::size_t index = listings.size();
    directory.listing->parent = parent;
    listings.push_back(std::move(*directory.listing));
    for (auto& item : directory.items)
        if (auto* below = std::get_if<std::unique_ptr<WalkedDirectory>>(&item)) take_listings(**below, index, listings);
}

// The found files in walk order, depth first, up to the first directory
// that could not be listed to its end; that directory's failure, if any.
std::optional<std::error_code> take_walked(WalkedDirectory& directory, std::vector<FoundFile*>& files) {
    for (auto& item : directory.items) {
        if (auto* file = std::get_if<FoundFile>(&item)) {
            files.push_back(file);
        } else if (auto failure = take_walked(*std::get<std::unique_ptr<WalkedDirectory>>(item), files)) {
            return failure;
        }
    }
    return directory.failure;
}

// Builds the records of `files` on the workers, each in its place at the end
// of `sources`. The first failure in walk order is the one reported, a file
// that fails to read or a directory that cannot be listed, as a walk that
// stopped at it would.
template <class Record>
support::Status build_walked(const SourceFrame& frame, const RootPlace& place, std::span<FoundFile* const> files,
                             std::optional<std::error_code> listing_failure, std::vector<Record>& sources,
                             const std::function<std::unexpected<std::string>(const std::error_code&)>& walk_error) {
    const std::size_t first = sources.size();
    // The first entry's records go to fresh storage faulted in on the
    // workers: one thread touching their pages one by one cost as much as
    // building them.
    if (first == 0)
        sources = support::fresh_vector_in_parallel<Record>(files.size());
    else
        sources.resize(first + files.size());
    // Failures are rare: the first in walk order is kept as they come, not
    // looked for in a slot a file, a block one thread clears and scans.
    std::mutex failure_lock;
    std::optional<std::pair<std::size_t, std::string>> first_failure;
    support::for_each_index(files.size(), [&](std::size_t index) {
        FoundFile& found = *files[index];
        auto built = build_record<Record>(frame, place, std::move(found.path), std::move(found.bytes));
        if (built) {
            sources[first + index] = std::move(*built);
            return;
        }
        const std::lock_guard held(failure_lock);
        if (!first_failure || index < first_failure->first) first_failure.emplace(index, std::move(built.error()));
    });
    if (first_failure) return std::unexpected(std::move(first_failure->second));
    if (listing_failure) return walk_error(*listing_failure);
    return {};
}

// Whether the bytecode clean-up after a check removes nothing below this
// entry: it walks none of it, or its start is no directory it could open,
// or it starts where the source walk listed everything (`listed`, when that
// walk met no "__pycache__"). It opens each name without following links,
// so it starts there only when the listed directory's canonical path is
// those names.
bool cleanup_removes_nothing(const SourceFrame& frame, const ConfiguredEntry& entry, const fs::path* listed) {
    const auto names = repository_io::cleanup_directory_names(frame.configuration.root, *entry.text);
    if (!names) return true;
    std::string start = frame.repository_root.native();
    for (const std::string& name : *names) start.append("/").append(name);
    if (listed != nullptr) return start == listed->native();
    struct stat status {};
    if (::lstat(start.c_str(), &status) != 0) return errno == ENOENT || errno == ENOTDIR;
    return !S_ISDIR(status.st_mode);
}

template <class Record>
support::Status walk_configured_entry(const SourceFrame& frame, const ConfiguredEntry& entry,
                                      std::vector<Record>& sources, WalkedSources& walked) {
    bool& listed_all = walked.listed_all;
    // Until this entry's walk shows otherwise, the clean-up may have work here.
    const bool bytecode_free = std::exchange(walked.bytecode_free, false);
    if (bytecode_free) walked.bytecode_free = cleanup_removes_nothing(frame, entry, nullptr);
    const fs::path joined = frame.target_root / *entry.text;
    std::error_code error;
    fs::path root = joined;
    const bool exists = fs::exists(joined, error);
    if (exists) {
        root = fs::canonical(joined, error);
        if (error)
            return support::fail(
                fmt::format("Could not resolve configured source root {}: {}", *entry.text, error.message()));
    }
    if (!repository_io::relative_path(root, frame.target_root))
        return support::fail(fmt::format("Configured source root must resolve inside the target: {}", *entry.text));
    if (!exists) return {};

    const model::Analyzer analyzer = frame.configuration.analyzer;
    auto walk_error = [&](const std::error_code& code) {
        return support::fail(fmt::format("Could not discover sources under {}: {}",
                                         support::escape_control_characters(*entry.text), code.message()));
    };
    fs::file_status root_status = fs::symlink_status(root, error);
    if (error) return walk_error(error);
    if (!fs::is_directory(root_status)) {
        // A FIFO, socket or device is no source: reading one could wait for ever.
        if (!fs::is_regular_file(root_status) || !analysis::is_source_candidate(root, analyzer)) return {};
        auto source =
            build_record<Record>(frame, RootPlace(frame, root, entry), root.native(), platform::read_file_bytes(root));
        if (!source) return std::unexpected(std::move(source.error()));
        sources.push_back(std::move(*source));
        return {};
    }
    // The root is the walk's first entry, so the prune rule applies to it too.
    if (is_ignored_directory(root, analyzer)) {
        listed_all = false;
        return {};
    }
    WalkedDirectory top;
    SourceWalk walk(analyzer, root, frame.keeps_listings, frame.vouches, frame.descriptors);
    walk.run(top);
    listed_all = listed_all && walk.listed_all();
    if (bytecode_free && walk.bytecode_free()) walked.bytecode_free = cleanup_removes_nothing(frame, entry, &root);
    take_listings(top, analysis::ListedDirectory::kNoParent, walked.listings);
    std::vector<FoundFile*> files;
    const std::optional<std::error_code> listing_failure = take_walked(top, files);
    auto built = build_walked(frame, RootPlace(frame, root, entry), files, listing_failure, sources, walk_error);
    // A node a directory, made on the workers: taking them apart one by one
    // was a serial stretch of the walk.
    support::drop_at_process_end(std::move(top.items));
    return built;
}

std::size_t root_depth(const analysis::SourceFile& source) { return component_count(source.resolved_root); }
std::size_t root_depth(const LocatedSource& source) { return source.root_depth; }

// Sorted by their indices: the records are large, and sorting them whole
// would move each through a fresh buffer.
template <class Record>
void sort_and_deduplicate(std::vector<Record>& sources) {
    // One root's walk gives its paths sorted already, unless lossy names
    // reorder them.
    const auto out_of_order = std::adjacent_find(
        sources.begin(), sources.end(),
        [](const Record& left, const Record& right) { return !(left.repository_path < right.repository_path); });
    if (out_of_order == sources.end()) return;
    std::vector<std::size_t> order(sources.size());
    for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
    // Ties keep the walk's order, as a stable sort would, without its buffer.
    std::sort(order.begin(), order.end(), [&](std::size_t left_index, std::size_t right_index) {
        const Record& left = sources[left_index];
        const Record& right = sources[right_index];
        if (const int by_path = left.repository_path.compare(right.repository_path); by_path != 0) return by_path < 0;
        const std::size_t left_depth = root_depth(left);
        const std::size_t right_depth = root_depth(right);
        if (left_depth != right_depth) return left_depth > right_depth;
        return left_index < right_index;
    });
    support::permute_in_place(sources, order);
    auto last = std::unique(sources.begin(), sources.end(), [](const Record& left, const Record& right) {
        return left.repository_path == right.repository_path;
    });
    sources.erase(last, sources.end());
}

}  // namespace

namespace {

// The records of every configured entry into `sources`, sorted, one a path.
template <class Record>
support::Status walk_entries(const SourceFrame& frame, std::vector<Record>& sources, WalkedSources& walked) {
    for (const ConfiguredEntry& entry : configured_entries(frame.configuration)) {
        if (auto status = walk_configured_entry(frame, entry, sources, walked); !status) return status;
    }
    sort_and_deduplicate(sources);
    return {};
}

support::Result<WalkedSources> walk_sources(const SourceFrame& frame) {
    WalkedSources walked;
    if (auto status = walk_entries(frame, walked.files, walked); !status)
        return std::unexpected(std::move(status.error()));
    assign_test_subjects(walked.files, frame.configuration, frame.ownership_roots);
    return walked;
}

// Whether a source at `path` (below the target) is inside the evaluation scope.
bool is_evaluated(std::string_view path, const configuration::EvaluationScope& scope) {
    return (scope.include.empty() || matches_any(path, scope.include)) && !matches_any(path, scope.exclude);
}

}  // namespace

support::Result<WalkedSources> walk_target_sources(const fs::path& repository_root, const fs::path& target_root,
                                                   const configuration::Configuration& configuration,
                                                   std::span<const analysis::ResolvedOwnershipRoot> ownership_roots,
                                                   SourceDigests digests) {
    const model::AnalyzerDescriptor& analyzer = model::analyzer_descriptor(configuration.analyzer);
    return walk_sources({repository_root, target_root, configuration, ownership_roots, digests,
                         analyzer.resolves_imports_on_disk || analyzer.walks_inputs_beside_sources});
}

// The records alone: no import is resolved from this walk, and nothing reads
// what it vouches for.
support::Result<std::vector<analysis::SourceFile>> resolve_target_sources(
    const fs::path& repository_root, const fs::path& target_root, const configuration::Configuration& configuration,
    std::span<const analysis::ResolvedOwnershipRoot> ownership_roots, SourceDigests digests) {
    auto walked = walk_sources({repository_root, target_root, configuration, ownership_roots, digests, false, false});
    if (!walked) return std::unexpected(std::move(walked.error()));
    return std::move(walked->files);
}

support::Result<std::vector<LocatedSource>> locate_target_sources(const fs::path& repository_root,
                                                                  const fs::path& target_root,
                                                                  const configuration::Configuration& configuration,
                                                                  WalkDescriptors descriptors) {
    // Nothing reads what this walk vouches for: ignored directories stay unlisted.
    const SourceFrame frame{repository_root,        target_root, configuration, {},
                            SourceDigests::Skipped, false,       false,         descriptors};
    std::vector<LocatedSource> sources;
    WalkedSources walked;
    if (auto status = walk_entries(frame, sources, walked); !status) return std::unexpected(std::move(status.error()));
    if (model::analyzer_descriptor(configuration.analyzer).drops_unevaluated_sources)
        std::erase_if(
            sources, [&](const LocatedSource& source) { return !is_evaluated(source.path, configuration.evaluation); });
    return sources;
}

EvaluatedSources partition_target_sources(std::vector<analysis::SourceFile> files,
                                          const configuration::Configuration& configuration) {
    auto inside = [&](const analysis::SourceFile& file) { return is_evaluated(file.path, configuration.evaluation); };
    EvaluatedSources evaluated;
    const model::Analyzer analyzer = configuration.analyzer;
    // In place: the records are large, and a second vector of them would be
    // fresh memory touched once.
    if (model::analyzer_descriptor(analyzer).drops_unevaluated_sources) {
        evaluated.excluded = std::erase_if(files, [&](const analysis::SourceFile& file) { return !inside(file); });
        evaluated.files = std::move(files);
        return evaluated;
    }
    for (analysis::SourceFile& file : files) {
        const bool tested = file.purpose == analysis::SourcePurpose::Direct ||
                            (file.purpose == analysis::SourcePurpose::Support &&
                             !analysis::is_declaration_source(file.absolute_path, analyzer));
        if (tested && !inside(file)) {
            file.purpose = analysis::SourcePurpose::Excluded;
            ++evaluated.excluded;
        }
    }
    evaluated.files = std::move(files);
    return evaluated;
}

}  // namespace quorv::check
