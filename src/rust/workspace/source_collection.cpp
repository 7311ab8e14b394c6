/*
 * Gathers the Rust files of one crate from the source roots of its targets. Each root is walked on
 * one thread, its files are then taken from the held sources or read from disk in parallel, and
 * the files still without a tree or parse error are parsed in a second parallel pass over all
 * roots. Sorting comes after each parallel or unordered step, so the result does not depend on
 * scheduling or on the order of a directory listing. What cannot be walked or read becomes a
 * problem beside the files and does not stop the rest.
 */
#include "rust/workspace/source_collection.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <span>
#include <system_error>
#include <variant>

#include <tbb/parallel_for.h>

#include "platform/file_bytes.hpp"
#include "rust/path_texts.hpp"
#include "rust/workspace/workspace_crate.hpp"
#include "support/parallel.hpp"
#include "support/unicode.hpp"

namespace quorv::rust {
namespace fs = std::filesystem;
namespace {

using Kind = WorkspaceProblemKind;

struct Walk {
    std::vector<fs::path> collected;
    std::vector<WorkspaceProblem> problems;
};

WorkspaceProblem source_problem(Kind kind, const fs::path& repository_root, const fs::path& path,
                                std::string detail = {}) {
    return {kind, relative_posix_path(path, repository_root), {}, {}, std::move(detail)};
}

// One problem a path, the first met, in path order.
void order_by_path(std::vector<WorkspaceProblem>& problems) {
    // The sort key is built once for each problem, not again in each comparison. `std::move` in
    // the call is only a cast: the problem is moved inside `emplace_back`, after the key was made
    // from its path.
    std::vector<std::pair<std::string, WorkspaceProblem>> keyed;
    keyed.reserve(problems.size());
    for (WorkspaceProblem& problem : problems)
        keyed.emplace_back(path_components_text(problem.path), std::move(problem));
    // The sort must be stable, since the loop below keeps the first of each run of equal keys and
    // that has to be the first problem met.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    problems.clear();
    for (std::size_t index = 0; index < keyed.size(); ++index)
        if (index == 0 || keyed[index].first != keyed[index - 1].first)
            problems.push_back(std::move(keyed[index].second));
}

// The text after the last "." of the name; a name whose only "." leads has none.
bool has_rs_extension(const fs::path& path) {
    // `lib.rs` and `a.b.rs` pass; `.rs` fails because its dot is at index 0.
    const std::string name = path.filename().native();
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 && name.substr(dot + 1) == "rs";
}

// The entry's type, links not followed, as the listing gave it: the file
// system is asked only where the listing does not say.
fs::file_type listed_type(const fs::directory_entry& entry, std::error_code& error) {
    // The link test has to come first: `is_directory` and `is_regular_file` follow links, so a
    // linked directory would otherwise count as a real one.
    if (entry.is_symlink(error)) return fs::file_type::symlink;
    if (error) return fs::file_type::none;
    if (entry.is_directory(error)) return fs::file_type::directory;
    if (error) return fs::file_type::none;
    if (entry.is_regular_file(error)) return fs::file_type::regular;
    // An error of the last query is still in `error` here, so the caller must look at that before
    // it uses the type.
    return fs::file_type::unknown;
}

// Directories wait on an explicit stack, so nesting depth costs heap and not call stack. The files
// come out in no useful order; the caller sorts them.
void walk_source_root(const fs::path& repository_root, const fs::path& root, Walk& walk) {
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        const fs::path directory = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        fs::directory_iterator entries(directory, error);
        if (error) {
            walk.problems.push_back(
                source_problem(Kind::source_tree_untraversable, repository_root, directory, error.message()));
            // Only this directory is lost; those still pending are walked as usual.
            continue;
        }
        for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(error)) {
            if (error) {
                walk.problems.push_back(
                    source_problem(Kind::source_tree_untraversable, repository_root, directory, error.message()));
                break;
            }
            const fs::path& path = entry->path();
            std::error_code status_error;
            const fs::file_type type = listed_type(*entry, status_error);
            if (status_error) {
                walk.problems.push_back(
                    source_problem(Kind::source_tree_untraversable, repository_root, path, status_error.message()));
                continue;
            }
            // A link is reported but neither entered nor collected, so a link back to a parent
            // directory cannot make the walk go round.
            if (type == fs::file_type::symlink) {
                walk.problems.push_back(source_problem(Kind::source_symlink, repository_root, path));
            } else if (type == fs::file_type::directory) {
                pending.push_back(path);
            } else if (type == fs::file_type::regular && has_rs_extension(path)) {
                walk.collected.push_back(path);
            }
        }
    }
}

constexpr std::string_view invalid_utf8 = "stream did not contain valid UTF-8";

support::Result<std::string> read_utf8(const fs::path& path) {
    auto bytes = platform::read_file_bytes(path);
    if (!bytes) return support::fail(platform::read_error_text(bytes.error()));
    if (!support::unicode::is_valid_utf8(*bytes)) return support::fail(std::string(invalid_utf8));
    return std::move(*bytes);
}

support::Result<support::SharedText> read_shared_utf8(const fs::path& path) {
    auto text = read_utf8(path);
    if (!text) return std::unexpected(std::move(text.error()));
    return support::SharedText(std::move(*text));
}

