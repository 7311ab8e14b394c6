#pragma once

// Repository queries of the native project rules and the keys under which
// their answers are stored.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorv::native {

struct NativeRuleContext;

// One file-system observation a rule needs; subjects are target-relative.
struct RepositoryQuery {
    std::string kind;
    std::string subject;
    std::string argument;

    friend bool operator==(const RepositoryQuery&, const RepositoryQuery&) = default;
};

// Kind, NUL, subject, NUL, argument.
using RepositoryFactKey = std::string;

// The answers of one unit's queries.
using RepositoryFacts = std::unordered_map<RepositoryFactKey, std::vector<std::string>>;

RepositoryFactKey repository_fact_key(std::string_view kind, std::string_view subject, std::string_view argument);
RepositoryFactKey repository_fact_key(const RepositoryQuery& query);

// The answers stored for the query, or an empty list when it was never
// planned or answered.
const std::vector<std::string>& repository_fact_values(const NativeRuleContext& context, std::string_view kind,
                                                       std::string_view subject, std::string_view argument);

}  // namespace quorv::native
