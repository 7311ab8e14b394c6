/*
 * Turns one parsed Rust source file into facts about its items and its `use` declarations. Two
 * walks go over the same item list and descend into inline modules, extending the module path as
 * they go: one records items, the other flattens each `use` tree and resolves every resulting
 * path. Resolution turns the first segment into a candidate module path and looks that up in the
 * module index, so crates and index must be complete before a file is processed. Both lists are
 * sorted at the end.
 */
#include <algorithm>

#include "rust/facts/workspace_facts.hpp"
#include "rust/path_texts.hpp"
#include "rust/syntax/items.hpp"

namespace quorv::rust {
namespace {

using syntax::Item;
using syntax::ItemKind;

// Inline modules nest no deeper than this; deeper bodies are not walked.
constexpr int max_module_depth = 256;

// Cargo package names may contain "-", but Rust paths cannot, so `my-crate` is written `my_crate`
// in a `use`.
std::string underscored(std::string text) {
    std::replace(text.begin(), text.end(), '-', '_');
    return text;
}

RustSourcePosition position_of(const syntax::SourcePosition& position) { return {position.line, position.column}; }

RustSourceRange range_of(const std::string& path, const syntax::Node& node) {
    return {path, position_of(node.start()), position_of(node.end())};
}

// Kinds without a text, such as `use` declarations, give nothing, and the item walk then skips
// them.
std::optional<std::string> item_kind_text(ItemKind kind) {
    switch (kind) {
        case ItemKind::Enum: return "enum";
        case ItemKind::Function: return "function";
        case ItemKind::Impl: return "implementation";
        case ItemKind::Module: return "module";
        case ItemKind::Struct: return "struct";
        case ItemKind::Trait: return "trait";
        default: return std::nullopt;
    }
}

// Merges the paths of all derive attributes on the item, sorted and without duplicates, so the
// result does not depend on how the derives were split or ordered. An attribute whose list cannot
// be read adds nothing.
Texts derives_of(const Item& item) {
    Texts derives;
    for (const syntax::Attribute& attribute : item.attributes()) {
        if (attribute.doc || attribute.path_text() != "derive") continue;
        if (auto paths = syntax::attribute_path_list(attribute))
            derives.insert(derives.end(), paths->begin(), paths->end());
    }
    std::sort(derives.begin(), derives.end());
    // std::unique removes adjacent duplicates, so it relies on the sort above.
    derives.erase(std::unique(derives.begin(), derives.end()), derives.end());
    return derives;
}

void collect_item_facts(const std::string& path, const std::vector<Item>& items, const Texts& module_parts,
                        std::vector<RustItemFact>& out, int depth) {
    for (const Item& item : items) {
        std::optional<std::string> kind = item_kind_text(item.kind());
        if (!kind) continue;
        RustItemFact fact;
        fact.kind = std::move(*kind);
        fact.module_parts = module_parts;
        fact.derives = derives_of(item);
        // An impl block has no name or visibility of its own: the name stays unset, the visibility
        // is fixed, and the location points at the `impl` keyword. The trait is filled in for
        // trait implementations alone.
        if (item.kind() == ItemKind::Impl) {
            fact.visibility = "private";
            if (syntax::Node trait = item.impl_trait()) fact.implemented_trait = syntax::render_path_text(trait);
            fact.implementation_target = syntax::render_path_text(item.impl_type());
            fact.location = range_of(path, item.impl_keyword());
        } else {
            fact.name = item.name_text();
            fact.visibility = item.visibility().render();
            fact.location = range_of(path, item.name());
        }
        out.push_back(std::move(fact));
        // The module itself is already recorded, so at the depth limit its body is left out but
        // the module is not. `mod x;` has no body here and is not followed.
        if (item.kind() == ItemKind::Module && item.has_body() && depth < max_module_depth) {
            Texts inner = module_parts;
            inner.push_back(item.name_text());
            collect_item_facts(path, item.body_items(), inner, out, depth + 1);
        }
    }
}

// The pointer refers into the given vector and is valid as long as that vector is not changed.
// With duplicate identities the first crate wins.
const WorkspaceCrate* crate_by_identity(const std::vector<WorkspaceCrate>& crates, const std::string& identity) {
    for (const WorkspaceCrate& crate : crates)
        if (crate.identity == identity) return &crate;
    return nullptr;
}

// The module path a `use` may refer to, and the crate to report when no module in the index
// matches it.
struct Candidate {
    Texts parts;
    std::optional<std::string> target_crate;
};

// The skip is clamped to the size, so skipping past the end gives an empty list.
Texts after(const Texts& authored, std::size_t skip) {
    return Texts(authored.begin() + static_cast<std::ptrdiff_t>(std::min(skip, authored.size())), authored.end());
}

Texts joined(Texts head, const Texts& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Ends in one of four states: "resolved" with a module from the index, "crate" when the crate
// alone is known, "external" for a dependency without a matching workspace crate, and "unresolved"
// for the rest. The early returns rely on "unresolved" being set at the start.
RustUseFact resolve_use_facts(const Texts& authored, const RustFileContext& context, const RustSourceRange& range,
                              const std::vector<WorkspaceCrate>& crates, const RustModuleIndex& index) {
    RustUseFact fact;
    fact.source_path = context.file->path;
    fact.source_module_parts = context.module_parts;
    fact.authored_parts = authored;
    fact.location = range;
    fact.resolution = "unresolved";
    if (authored.empty()) return fact;

    // May be null. Paths beginning with `self`, `crate` or `super` are still looked up then, but
    // cannot fall back to naming a crate.
    const WorkspaceCrate* own = crate_by_identity(crates, context.crate_identity);
    const std::optional<std::string> own_identity = own ? std::optional<std::string>(own->identity) : std::nullopt;
    const std::string& first = authored.front();
    std::optional<Candidate> candidate;
    if (first == "self") {
        candidate = Candidate{joined(context.module_parts, after(authored, 1)), own_identity};
    } else if (first == "crate") {
        candidate = Candidate{joined(context.crate_root_parts, after(authored, 1)), own_identity};
    } else if (first == "super") {
        // Each leading `super` removes one module. In `app::net::http`, `super::super::x` leaves
        // `app` and gives `app::x`; more supers than modules leave an empty base instead of
        // wrapping the unsigned size.
        std::size_t supers = 0;
        while (supers < authored.size() && authored[supers] == "super") ++supers;
        Texts base = context.module_parts;
        base.resize(supers >= base.size() ? 0 : base.size() - supers);
        candidate = Candidate{joined(std::move(base), after(authored, supers)), own_identity};
    } else if (own != nullptr) {
        // The library name takes precedence over the package name. A path that begins with the
        // crate's own name is already complete and is used as written.
        std::optional<std::string> own_name = own->library_name;
        if (!own_name && own->package_name) own_name = underscored(*own->package_name);
        if (own_name && first == *own_name) {
            candidate = Candidate{authored, own_identity};
        } else {
            const WorkspaceDependency* dependency = nullptr;
            for (const WorkspaceDependency& entry : own->dependencies)
                if (entry.source_name == first) {
                    dependency = &entry;
                    break;
                }
            // A first segment that is not a declared dependency, as is usual for `std`, stays
            // "unresolved" and not "external".
            if (dependency == nullptr) return fact;
            const WorkspaceCrate* local = nullptr;
            if (dependency->local_path)
                for (const WorkspaceCrate& crate : crates)
                    if (paths_equal(crate.manifest_dir, *dependency->local_path)) {
                        local = &crate;
                        break;
                    }
            // Covers both a dependency without a local path and one whose path matches no crate
            // directory in the workspace.
            if (local == nullptr) {
                fact.resolution = "external";
                return fact;
            }
            // A dependency can be used under another name than its library has. If `net` refers to
            // a crate whose library is `net_core`, `net::Client` is looked up as
            // `net_core::Client`.
            std::string name = local->library_name   ? *local->library_name
                               : local->package_name ? underscored(*local->package_name)
                                                     : first;
            candidate = Candidate{joined(Texts{std::move(name)}, after(authored, 1)), local->identity};
        }
    } else {
        return fact;
    }

    // Tries the full path, then the path without its last segment, which is usually an item inside
    // the module. For `app::net::Client` the lengths are 3 and 2, so a module `app::net` matches;
    // length 1 ends the loop. The decrement sits in the condition so that the unsigned counter is
    // tested before it could wrap.
    for (std::size_t length = candidate->parts.size() + 1; length-- > 0;) {
        if (length + 1 < candidate->parts.size()) break;
        auto found =
            index.find(Texts(candidate->parts.begin(), candidate->parts.begin() + static_cast<std::ptrdiff_t>(length)));
        if (found == index.end()) continue;
        fact.resolution = "resolved";
        fact.target_module_parts = found->first;
        fact.target_path = found->second.path;
        // Taken from the index entry, which decides over the crate assumed for the candidate.
        fact.target_crate_identity = found->second.crate_identity;
        return fact;
    }
    // The longest matching key may lie further up; it still leaves the
    // candidate more than one text short, so only the crate is known.
    if (candidate->target_crate) {
        fact.resolution = "crate";
        fact.target_crate_identity = candidate->target_crate;
    }
    return fact;
}

void collect_use_facts(const RustFileContext& context, const std::vector<Item>& items,
                       const std::vector<WorkspaceCrate>& crates, const RustModuleIndex& index,
                       std::vector<RustUseFact>& out, int depth) {
    for (const Item& item : items) {
        if (item.kind() == ItemKind::Use) {
            // All paths of one declaration share this range, so facts from a grouped `use` have
            // the same location.
            const RustSourceRange range{context.file->path, position_of(item.first_token_start()),
                                        position_of(item.node().end())};
            std::vector<Texts> paths;
            syntax::flatten_use_tree(item.use_tree(), {}, paths);
            for (const Texts& authored : paths)
                out.push_back(resolve_use_facts(authored, context, range, crates, index));
        } else if (item.kind() == ItemKind::Module && item.has_body() && depth < max_module_depth) {
            // A copy, so that sibling items keep the outer module path. Only the module parts
            // change: `self` and `super` then refer to the inline module, while `crate` keeps its
            // root.
            RustFileContext inner = context;
            inner.module_parts.push_back(item.name_text());
            collect_use_facts(inner, item.body_items(), crates, index, out, depth + 1);
        }
    }
}

}  // namespace

// The context must point to a file. Path, crate, module and source are filled in even when there
// is no syntax tree; the item and use lists then stay empty and the parse error gives the reason.
RustFileFact collect_rust_file_facts(const RustFileContext& context, const std::vector<WorkspaceCrate>& crates,
                                     const RustModuleIndex& index) {
    const RustSourceFile& file = *context.file;
    RustFileFact fact;
    fact.path = file.path;
    fact.crate_identity = context.crate_identity;
    fact.crate_name = context.crate_name;
    fact.module_parts = context.module_parts;
    fact.source_root = file.source_root;
    fact.test = context.test;
    fact.source = file.source;
    if (file.syntax_tree) {
        const std::vector<Item> items = syntax::items_of(file.syntax_tree->root());
        collect_item_facts(file.path, items, context.module_parts, fact.items, 0);
        collect_use_facts(context, items, crates, index, fact.uses, 0);
        // The walks add nested items directly after their module; sorting replaces that order with
        // one based on the facts themselves.
        std::sort(fact.items.begin(), fact.items.end());
        std::sort(fact.uses.begin(), fact.uses.end());
    } else if (file.parse_error) {
        fact.parse_error = file.parse_error->message;
    } else {
        // With neither a tree nor an error, a fixed message keeps the file from looking like one
        // that parsed and was empty.
        fact.parse_error = "Rust parser returned no result";
    }
    return fact;
}

}  // namespace quorv::rust
