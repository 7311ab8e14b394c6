// Tests are laid out in areas: a harness declares one #[path] module per
// area file, test_types.rs holds the case structs, helpers.rs the shared
// functions and test_<behavior>.rs files the tests themselves.

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_paths.hpp"
#include "rust_rules/support/rule_syntax.hpp"

namespace quorv::rust_rules {
namespace {

// Compared with the length of the file's stem in check_topic_file. A stem of exactly this length
// is accepted.
constexpr std::size_t min_topic_stem_length = 5;

// An absent line marks a finding about the file as a whole, such as its name or a missing sibling.
void add(Findings& out, std::optional<std::uint64_t> line, std::string message, std::string_view code,
         const std::string& path, std::string_view remediation) {
    out.push_back(rust::new_rust_finding(line, std::move(message), code, path, remediation));
}

// Each item ends in one of three ways: a bodiless module with a `path` attribute passes, any other
// module gives one finding, and everything else is out of place.
Findings check_harness(const std::string& path, const std::vector<Item>& items) {
    Findings findings;
    for (const Item& item : items) {
        if (item.kind() == ItemKind::Module) {
            // Both halves are needed: `mod api;` lacks the attribute, and `#[path = "x.rs"] mod
            // api { .. }` carries its content inline.
            if (!has_attribute_named(item, "path") || item.has_body())
                add(findings, name_line(item), "harness modules must be #[path] declarations without bodies", "RST101",
                    path, "declare #[path = \"<area>/<file>.rs\"] mod <file>; only");
            continue;
        }
        // There is no `continue` here, so a test function in a harness gets RST004 for its place
        // and then RST101 for being no module. Other items get RST101 alone.
        if (is_test_function(item))
            add(findings, item_line(item), "runtime test is not nested beneath a source area", "RST004", path,
                "move the test into tests/<source-area>/ and declare it from a harness");
        add(findings, item_line(item), "test harness files may contain module declarations only", "RST101", path,
            "declare #[path] modules here and put content in the area folder");
    }
    return findings;
}

// The matcher is a plain function pointer, so lambdas passed in must not capture anything. Fields
// without a name, as in tuple structs, are skipped before the matcher runs.
bool has_field_named(const std::vector<StructField>& fields, bool (*matches)(std::string_view)) {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const StructField& field) { return field.name && matches(field.name.text()); });
}

Findings check_test_types(const std::string& path, const std::vector<Item>& items) {
    Findings findings;
    for (const Item& item : items) {
        // Structs without the `TestCase` suffix may live in this file too and are not held to the
        // field rules.
        if (item.kind() != ItemKind::Struct || !item.name_text().ends_with("TestCase")) continue;
        const std::vector<StructField> fields = struct_fields(item);
        // The two field checks are independent. A struct with `description` and `input` gets
        // RST202 alone; one with just `input` gets both findings.
        if (!has_field_named(fields, [](std::string_view name) { return name == "description"; }))
            add(findings, name_line(item), fmt::format("{} lacks a description field", item.name_text()), "RST201",
                path, "add description: &'static str so failures explain the behavior");
        if (!has_field_named(fields, [](std::string_view name) { return name.starts_with("expected_"); }))
            add(findings, name_line(item), fmt::format("{} lacks an expected_ field", item.name_text()), "RST202", path,
                "name expected outcomes with an expected_ prefix and assert against them");
    }
    return findings;
}

// An unreadable directory counts as one without the file.
bool sibling_test_types_exists(const std::filesystem::path& file) {
    std::error_code error;
    // The overload with an error code does not throw on file system errors. The code itself is not
    // read, because the result is false in that case.
    return std::filesystem::is_regular_file(file.parent_path() / "test_types.rs", error);
}

bool starts_relative(const rust::syntax::UseTree& tree) {
    // Looks at the root of the use tree alone: `use super::x` and `use self::x` are relative, `use
    // crate::x` is not.
    return tree.kind == rust::syntax::UseTreeKind::Path && (tree.ident == "self" || tree.ident == "super");
}

// Findings come out by rule and not by line: stray structs first, then the file name and the
// missing sibling, then imports, and last the constants and functions in item order.
Findings check_topic_file(const rust::RustSourceFile& file, const std::vector<Item>& items) {
    const std::string& path = file.path;
    Findings findings = check_test_case_types(path, items);
    const std::string_view name = file_name_of(path);
    if (module_stem(name).size() < min_topic_stem_length || !name.starts_with("test_"))
        add(findings, std::nullopt, "test topic filename does not start with test_", "RST301", path,
            "rename the module to test_<behavior>.rs");
    // This looks at the disk next to the file's absolute path, not at the set of parsed files, so
    // the answer depends on the directory contents at the time of the check.
    if (!sibling_test_types_exists(file.absolute_path))
        add(findings, std::nullopt, "test topic has no sibling test_types.rs", "RST204", path,
            "define local test-case structs in a sibling test_types.rs");
    for (const Item& item : items)
        if (item.kind() == ItemKind::Use && starts_relative(item.use_tree()))
            add(findings, use_keyword_line(item), "test uses a relative import", "RST102", path,
                "import through crate:: or the package name");
    // Set by the first test function and not cleared again, so the loop depends on the items
    // coming in source order. A constant that follows a plain helper function but precedes all
    // tests is accepted.
    bool test_seen = false;
    for (const Item& item : items) {
        if (item.kind() == ItemKind::Const) {
            // A `TEST_CASES` constant placed after a test gets this finding and RST105 as well,
            // since the checks do not exclude each other.
            if (item.name_text() == "TEST_CASES")
                add(findings, name_line(item), "module-level TEST_CASES arrays hide cases from their test", "RST401",
                    path, "declare let test_cases = [ ... ]; inside the test function");
            if (test_seen)
                add(findings, name_line(item), "constant declared after the first test function", "RST105", path,
                    "move constants above the tests so setup is visible first");
        } else if (item.kind() == ItemKind::Function) {
            if (is_test_function(item)) {
                test_seen = true;
            } else {
                add(findings, name_line(item), fmt::format("{} is not a test function", item.name_text()), "RST103",
                    path, "move shared functions into the area's helpers.rs");
            }
        }
    }
    return findings;
}

}  // namespace

// Reports structs of any name, not just those ending in `TestCase`. Topic files and helpers files
// both use it, which keeps the rule the same for the two kinds.
Findings check_test_case_types(const std::string& path, const std::vector<Item>& items) {
    Findings findings;
    for (const Item& item : items)
        if (item.kind() == ItemKind::Struct)
            add(findings, name_line(item), fmt::format("struct {} declared outside test_types.rs", item.name_text()),
                "RST203", path, "move test-case and fixture structs into the area's test_types.rs");
    return findings;
}

Findings check_rust_test_layout(const FileGroupInput& input) {
    if (!input.file.syntax_tree) return {};
    const std::vector<Item> items = rust::syntax::items_of(input.file.syntax_tree->root());
    // Each file kind has one layout check, and kinds without one yield no findings. A file without
    // a syntax tree has already returned, so even the checks on names and siblings are skipped for
    // it.
    switch (input.kind) {
        case RustFileKind::test_harness: return check_harness(input.file.path, items);
        case RustFileKind::test_types_file: return check_test_types(input.file.path, items);
        case RustFileKind::test_helpers_file: return check_test_case_types(input.file.path, items);
        case RustFileKind::test_module: return check_topic_file(input.file, items);
        default: return {};
    }
}

}  // namespace quorv::rust_rules
