// A crate's tests/ directory mirrors its sources: one area per source
// module or domain, binary tests under tests/bin/<binary>/, and every
// module file of an area declared somewhere so that it runs.

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "rust/path_texts.hpp"
#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_syntax.hpp"

namespace quorv::rust_rules {
namespace fs = std::filesystem;
namespace {

// Shared by the two RSH901 findings in check_test_areas, for an unreadable directory and for an
// unreadable entry.
constexpr std::string_view unreadable_remediation = "restore a readable test directory before checking structure";

// Both follow links; a missing path, a broken link or unreadable metadata is neither.
bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool is_directory_path(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The name as text, invalid UTF-8 replaced.
std::string name_text(const fs::path& path) {
    const std::vector<std::string> parts = rust::rust_path_component_strings(path.filename());
    // A path with no last component, such as one ending in a slash, yields an empty name.
    return parts.empty() ? std::string() : parts.back();
}

// Errors are kept at two levels: one for the directory and one for each entry. Test the
// directory's error before using the entries, because a listing that broke off midway may still
// hold those read so far, unsorted.
struct Listing {
    struct Entry {
        fs::path path;
        std::string name;
        // The entry's kind could not be read.
        std::error_code error;
        // Both flags stay false for an entry that is neither kind, for a broken link and for one
        // whose kind could not be read.
        bool directory = false;
        bool file = false;
    };
    std::vector<Entry> entries;
    std::error_code error;
};

// Entries by name, so that the order of production does not depend on the file system.
Listing list_directory(const fs::path& directory) {
    Listing listing;
    fs::directory_iterator it(directory, listing.error);
    if (listing.error) return listing;
    for (const fs::directory_iterator end; it != end; it.increment(listing.error)) {
        if (listing.error) return listing;
        Listing::Entry entry{it->path(), name_text(it->path()), {}};
        const fs::file_status status = fs::status(it->path(), entry.error);
        // A link whose target is missing may report that no such file exists. That is an answer,
        // not a failed read, so the entry takes the normal route below.
        if (entry.error && entry.error != std::errc::no_such_file_or_directory) {
            listing.entries.push_back(std::move(entry));
            continue;
        }
        // Clears the code left by a broken link; otherwise check_test_areas would report that link
        // as an entry it cannot inspect.
        entry.error.clear();
        entry.directory = fs::is_directory(status);
        entry.file = fs::is_regular_file(status);
        listing.entries.push_back(std::move(entry));
    }
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const Listing::Entry& a, const Listing::Entry& b) { return a.path < b.path; });
    return listing;
}

// `name` with the text after its last "." (not a leading one) replaced by "rs".
fs::path with_rs_extension(const fs::path& path) {
    // replace_extension changes its object, hence the copy. `tool` becomes `tool.rs`, and
    // `tool.v2` also becomes `tool.rs`.
    fs::path replaced = path;
    return replaced.replace_extension("rs");
}

// Bundles what the checks of one crate share. Both members are references, so the root and the
// list must outlive the context. add is const yet appends, because the constness does not reach
// through the reference.
struct TreeContext {
    const fs::path& repository_root;
    Findings& findings;

