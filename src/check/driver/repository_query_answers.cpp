/*
 * Answers questions about a target as lists of strings, stored under a key made from each query.
 * Path kinds probe the disk after subject_path has placed the subject below the target root; the
 * other answered kinds look up facts of modules that are already parsed. Yes-or-no kinds give a
 * single "true" or "false", and the rest give a list that is empty when nothing is found. A
 * missing path is therefore an ordinary answer, while an error during a directory walk fails the
 * whole batch.
 */
#include "check/driver/repository_query_answers.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "python/public_facade.hpp"
#include "python/tables/dataclass_facts.hpp"
#include "python/tables/top_level_definitions.hpp"
#include "repository_io/relative_path.hpp"
#include "support/glob.hpp"
#include "support/unicode.hpp"

namespace quorv::check {
namespace fs = std::filesystem;
namespace {

using Answer = std::vector<std::string>;

Answer flag(bool value) { return {value ? "true" : "false"}; }

// Joining an absolute path with operator/ drops the left side, so "/src/a.py" would replace the
// target root unless its slash were removed. Fact lookups use the same stripping, which makes
// "/src/a.py" and "src/a.py" find one entry.
std::string_view without_leading_slashes(std::string_view text) {
    while (text.starts_with('/')) text.remove_prefix(1);
    return text;
}

// The path a subject names, or nothing when it would leave the target: a
// query must never probe outside it.
std::optional<fs::path> subject_path(const fs::path& target_root, std::string_view subject) {
    // Normalising first folds the dot-dot parts into the path: under /r/t the subject "a/../../x"
    // becomes /r/x, which is not beneath the root and gives nothing.
    fs::path full = (target_root / without_leading_slashes(subject)).lexically_normal();
    if (!repository_io::relative_path(full, target_root)) return std::nullopt;
    return full;
}

// Links are followed, so a dangling link counts as absent. The error is tested as well because
// exists also accepts a status of unknown type, which is what an entry with unreadable attributes
// can give.
bool has_metadata(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::status(path, error)) && !error;
}

// Follows links, so a link to a regular file counts. A failed status has another type and answers
// false without looking at the error.
bool names_regular_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(fs::status(path, error));
}

bool names_directory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::status(path, error));
}

std::string slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The "/"-joined text of `path` below `base`, invalid text replaced;
// nothing when it is not beneath it.
std::optional<std::string> relative_path_text(const fs::path& path, const fs::path& base) {
    auto relative = repository_io::relative_path_text(path, base);
    if (!relative) return std::nullopt;
    return slashed(support::unicode::to_valid_utf8(*relative));
}

// An entry's text below the target root; nothing for one outside it.
std::optional<std::string> entry_text(const fs::path& entry, const fs::path& target_root) {
    return relative_path_text(entry, target_root);
}

struct GlobArgument {
    std::string_view pattern;
    bool recursive = false;
};

// The argument is a pattern, optionally followed by a NUL and a flag: "*.py", NUL, "true" walks
// recursively, and any other text after the NUL does not. The pattern is a view into the argument
// and must not outlive it.
GlobArgument split_glob_argument(std::string_view argument) {
    const std::size_t nul = argument.find('\0');
    if (nul == std::string_view::npos) return {argument, false};
    return {argument.substr(0, nul), argument.substr(nul + 1) == "true"};
}

// A pattern that does not compile and a missing directory both give an empty answer. A subject
// that exists but cannot be opened as a directory, such as a regular file, is a failure.
support::Result<Answer> answer_glob(const fs::path& target_root, const fs::path& full, std::string_view argument) {
    const GlobArgument glob_argument = split_glob_argument(argument);
    auto glob = support::Glob::compile(glob_argument.pattern);
    if (!glob || !has_metadata(full)) return Answer{};
    auto failure = [&](const std::error_code& error) {
        return support::fail(fmt::format("Could not evaluate glob '{}' under {}: {}", glob_argument.pattern,
                                         full.string(), error.message()));
    };
    Answer matches;
    auto consider = [&](const fs::path& entry) {
        // The pattern is matched below the subject, but the answer is relative to the target: for
        // subject "src" and pattern "*.py", src/a.py is matched as "a.py" and reported as
        // "src/a.py".
        auto below = relative_path_text(entry, full);
        if (!below || !glob->matches(*below)) return;
        if (auto text = entry_text(entry, target_root)) matches.push_back(std::move(*text));
    };
    std::error_code error;
    if (glob_argument.recursive) {
        // With no options set, the walk does not descend into linked directories, and a directory
        // it may not read is an error rather than being skipped.
        fs::recursive_directory_iterator walk(full, fs::directory_options::none, error);
        if (error) return failure(error);
        for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            if (error) return failure(error);
            consider(walk->path());
        }
    } else {
        fs::directory_iterator walk(full, error);
        if (error) return failure(error);
        for (; walk != fs::directory_iterator(); walk.increment(error)) {
            if (error) return failure(error);
            consider(walk->path());
        }
    }
    // A failing increment turns the iterator into the end iterator, so the loop stops without
    // entering its body again. Without this test a walk cut short would pass for a complete
    // answer.
    if (error) return failure(error);
    return matches;
}

