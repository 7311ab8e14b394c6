/*
 * Reports calls to processes, networks, databases and remote clients that run when a module below
 * defs/ is loaded. The roots are the unit's module-level calls plus the calls inside its
 * definitions providers; from there LoaderWalk follows calls into project functions, module by
 * module, and stops at approved names. Call targets are first rewritten through the imports of the
 * module that holds the call, so aliases don't hide a target. The walker owns the visited names,
 * the cached module facts and the findings, and its visited set has to be seeded before the walk
 * starts. Findings come out in walk order and are sorted and deduplicated at the end.
 */
#include "python_rules/dagster/loader_boundary_rule.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>

#include "python_rules/engine/native_options.hpp"
#include "support/json_cursor.hpp"
#include "support/json_record.hpp"

namespace quorv::python_rules::dagster {
namespace {

// Matched with starts_with on the resolved dotted name. The trailing dot demands a member:
// "requests.get" matches, while "requests" and "requests_cache.get" don't. Entries without the dot
// name a callable and match it directly.
constexpr std::array<std::string_view, 15> external_discovery_prefixes{"subprocess.",
                                                                       "requests.",
                                                                       "httpx.",
                                                                       "aiohttp.",
                                                                       "urllib.request.",
                                                                       "boto3.",
                                                                       "paramiko.",
                                                                       "fabric.",
                                                                       "redis.",
                                                                       "pymongo.",
                                                                       "socket.",
                                                                       "os.system",
                                                                       "os.popen",
                                                                       "sqlalchemy.create_engine",
                                                                       "sqlalchemy.ext.asyncio.create_async_engine"};
// Matched against the first part of a target, and only together with a last part from
// database_connection_calls: "snowflake.connector.connect" counts, "duckdb.sql" doesn't.
constexpr std::array<std::string_view, 12> database_client_modules{
    "ibis",    "duckdb",  "pyodbc",   "asyncpg",  "psycopg",   "pymssql",
    "pymysql", "sqlite3", "oracledb", "psycopg2", "snowflake", "redshift_connector"};
constexpr std::array<std::string_view, 2> database_connection_calls{"connect", "create_pool"};

constexpr std::string_view option_name = "approved_loader_boundaries";

// Name and line together identify a provider, since Python lets one module define the same name
// twice.
struct ProviderSignature {
    std::string name;
    std::uint32_t line = 0;
};

// A module's imports and calls, read once per check however often the walk
// enters the module.
struct ModuleCalls {
    std::vector<ImportRecord> imports;
    std::vector<CallRecord> calls;
};

// One function body still to walk: the calls of a module's function.
struct PendingBody {
    // Both pointers are borrowed: the module from the rule input, the facts from
    // LoaderWalk::read_, so a pending body must not outlive either.
    const PythonModuleHandle* module;
    const ModuleCalls* facts;
    std::vector<CallRecord> calls;
};

std::string dotted_name(const PythonModuleHandle& module) { return join_parts(module.module_parts, "."); }

// Compared part by part, so the list is searched without building a name
// per module.
bool has_dotted_name(const PythonModuleHandle& module, std::string_view name) {
    // Offset in name where the next part should begin, one past the dot. For parts a, b and the
    // name "a.b" it goes 0, 2, 4, and the final 4 equals size + 1, which proves that nothing of
    // the name is left over.
    std::size_t start = 0;
    for (const std::string& part : module.module_parts) {
        if (start != 0) {
            // The bound has to be tested first: a name shorter than the parts would otherwise be
            // read past its end, and substr throws for a start beyond the size.
            if (start > name.size() || name[start - 1] != '.') return false;
        }
        if (name.substr(start, part.size()) != part) return false;
        start += part.size() + 1;
    }
    return !module.module_parts.empty() && start == name.size() + 1;
}

// The first module of the list with that dotted name.
const PythonModuleHandle* first_module_named(std::span<const PythonModuleHandle> modules, std::string_view name) {
    for (const PythonModuleHandle& module : modules) {
        if (has_dotted_name(module, name)) return &module;
    }
    return nullptr;
}

class LoaderWalk {
public:
    // Keeps a reference to the input and a view of the code, so both must outlive the walker; the
    // approved names are taken over.
    LoaderWalk(const NativeRuleInput& input, std::string_view code, std::set<std::string> approved)
        : input_(input), code_(code), approved_(std::move(approved)) {}

