#include "rust/workspace/source_collection.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include "platform/file_bytes.hpp"
#include "rust/path_texts.hpp"
#include "rust/workspace/workspace_crate.hpp"
#include "support/unicode.hpp"

namespace quorv::rust {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view rsh901 = "RSH901";

struct Walk {
    std::vector<fs::path> collected;
    std::vector<RustFinding> findings;
};

RustFinding source_finding(const fs::path& repository_root, const fs::path& path, std::string message,
                           std::string_view remediation) {
    return new_rust_finding(std::nullopt, std::move(message), rsh901, relative_posix_path(path, repository_root),
                            remediation);
}

// The text after the last "." of the name; a name whose only "." leads has none.
bool has_rs_extension(const fs::path& path) {
    const std::string name = path.filename().native();
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 && name.substr(dot + 1) == "rs";
}

void walk_source_root(const fs::path& repository_root, const fs::path& root, Walk& walk) {
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        const fs::path directory = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        fs::directory_iterator entries(directory, error);
        if (error) {
            walk.findings.push_back(source_finding(repository_root, directory,
                                                   fmt::format("cannot traverse Rust source tree: {}", error.message()),
                                                   "restore a readable source tree before checking structure"));
            continue;
        }
        for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(error)) {
            if (error) {
                walk.findings.push_back(source_finding(
                    repository_root, directory, fmt::format("cannot traverse Rust source tree: {}", error.message()),
                    "restore a readable source tree before checking structure"));
                break;
            }
            const fs::path& path = entry->path();
            std::error_code status_error;
            const fs::file_status status = entry->symlink_status(status_error);
            if (status_error) {
                walk.findings.push_back(source_finding(
                    repository_root, path, fmt::format("cannot traverse Rust source tree: {}", status_error.message()),
                    "restore a readable source tree before checking structure"));
                continue;
            }
            if (fs::is_symlink(status)) {
                walk.findings.push_back(
                    source_finding(repository_root, path, "Rust source trees must not contain symlink entries",
                                   "replace the symlink with an owned repository source file or directory"));
            } else if (fs::is_directory(status)) {
                pending.push_back(path);
            } else if (fs::is_regular_file(status) && has_rs_extension(path)) {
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

}  // namespace

HeldRustSource parse_held_rust_source(support::SharedText text) {
    HeldRustSource held;
    held.text = std::move(text);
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
        if (error) continue;
        auto root = ensure_contained_path(configured, repository_root);
        if (!root) {
            result.findings.push_back(
                source_finding(repository_root, configured, fmt::format("Rust source root {}", root.error()),
                               "keep Cargo source targets canonically contained by the repository"));
            continue;
        }
        Walk walk;
        walk_source_root(repository_root, *root, walk);
        std::move(walk.findings.begin(), walk.findings.end(), std::back_inserter(result.findings));
        std::stable_sort(walk.collected.begin(), walk.collected.end(), path_less);
        const std::string root_text = relative_posix_path(*root, repository_root);
        for (const fs::path& path : walk.collected) {
            const HeldRustSource* kept = held_source(held, path);
            auto text = kept == nullptr ? read_shared_utf8(path)
                        : kept->parsed  ? support::Result<support::SharedText>(kept->text)
                                        : support::fail(std::string(invalid_utf8));
            if (!text) {
                result.findings.push_back(
                    source_finding(repository_root, path, fmt::format("cannot read Rust source: {}", text.error()),
                                   "restore a readable UTF-8 source file before checking structure"));
                continue;
            }
            RustSourceFile file;
            file.absolute_path = path;
            file.path = relative_posix_path(path, repository_root);
            file.source_root = root_text;
            file.source_relative_path = relative_posix_path(path, *root);
            file.source = std::move(*text);
            if (kept != nullptr) {
                file.syntax_tree = kept->syntax_tree;
                file.parse_error = kept->parse_error;
            }
            files.push_back(std::move(file));
        }
    }

    // Each file is parsed once; results land by index, so scheduling never
    // changes anything.
    tbb::parallel_for(std::size_t{0}, files.size(), [&](std::size_t index) {
        RustSourceFile& file = files[index];
        if (!file.syntax_tree && !file.parse_error) parse_into(file);
    });

    std::stable_sort(files.begin(), files.end(), [](const RustSourceFile& a, const RustSourceFile& b) {
        return path_less(a.absolute_path, b.absolute_path);
    });
    for (RustSourceFile& file : files) {
        if (!result.files.empty() && paths_equal(result.files.back().absolute_path, file.absolute_path)) continue;
        result.files.push_back(std::move(file));
    }
    sort_findings(result.findings);
    dedup_findings(result.findings);
    return result;
}

}  // namespace quorv::rust
