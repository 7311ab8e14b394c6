/*
 * Turns Python modules into a project index: each one is decoded, parsed, reduced to facts and
 * built into a share, and the shares are merged in file order. Within a file the import views come
 * first, because the base keys and protocol flag of its classes are read through the runtime view.
 * A share's protocol table covers its own classes, so the merge builds the table anew over all of
 * them, as a class and its protocol can sit in different files. Extraction runs in parallel with
 * one result slot per module, which keeps the outcome independent of which module finishes first.
 */
#include "mapping/index_building.hpp"

#include <array>
#include <set>
#include <string_view>

#include <fmt/format.h>
#include <tbb/task_group.h>

#include "mapping/file_loops.hpp"
#include "mapping/source_decoding.hpp"
#include "python/parse_failure.hpp"
#include "python/syntax/python_parse.hpp"
#include "support/printable_text.hpp"
#include "support/unicode.hpp"

namespace quorv::mapping {

namespace {

constexpr python::syntax::PythonVersion map_python_version{3, 12};

// Empty parts are kept: `a..b` gives three parts and an empty text gives one empty part. The
// result therefore has at least one element, which the `pop_back` in from_import_module relies on.
// The parts are views, so the text must outlive them.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        std::size_t dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

std::string join_dots(const std::vector<std::string_view>& parts) {
    std::string joined;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) joined += '.';
        joined += parts[index];
    }
    return joined;
}

// The absolute module a from-import names, or nothing when it names none.
std::optional<std::string> from_import_module(const python::ModuleImport& import, std::string_view module_name,
                                              bool package_file) {
    if (import.level == 0) return import.module;
    std::vector<std::string_view> components = split_dots(module_name);
    // A package file's module name already names its package, while any other file must first drop
    // its own last part. In module `pkg.sub.mod`, `from ..x import y` has level 2: dropping `mod`
    // leaves `pkg.sub`, one more drop leaves `pkg`, and the result is `pkg.x`.
    if (!package_file) components.pop_back();
    std::size_t drop = import.level - 1;
    // More dots than there are packages to climb, as with three dots in `pkg.mod`: one component
    // is left and two would have to go.
    if (components.size() < drop) return std::nullopt;
    components.resize(components.size() - drop);
    if (import.module) {
        for (std::string_view part : split_dots(*import.module)) components.push_back(part);
    }
    // Reached by `from . import x` in a top-level module, which has no package to name.
    if (components.empty()) return std::nullopt;
    return join_dots(components);
}

// The text a base stands for, read through the runtime imports.
std::string protocol_candidate(const MappingExpression& base, const ImportView& runtime) {
    const MappingExpression* expression = &base;
    // Takes off one subscript, so that `Protocol[T]` is read as `Protocol`.
    if (expression->kind == ExpressionKind::Subscript && expression->child) expression = expression->child.get();
    std::string text = expression->parts.joined();
    if (expression->kind == ExpressionKind::Attribute && expression->child) {
        // After `import typing as t`, the base `t.Protocol` has the child `t`, which is bound to
        // `typing`, and the text becomes `typing.Protocol`. Without a binding the text stays as
        // spelled.
        auto module = runtime.modules.find(last_dotted_segment(*expression->child));
        if (module != runtime.modules.end()) text = join_dotted_name(module->second, last_dotted_segment(*expression));
    } else if (expression->kind == ExpressionKind::Name) {
        // After `from typing import Protocol as P`, the base `P` becomes `typing.Protocol`.
        auto symbol = runtime.symbols.find(last_dotted_segment(*expression));
        if (symbol != runtime.symbols.end()) text = join_dotted_name(symbol->second.first, symbol->second.second);
    }
    return text;
}

ClassDefinition build_class_definition(const MappingModule& module, const SharedPath& path,
                                       const std::shared_ptr<const ModuleImports>& imports, MapClassFacts facts) {
    ClassDefinition definition;
    definition.module_name = module.module_name;
    definition.name = std::move(facts.name);
    definition.path = path;
    definition.imports = imports;
    for (const MappingExpression& base : facts.bases) {
        // A base that yields no key is left out, so `base_keys` can be shorter than `bases` and
        // the two must not be matched by position.
        if (auto key = resolve_class_reference(base, module.module_name, imports->runtime)) {
            definition.base_keys.push_back(std::move(*key));
        }
    }
    // Must run before the next line, which moves the bases out of the facts.
    definition.protocol = denotes_protocol(facts.bases, imports->runtime);
    definition.bases = std::move(facts.bases);
    definition.class_attributes = std::move(facts.class_attributes);
    definition.instance_attributes = std::move(facts.instance_attributes);
    return definition;
}

}  // namespace

