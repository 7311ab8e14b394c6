/*
 * Builds the text key of a repository query and looks stored answers up by it. The overload for a
 * whole query and the lookup share one builder, so an answer is found only when kind, subject and
 * argument all match exactly.
 */
#include "native/engine/repository_facts.hpp"

#include "native/engine/rule_context.hpp"

namespace quorv::native {

RepositoryFactKey repository_fact_key(std::string_view kind, std::string_view subject, std::string_view argument) {
    RepositoryFactKey key;
    key.reserve(kind.size() + subject.size() + argument.size() + 2);
    key.append(kind);
    // Without the separators "ab" with "c" and "a" with "bc" would give one key. The argument
    // comes last, so a NUL inside it does no harm.
    key.push_back('\0');
    key.append(subject);
    key.push_back('\0');
    key.append(argument);
    return key;
}

RepositoryFactKey repository_fact_key(const RepositoryQuery& query) {
    return repository_fact_key(query.kind, query.subject, query.argument);
}

const std::vector<std::string>& repository_fact_values(const NativeRuleContext& context, std::string_view kind,
                                                       std::string_view subject, std::string_view argument) {
    // Static, so the reference returned for a missing answer outlives the call.
    static const std::vector<std::string> no_answer;
    auto found = context.repository_facts.find(repository_fact_key(kind, subject, argument));
    return found == context.repository_facts.end() ? no_answer : found->second;
}

}  // namespace quorv::native
