// Imports name what a module depends on: no relative roots, no globs, no
// helper internals of another domain, and no raw parser crates in the
// restricted rule modules, whether imported, written as a path or spelled
// in macro and attribute tokens.

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "rust/path_texts.hpp"
#include "rust/syntax/token_lexer.hpp"
#include "rust/syntax/use_tree.hpp"
#include "rust/syntax/visitor.hpp"
#include "rust_rules/groups/rule_groups.hpp"
#include "rust_rules/support/parent_tracking_visitor.hpp"
#include "rust_rules/support/rule_paths.hpp"
#include "rust_rules/support/rule_syntax.hpp"

namespace quorv::rust_rules {
namespace {

using rust::syntax::UseTree;
using rust::syntax::UseTreeKind;

// Walks a file with the parent of each node at hand and reports relative roots, glob imports,
// imports of another domain's `_helpers`, and raw parser crates in restricted files. Whether the
// file is restricted is settled once, before the walk. `use` and `extern crate` declarations are
// checked as a whole and not descended into; other nodes are tested as paths, and macro and
// attribute tokens are lexed and searched for `::`. The crate checks meet in one method that
// reports a package at most once per line.
bool is_restricted(const FileGroupInput& input) {
    const std::string& path = input.file.path;
    for (const std::string& entry : input.policy.raw_parser_restricted_paths) {
        // The slash decides how an entry is read. With one, it is a path prefix and applies to any
        // file; without one, it is a directory name and applies only on the source side.
        if (entry.find('/') != std::string::npos) {
            if (rust::is_slash_prefix(entry, path)) return true;
        } else if (input.source_side && path_has_directory_named(input.file, entry)) {
            return true;
        }
    }
    return false;
}

// Nodes whose children are the segments of one path.
bool composes_path(const Node& node) {
    // Serves two ends: these nodes are checked as paths themselves, and an identifier directly
    // below one is a segment and not a path of its own.
    return node.is_kind("scoped_identifier") || node.is_kind("scoped_type_identifier") ||
           node.is_kind("generic_type") || node.is_kind("generic_type_with_turbofish") ||
           node.is_kind("generic_function");
}

// Parents under which a lone identifier is a binding, not a path.
bool binds_identifiers(const Node& parent) {
    return parent.is_kind("match_pattern") || parent.is_kind("tuple_pattern") || parent.is_kind("slice_pattern") ||
           parent.is_kind("or_pattern") || parent.is_kind("ref_pattern") || parent.is_kind("mut_pattern") ||
           parent.is_kind("captured_pattern") || parent.is_kind("closure_parameters") ||
           parent.is_kind("reference_pattern");
}

// A lone identifier or type name that stands as a one-segment path: not a
// declared name, a binding, a label or a part of a longer path.
bool is_single_segment_path(const Node& node, const Node& parent) {
    if (!node.is_kind("identifier") && !node.is_kind("type_identifier") && !node.is_kind("primitive_type"))
        return false;
    if (parent.is_null() || composes_path(parent) || parent.is_kind("label") || parent.is_kind("lifetime") ||
        parent.is_kind("type_parameters") || binds_identifiers(parent))
        return false;
    // The `name` field normally holds a declared name, but in a struct expression such as `Value {
    // id }` it holds the type being built, which is a real path.
    if (node.is_field_of(parent, "name") && !parent.is_kind("struct_expression")) return false;
    if (node.is_field_of(parent, "pattern")) return false;
    // In `Some(x)` used as a pattern, `Some` is the type and counts as a path, while `x` is a new
    // binding.
    if (parent.is_kind("tuple_struct_pattern") && !node.is_field_of(parent, "type")) return false;
    // In a bound such as `T: Clone`, the left side declares `T`; the bound itself is still
    // checked.
    if (parent.is("constrained_type_parameter") && node.is_field_of(parent, "left")) return false;
    return true;
}

// Follows the tree down to its leaves. For `a::{b, c::*}` it goes from the path `a` to the group,
// where the member `c` leads to a glob, so the result is true. A path node keeps its continuation
// as the first entry of `trees`.
bool use_tree_has_glob(const UseTree& tree) {
    switch (tree.kind) {
        case UseTreeKind::Glob: return true;
        case UseTreeKind::Path: return !tree.trees.empty() && use_tree_has_glob(tree.trees.front());
        case UseTreeKind::Group:
            return std::any_of(tree.trees.begin(), tree.trees.end(),
                               [](const UseTree& member) { return use_tree_has_glob(member); });
        default: return false;
    }
}

class ImportVisitor final : public ParentTrackingVisitor {
public:
    // Restriction depends only on the file and the policy, so it is computed once and kept
    // constant for the walk.
    explicit ImportVisitor(const FileGroupInput& input) : input_(input), restricted_(is_restricted(input)) {}