ImportView build_import_view(const std::vector<python::ModuleImport>& imports, std::string_view module_name,
                             bool package_file) {
    ImportView view;
    for (const python::ModuleImport& import : imports) {
        if (!import.is_from) {
            for (const python::ImportClause& clause : import.names) {
                if (clause.alias) {
                    // Assigning in source order lets a later import of the same local name replace
                    // an earlier one, as rebinding a name does in Python.
                    view.modules.insert_or_assign(*clause.alias, clause.name);
                } else {
                    // `import a.b` binds just `a`, so `a` is mapped to itself and a text such as
                    // `a.b.C` comes out of the lookup unchanged.
                    std::string local = clause.name.substr(0, clause.name.find('.'));
                    view.modules.insert_or_assign(local, local);
                }
            }
            continue;
        }
        std::optional<std::string> module = from_import_module(import, module_name, package_file);
        if (!module) continue;
        for (const python::ImportClause& clause : import.names) {
            const std::string& local = clause.alias ? *clause.alias : clause.name;
            // A from-import may name a class or a submodule, and nothing here tells which. It goes
            // into both tables: `symbols` answers a bare `Repo`, and `modules` answers the head of
            // a dotted `models.Repo`.
            view.symbols.insert_or_assign(local, std::pair{*module, clause.name});
            view.modules.insert_or_assign(local, join_dotted_name(*module, clause.name));
        }
    }
    return view;
}

std::optional<std::string> resolve_class_reference(const MappingExpression& base, std::string_view module_name,
                                                   const ImportView& runtime) {
    const MappingExpression* expression = &base;
    if (expression->kind == ExpressionKind::Subscript) {
        if (!expression->child) return std::nullopt;
        expression = expression->child.get();
    }
    switch (expression->kind) {
        case ExpressionKind::Attribute: {
            std::string dotted = expression->parts.joined();
            std::size_t dot = dotted.find('.');
            if (dot == std::string::npos) return std::nullopt;
            auto head = runtime.modules.find(std::string_view(dotted).substr(0, dot));
            // A head that no import binds leaves the dotted text as the key. The key may name a
            // class the index does not hold, and the walks over base keys pass over such entries.
            if (head == runtime.modules.end()) return dotted;
            return join_dotted_name(head->second, std::string_view(dotted).substr(dot + 1));
        }
        case ExpressionKind::Name: {
            std::string name = last_dotted_segment(*expression);
            // The import is preferred and the module's own name is the fallback. resolve_name in
            // the class lookup asks in the other order, as it has an index to check the local
            // class against.
            auto symbol = runtime.symbols.find(name);
            if (symbol != runtime.symbols.end()) return join_dotted_name(symbol->second.first, symbol->second.second);
            return join_dotted_name(module_name, name);
        }
        default: return std::nullopt;
    }
}

bool denotes_protocol(const std::vector<MappingExpression>& bases, const ImportView& runtime) {
    // The bare name matches a base that the runtime imports do not bind; a bound one arrives here
    // with its module in front.
    static constexpr std::array<std::string_view, 3> protocol_names = {"Protocol", "typing.Protocol",
                                                                       "typing_extensions.Protocol"};
    for (const MappingExpression& base : bases) {
        std::string candidate = protocol_candidate(base, runtime);
        for (std::string_view name : protocol_names)
            if (candidate == name) return true;
    }
    return false;
}

ProjectIndex build_file_index(const MappingModule& module, MapFileFacts facts) {
    bool package_file = std::filesystem::path(module.path).filename() == "__init__.py";
    auto imports = std::make_shared<const ModuleImports>(
        ModuleImports{build_import_view(facts.imports.runtime, module.module_name, package_file),
                      build_import_view(facts.imports.annotation, module.module_name, package_file)});
    const SharedPath path(module.path);
    ProjectIndex index;
    for (MapFunctionFacts& function : facts.functions) {
        FunctionDefinition definition;
        definition.module_name = module.module_name;
        definition.name = std::move(function.name);
        definition.path = path;
        definition.syntax = std::make_shared<const FunctionSyntax>(std::move(function.syntax));
        definition.imports = imports;
        definition.owning_class = std::move(function.owning_class);
        // The key is made in a statement of its own because the definition it is read from is
        // moved in the next one. When a file defines a key twice, the later definition stays.
        std::string key = mapping::function_key(definition);
        index.functions.insert_or_assign(std::move(key), std::move(definition));
    }
    for (MapClassFacts& facts_of_class : facts.classes) {
        ClassDefinition definition = build_class_definition(module, path, imports, std::move(facts_of_class));
        std::string key = class_key(definition);
        index.classes.insert_or_assign(std::move(key), std::move(definition));
    }
    index.protocol_implementations = collect_protocol_implementations(index.classes);
    return index;
}

support::Result<ProjectIndex> extract_module_index(const MappingModule& module) {
    // Printed in errors: escaped, whatever the file is called.
    std::string shown_path = support::escape_control_characters(support::unicode::to_valid_utf8(module.path.string()));
    auto text = decode_python_source(shown_path, module.source);
    if (!text) return std::unexpected(std::move(text.error()));
    auto parsed = python::syntax::parse_python_module(*text, map_python_version);
    if (!parsed)
        return support::fail(
            fmt::format("Could not parse {}: {}", shown_path, python::syntax_error_text(parsed.error())));
    // Built from the same decoded text the parser read, so that offsets in the tree and lines in
    // the index refer to one text.
    python::LineIndex line_index = python::LineIndex::of(*text);
    return build_file_index(module, extract_map_facts(parsed->body, line_index, *text));
}

