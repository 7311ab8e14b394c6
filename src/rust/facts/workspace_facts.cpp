/*
 * Turns the crates of a Cargo workspace into one facts document and writes that document as JSON
 * in two forms. Collection runs in stages that depend on each other: crate facts first, then one
 * context per distinct file path, then an index from module parts to files, and last the facts of
 * the files, which need the finished index. The parallel steps return their results in input
 * order, so the document does not depend on how the workers were scheduled. Contexts and work
 * lists hold pointers into the caller's crates, which must stay alive and unchanged during
 * collection. Both JSON forms share the same field tables and differ in how the files are
 * attached.
 */
#include "rust/facts/workspace_facts.hpp"

#include <algorithm>
#include <set>
#include <span>

#include <fmt/format.h>

#include "model/analyzer.hpp"
#include "rust/path_texts.hpp"
#include "support/json_record_table.hpp"
#include "support/parallel.hpp"

namespace quorv::rust {
namespace fs = std::filesystem;
namespace json = support::json;
namespace {

// Cargo writes "-" in a package name as "_" in the crate name that Rust code uses, so "my-app"
// becomes "my_app".
std::string underscored(std::string text) {
    std::replace(text.begin(), text.end(), '-', '_');
    return text;
}

// Sorting comes first because std::unique drops only neighbouring repeats: {"lib", "bin", "lib"}
// becomes {"bin", "lib"}. Two lists with the same entries in a different order therefore end up
// equal.
Texts sorted_unique(Texts texts) {
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

// Relies on the defaulted comparison of the fact records, so records are dropped only when all
// their fields are equal, and the first declared field weighs most in the order.
template <class T>
void sort_unique(std::vector<T>& records) {
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
}

RustTargetFact build_target_fact(const fs::path& root, const std::string& crate_identity,
                                 const WorkspaceTarget& target) {
    RustTargetFact fact;
    fact.entry_path = relative_posix_path(target.entry_path, root);
    // Uses the entry path set just above, so that line must stay first. Crate "app" with target
    // "tool" and entry "src/main.rs" gives "app:tool:src/main.rs", which keeps targets with the
    // same name but different entries apart.
    fact.identity = crate_identity + ":" + target.name + ":" + fact.entry_path;
    fact.name = target.name;
    fact.kinds = sorted_unique(target.kinds);
    fact.source_root = relative_posix_path(target.source_root, root);
    fact.test = target.test;
    return fact;
}

// Merges the crate's dependency entries that agree on package name, source name and set of kinds
// into one fact. Entries whose kinds differ stay separate facts.
std::vector<RustDependencyFact> collect_dependency_facts(const WorkspaceCrate& crate,
                                                         const std::vector<WorkspaceCrate>& crates) {
    using Key = std::tuple<std::string, std::string, Texts>;
    std::map<Key, RustDependencyFact> grouped;
    for (const WorkspaceDependency& dependency : crate.dependencies) {
        // Normalised before it becomes part of the key, so that {"dev", "build"} and {"build",
        // "dev"} fall into the same group.
        Texts kinds = sorted_unique(dependency.kinds);
        std::optional<std::string> local;
        if (dependency.local_path) {
            // The first crate whose manifest directory equals the dependency's path supplies the
            // identity. If none matches, the local identity stays absent, although the dependency
            // does name a path.
            for (const WorkspaceCrate& other : crates)
                if (paths_equal(other.manifest_dir, *dependency.local_path)) {
                    local = other.identity;
                    break;
                }
        }
        // The kinds are copied into the key here because the list itself is moved into the new
        // fact below.
        Key key{dependency.package_name, dependency.source_name, kinds};
        auto found = grouped.find(key);
        if (found == grouped.end()) {
            grouped.emplace(std::move(key),
                            RustDependencyFact{dependency.package_name, dependency.source_name, std::move(kinds),
                                               std::move(local), dependency.resolved});
            continue;
        }
        // A group counts as resolved as soon as one of its entries is.
        found->second.resolved = found->second.resolved || dependency.resolved;
        // The first local identity found for the group stays, and later entries can only fill a
        // gap. Reading local is still valid here, since the branch that moves it away ends in
        // continue.
        if (!found->second.local_crate_identity && local) found->second.local_crate_identity = std::move(local);
    }
    std::vector<RustDependencyFact> facts;
    for (auto& [key, fact] : grouped) facts.push_back(std::move(fact));
    sort_unique(facts);
    return facts;
}

RustCrateFact build_crate_fact(const fs::path& root, const WorkspaceCrate& crate,
                               const std::vector<WorkspaceCrate>& crates) {
    RustCrateFact fact;
    fact.identity = crate.identity;
    // A manifest without a package name falls back to the crate's identity, as file_context does,
    // so a crate and its files carry the same name.
    fact.name = crate.package_name.value_or(crate.identity);
    // A crate at the repository root gets an empty directory and the manifest path "Cargo.toml". A
    // crate outside the root keeps its whole path in both fields.
    fact.directory = relative_posix_path(crate.manifest_dir, root);
    fact.manifest_path = relative_posix_path(crate.manifest_dir / "Cargo.toml", root);
    fact.library_name = crate.library_name;
    for (const WorkspaceTarget& target : crate.targets)
        fact.targets.push_back(build_target_fact(root, crate.identity, target));
    sort_unique(fact.targets);
    fact.dependencies = collect_dependency_facts(crate, crates);
    return fact;
}

// Splits the path at "/" and turns its directories and file name into module parts below the
// crate's module. With module "app", "net/http.rs" gives {"app", "net", "http"} and "net/mod.rs"
// gives {"app", "net"}.
Texts module_parts_of(const std::string& crate_module, std::string_view source_relative_path) {
    Texts pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = source_relative_path.find('/', start);
        if (slash == std::string_view::npos) {
            pieces.emplace_back(source_relative_path.substr(start));
            break;
        }
        pieces.emplace_back(source_relative_path.substr(start, slash - start));
        start = slash + 1;
    }
    // The loop above adds at least one piece even for an empty path, so back() is valid here.
    std::string name = std::move(pieces.back());
    pieces.pop_back();
    Texts parts{crate_module};
    parts.insert(parts.end(), pieces.begin(), pieces.end());
    // These two files stand for the directory that holds them, so they add no part of their own:
    // "lib.rs" at the top gives just {"app"}.
    if (name == "lib.rs" || name == "mod.rs") return parts;
    // The extra part keeps "main.rs" from sharing the key {"app"} with "lib.rs" in the module
    // index.
    if (name == "main.rs") {
        parts.emplace_back("main");
        return parts;
    }
    while (name.ends_with(".rs")) name.resize(name.size() - 3);
    parts.push_back(std::move(name));
    return parts;
}

// The context keeps a pointer to the file, not a copy, so the file must outlive it.
RustFileContext file_context(const WorkspaceCrate& crate, const RustSourceFile& file) {
    RustFileContext context;
    context.file = &file;
    context.crate_identity = crate.identity;
    context.crate_name = crate.package_name.value_or(crate.identity);
    const std::string module = crate_module_name(crate);
    context.module_parts = module_parts_of(module, file.source_relative_path);
    context.crate_root_parts = {module};
    for (const WorkspaceTarget& target : crate.targets) {
        // The entry file of a binary is the root of a crate of its own. For "bin/tool.rs" in
        // module "app" the root parts become {"app", "bin", "tool"} in place of {"app"}.
        if (paths_equal(target.entry_path, file.absolute_path) &&
            std::find(target.kinds.begin(), target.kinds.end(), "bin") != target.kinds.end()) {
            context.crate_root_parts = context.module_parts;
            break;
        }
    }
    // The test flag comes from the target with the deepest source root that contains the file. For
    // "/w/src/bin/t.rs", root "/w/src/bin" has 4 components, counting the leading "/", and wins
    // over "/w/src" with 3.
    std::size_t deepest = 0;
    bool found = false;
    for (const WorkspaceTarget& target : crate.targets) {
        if (!path_starts_with(file.absolute_path, target.source_root)) continue;
        const std::size_t depth = rust_path_component_strings(target.source_root).size();
        // With equal depth the later target in the crate's list wins. A file beneath no target's
        // root keeps test as false.
        if (!found || depth >= deepest) {
            deepest = depth;
            found = true;
            context.test = target.test;
        }
    }
    return context;
}

using json::TextWriter;

constexpr auto kPositionFields = json::record_table<RustSourcePosition>({
    json::field<&RustSourcePosition::line>("line"),
    json::field<&RustSourcePosition::column>("column"),
});

// The nested table is passed as a template argument, so it has to be a constant declared before
// this one.
constexpr auto kRangeFields = json::record_table<RustSourceRange>({
    json::field<&RustSourceRange::path>("path"),
    json::field<&RustSourceRange::start, json::RecordKind<kPositionFields>>("start"),
    json::field<&RustSourceRange::end, json::RecordKind<kPositionFields>>("end"),
});

using Location = json::RecordKind<kRangeFields>;

constexpr auto kItemFields = json::record_table<RustItemFact>({
    json::field<&RustItemFact::kind>("kind"),
    json::field<&RustItemFact::name>("name"),
    json::field<&RustItemFact::module_parts>("module_parts"),
    json::field<&RustItemFact::visibility>("visibility"),
    json::field<&RustItemFact::derives>("derives"),
    json::field<&RustItemFact::implemented_trait>("implemented_trait"),
    json::field<&RustItemFact::implementation_target>("implementation_target"),
    json::field<&RustItemFact::location, Location>("location"),
});

constexpr auto kUseFields = json::record_table<RustUseFact>({
    json::field<&RustUseFact::source_path>("source_path"),
    json::field<&RustUseFact::source_module_parts>("source_module_parts"),
    json::field<&RustUseFact::authored_parts>("authored_parts"),
    json::field<&RustUseFact::target_module_parts>("target_module_parts"),
    json::field<&RustUseFact::target_path>("target_path"),
    json::field<&RustUseFact::target_crate_identity>("target_crate_identity"),
    json::field<&RustUseFact::resolution>("resolution"),
    json::field<&RustUseFact::location, Location>("location"),
});

// The source is a shared text, so it is written through its view by a custom writer instead of a
// plain field entry.
constexpr auto kFileFields = json::record_table<RustFileFact>({
    json::field<&RustFileFact::path>("path"),
    json::field<&RustFileFact::crate_identity>("crate_identity"),
    json::field<&RustFileFact::crate_name>("crate_name"),
    json::field<&RustFileFact::module_parts>("module_parts"),
    json::field<&RustFileFact::source_root>("source_root"),
    json::field<&RustFileFact::test>("test"),
    {"source", [](TextWriter& w, const RustFileFact& r) { w.value(r.source.view()); }},
    json::field<&RustFileFact::parse_error>("parse_error"),
    json::field<&RustFileFact::items, json::ListKind<json::RecordKind<kItemFields>>>("items"),
    json::field<&RustFileFact::uses, json::ListKind<json::RecordKind<kUseFields>>>("uses"),
});

// Targets are sorted by the member order of the struct, not by this table, so reordering the
// entries here leaves the record order as it is.
constexpr auto kTargetFields = json::record_table<RustTargetFact>({
    json::field<&RustTargetFact::identity>("identity"),
    json::field<&RustTargetFact::name>("name"),
    json::field<&RustTargetFact::kinds>("kinds"),
    json::field<&RustTargetFact::source_root>("source_root"),
    json::field<&RustTargetFact::entry_path>("entry_path"),
    json::field<&RustTargetFact::test>("test"),
});

constexpr auto kDependencyFields = json::record_table<RustDependencyFact>({
    json::field<&RustDependencyFact::package_name>("package_name"),
    json::field<&RustDependencyFact::source_name>("source_name"),
    json::field<&RustDependencyFact::kinds>("kinds"),
    json::field<&RustDependencyFact::local_crate_identity>("local_crate_identity"),
    json::field<&RustDependencyFact::resolved>("resolved"),
});

constexpr auto kCrateFields = json::record_table<RustCrateFact>({
    json::field<&RustCrateFact::identity>("identity"),
    json::field<&RustCrateFact::name>("name"),
    json::field<&RustCrateFact::directory>("directory"),
    json::field<&RustCrateFact::manifest_path>("manifest_path"),
    json::field<&RustCrateFact::library_name>("library_name"),
    json::field<&RustCrateFact::targets, json::ListKind<json::RecordKind<kTargetFields>>>("targets"),
    json::field<&RustCrateFact::dependencies, json::ListKind<json::RecordKind<kDependencyFields>>>("dependencies"),
});

// The document without its files.
constexpr auto kHeadFields = json::record_table<RustWorkspaceFacts>({
    json::field<&RustWorkspaceFacts::schema_version>("schema_version"),
    json::field<&RustWorkspaceFacts::parser_contract>("parser_contract"),
    json::field<&RustWorkspaceFacts::crates, json::ListKind<json::RecordKind<kCrateFields>>>("crates"),
});

}  // namespace

std::string crate_module_name(const WorkspaceCrate& crate) {
    if (crate.library_name) return *crate.library_name;
    if (crate.package_name) return underscored(*crate.package_name);
    return underscored(crate.identity);
}

RustWorkspaceFacts collect_workspace_facts(const fs::path& repository_root, const std::vector<WorkspaceCrate>& crates) {
    RustWorkspaceFacts facts;
    const model::AnalyzerDescriptor& analyzer = model::analyzer_descriptor(model::Analyzer::Rust);
    facts.schema_version = analyzer.facts_schema_version;
    facts.parser_contract = analyzer.parser_contract;
    // Crates and file contexts are made on the workers, kept in crate order.
    facts.crates = support::ordered_parallel_map(std::span(crates), [&](const WorkspaceCrate& crate) {
        return build_crate_fact(repository_root, crate, crates);
    });

    // One context per path: the first crate that collected it keeps it.
    std::map<std::string, std::pair<const WorkspaceCrate*, const RustSourceFile*>> owners;
    // try_emplace leaves an existing entry alone, so for a path listed by two crates the earlier
    // crate decides the module parts and the test flag.
    for (const WorkspaceCrate& crate : crates)
        for (const RustSourceFile& file : crate.files) owners.try_emplace(file.path, &crate, &file);
    // The parallel map takes a span, so the map's values are laid out in a vector, still in path
    // order.
    std::vector<std::pair<const WorkspaceCrate*, const RustSourceFile*>> owned;
    owned.reserve(owners.size());
    for (const auto& [path, owner] : owners) owned.push_back(owner);
    std::vector<RustFileContext> made = support::ordered_parallel_map(
        std::span(owned), [](const auto& owner) { return file_context(*owner.first, *owner.second); });
    std::map<std::string, RustFileContext> contexts;
    // The contexts arrive in path order, which makes the end the right hint. The key is read from
    // the source file itself, which moving the context does not touch.
    for (RustFileContext& context : made) contexts.emplace_hint(contexts.end(), context.file->path, std::move(context));

    RustModuleIndex index;
    // Where two files yield the same module parts, the later path replaces the earlier one.
    // "src/net.rs" sorts before "src/net/mod.rs" because "." precedes "/", so the latter is the
    // one kept.
    for (const auto& [path, context] : contexts)
        index.insert_or_assign(context.module_parts, ModuleIndexEntry{path, context.crate_identity});

    // Each file's facts are collected on the workers, kept in path order.
    std::vector<const RustFileContext*> ordered;
    ordered.reserve(contexts.size());
    for (const auto& [path, context] : contexts) ordered.push_back(&context);
    // The index has to be complete before this step, because the workers share it read-only. The
    // pointers refer to entries of the contexts map, which must not change until the map returns.
    facts.files = support::ordered_parallel_map(std::span(ordered), [&](const RustFileContext* context) {
        return collect_rust_file_facts(*context, crates, index);
    });
    return facts;
}

namespace {

json::Object facts_head(const RustWorkspaceFacts& facts) {
    return std::move(json::record_value(kHeadFields, facts).as_object());
}

}  // namespace

json::FramedDocument frame_rust_workspace_facts(const RustWorkspaceFacts& facts) {
    json::FramedDocument framed;
    framed.members = facts_head(facts);
    // The head holds null under "files", while the text of each file goes into framed.files in the
    // order of facts.files.
    framed.members.set("files", nullptr);
    framed.files = support::ordered_parallel_map(std::span(facts.files), [](const RustFileFact& file) {
        return json::record_text(file, kFileFields, json::KeyOrder::Sorted);
    });
    return framed;
}

support::Result<json::Value> serialize_rust_workspace_facts(const RustWorkspaceFacts& facts) {
    json::Object document = facts_head(facts);
    json::Array files;
    files.reserve(facts.files.size());
    // Read back from the text a host request is written from, so that both
    // forms come from one writer.
    for (const RustFileFact& file : facts.files) {
        // Keys keep their declared order here, while the framed form asks for them sorted.
        auto value = json::parse(json::record_text(file, kFileFields, json::KeyOrder::Declared));
        if (!value)
            return support::fail(fmt::format("The facts of {} are not valid JSON: {}", file.path, value.error()));
        files.push_back(std::move(*value));
    }
    // Reached only when every file's text has parsed, as one failure returns an error naming that
    // file and no partial document.
    document.set("files", std::move(files));
    return json::Value(std::move(document));
}

}  // namespace quorv::rust