// Lists direct children, files and directories alike, in the order the file system returns them,
// which is unspecified. A missing subject is empty, but one that is not a directory fails when the
// listing is opened.
support::Result<Answer> answer_directory_entries(const fs::path& target_root, const fs::path& full) {
    if (!has_metadata(full)) return Answer{};
    auto failure = [&](const std::error_code& error) {
        return support::fail(fmt::format("Could not read directory {}: {}", full.string(), error.message()));
    };
    Answer entries;
    std::error_code error;
    fs::directory_iterator listing(full, error);
    if (error) return failure(error);
    for (; listing != fs::directory_iterator(); listing.increment(error)) {
        if (error) return failure(error);
        if (auto text = entry_text(listing->path(), target_root)) entries.push_back(std::move(*text));
    }
    if (error) return failure(error);
    return entries;
}

enum class AnchorKind { Python, Package };

// Tests the entry itself, so a link to a Python file is not counted. A file named just ".py" is
// left out too, because its extension is empty.
bool is_python_file(const fs::directory_entry& entry) {
    std::error_code error;
    return entry.symlink_status(error).type() == fs::file_type::regular && entry.path().extension() == ".py";
}

// The directory's `__init__.py`, else its first Python file (links not
// followed) in component order, the directory itself included.
support::Result<std::optional<fs::path>> discover_anchor(const fs::path& full, AnchorKind kind) {
    const fs::path package_file = full / "__init__.py";
    // The Python kind wants a regular file, reached through a link or not, while the package kind
    // accepts anything of that name that exists, even a directory.
    if (kind == AnchorKind::Python ? names_regular_file(package_file) : has_metadata(package_file)) return package_file;
    auto failure = [&](const std::error_code& error) {
        return support::fail(fmt::format("Could not discover {} anchor under {}: {}",
                                         kind == AnchorKind::Python ? "Python" : "package", full.string(),
                                         error.message()));
    };
    std::vector<fs::path> files;
    std::error_code error;
    const fs::directory_entry start(full, error);
    if (!error && is_python_file(start)) files.push_back(full);
    // A subject that is itself a link to a directory is not walked, so only its `__init__.py`,
    // tested above, can be its anchor. If the subject is a single Python file, the list already
    // holds it and no walk takes place.
    if (!error && start.symlink_status(error).type() == fs::file_type::directory) {
        fs::recursive_directory_iterator walk(full, fs::directory_options::none, error);
        if (error) return failure(error);
        for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            if (error) return failure(error);
            if (is_python_file(*walk)) files.push_back(walk->path());
        }
    }
    if (error) return failure(error);
    // path's ordering compares component by component, each as bytes.
    std::stable_sort(files.begin(), files.end());
    // Walk order is unspecified, so the sort is what makes the first file repeatable. By component
    // a/z.py comes before a-b/c.py, although as plain text "-" sorts before "/".
    if (files.empty()) return std::optional<fs::path>{};
    return std::optional<fs::path>{files.front()};
}

support::Result<Answer> answer_python_anchor(const fs::path& target_root, const fs::path& full) {
    if (!has_metadata(full)) return Answer{};
    auto anchor = discover_anchor(full, AnchorKind::Python);
    if (!anchor) return std::unexpected(std::move(anchor.error()));
    if (!*anchor) return Answer{};
    if (auto text = relative_path_text(**anchor, target_root)) return Answer{std::move(*text)};
    return Answer{};
}

support::Result<Answer> answer_package_anchor(const fs::path& target_root, const fs::path& full,
                                              std::string_view argument) {
    if (!has_metadata(full)) return flag(false);
    auto anchor = discover_anchor(full, AnchorKind::Package);
    if (!anchor) return std::unexpected(std::move(anchor.error()));
    if (!*anchor) return flag(false);
    // The argument is joined as written and compared component by component, so "pkg/./a.py" does
    // not equal an anchor at pkg/a.py.
    const fs::path candidate = target_root / without_leading_slashes(argument);
    return flag(candidate == **anchor);
}