// Null means both that the caller holds nothing and that it does not hold this path. The lookup
// normalizes the path as the keys are, so `a/./b.rs` finds `a/b.rs`. The pointer leads into the
// map, which must not change while the workers use it.
const HeldRustSource* held_source(const HeldRustSources* held, const fs::path& path) {
    if (held == nullptr) return nullptr;
    auto found = held->find(path.lexically_normal().native());
    return found == held->end() ? nullptr : &found->second;
}

void parse_into(RustSourceFile& file) {
    auto tree = syntax::parse_rust_source(file.source);
    if (tree) {
        file.syntax_tree = std::move(*tree);
    } else {
        file.parse_error = RustParseError{std::move(tree.error().message), tree.error().line};
    }
}

// One walked file with its text, and its tree where the caller parsed it,
// or why it cannot be read.
std::variant<RustSourceFile, WorkspaceProblem> take_source_file(const fs::path& repository_root, const fs::path& root,
                                                                const std::string& root_text, const fs::path& path,
                                                                const HeldRustSources* held) {
    const HeldRustSource* kept = held_source(held, path);
    // A held source that was not parsed is one whose bytes are not UTF-8. It gives the same error
    // text as a read from disk, so a held file and a read one are reported alike.
    auto text = kept == nullptr ? read_shared_utf8(path)
                : kept->parsed  ? support::Result<support::SharedText>(kept->text)
                                : support::fail(std::string(invalid_utf8));
    if (!text) return source_problem(Kind::source_unreadable, repository_root, path, std::move(text.error()));
    RustSourceFile file;
    file.absolute_path = path;
    file.path = relative_posix_path(path, repository_root);
    file.source_root = root_text;
    file.source_relative_path = relative_posix_path(path, root);
    file.source = std::move(*text);
    // A file read from disk leaves here with neither tree nor parse error, which is how the later
    // pass knows that it still has to be parsed.
    if (kept != nullptr) {
        file.syntax_tree = kept->syntax_tree;
        file.parse_error = kept->parse_error;
    }
    return file;
}

}  // namespace

HeldRustSource parse_held_rust_source(support::SharedText text) {
    HeldRustSource held;
    held.text = std::move(text);
    // Returning with `parsed` still false is the mark for invalid UTF-8; a source with a syntax
    // error has `parsed` true and a `parse_error`.
    if (!support::unicode::is_valid_utf8(held.text)) return held;
    RustSourceFile file;
    file.source = held.text;
    parse_into(file);
    held.syntax_tree = std::move(file.syntax_tree);
    held.parse_error = std::move(file.parse_error);
    held.parsed = true;
    return held;
}

CrateSources collect_crate_sources(const fs::path& repository_root, const std::vector<WorkspaceTarget>& targets,
                                   const HeldRustSources* held) {
    std::vector<fs::path> roots;
    // Targets often share a root, as a library and a binary both under `src` do; that root is
    // walked once.
    for (const WorkspaceTarget& target : targets) {
        if (std::none_of(roots.begin(), roots.end(),
                         [&](const fs::path& root) { return paths_equal(root, target.source_root); }))
            roots.push_back(target.source_root);
    }
    std::stable_sort(roots.begin(), roots.end(), path_less);

    CrateSources result;
    std::vector<RustSourceFile> files;
    for (const fs::path& configured : roots) {
        std::error_code error;
        (void)fs::status(configured, error);
        // A root whose status cannot be had, a missing one among them, is skipped without a
        // problem.
        if (error) continue;
        auto root = ensure_contained_path(configured, repository_root);
        if (!root) {
            result.problems.push_back(
                source_problem(Kind::source_root_outside, repository_root, configured, std::move(root.error())));
            continue;
        }
        Walk walk;
        walk_source_root(repository_root, *root, walk);
        // Walk problems go in ahead of the read problems of the same root, and that order decides
        // which one survives when a path has two.
        std::move(walk.problems.begin(), walk.problems.end(), std::back_inserter(result.problems));
        std::stable_sort(walk.collected.begin(), walk.collected.end(), path_less);
        const std::string root_text = relative_posix_path(*root, repository_root);
        // The files are taken up on the workers and kept in walk order: one
        // after another, the files of one large crate held up the whole load.
        std::vector<std::variant<RustSourceFile, WorkspaceProblem>> taken = support::ordered_parallel_map(
            std::span(walk.collected),
            [&](const fs::path& path) { return take_source_file(repository_root, *root, root_text, path, held); });
        for (auto& one : taken) {
            if (auto* file = std::get_if<RustSourceFile>(&one))
                files.push_back(std::move(*file));
            else
                result.problems.push_back(std::move(std::get<WorkspaceProblem>(one)));
        }
    }

    // Each file is parsed once; results land by index, so scheduling never
    // changes anything.
    tbb::parallel_for(std::size_t{0}, files.size(), [&](std::size_t index) {
        // Each task writes only to its own element, and the vector does not grow during the pass,
        // so no lock is needed.
        RustSourceFile& file = files[index];
        if (!file.syntax_tree && !file.parse_error) parse_into(file);
    });

    std::stable_sort(files.begin(), files.end(), [](const RustSourceFile& a, const RustSourceFile& b) {
        return path_less(a.absolute_path, b.absolute_path);
    });
    for (RustSourceFile& file : files) {
        // If one root lies within another, a file is met twice. The sort puts both copies side by
        // side and keeps their order, so the copy from the root that sorts first stays, with its
        // `source_root`.
        if (!result.files.empty() && paths_equal(result.files.back().absolute_path, file.absolute_path)) continue;
        result.files.push_back(std::move(file));
    }
    order_by_path(result.problems);
    return result;
}

}  // namespace quorv::rust
