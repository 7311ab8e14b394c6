/*
 * Finds, for each test source, the production path it covers, then gives the test the ownership
 * root of that path. `assign_test_subjects` drives it in two passes over the same vector: the
 * first fills `test_subject`, the second reads it to set the ownership fields. In the mirrored
 * layout the subject is computed from path text alone and need not exist among the sources; in the
 * colocated layout it is looked up in an index of the non-test sources. The web name helpers at
 * the end give tests and production files the stems by which that lookup pairs them.
 */
#include "check/preparation/test_subjects.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "support/unicode.hpp"
#include "web/syntax/source_kind.hpp"
#include "web_rules/module_classification.hpp"

namespace quorv::check {
namespace fs = std::filesystem;
using web_rules::strip_web_extension;
namespace {

// The part of `path` after `entry` and a "/", when `path` is strictly beneath it.
std::optional<std::string_view> remainder_beneath(std::string_view path, std::string_view entry) {
    // The size test comes first so that indexing at `entry.size()` stays in range. The "/" test
    // keeps an entry "tests" from claiming "tests_old/a.py", and an entry "." holds no path here.
    if (entry == "." || path.size() <= entry.size() || !path.starts_with(entry) || path[entry.size()] != '/') {
        return std::nullopt;
    }
    return path.substr(entry.size() + 1);
}

// Of the tests entries holding the path, the one leaving the shortest remainder; the first on ties.
std::optional<std::string_view> remainder_below_tests(std::string_view path, std::span<const std::string> tests) {
    // The view points into `path`, not into the loop's local `entry`, so it outlives the loop but
    // not the caller's text. With entries "tests" and "tests/unit", "tests/unit/a/test_b.py"
    // leaves 16 and 11 characters, so "a/test_b.py" is returned.
    std::optional<std::string_view> shortest;
    for (const std::string& configured : tests) {
        const std::string entry = analysis::lexical_root_text(configured);
        const std::optional<std::string_view> remainder = remainder_beneath(path, entry);
        if (remainder && (!shortest || remainder->size() < shortest->size())) shortest = remainder;
    }
    return shortest;
}

// Drops one leading component when it is a configured test scope: with scope "unit",
// "unit/a/test_b.py" becomes "a/test_b.py". A second scope below it stays, and a remainder that is
// the scope alone becomes empty.
std::string_view without_test_scope(std::string_view remainder, std::span<const std::string> test_scopes) {
    const std::size_t slash = remainder.find('/');
    const std::string_view first = remainder.substr(0, slash);
    if (std::ranges::find(test_scopes, first) == test_scopes.end()) return remainder;
    return slash == std::string_view::npos ? std::string_view{} : remainder.substr(slash + 1);
}

// The name helpers below all start here, so a path without a file name, or with a name that is not
// valid UTF-8, has no stem and is no web test.
std::optional<std::string> file_name_text(const fs::path& path) {
    std::string name = path.filename().string();
    if (name.empty() || !support::unicode::is_valid_utf8(name)) return std::nullopt;
    return name;
}

bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> endings) {
    return std::ranges::any_of(endings, [text](std::string_view ending) { return text.ends_with(ending); });
}

// The production files beside which a colocated test may stand, by their
// directory and stem; the first of each in source order, as a scan of the
// sources would find it. One lookup a test: a scan for each was quadratic.
class ProductionFiles {
public:
    explicit ProductionFiles(const std::vector<analysis::SourceFile>& sources) {
        for (std::size_t index = 0; index < sources.size(); ++index) {
            const analysis::SourceFile& candidate = sources[index];
            // Tests are left out of the index, so a test can't be found as a subject; sources of
            // every other scope may be.
            if (candidate.scope == configuration::RootKind::Test) continue;
            const std::optional<std::string> stem = web_production_stem(candidate.absolute_path);
            // `emplace` keeps the entry already there, which is what makes the first source win
            // when two in one directory share a stem, such as Button.svelte and Button.ts. Both
            // strings are copies, so later changes to the sources don't reach the index.
            if (stem) by_place_.emplace(place_key(candidate.absolute_path.parent_path(), *stem), candidate.path);
        }
    }

    std::optional<std::string> find(const fs::path& directory, std::string_view stem) const {
        const auto found = by_place_.find(place_key(directory, stem));
        if (found == by_place_.end()) return std::nullopt;
        return found->second;
    }

private:
    // Directories are equal as paths compare them, part by part.
    static std::string place_key(const fs::path& directory, std::string_view stem) {
        // Each directory part is closed by a NUL before the stem is added: directory "a/b" with
        // stem "c" gives a, NUL, b, NUL, c. Without it, "ab" and "a/b" would share a key.
        std::string key;
        for (const fs::path& part : directory) {
            key.append(part.native());
            key.push_back('\0');  // no path or file name holds one
        }
        key.append(stem);
        return key;
    }