    // Handed out for writing so that the caller can mark functions whose calls are already among
    // the roots.
    std::set<std::string>& visited() { return visited_; }

    const ModuleCalls& calls_of(const PythonModuleHandle& module) {
        // Keyed by the handle's address, which works because the handles stay in place in the
        // input during the check. The caller must have checked that module.facts is set, as it is
        // dereferenced here.
        auto [entry, inserted] = read_.try_emplace(&module);
        if (inserted) {
            entry->second.imports = read_imports(*module.facts);
            entry->second.calls = read_calls(*module.facts);
        }
        return entry->second;
    }

    // Every project function is entered at most once, so the walk ends
    // without a depth limit; a list of pending bodies keeps the stack flat.
    NativeFindings walk(const PythonModuleHandle& start, std::vector<CallRecord> roots) {
        std::vector<PendingBody> pending;
        // The roots aren't the calls of one function but a mix of module-level and provider calls;
        // they travel as one body because they resolve against the same imports.
        pending.push_back({&start, &calls_of(start), std::move(roots)});
        while (!pending.empty()) {
            // Moved out before pop_back, since follow may push to the same vector and a reference
            // into it could then dangle.
            PendingBody body = std::move(pending.back());
            pending.pop_back();
            for (const CallRecord& call : body.calls) follow(body, call, pending);
        }
        // Gives the findings away, while visited_ keeps its entries, so an instance serves for one
        // walk.
        return std::move(findings_);
    }

private:
    void follow(const PendingBody& body, const CallRecord& call, std::vector<PendingBody>& pending) {
        const std::vector<std::string> parts = resolve_call_target(call, body.facts->imports);
        // Tested before the approved names and the visited set: approving a project function stops
        // the walk from entering it, but doesn't excuse an external call, and every such call in a
        // walked body gets its own finding.
        if (is_external_discovery_target(parts)) {
            NativeFinding finding = new_coded_finding(code_, call.line, call.column);
            // The call may sit in another module than the checked unit, so the finding names the
            // file it was found in.
            finding.path = body.module->path;
            findings_.push_back(std::move(finding));
            return;
        }
        if (parts.empty()) return;
        // A target of one part has no module of its own and is taken as a function of the calling
        // module: load() in acme.defs.ingest becomes "acme.defs.ingest.load". With more parts, all
        // but the last form the module name.
        const std::string qualifier =
            parts.size() == 1 ? dotted_name(*body.module) : join_parts(std::span(parts).first(parts.size() - 1), ".");
        const std::string& function = parts.back();
        if (!qualifier.starts_with(input_.context.source_root_name)) return;
        const std::string target = qualifier + "." + function;
        if (approved_.contains(target)) return;
        // Marked before the module lookup, so recursion ends here and a target that leads to no
        // known module is looked up once only.
        if (!visited_.insert(target).second) return;
        const PythonModuleHandle* module = module_named(qualifier);
        if (module == nullptr || !module->facts) return;
        const ModuleCalls& facts = calls_of(*module);
        // The reference into read_ stays valid while later modules are added, because std::map
        // doesn't move its elements on insertion. Another container would need the same guarantee.
        pending.push_back({module, &facts, calls_of_function(facts.calls, function)});
    }

    const PythonModuleHandle* module_named(const std::string& name) {
        auto [entry, inserted] = by_name_.try_emplace(name, nullptr);
        // A failed search is cached as null too, so an unknown module name costs one pass over the
        // list.
        if (inserted) entry->second = first_module_named(input_.modules, name);
        return entry->second;
    }

    static std::vector<CallRecord> calls_of_function(std::span<const CallRecord> calls, std::string_view function) {
        std::vector<CallRecord> body;
        for (const CallRecord& call : calls) {
            // Calls without an enclosing function run at module level and are left out: entering a
            // function adds the calls of its body, not those of its module.
            if (call.enclosing && call.enclosing->name == function) body.push_back(call);
        }
        return body;
    }

