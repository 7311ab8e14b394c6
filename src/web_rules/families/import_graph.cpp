/*
 * Reports public main entries that nothing outside their ownership imports, and cycles among
 * resolved imports. The first check asks the project tables who imports a path; the second walks
 * the imports itself, starting from the evaluated modules in turn. One search object serves all
 * these starts and keeps its finished modules and reported cycles between them, so a later start
 * does only the work that is left. Both checks report against a module path without a position in
 * the text.
 */
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "web_rules/families/family_table.hpp"
#include "web_rules/families/project_tables.hpp"

namespace quorv::web_rules {
namespace {

std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A public main entry must be imported from outside its ownership; tests do
// not count as consumers.
void check_main_consumers(const ProjectRuleInput& input, Findings& findings) {
    ProjectTables& tables = *input.tables;
    for (const WebModule* module : input.structural) {
        if (tables.role(*module) != WebRole::Main) continue;
        // A leading underscore marks a file that is not held to be a public entry.
        if (file_name_of(module->path).starts_with('_')) continue;
        const std::optional<ModuleOwnership>& own = tables.ownership(*module);
        const auto importers = tables.importers(module->path);
        // Ownerships are compared as optionals, so two modules that both lack one count as the
        // same ownership and not as an external consumer.
        const bool consumed = std::any_of(importers.begin(), importers.end(), [&](const WebModule* importer) {
            return importer->root_role != configuration::RootKind::Test && tables.ownership(*importer) != own;
        });
        if (!consumed)
            push_unplaced_finding(findings, "QWL109", module->path, "public main entry has no external consumer");
    }
}

// A depth-first search over resolved imports that reports each cycle it
// closes once, whatever rotation or starting module finds it again. Finished
// modules are never entered again, so the search is linear in the edges; it
// keeps its own stack, so a long import chain cannot exhaust the thread's.
class CycleSearch {
public:
    CycleSearch(const ModuleIndex& index, Findings& findings) : index_(index), findings_(findings) {}

    void start(const WebModule& module) {
        enter(module);
        while (!frames_.empty()) {
            Frame& frame = frames_.back();
            const auto imports = frame.module->resolved_imports;
            if (frame.next_import == imports.size()) {
                leave();
                continue;
            }
            // The counter moves on before `enter`, which may push a frame and so reallocate
            // `frames_`. After that call the `frame` reference must not be used; the next round
            // takes it afresh.
            const ResolvedImport& import = imports[frame.next_import++];
            if (!import.resolved) continue;
            // Imports that resolve to a path the index does not hold end here, so they cannot be
            // part of a cycle.
            const auto target = index_.find(*import.resolved);
            if (target != index_.end()) enter(*target->second);
        }
    }

private:
    // A module on the current path together with the import to follow next, so that the walk
    // resumes in the right place once an imported module is finished.
    struct Frame {
        const WebModule* module;
        std::size_t next_import = 0;
    };

    void enter(const WebModule& module) {
        const std::string_view path = module.path;
        // A path still on the stack means this import closes a cycle. With a, b and c on the
        // stack, an import of b from c finds position 1, and the cycle is b, c.
        if (const auto position = stack_positions_.find(path); position != stack_positions_.end()) {
            report_cycle(position->second, path);
            return;
        }
        if (done_.contains(path) || !in_progress_.insert(path).second) return;
        stack_positions_.emplace(path, stack_.size());
        stack_.push_back(path);
        frames_.push_back({&module});
    }

    void leave() {
        // The path is taken before the pops and stays usable after them, because it views the
        // module's own string and not the stack. The stack, its positions and the frames must
        // shrink together, or `enter` would report cycles from stale positions.
        const std::string_view path = stack_.back();
        frames_.pop_back();
        stack_.pop_back();
        stack_positions_.erase(path);
        in_progress_.erase(path);
        done_.insert(path);
    }

    void report_cycle(std::size_t from, std::string_view closing) {
        std::vector<std::string_view> cycle(stack_.begin() + static_cast<std::ptrdiff_t>(from), stack_.end());
        // The sorted members serve as the cycle's key, while `cycle` keeps the import order for
        // the message. `a -> b -> a` and `b -> a -> b` both give `a|b`, so the second is dropped.
        std::vector<std::string_view> members = cycle;
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
        const auto reporter = reporting_member(members);
        if (!reporter) return;
        if (!reported_.insert(fmt::format("{}", fmt::join(members, "|"))).second) return;
        // The closing path is added only after the key is built, so that the message reads `b -> c
        // -> b`.
        cycle.push_back(closing);
        push_unplaced_finding(findings_, "QWL201", *reporter,
                              fmt::format("import cycle: {}", fmt::join(cycle, " -> ")));
    }

    // The first member in byte order that is a direct source, else the first
    // one the index knows.
    std::optional<std::string_view> reporting_member(const std::vector<std::string_view>& members) const {
        std::optional<std::string_view> known;
        for (std::string_view member : members) {
            const auto found = index_.find(member);
            if (found == index_.end()) continue;
            if (found->second->purpose == ModulePurpose::Direct) return found->second->path;
            if (!known) known = found->second->path;
        }
        return known;
    }

    const ModuleIndex& index_;
    Findings& findings_;
    std::vector<Frame> frames_;
    // This and the view-keyed containers below point into module paths, so the modules must
    // outlive the search.
    std::vector<std::string_view> stack_;
    std::unordered_map<std::string_view, std::size_t> stack_positions_;
    std::unordered_set<std::string_view> in_progress_;
    std::unordered_set<std::string_view> done_;
    std::unordered_set<std::string> reported_;
};

}  // namespace

void check_import_graph(const ProjectRuleInput& input, Findings& findings) {
    if (is_selected(input.context, "QWL109")) check_main_consumers(input, findings);
    if (!is_selected(input.context, "QWL201")) return;
    CycleSearch search(input.tables->module_index(), findings);
    // The order of the starts decides which rotation of a cycle is printed, since later ones are
    // dropped as already reported.
    for (const WebModule* module : input.purpose_evaluated) search.start(*module);
}

}  // namespace quorv::web_rules