    void add(const fs::path& path, std::string message, std::string_view code, std::string_view remediation) const {
        findings.push_back(rust::new_rust_finding(std::nullopt, std::move(message), code,
                                                  rust::relative_posix_path(path, repository_root), remediation));
    }
};

void check_library_anchor(const TreeContext& context, const fs::path& crate_dir) {
    const fs::path tests = crate_dir / "tests";
    // With a library source present there is nothing to report, so the directory is not listed at
    // all.
    if (is_file(crate_dir / "src" / "lib.rs")) return;
    const Listing listing = list_directory(tests);
    // A failed listing is passed over here because check_test_areas lists the same directory and
    // reports the failure.
    if (listing.error) return;
    // `bin` does not count as an area, so a crate with binaries alone may keep its tests under
    // tests/bin/ without src/lib.rs.
    const bool has_area = std::any_of(listing.entries.begin(), listing.entries.end(), [](const Listing::Entry& entry) {
        return !entry.error && entry.directory && entry.name != "bin";
    });
    if (has_area)
        context.add(tests, "runtime tests mirror a crate with no library package anchor", "RST005",
                    "add src/lib.rs or move binary tests under tests/bin/<binary>/");
}

void check_binary_tests(const TreeContext& context, const fs::path& crate_dir) {
    const Listing listing = list_directory(crate_dir / "tests" / "bin");
    // Covers a crate without tests/bin, which is no violation.
    if (listing.error) return;
    for (const Listing::Entry& entry : listing.entries) {
        if (entry.error) continue;
        if (entry.file) {
            const fs::path name = entry.path.filename();
            // These two shared files may sit directly in tests/bin; any other regular file there
            // is reported, whatever its extension.
            if (name != "helpers.rs" && name != "test_types.rs")
                context.add(entry.path, "binary test is not nested beneath a binary area", "RST007",
                            "move the test under tests/bin/<binary>/");
        } else if (entry.directory) {
            const fs::path sources = crate_dir / "src" / "bin";
            const fs::path area = entry.path.filename();
            // An area `tool` is accepted if src/bin/tool.rs or src/bin/tool/main.rs exists.
            if (!is_file(sources / with_rs_extension(area)) && !is_file(sources / area / "main.rs"))
                context.add(entry.path, "binary test area mirrors no Cargo binary", "RST008",
                            "name the area after a source under src/bin/");
        }
    }
}

// False when tests/ cannot be listed: then that is the group's only finding.
bool check_test_areas(const TreeContext& context, const fs::path& crate_dir) {
    const fs::path tests = crate_dir / "tests";
    const Listing listing = list_directory(tests);
    if (listing.error) {
        // Drops what the earlier checks put in the shared list, so this function has to run after
        // them for the failure to stand alone.
        context.findings.clear();
        context.add(tests, fmt::format("cannot read Rust test directory: {}", listing.error.message()), "RSH901",
                    unreadable_remediation);
        return false;
    }
    std::vector<std::string> areas;
    for (const Listing::Entry& entry : listing.entries) {
        if (entry.error) {
            // An entry that cannot be inspected is reported against tests/ itself and does not
            // stop the other entries from being checked.
            context.add(tests, fmt::format("cannot inspect Rust test directory entry: {}", entry.error.message()),
                        "RSH901", unreadable_remediation);
        } else if (entry.directory) {
            areas.push_back(entry.name);
        }
    }
    std::sort(areas.begin(), areas.end());
    for (const std::string& area : areas) {
        // check_binary_tests compares the contents of this directory with src/bin, so it needs no
        // source area of its own.
        if (area == "bin") continue;
        const fs::path source = crate_dir / "src";
        // Area `parser` is matched by the directory src/parser or the file src/parser.rs. The
        // suffix is appended and not substituted, so a dot in the area's name is kept.
        if (is_directory_path(source / area) || is_file(source / (area + ".rs"))) continue;
        // A missing source area is reported under two codes, first RST003 and then RST006, both at
        // the area's path.
        context.add(tests / area, fmt::format("test area {} mirrors no source area", area), "RST003",
                    "name test areas after the src module or domain they exercise");
        context.add(tests / area, fmt::format("test area {} mirrors no source package area", area), "RST006",
                    "create the source area or move the test beneath its owning source area");
    }
    return true;
}

// The value of `#[path = "..."]` among the outer attributes, the first one.
std::optional<std::string> path_attribute(const Item& item) {
    for (const Attribute& attribute : item.attributes()) {
        if (!attribute_is_named(attribute, "path")) continue;
        const Node value = attribute.meta.field("value");
        // A `path` attribute whose value is not a string literal is skipped, and the search goes
        // on with the next attribute.
        if (!value.is_kind("string_literal") && !value.is_kind("raw_string_literal")) continue;
        std::string text;
        // Joining the content children leaves out the quotes and any raw string marks around them.
        for (const Node& part : value.named_children())
            if (part.is_kind("string_content")) text += part.text();
        return text;
    }
    return std::nullopt;
}

// Compared by components, so "a/./b.rs" is "a/b.rs".
std::set<std::string> declared_module_files(const std::vector<rust::RustSourceFile>& files) {
    std::set<std::string> declared;
    for (const rust::RustSourceFile& file : files) {
        const fs::path directory = file.absolute_path.parent_path();
        if (directory.empty() || !file.syntax_tree) continue;
        for (const Item& item : rust::syntax::items_of(file.syntax_tree->root())) {
            if (item.kind() != ItemKind::Module) continue;
            if (std::optional<std::string> path = path_attribute(item)) {
                // The attribute's value is resolved against the directory of the declaring file,
                // and the usual candidates below are then not considered.
                declared.insert(rust::path_components_text(directory / *path));
                continue;
            }
            const std::string name(item.name().text());
            fs::path stem = file.absolute_path;
            stem.replace_extension();
            // Where Rust looks for `mod login;` depends on whether the declaring file is a root or
            // mod.rs, so both bases are accepted. In tests/api.rs it yields tests/login.rs,
            // tests/login/mod.rs, tests/api/login.rs and tests/api/login/mod.rs. None of them is
            // checked for existence.
            for (const fs::path& base : {directory, stem}) {
                declared.insert(rust::path_components_text(base / (name + ".rs")));
                declared.insert(rust::path_components_text(base / name / "mod.rs"));
            }
        }
    }
    return declared;
}

// Some directory from `directory` up to, not including, the repository root is named tests.
bool lies_in_tests_directory(const fs::path& directory, const fs::path& repository_root) {
    // Climbs one parent at a time. With root /r, the directory /r/tests/api is checked as `api`
    // and then as `tests`, which gives true. Having no relative part left ends the climb at the
    // file system root.
    for (fs::path current = directory; current.has_relative_path() && !rust::paths_equal(current, repository_root);
         current = current.parent_path()) {
        // A directory outside the repository is rejected at the first step, so a `tests` directory
        // elsewhere on the disk does not count.
        if (!rust::path_starts_with(current, repository_root)) return false;
        if (current.filename() == "tests") return true;
    }
    return false;
}

}  // namespace