    std::unordered_map<std::string, std::string> by_place_;
};

// Yields a subject only for a test strictly beneath a configured root or tooling path, whose name
// has a test stem and whose own directory holds a production file of that stem. Each failed
// condition gives no subject.
std::optional<std::string> colocated_test_subject(const analysis::SourceFile& test, const ProductionFiles& production,
                                                  const configuration::Configuration& configuration) {
    auto beneath_configured = [&](std::span<const std::string> entries) {
        return std::ranges::any_of(entries, [&](const std::string& configured) {
            const std::string entry = analysis::lexical_root_text(configured);
            return entry != "." && test.path.size() > entry.size() && test.path.starts_with(entry) &&
                   test.path[entry.size()] == '/';
        });
    };
    if (!beneath_configured(configuration.roots) && !beneath_configured(configuration.tooling)) return std::nullopt;
    const std::optional<std::string> stem = web_test_subject_stem(test.absolute_path);
    if (!stem) return std::nullopt;
    return production.find(test.absolute_path.parent_path(), *stem);
}

// Splits what lies below `directory` into components, file name included: "src/a//b.py" beneath
// "src" gives "a" and "b.py", the empty part being skipped. A subject equal to the directory or
// outside it gives an empty list.
std::vector<std::string> segments_beneath(std::string_view subject, std::string_view directory) {
    std::string_view rest;
    if (directory == ".") {
        rest = subject;
    } else if (subject.size() > directory.size() && subject.starts_with(directory) &&
               subject[directory.size()] == '/') {
        rest = subject.substr(directory.size() + 1);
    }
    std::vector<std::string> segments;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        if (slash != 0) segments.emplace_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return segments;
}

// A test without a subject, or whose subject no ownership root holds, keeps the ownership fields
// it came with. Otherwise all three are replaced together, and the relative parts are those of the
// subject, not of the test's own path.
void assign_subject_ownership(analysis::SourceFile& test,
                              std::span<const analysis::ResolvedOwnershipRoot> ownership_roots) {
    if (!test.test_subject) return;
    const analysis::ResolvedOwnershipRoot* owner = find_ownership_root(*test.test_subject, ownership_roots);
    if (owner == nullptr) return;
    test.ownership_root = owner->ownership_root;
    test.ownership_root_declaration = owner->ownership_root_declaration;
    test.ownership_relative_parts = segments_beneath(*test.test_subject, owner->ownership_root);
}

}  // namespace

std::optional<std::string> mirrored_test_subject(std::string_view path,
                                                 const configuration::Configuration& configuration) {
    const std::optional<std::string_view> below_tests = remainder_below_tests(path, configuration.tests);
    if (!below_tests) return std::nullopt;
    const std::string_view remainder = without_test_scope(*below_tests, configuration.test_scopes);
    // A remainder that already names a configured root is taken as it stands:
    // "tests/src/a/test_b.py" maps to "src/a/test_b.py", with no second "src" put before it.
    for (const std::string& configured : configuration.roots) {
        const std::string root = analysis::lexical_root_text(configured);
        if (remainder == root ||
            (remainder.size() > root.size() && remainder.starts_with(root) && remainder[root.size()] == '/')) {
            return std::string(remainder);
        }
    }
    // Only a sole root can be supplied unasked: with root "src", the remainder "a/test_b.py"
    // becomes "src/a/test_b.py". With several roots the choice would be ambiguous, so there is no
    // subject.
    if (configuration.roots.size() == 1)
        return analysis::lexical_root_text(configuration.roots.front()) + "/" + std::string(remainder);
    return std::nullopt;
}

void assign_test_subjects(std::vector<analysis::SourceFile>& sources, const configuration::Configuration& configuration,
                          std::span<const analysis::ResolvedOwnershipRoot> ownership_roots) {
    const bool colocated = configuration.test_layout == configuration::TestLayout::Colocated;
    // Built only for the colocated layout, and dereferenced below only under the same flag.
    std::optional<ProductionFiles> production;
    if (colocated) production.emplace(sources);
    for (analysis::SourceFile& source : sources) {
        if (source.scope != configuration::RootKind::Test) continue;
        source.test_subject = colocated ? colocated_test_subject(source, *production, configuration)
                                        : mirrored_test_subject(source.path, configuration);
    }
    // Runs after the first pass because ownership is looked up by `test_subject`, which that pass
    // has just set or cleared.
    for (analysis::SourceFile& source : sources) {
        if (source.scope == configuration::RootKind::Test) assign_subject_ownership(source, ownership_roots);
    }
}

bool is_web_test_file(const fs::path& path) {
    const std::optional<std::string> name = file_name_text(path);
    // Declaration files are ruled out by their full name, before the extension is stripped and the
    // ending is judged.
    if (!name || quorv::web::syntax::is_declaration_file_name(*name)) return false;
    const std::string stripped = strip_web_extension(*name);
    return stripped.size() >= 5 && ends_with_any(stripped, {".test", ".spec"});
}

std::optional<std::string> web_test_subject_stem(const fs::path& path) {
    const std::optional<std::string> name = file_name_text(path);
    if (!name) return std::nullopt;
    return web_rules::web_test_subject_stem(*name);
}

std::optional<std::string> web_production_stem(const fs::path& path) {
    const std::optional<std::string> name = file_name_text(path);
    if (!name) return std::nullopt;
    std::string stem = strip_web_extension(*name);
    // Removes the 7 characters of ".svelte" if they are still there after the extension is
    // stripped: "Button.svelte" has 13, so 6 remain, "Button". The size test lets the subtraction
    // reach zero but not wrap.
    if (stem.size() > 6 && stem.ends_with(".svelte")) stem.resize(stem.size() - 7);
    return stem;
}

}  // namespace quorv::check