support::Result<ProjectIndex> extract_python_map_facts(std::span<const MappingModule> modules) {
    std::vector<support::Result<ProjectIndex>> shares(modules.size());
    // Each task writes only its own slot of a vector that was sized beforehand, so the tasks need
    // no lock. A failure does not stop the others; it is picked up in module order below.
    on_the_pool(0, modules.size(), [&](std::size_t index) { shares[index] = extract_module_index(modules[index]); });
    std::vector<ProjectIndex> indexes;
    indexes.reserve(shares.size());
    for (auto& share : shares) {
        if (!share) return std::unexpected(std::move(share.error()));
        indexes.push_back(std::move(*share));
    }
    return build_project_index(std::move(indexes));
}

namespace {

// Moves every node of `later` into `merged`, where a key both hold takes
// the definition of `later`. The shares come in file order, which is mostly
// key order: a node whose key follows every key of `merged` is placed at its
// end without a search, and only a key defined twice moves a definition.
template <class Map>
void merge_later_share(Map& merged, Map& later) {
    while (!later.empty()) {
        auto node = later.extract(later.begin());
        // When the key is already taken, the map refuses the node and `node` keeps its element,
        // which the next line uses to overwrite the older definition. Otherwise the node itself
        // changes maps and its element keeps its address.
        auto placed = merged.insert(merged.end(), std::move(node));
        if (node) placed->second = std::move(node.mapped());
    }
}

}  // namespace

// The share's own protocol table is not merged; finish builds one over the merged classes.
void IndexMerge::add(ProjectIndex share) {
    // A key defined by several files keeps its last definition.
    merge_later_share(merged_.functions, share.functions);
    merge_later_share(merged_.classes, share.classes);
    ++shares_;
}

ProjectIndex IndexMerge::finish(const std::function<void(const ProjectIndex&)>& beside) && {
    // Reads the classes and writes only the protocol table, which is what allows it to run while
    // `beside` reads the definitions.
    const auto build_table = [&] {
        merged_.protocol_implementations = collect_protocol_implementations(merged_.classes);
    };
    // With no `beside`, or fewer than 64 shares, all of it happens on this thread, and the table
    // is then complete before `beside` is called.
    if (!beside || is_small_tree(shares_)) {
        build_table();
        if (beside) beside(merged_);
        return std::move(merged_);
    }
    // Both walk every node of a large index, whose nodes lie all over the
    // heaps of the threads that read them: each waits on memory, not on the
    // other.
    tbb::task_group table;
    table.run(build_table);
    beside(merged_);
    // The task writes into `merged_`, so it has to end before the index is moved out.
    table.wait();
    return std::move(merged_);
}

ProjectIndex build_project_index(std::vector<ProjectIndex> shares) {
    IndexMerge merged;
    for (ProjectIndex& share : shares) merged.add(std::move(share));
    return std::move(merged).finish();
}

namespace {

// The protocol keys reachable from a class over base keys. Reachability does
// not depend on the path taken, so every class is visited once. The keys
// are views of the classes' own texts.
using KeyViews = std::set<std::string_view>;

KeyViews reachable_protocols(const TextMap<ClassDefinition>& classes, const TextSet& protocols,
                             const std::string& start) {
    KeyViews found;
    // The start counts as visited, so a cycle of bases leading back to it does not queue it again.
    KeyViews visited{start};
    std::vector<const std::string*> pending{&start};
    while (!pending.empty()) {
        const std::string& key = *pending.back();
        pending.pop_back();
        auto definition = classes.find(key);
        if (definition == classes.end()) continue;
        for (const std::string& base : definition->second.base_keys) {
            // The walk goes on through a protocol to its own bases: a class based on `P1`, which
            // is itself based on `P2`, reaches both. The views point into `base_keys`, so
            // `classes` must stay unchanged while the result is used.
            if (protocols.contains(base)) found.insert(base);
            if (visited.insert(base).second) pending.push_back(&base);
        }
    }
    return found;
}

}  // namespace

TextMap<std::vector<std::string>> collect_protocol_implementations(const TextMap<ClassDefinition>& classes) {
    TextSet protocols;
    for (const auto& [key, definition] : classes)
        if (definition.protocol) protocols.insert(key);
    TextMap<std::vector<std::string>> implementations = seed_protocol_implementations(protocols);
    if (protocols.empty()) return implementations;
    // Protocol classes are passed over as implementations, so a protocol that extends another is
    // not listed under it.
    for (const auto& [key, definition] : classes) {
        // A class without bases reaches no protocol.
        if (definition.base_keys.empty() || protocols.contains(key)) continue;
        for (std::string_view protocol : reachable_protocols(classes, protocols, key)) {
            // Dereferenced without a check: this relies on the seeding above having made an entry
            // for each protocol, and the walk returns no other keys.
            implementations.find(protocol)->second.push_back(key);
        }
    }
    return implementations;
}

}  // namespace quorv::mapping