Findings check_test_tree(const CrateGroupInput& input) {
    Findings findings;
    const fs::path& crate_dir = input.crate.manifest_dir;
    std::error_code error;
    // A status error, such as one for a crate without tests/, ends the check with no findings.
    if (const fs::file_status status = fs::status(crate_dir / "tests", error); error) return findings;
    const TreeContext context{input.repository_root, findings};
    check_library_anchor(context, crate_dir);
    check_binary_tests(context, crate_dir);
    // Has to stay the last call, because it clears the shared list when tests/ cannot be listed.
    check_test_areas(context, crate_dir);
    return findings;
}

// Compares the crate's files with the paths that its own module declarations could refer to. Both
// sides go through path_components_text, and they must keep the same form for the lookup to work.
Findings check_test_module_declarations(const CrateGroupInput& input) {
    Findings findings;
    const std::set<std::string> declared = declared_module_files(input.crate.files);
    for (const rust::RustSourceFile& file : input.crate.files) {
        const fs::path directory = file.absolute_path.parent_path();
        // A file is examined when its directory has a matching module file beside it:
        // tests/api/login.rs is checked if tests/api.rs exists, and passed over otherwise. The
        // directory must also lie below a `tests` directory, which leaves ordinary source modules
        // alone.
        if (directory.empty() || !is_file(with_rs_extension(directory)) ||
            !lies_in_tests_directory(directory, input.repository_root))
            continue;
        if (declared.contains(rust::path_components_text(file.absolute_path))) continue;
        findings.push_back(rust::new_rust_finding(
            std::nullopt, fmt::format("test module {} is never declared and cannot run", name_text(file.absolute_path)),
            "RST110", rust::relative_posix_path(file.absolute_path, input.repository_root),
            "declare #[path = \"<file>.rs\"] mod <file>; from the harness or an area module"));
    }
    return findings;
}

}  // namespace quorv::rust_rules