    Findings findings;

    bool visit_with_parent(const Node& node, const Node& parent) override {
        const std::string_view kind = node.kind();
        if (kind == "use_declaration") {
            check_use_paths(Item(node));
            // Stops the descent. Otherwise the `toml` in `use crate::{toml}` would be met as a
            // lone identifier and taken for a crate root, although the full path starts with
            // `crate`.
            return false;
        }
        if (kind == "extern_crate_declaration") {
            check_extern_crate(Item(node));
            return false;
        }
        // Macro input is a flat token tree without path nodes, so it has to be scanned as tokens.
        // The walk still goes on, because the macro's own name, as in `serde_json::json!`, is an
        // ordinary path.
        if (kind == "macro_invocation") {
            if (const Node tokens = node.first_named_child_of_kind("token_tree")) scan_tokens(tokens);
            return true;
        }
        if (kind == "attribute") {
            if (const Node tokens = node.field("arguments")) scan_tokens(tokens);
            return true;
        }
        if (composes_path(node) || is_single_segment_path(node, parent)) check_path_root(path_segments(node));
        return true;
    }

private:
    // Works on two forms of the declaration: the tree for its root and its globs, and the
    // flattened list for rules about full paths. `use {a::X, b::Y}` flattens to two paths, so both
    // `a` and `b` are checked as crates. Findings take the line of the `use` keyword, even when
    // the import spans several lines.
    void check_use_paths(const Item& item) {
        const std::uint64_t line = use_keyword_line(item);
        const UseTree tree = item.use_tree();
        std::vector<Texts> paths;
        rust::syntax::flatten_use_tree(tree, {}, paths);
        if (restricted_)
            for (const Texts& path : paths)
                if (!path.empty()) check_raw_parser_access(path.front(), line);
        const std::string& file_path = input_.file.path;
        // Only the root of the tree is tested, so the `self` in `use a::{self, b}` is not taken
        // for a relative path.
        if (tree.kind == UseTreeKind::Path && (tree.ident == "self" || tree.ident == "super"))
            findings.push_back(rust::new_rust_finding(line, fmt::format("use path starts with {}", tree.ident),
                                                      "RSL001", file_path,
                                                      "import through crate::, std::, or an external crate name"));
        if (use_tree_has_glob(tree))
            findings.push_back(rust::new_rust_finding(line, "wildcard import hides the names a module depends on",
                                                      "RSL002", file_path, "import each required name explicitly"));
        if (input_.source_side)
            for (const Texts& path : paths) check_helper_import(path, line);
        // The walk does not enter the declaration, so a path in its visibility, as in `pub(in
        // a::b)`, has to be checked from here.
        check_visibility_path(item);
    }

    // The segments between `crate` and the first `_helpers` form the domain.
    // `crate::store::disk::_helpers::Row` gives `store/disk`, and the import is accepted only in
    // files below that directory.
    void check_helper_import(const Texts& path, std::uint64_t line) {
        if (path.empty() || path.front() != "crate") return;
        const auto helpers = std::find(path.begin() + 1, path.end(), "_helpers");
        // With `_helpers` directly after `crate` there is no domain segment, so there is no owner
        // to compare with.
        if (helpers == path.end() || helpers == path.begin() + 1) return;
        std::string domain;
        for (auto segment = path.begin() + 1; segment != helpers; ++segment) {
            if (!domain.empty()) domain += '/';
            domain += *segment;
        }
        // The added slash makes this match whole directory names: `store/` does not accept a file
        // under `storefront/`.
        if (input_.file.source_relative_path.starts_with(domain + "/")) return;
        findings.push_back(
            rust::new_rust_finding(line, fmt::format("imports helper internals of the {} domain", domain), "RSL101",
                                   input_.file.path, "use the owning domain's entry modules or role files instead"));
    }

