// The role files hold only the items of their role, and the public items of
// a role are declared in its file and nowhere else; models derive Debug and
// helpers containers declare no role files.

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>

#include <fmt/format.h>

#include "rust/syntax/token_lexer.hpp"
#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/rule_paths.hpp"
#include "rust_rules/support/rule_syntax.hpp"

namespace quorv::rust_rules {
namespace {

// The list member only refers to a backing array. The array lives as long as the table because the
// rows are aggregate-initialised in place; a constructor that took the list and stored it would
// leave the member dangling.
struct RoleFile {
    std::string_view name;
    std::string_view code;
    std::initializer_list<ItemKind> allowed;
};

// An item kind missing from a row is reported under that row's code. mod.rs has no row, so neither
// the item check nor the helpers container check below applies to it.
const std::array<RoleFile, 4> role_files{{
    {"models.rs", "RSR001", {ItemKind::Enum, ItemKind::Impl, ItemKind::Struct, ItemKind::Use}},
    {"types.rs", "RSR002", {ItemKind::Enum, ItemKind::Trait, ItemKind::TypeAlias, ItemKind::Use}},
    {"constants.rs", "RSR003", {ItemKind::Const, ItemKind::Use}},
    {"errors.rs", "RSR004", {ItemKind::Enum, ItemKind::Impl, ItemKind::Struct, ItemKind::Use}},
}};

// The pointer refers into the static table, so it stays valid for the whole run; null means that
// the file has no role of its own.
const RoleFile* role_file_named(std::string_view name) {
    for (const RoleFile& role : role_files)
        if (role.name == name) return &role;
    return nullptr;
}

bool is_public(const Item& item) { return item.visibility().kind == rust::syntax::VisibilityKind::Public; }

// A `#[derive(...)]` list whose text holds "Debug" anywhere.
bool derives_debug(const Item& item) {
    // One matching derive among several is enough, so Debug may stand in a second
    // `#[derive(...)]`.
    for (const Attribute& attribute : item.attributes()) {
        if (!attribute_is_named(attribute, "derive")) continue;
        const Node arguments = attribute.arguments();
        if (!arguments) continue;
        const auto stream = rust::syntax::lex_token_trees(arguments.text());
        // If the arguments cannot be lexed, their raw text is searched instead, so such a list can
        // still count as deriving Debug.
        const std::string text = stream ? rust::syntax::token_stream_text(*stream) : std::string(arguments.text());
        if (text.find("Debug") != std::string::npos) return true;
    }
    return false;
}

// One public field is enough, and a struct without fields gives false, which keeps public marker
// structs out of RSR101.
bool has_public_field(const Item& item) {
    const std::vector<StructField> fields = struct_fields(item);
    return std::any_of(fields.begin(), fields.end(), [](const StructField& field) { return field.public_visibility; });
}

}  // namespace

Findings check_role_file_items(const FileGroupInput& input) {
    Findings findings;
    // Crate entry files are exempt from all the rules here, including the one for helpers
    // containers, and a file without a tree has no items to judge.
    if (input.kind == RustFileKind::lib_entry || input.kind == RustFileKind::bin_entry || !input.file.syntax_tree)
        return findings;
    const std::string& path = input.file.path;
    const std::string_view name = file_name_of(path);
    const RoleFile* role = role_file_named(name);
    const std::vector<Item> items = rust::syntax::items_of(input.file.syntax_tree->root());

    for (const Item& item : items) {
        // This is the inward direction, for role files only: what the file holds has to fit its
        // row. Visibility plays no part, so a private function in constants.rs is reported too.
        if (role && std::find(role->allowed.begin(), role->allowed.end(), item.kind()) == role->allowed.end())
            findings.push_back(
                rust::new_rust_finding(item_line(item), fmt::format("{} contains an item outside its role", name),
                                       role->code, path, "move the item into the module role that owns it"));
        // Only structs must derive Debug; an enum in models.rs passes without it.
        if (name == "models.rs" && item.kind() == ItemKind::Struct && !derives_debug(item))
            findings.push_back(
                rust::new_rust_finding(name_line(item), fmt::format("model {} does not derive Debug", item.name_text()),
                                       "RSS201", path, "derive Debug on every data model for diagnosability"));
    }

    // This is the outward direction, for all file names: items that belong in some role file are
    // reported elsewhere. An item can be caught by both loops: a public type alias in errors.rs
    // gives RSR004 above and RSR102 here.
    for (const Item& item : items) {
        const ItemKind kind = item.kind();
        // types.rs is exempt although its row allows no structs, so a public data struct there is
        // reported once, as RSR002, and not a second time as RSR101.
        if (name != "models.rs" && name != "errors.rs" && name != "types.rs" && kind == ItemKind::Struct &&
            is_public(item) && has_public_field(item))
            findings.push_back(rust::new_rust_finding(
                name_line(item), fmt::format("public data struct {} outside models.rs", item.name_text()), "RSR101",
                path, "move shared data carriers into the owning models.rs"));
        if (name != "types.rs" && (kind == ItemKind::Trait || kind == ItemKind::TypeAlias) && is_public(item))
            findings.push_back(rust::new_rust_finding(name_line(item), "public type-layer declaration outside types.rs",
                                                      "RSR102", path,
                                                      "move public traits and type aliases into the owning types.rs"));
        if (name != "constants.rs" && kind == ItemKind::Const && is_public(item))
            findings.push_back(rust::new_rust_finding(
                name_line(item), fmt::format("public constant {} outside constants.rs", item.name_text()), "RSR103",
                path, "move public constants into the owning constants.rs"));
        // Only the name decides, not the visibility, so a private ParseError is reported as well.
        // If it is a public struct with a public field in a plain module, it gets both RSR101 and
        // RSR104.
        if (name != "errors.rs" && (kind == ItemKind::Struct || kind == ItemKind::Enum) &&
            item.name_text().ends_with("Error"))
            findings.push_back(rust::new_rust_finding(name_line(item),
                                                      fmt::format("error type {} outside errors.rs", item.name_text()),
                                                      "RSR104", path, "define error types in the owning errors.rs"));
    }

    const std::size_t slash = path.rfind('/');
    // Only the file's own directory is tested, and by its ending: _helpers/types.rs and
    // order_helpers/types.rs are both reported, while _helpers/parse/types.rs is not.
    if (role && slash != std::string::npos && std::string_view(path).substr(0, slash).ends_with("_helpers"))
        findings.push_back(rust::new_rust_finding(
            std::nullopt, fmt::format("helpers container declares the reserved role file {}", name), "RSR303", path,
            "move role declarations to the sibling role file beside the container"));
    return findings;
}

}  // namespace quorv::rust_rules
