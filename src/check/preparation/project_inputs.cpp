/*
 * Gathers the project files that a check depends on besides its sources, each with its canonical
 * path, its names relative to repository and target, and a content digest. collect_project_inputs
 * starts from the analyzer driver's own inputs and, unless the analyzer's descriptor ends it
 * there, adds custom rule files and then their tests, sorting and dropping repeats after each
 * step. The collectors share walk_plain_files for finding files and read_project_input for loading
 * them; the Rust one also reuses sources and directory listings already in memory, and reads in
 * parallel.
 */
#include "check/preparation/project_inputs.hpp"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <span>
#include <unordered_map>

#include <fmt/format.h>

#include "check/driver/analyzer_driver.hpp"
#include "check/preparation/custom_rule_inputs.hpp"
#include "configuration/custom_rule_selection.hpp"
#include "model/analyzer.hpp"
#include "platform/file_bytes.hpp"
#include "platform/os_error.hpp"
#include "repository_io/relative_path.hpp"
#include "support/parallel.hpp"
#include "support/sha256.hpp"
#include "support/unicode.hpp"

namespace quorv::check {
namespace fs = std::filesystem;
namespace {

// Different names can give the same text: on a POSIX system the file `a\b.rs` and the path
// `a/b.rs` both become `a/b.rs`. The exact name stays in `absolute_path`.
std::string lossy_text(const fs::path& path) {
    std::string text = support::unicode::to_valid_utf8(path.generic_string());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

support::Result<std::string> read_bytes(const fs::path& path) {
    auto bytes = platform::read_file_bytes(path);
    // The not-a-regular-file code has its own wording; other codes are turned into text as
    // operating system errors.
    if (!bytes)
        return support::fail(bytes.error() == platform::kNotRegularFile ? platform::read_error_text(bytes.error())
                                                                        : platform::os_error_text(bytes.error()));
    return std::move(*bytes);
}

// Cargo inputs never come from build output or version control.
bool is_cargo_pruned(const fs::path& path) {
    // Looks at the last component alone, so a plain file named `target` is dropped like a
    // directory of that name, at any depth below the start of the walk.
    const fs::path name = path.filename();
    return name == "target" || name == ".git";
}

bool is_cargo_input(const fs::path& path) {
    const fs::path name = path.filename();
    return name == "Cargo.toml" || name == "Cargo.lock" || path.extension() == ".rs";
}

// A selector covers the rule when it is a prefix of its code.
bool covers_test_coverage_rule(const std::vector<std::string>& selectors) {
    // `QFR` and `QFR70` cover the code, and so does an empty selector; `QFR708` and anything
    // longer than the code do not.
    constexpr std::string_view code = "QFR707";
    return std::any_of(selectors.begin(), selectors.end(),
                       [&](const std::string& selector) { return code.starts_with(selector); });
}

// Tells whether the coverage rule can report, which is when the test files matter. `ignore`
// outranks the other lists: with `QFR` selected and `QFR7` ignored the answer is false. A `warn`
// selector counts just when warnings are shown.
bool custom_rule_tests_count(const configuration::Configuration& configuration, bool show_warnings) {
    if (!configuration::has_custom_rule_sources(configuration)) return false;
    if (covers_test_coverage_rule(configuration.ignore)) return false;
    return covers_test_coverage_rule(configuration.select) ||
           (show_warnings && covers_test_coverage_rule(configuration.warn));
}

void append(std::vector<analysis::ProjectInput>& inputs, std::vector<analysis::ProjectInput> more) {
    inputs.insert(inputs.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

namespace {

// The entry's type, links not followed, as a listing gave it; the file
// system is asked only where the listing does not say.
fs::file_type listed_file_type(const fs::path& path, unsigned char type) {
    // Some file systems leave the type as DT_UNKNOWN, which needs a query of its own; if that
    // fails, the type matches neither directory nor file and the entry is skipped. Sockets, pipes
    // and devices are skipped through the default case.
    switch (type) {
        case DT_DIR: return fs::file_type::directory;
        case DT_REG: return fs::file_type::regular;
        case DT_LNK: return fs::file_type::symlink;
        case DT_UNKNOWN: {
            std::error_code error;
            return fs::symlink_status(path, error).type();
        }
        default: return fs::file_type::unknown;
    }
}

// Depth first, each directory's entries in listing order, every directory
// entered as soon as it is met: the order a recursive directory iterator
// gives. A directory the source walk listed is answered from its listing.
class PlainFileWalk {
public:
    PlainFileWalk(const std::function<bool(const fs::path&)>& pruned,
                  const std::function<support::Status(const fs::path&)>& take, std::string_view error_message,
                  std::span<const analysis::ListedDirectory> listings)
        : pruned_(pruned), take_(take), error_message_(error_message) {
        listed_.reserve(listings.size());
        // Keeps pointers into `listings`, which must outlive the walk. If a path is listed twice,
        // emplace keeps the first.
        for (const analysis::ListedDirectory& listing : listings) listed_.emplace(listing.path, &listing);
    }

    support::Status walk(const fs::path& directory) {
        // The match is on the exact spelling of the path. Another spelling of the same directory
        // is a miss, which costs a read from disk but finds the entries all the same.
        if (auto found = listed_.find(directory.native()); found != listed_.end()) {
            for (const auto& [name, type] : found->second->names) {
                fs::path path = directory / name;
                if (auto visited = visit(path, listed_file_type(path, type)); !visited) return visited;
            }
            return {};
        }
        std::error_code error;
        fs::directory_iterator listing(directory, error);
        if (error) return walk_error(error);
        for (; listing != fs::directory_iterator(); listing.increment(error)) {
            if (error) return walk_error(error);
            if (auto visited = visit(listing->path(), entry_type(*listing)); !visited) return visited;
        }
        // A failed increment turns the iterator into the end iterator and so leaves the loop.
        // Without this test a listing cut short would pass for a complete one.
        if (error) return walk_error(error);
        return {};
    }

private:
    static fs::file_type entry_type(const fs::directory_entry& entry) {
        std::error_code error;
        // Links must be tested first, because is_directory and is_regular_file follow them: a link
        // to a parent directory would otherwise be walked again and again.
        if (entry.is_symlink(error)) return fs::file_type::symlink;
        if (error) return fs::file_type::unknown;
        return entry.is_directory(error)      ? fs::file_type::directory
               : entry.is_regular_file(error) ? fs::file_type::regular
                                              : fs::file_type::unknown;
    }

    support::Status visit(const fs::path& path, fs::file_type type) {
        // Pruning comes before the type is looked at, so a pruned directory is not opened. An
        // error from a nested walk or from `take_` passes straight up and ends the whole walk.
        if (pruned_ && pruned_(path)) return {};
        if (type == fs::file_type::directory) return walk(path);
        if (type == fs::file_type::regular) return take_(path);
        return {};
    }

    std::unexpected<std::string> walk_error(const std::error_code& error) const {
        // The pattern is checked at run time instead of at compile time, so callers must pass a
        // valid one; its single argument is the system's error text.
        return support::fail(fmt::format(fmt::runtime(error_message_), platform::os_error_text(error.value())));
    }

    // Both callbacks are held by reference and must live as long as the walk, which they do while
    // walk_plain_files runs the walker within one expression.
    const std::function<bool(const fs::path&)>& pruned_;
    const std::function<support::Status(const fs::path&)>& take_;
    std::string_view error_message_;
    std::unordered_map<std::string, const analysis::ListedDirectory*> listed_;
};

}  // namespace

// An empty `pruned` keeps everything. The starting directory itself is not put to `pruned` or
// tested for being a link, so a target root that is named `target` is still walked.
support::Status walk_plain_files(const fs::path& directory, const std::function<bool(const fs::path&)>& pruned,
                                 const std::function<support::Status(const fs::path&)>& take,
                                 std::string_view error_message, std::span<const analysis::ListedDirectory> listings) {
    return PlainFileWalk(pruned, take, error_message, listings).walk(directory);
}

support::Result<analysis::ProjectInput> read_project_input(const fs::path& file, const fs::path& repository_root,
                                                           const fs::path& target_root) {
    std::error_code error;
    // Links are resolved before the two containment tests below, so they judge where the file
    // really is and not where it was named.
    fs::path canonical = fs::canonical(file, error);
    if (error) return support::fail(platform::os_error_text(error.value()));
    auto contents = read_bytes(canonical);
    if (!contents) return std::unexpected(std::move(contents.error()));
    auto repository_path = repository_io::relative_path(canonical, repository_root);
    if (!repository_path)
        return support::fail(fmt::format("Rust project input escapes the repository: {}", canonical.string()));
    auto path = repository_io::relative_path(canonical, target_root);
    if (!path) return support::fail(fmt::format("Rust project input escapes the target: {}", canonical.string()));

    analysis::ProjectInput input;
    input.absolute_path = std::move(canonical);
    input.repository_path = lossy_text(*repository_path);
    input.path = lossy_text(*path);
    // The digest must be taken before the contents are moved out on the next line.
    input.digest = support::sha256_hex(*contents);
    input.contents = std::move(*contents);
    return input;
}

// The input of a file the target's sources already hold, or an error when
// they hold none. `file` is canonical already: the walk starts at the
// canonical target root and follows no link, so its names are real ones,
// and asking the file system again would cost a call per component.
support::Result<analysis::ProjectInput> held_project_input(
    const fs::path& file, const fs::path& repository_root, const fs::path& target_root,
    const std::unordered_map<std::string, const analysis::SourceFile*>& held) {
    // collect_rust_project_inputs answers any failure here by reading the file from disk, so these
    // texts do not reach the user from there.
    if (held.empty()) return support::fail("no held sources");
    fs::path canonical = file.lexically_normal();
    // The map's keys are normalized in the same way; without that, a path with a `.` or `..` part
    // would miss its source.
    auto found = held.find(canonical.native());
    if (found == held.end()) return support::fail("not a held source");
    const analysis::SourceFile& source = *found->second;
    auto repository_path = repository_io::relative_path(canonical, repository_root);
    auto path = repository_io::relative_path(canonical, target_root);
    if (!repository_path || !path) return support::fail("not a held source");
    analysis::ProjectInput input;
    input.absolute_path = std::move(canonical);
    input.repository_path = lossy_text(*repository_path);
    input.path = lossy_text(*path);
    // A digest the source already carries is reused; the bytes are hashed just when it is empty.
    input.digest = source.digest.empty() ? support::sha256_hex(source.contents.view()) : source.digest;
    // The bytes stay with the source: nothing reads a Rust input's contents,
    // and a copy of every source is the size of the whole tree.
    return input;
}

support::Result<std::vector<analysis::ProjectInput>> collect_rust_project_inputs(
    const fs::path& repository_root, const fs::path& target_root, std::span<const analysis::SourceFile> sources,
    std::span<const analysis::ListedDirectory> listings) {
    // Points into `sources`, which must stay in place until the reads finish. The map is complete
    // before the workers start and is not changed afterwards, so they can share it without a lock.
    std::unordered_map<std::string, const analysis::SourceFile*> held;
    held.reserve(sources.size());
    for (const analysis::SourceFile& source : sources)
        held.emplace(source.absolute_path.lexically_normal().native(), &source);
    // The walk lists the inputs; they are read on the workers, and the first
    // problem in walk order is the one reported, as a serial read would.
    std::vector<fs::path> files;
    // The result is kept and not tested yet: files found before a walk failure still have to be
    // read, since one of them may hold the earlier problem.
    auto walked = walk_plain_files(
        target_root, is_cargo_pruned,
        [&](const fs::path& file) -> support::Status {
            if (is_cargo_input(file)) files.push_back(file);
            return {};
        },
        "Could not discover Cargo inputs: {}", listings);
    std::vector<support::Result<analysis::ProjectInput>> read =
        support::ordered_parallel_map(std::span(files), [&](const fs::path& file) {
            auto input = held_project_input(file, repository_root, target_root, held);
            // Files that are not held go to disk, and this result, good or bad, replaces the first
            // one.
            if (!input) input = read_project_input(file, repository_root, target_root);
            return input;
        });
    std::vector<analysis::ProjectInput> inputs;
    inputs.reserve(read.size());
    for (support::Result<analysis::ProjectInput>& input : read) {
        if (!input) return std::unexpected(std::move(input.error()));
        inputs.push_back(std::move(*input));
    }
    // Tested after the reads to keep walk order: if `a.rs` cannot be read and the later directory
    // `b` cannot be opened, the error for `a.rs` is the one returned.
    if (!walked) return std::unexpected(std::move(walked.error()));
    return inputs;
}

support::Result<std::vector<analysis::ProjectInput>> collect_custom_rule_test_inputs(
    const fs::path& repository_root, const fs::path& target_root, const configuration::Configuration& configuration,
    bool show_warnings) {
    std::vector<analysis::ProjectInput> inputs;
    // An empty list here is a success: the tests have no bearing on the result, so they are not
    // read.
    if (!custom_rule_tests_count(configuration, show_warnings)) return inputs;
    for (const std::string& entry : configuration.tests) {
        const fs::path directory = target_root / entry;
        std::error_code error;
        // A configured test path that is missing, or is a single file, is passed over without an
        // error.
        if (!fs::is_directory(directory, error)) continue;
        auto walked = walk_plain_files(
            directory, nullptr,
            [&](const fs::path& file) -> support::Status {
                if (file.extension() != ".py") return {};
                auto input = read_project_input(file, repository_root, target_root);
                if (!input) return std::unexpected(std::move(input.error()));
                inputs.push_back(std::move(*input));
                return {};
            },
            "Could not discover custom rule tests: {}");
        if (!walked) return std::unexpected(std::move(walked.error()));
    }
    return inputs;
}

void sort_and_deduplicate_inputs(std::vector<analysis::ProjectInput>& inputs) {
    // std::unique drops neighbours alone, so copies of one file must first be brought together;
    // the same canonical path gives the same `repository_path`. `b.py, a.py, b.py` becomes `a.py,
    // b.py, b.py` and then `a.py, b.py`. The sort is stable, so the copy added first survives.
    // Comparing `absolute_path` keeps two files apart even if their texts agree.
    std::stable_sort(inputs.begin(), inputs.end(),
                     [](const analysis::ProjectInput& left, const analysis::ProjectInput& right) {
                         return left.repository_path < right.repository_path;
                     });
    auto last = std::unique(inputs.begin(), inputs.end(),
                            [](const analysis::ProjectInput& left, const analysis::ProjectInput& right) {
                                return left.absolute_path == right.absolute_path;
                            });
    inputs.erase(last, inputs.end());
}

support::Result<std::vector<analysis::ProjectInput>> collect_project_inputs(
    const fs::path& repository_root, const fs::path& target_root, const configuration::Configuration& configuration,
    bool show_warnings, std::span<const analysis::SourceFile> sources,
    std::span<const analysis::ListedDirectory> listings) {
    auto own = analyzer_driver(configuration.analyzer)
                   .project_inputs({repository_root, target_root, configuration, sources, listings});
    if (!own) return std::unexpected(std::move(own.error()));
    // The driver's list is returned as it came, without the sorting below.
    if (model::analyzer_descriptor(configuration.analyzer).engine_custom_rules) return std::move(*own);
    std::vector<analysis::ProjectInput> inputs = std::move(*own);
    auto custom = discover_custom_rule_inputs(repository_root, target_root, configuration);
    if (!custom) return std::unexpected(std::move(custom.error()));
    append(inputs, std::move(*custom));
    // The analyzer's own inputs were added first, so a rule file that is also one of them keeps
    // the analyzer's copy.
    sort_and_deduplicate_inputs(inputs);

    auto tests = collect_custom_rule_test_inputs(repository_root, target_root, configuration, show_warnings);
    if (!tests) return std::unexpected(std::move(tests.error()));
    append(inputs, std::move(*tests));
    // A test directory may lie inside a rule directory, which yields its files twice; this second
    // pass leaves one of each and puts the tests in their sorted places.
    sort_and_deduplicate_inputs(inputs);
    return inputs;
}

}  // namespace quorv::check
