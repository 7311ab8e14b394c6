/*
 * Turns a repository query into the text key its answer is stored under and finds answers again by
 * that key. The two key builders share one layout, so a key made from a query equals one made from
 * its kind, subject and argument. A lookup tries the unit's own answers first, then the shared
 * maps in list order.
 */
#include "python_rules/engine/repository_facts.hpp"

#include "python_rules/engine/rule_context.hpp"

namespace quorv::python_rules {

std::string_view repository_query_kind_name(RepositoryQueryKind kind) {
    switch (kind) {
        case RepositoryQueryKind::Exists: return "exists";
        case RepositoryQueryKind::IsFile: return "is_file";
        case RepositoryQueryKind::IsDir: return "is_dir";
        case RepositoryQueryKind::Glob: return "glob";
        case RepositoryQueryKind::DirectoryEntries: return "directory_entries";
        case RepositoryQueryKind::PythonAnchor: return "python_anchor";
        case RepositoryQueryKind::PackageAnchor: return "package_anchor";
        case RepositoryQueryKind::PublicFacade: return "public_facade";
        case RepositoryQueryKind::ModuleFunction: return "module_function";
        case RepositoryQueryKind::Dataclasses: return "dataclasses";
        case RepositoryQueryKind::CustomRuleCoverage: return "custom_rule_coverage";
    }
    // Reached by a value outside the enumerators alone, since each of them returns above.
    return "";
}

RepositoryFactKey repository_fact_key(RepositoryQueryKind kind, std::string_view subject, std::string_view argument) {
    const std::string_view name = repository_query_kind_name(kind);
    RepositoryFactKey key;
    // The 2 stands for the NUL separators: `Exists` with subject "src" and no argument takes 6 + 3
    // + 0 + 2 = 11 bytes.
    key.reserve(name.size() + subject.size() + argument.size() + 2);
    key.append(name);
    key.push_back('\0');
    key.append(subject);
    // Without a separator, subject "ab" with argument "c" would share a key with "a" and "bc".
    key.push_back('\0');
    key.append(argument);
    return key;
}

RepositoryFactKey repository_fact_key(const RepositoryQuery& query) {
    return repository_fact_key(query.kind, query.subject, query.argument);
}

const std::vector<std::string>& repository_fact_values(const NativeRuleContext& context, RepositoryQueryKind kind,
                                                       std::string_view subject, std::string_view argument) {
    // Static because a reference to it is returned and has to outlive the call.
    static const std::vector<std::string> no_answer;
    const RepositoryFactKey key = repository_fact_key(kind, subject, argument);
    // A stored empty list also ends the search, so callers cannot tell it from a query without an
    // answer.
    if (auto found = context.repository_facts.find(key); found != context.repository_facts.end()) return found->second;
    for (const RepositoryFacts* shared : context.shared_repository_facts) {
        if (auto found = shared->find(key); found != shared->end()) return found->second;
    }
    return no_answer;
}

}  // namespace quorv::python_rules