    void check_extern_crate(const Item& item) {
        if (const Node name = item.name(); name && restricted_) check_raw_parser_access(name.text(), name.line());
        check_visibility_path(item);
    }

    void check_visibility_path(const Item& item) {
        const rust::syntax::Visibility visibility = item.visibility();
        if (visibility.path) check_path_root(path_segments(visibility.path));
    }

    // Only the first segment can name a crate, so the rest of the path is ignored.
    void check_path_root(const std::vector<PathSegment>& segments) {
        if (!segments.empty()) check_raw_parser_access(segments.front().text(), segments.front().line());
    }

    // Every identifier followed by "::" in the tokens, at any depth.
    void scan_tokens(const Node& tokens) {
        // Token scanning feeds the restricted-crate rule alone, so other files skip the cost of
        // lexing. Text that cannot be lexed yields no findings.
        if (!restricted_) return;
        const auto stream = rust::syntax::lex_token_trees(tokens.text());
        if (stream) scan_token_paths(*stream, tokens.line() - 1);
    }

    void scan_token_paths(const rust::syntax::TokenStream& stream, std::uint64_t line_offset) {
        for (std::size_t index = 0; index < stream.size(); ++index) {
            const rust::syntax::TokenTree& token = stream[index];
            if (token.kind == rust::syntax::TokenTreeKind::Group) {
                // Recurses with the same offset, because the nested tokens come from the same
                // lexed text.
                scan_token_paths(token.stream, line_offset);
            } else if (token.kind == rust::syntax::TokenTreeKind::Identifier && index + 2 < stream.size() &&
                       stream[index + 1].is_punctuation(':') && stream[index + 2].is_punctuation(':')) {
                check_raw_parser_access(token.text, line_offset + token.position.line);
            }
        }
    }

    // Accepts the name as written or as the source name of a dependency. If a dependency is known
    // in source as `ts` and its package `tree-sitter` is listed, `ts::Parser` is reported as
    // `tree-sitter`.
    void check_raw_parser_access(std::string_view first_segment, std::uint64_t line) {
        if (!restricted_ || first_segment.empty()) return;
        const std::vector<std::string>& packages = input_.policy.raw_parser_packages;
        std::optional<std::string> package;
        if (std::find(packages.begin(), packages.end(), first_segment) != packages.end()) {
            package = std::string(first_segment);
        } else {
            for (const rust::WorkspaceDependency& dependency : input_.dependencies) {
                if (dependency.source_name == first_segment &&
                    std::find(packages.begin(), packages.end(), dependency.package_name) != packages.end()) {
                    package = dependency.package_name;
                    break;
                }
            }
        }
        // Nested nodes of one path share the same root: `a::b::c` contains `a::b`, and both lead
        // here. The set drops the repeats for one package and line. The test for a found package
        // must come first, since the insertion dereferences it.
        if (!package || !reported_packages_.emplace(*package, line).second) return;
        findings.push_back(
            rust::new_rust_finding(line, fmt::format("restricted module accesses raw parser crate {}", *package),
                                   "RSL102", input_.file.path, input_.policy.raw_parser_remediation));
    }

    // Held by reference, so the input must outlive the visitor and the scan that owns it.
    const FileGroupInput& input_;
    const bool restricted_;
    std::set<std::pair<std::string, std::uint64_t>> reported_packages_;
};

class ImportScan final : public TreeScan {
public:
    explicit ImportScan(const FileGroupInput& input) : visitor_(input) {}

    std::vector<rust::syntax::SyntaxVisitor*> visitors() override { return {&visitor_}; }
    // Moves the findings out, so it is meant for one call after the walk.
    Findings findings() override { return std::move(visitor_.findings); }

private:
    ImportVisitor visitor_;
};

}  // namespace

std::unique_ptr<TreeScan> scan_file_imports(const FileGroupInput& input) { return std::make_unique<ImportScan>(input); }

Findings check_file_imports(const FileGroupInput& input) { return run_alone(scan_file_imports, input); }

}  // namespace quorv::rust_rules