    const NativeRuleInput& input_;
    std::string_view code_;
    std::set<std::string> approved_;
    std::set<std::string> visited_;
    NativeFindings findings_;
    std::map<const PythonModuleHandle*, ModuleCalls> read_;
    std::unordered_map<std::string, const PythonModuleHandle*> by_name_;
};

bool applies_to_unit(const NativeRuleContext& context) {
    const std::vector<std::string>& segments = context.relative_parts;
    // The empty test comes first because front and back need at least one segment. Files named
    // _script.py are exempt at any depth below defs.
    return !segments.empty() && segments.front() == "defs" && segments.back() != "_script.py";
}

const PythonModuleHandle* find_unit_module(std::span<const PythonModuleHandle> modules, std::string_view module_name,
                                           std::string_view unit_path) {
    // The dotted name takes precedence; the path is tried only when no module in the list bears
    // that name.
    if (const PythonModuleHandle* named = first_module_named(modules, module_name)) return named;
    for (const PythonModuleHandle& module : modules) {
        if (module.path == unit_path) return &module;
    }
    return nullptr;
}

std::vector<CallRecord> module_level_calls(std::span<const CallRecord> calls) {
    std::vector<CallRecord> roots;
    for (const CallRecord& call : calls) {
        // No enclosing function means the call runs on import, which makes it a root.
        if (!call.enclosing) roots.push_back(call);
    }
    return roots;
}

std::vector<ProviderSignature> definitions_provider_signatures(const python::PythonModuleFacts& facts) {
    const Lines lines = split_lines(facts.source());
    std::vector<ProviderSignature> providers;
    // Only top-level functions are offered to the provider filter, so a nested function or a
    // method can't become a provider here.
    for (const FunctionRecord& function :
         filter_definitions_providers(lines, top_level_functions(read_functions(facts)))) {
        providers.push_back({function.name, function.line});
    }
    return providers;
}

// A call in a function nested in a provider belongs to that function.
void append_provider_calls(std::vector<CallRecord>& roots, std::span<const CallRecord> calls,
                           std::span<const ProviderSignature> providers) {
    for (const CallRecord& call : calls) {
        if (!call.enclosing) continue;
        const bool in_provider = std::ranges::any_of(providers, [&](const ProviderSignature& provider) {
            // Comparing the line as well keeps out the calls of another function that shares the
            // provider's name.
            return provider.name == call.enclosing->name && provider.line == call.enclosing->line;
        });
        if (in_provider) roots.push_back(call);
    }
}

// Provider bodies are already among the roots. Marking "module.provider" as visited keeps a call
// to a provider from queuing the same body again.
void seed_visited_providers(std::set<std::string>& visited, std::span<const ProviderSignature> providers,
                            std::string_view module_name) {
    for (const ProviderSignature& provider : providers)
        visited.insert(fmt::format("{}.{}", module_name, provider.name));
}

bool is_external_discovery_call(std::span<const ImportRecord> imports, const CallRecord& call) {
    return is_external_discovery_target(resolve_call_target(call, imports));
}

// Fallback for a unit without usable module facts. It follows no project functions and therefore
// needs no approved names; it looks at module-level calls alone and leaves provider bodies out.
NativeFindings collect_direct_discovery_findings(const python::PythonModuleFacts& facts, std::string_view code) {
    const std::vector<ImportRecord> imports = read_imports(facts);
    NativeFindings findings;
    for (const CallRecord& call : read_calls(facts)) {
        if (!call.enclosing && is_external_discovery_call(imports, call)) {
            findings.push_back(new_coded_finding(code, call.line, call.column));
        }
    }
    std::ranges::stable_sort(findings, [](const NativeFinding& left, const NativeFinding& right) {
        return std::tie(left.line, left.column) < std::tie(right.line, right.column);
    });
    return findings;
}

// Needs sorted input, as std::ranges::unique drops only neighbours that are equal. The code isn't
// compared, because one check gives all its findings the same one.
void dedup_native_findings(NativeFindings& findings) {
    const auto repeated = std::ranges::unique(findings, [](const NativeFinding& left, const NativeFinding& right) {
        return std::tie(left.path, left.line, left.column) == std::tie(right.path, right.line, right.column);
    });
    findings.erase(repeated.begin(), repeated.end());
}

// A finding without path sorts first, as std::optional orders.
void sort_walk_findings(NativeFindings& findings) {
    std::ranges::stable_sort(findings, [](const NativeFinding& left, const NativeFinding& right) {
        return std::tie(left.path, left.line, left.column) < std::tie(right.path, right.line, right.column);
    });
    dedup_native_findings(findings);
}

}  // namespace

support::Result<std::vector<std::string>> parse_approved_loader_boundaries(std::string_view text) {
    support::json::Cursor cursor(text);
    std::vector<std::string> names;
    auto read = support::json::read_list(cursor, [&]() -> support::Status {
        auto name = cursor.read_string("a string");
        if (!name) return std::unexpected(std::move(name.error()));
        names.push_back(std::move(*name));
        return {};
    });
    if (!read) return std::unexpected(std::move(read.error()));
    // The list may read well and the text still be rejected here; in that case none of the names
    // are returned.
    if (auto finished = cursor.finish(); !finished) return std::unexpected(std::move(finished.error()));
    return names;
}

std::vector<std::string> resolve_call_target(const CallRecord& call, std::span<const ImportRecord> imports) {
    if (call.name_parts.empty()) return {};
    const std::string& head = call.name_parts.front();
    for (const ImportRecord& record : imports) {
        for (const ImportedName& name : record.names) {
            // The first import that binds the name wins, in the order of the records. A later
            // rebinding of the same name isn't considered.
            if (name.local != head) continue;
            std::vector<std::string> parts;
            // With "from acme.io import fetch as f", the call f.run becomes acme, io, fetch, run.
            // A plain import has no module parts to put in front: "import urllib.request as r"
            // turns r.urlopen into urllib, request, urlopen, which is why the written name is
            // split at its dots.
            if (record.is_from) parts = record.module_parts;
            std::ranges::move(split_text(name.written, '.'), std::back_inserter(parts));
            parts.insert(parts.end(), call.name_parts.begin() + 1, call.name_parts.end());
            return parts;
        }
    }
    // A head that no import binds, such as a local function or a builtin, keeps its written parts.
    return call.name_parts;
}

bool is_external_discovery_target(std::span<const std::string> parts) {
    // Guards front and back below; a call whose callee has no name parts resolves to an empty
    // list.
    if (parts.empty()) return false;
    const std::string dotted = join_parts(parts, ".");
    if (std::ranges::any_of(external_discovery_prefixes,
                            [&](std::string_view prefix) { return dotted.starts_with(prefix); })) {
        return true;
    }
    const auto& first = parts.front();
    const auto& last = parts.back();
    return std::ranges::find(database_connection_calls, last) != database_connection_calls.end() &&
           std::ranges::find(database_client_modules, first) != database_client_modules.end();
}

FamilyAnswer check_loader_boundaries(const NativeRuleInput& input, std::string_view code) {
    const NativeRuleContext& context = input.context;
    if (!applies_to_unit(context)) return NativeFindings{};
    std::set<std::string> approved;
    if (const std::optional<std::string_view> value = native_option_value(context, code, option_name)) {
        auto names = parse_approved_loader_boundaries(*value);
        // A malformed option fails the check as a whole instead of running it with an empty
        // approved list, which would report boundaries the project meant to allow.
        if (!names) return FamilyError{fmt::format("Invalid approved_loader_boundaries option: {}", names.error())};
        approved.insert(names->begin(), names->end());
    }
    const std::string module_name = unit_module_name(context);
    const PythonModuleHandle* unit = find_unit_module(input.modules, module_name, context.unit_path);
    if (unit == nullptr || !unit->facts) return collect_direct_discovery_findings(input.facts, code);

    LoaderWalk walk(input, code, std::move(approved));
    const std::vector<CallRecord> calls = read_calls(input.facts);
    const std::vector<ProviderSignature> providers = definitions_provider_signatures(input.facts);
    std::vector<CallRecord> roots = module_level_calls(calls);
    append_provider_calls(roots, calls, providers);
    // Has to happen before the walk, which consults the visited set from its first call on.
    seed_visited_providers(walk.visited(), providers, module_name);
    NativeFindings findings = walk.walk(*unit, std::move(roots));
    sort_walk_findings(findings);
    return findings;
}

}  // namespace quorv::python_rules::dagster