Answer answer_public_facade(std::string_view subject, std::string_view name,
                            const python_rules::FactsByPath& facts_by_path) {
    auto found = facts_by_path.find(std::string(without_leading_slashes(subject)));
    if (found == facts_by_path.end() || !found->second) return flag(false);
    return flag(python::module_binds_public_name(*found->second, name));
}

Answer answer_dataclasses(std::string_view subject, const python_rules::FactsByPath& facts_by_path) {
    auto found = facts_by_path.find(std::string(without_leading_slashes(subject)));
    if (found == facts_by_path.end() || !found->second) return {};
    Answer names;
    for (const python::DataclassDeclaration& declaration : python::dataclass_facts(*found->second)) {
        names.push_back(declaration.name);
    }
    return names;
}

// Gives "meaningful" or "empty" for the first top-level function of that name, and an empty list
// when the module or the function is unknown, so callers can tell an empty return from no
// function. The subject is a module name, hence no slash stripping.
Answer answer_module_function(std::string_view module, std::string_view name,
                              const python_rules::FactsByModule& facts_by_module) {
    auto found = facts_by_module.find(std::string(module));
    if (found == facts_by_module.end() || !found->second) return {};
    for (const python::TopLevelFunction& function : python::top_level_definitions(*found->second).functions) {
        if (function.name == name) return {function.meaningful_return ? "meaningful" : "empty"};
    }
    return {};
}

// Kinds that probe a path on disk, with what a subject outside the target
// answers.
support::Result<Answer> answer_path_query(const fs::path& target_root, const python_rules::RepositoryQuery& query) {
    using Kind = python_rules::RepositoryQueryKind;
    const std::optional<fs::path> full = subject_path(target_root, query.subject);
    const Kind kind = query.kind;
    // Handled before the shared test below because a package anchor outside the target answers
    // "false", whereas a Python anchor there answers with an empty list.
    if (kind == Kind::PackageAnchor)
        return full ? answer_package_anchor(target_root, *full, query.argument) : flag(false);
    if (!full) return kind == Kind::Exists || kind == Kind::IsFile || kind == Kind::IsDir ? flag(false) : Answer{};
    switch (kind) {
        case Kind::Exists: return flag(has_metadata(*full));
        case Kind::IsFile: return flag(names_regular_file(*full));
        case Kind::IsDir: return flag(names_directory(*full));
        case Kind::Glob: return answer_glob(target_root, *full, query.argument);
        case Kind::DirectoryEntries: return answer_directory_entries(target_root, *full);
        // Stands for PythonAnchor. A path kind newly routed here by answer_query needs its own
        // case, or it would be answered as a Python anchor.
        default: return answer_python_anchor(target_root, *full);
    }
}

support::Result<Answer> answer_query(const fs::path& target_root, const python_rules::RepositoryQuery& query,
                                     const python_rules::FactsByPath& facts_by_path,
                                     const python_rules::FactsByModule& facts_by_module) {
    using Kind = python_rules::RepositoryQueryKind;
    switch (query.kind) {
        case Kind::Exists:
        case Kind::IsFile:
        case Kind::IsDir:
        case Kind::Glob:
        case Kind::DirectoryEntries:
        case Kind::PythonAnchor:
        case Kind::PackageAnchor: return answer_path_query(target_root, query);
        case Kind::PublicFacade: return answer_public_facade(query.subject, query.argument, facts_by_path);
        case Kind::ModuleFunction: return answer_module_function(query.subject, query.argument, facts_by_module);
        case Kind::Dataclasses: return answer_dataclasses(query.subject, facts_by_path);
        // The custom-rule coverage is answered beside the check, not here.
        case Kind::CustomRuleCoverage: break;
    }
    return Answer{};
}

}  // namespace

support::Result<python_rules::RepositoryFacts> answer_repository_queries(
    const fs::path& target_root, std::span<const python_rules::RepositoryQuery> queries,
    const python_rules::FactsByPath& facts_by_path, const python_rules::FactsByModule& facts_by_module) {
    python_rules::RepositoryFacts answers;
    for (const python_rules::RepositoryQuery& query : queries) {
        auto answer = answer_query(target_root, query, facts_by_path, facts_by_module);
        if (!answer) return std::unexpected(std::move(answer.error()));
        // A repeated query is evaluated again and its later answer replaces the earlier one under
        // the same key.
        answers.insert_or_assign(python_rules::repository_fact_key(query), std::move(*answer));
    }
    return answers;
}

}  // namespace quorv::check
