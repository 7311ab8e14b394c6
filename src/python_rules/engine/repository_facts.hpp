#pragma once

// Repository queries of the native project rules and the keys under which
// their answers are stored.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/result.hpp"

namespace quorv::python_rules {

struct NativeRuleContext;

// What a repository query asks about its subject.
enum class RepositoryQueryKind {
    Exists,
    IsFile,
    IsDir,
    Glob,
    DirectoryEntries,
    PythonAnchor,
    PackageAnchor,
    PublicFacade,
    ModuleFunction,
    Dataclasses,
    CustomRuleCoverage,
};

// The kind's wire name (RepositoryQueryKind::Exists, RepositoryQueryKind::IsFile, ...), which the answer keys
// hold.
std::string_view repository_query_kind_name(RepositoryQueryKind kind);

// One file-system observation a rule needs; subjects are target-relative.
struct RepositoryQuery {
    RepositoryQueryKind kind = RepositoryQueryKind::Exists;
    std::string subject;
    std::string argument;

    friend bool operator==(const RepositoryQuery&, const RepositoryQuery&) = default;
};

// Kind name, NUL, subject, NUL, argument.
using RepositoryFactKey = std::string;

// The answers of one unit's queries.
using RepositoryFacts = std::unordered_map<RepositoryFactKey, std::vector<std::string>>;

// Queries every unit that plans them asks alike, answered once for the
// target.
struct SharedQueryAnswers {
    // In planning order, without repeats.
    std::vector<RepositoryQuery> queries;
    // Or the first failure in that order.
    support::Result<RepositoryFacts> answers = RepositoryFacts{};
};

// A unit's plan: its own queries, without repeats, and the shared ones,
// each planned after the given number of its own.
struct UnitQueryPlan {
    std::vector<RepositoryQuery> queries;
    std::vector<std::pair<std::size_t, const SharedQueryAnswers*>> shared;
};

RepositoryFactKey repository_fact_key(RepositoryQueryKind kind, std::string_view subject, std::string_view argument);
RepositoryFactKey repository_fact_key(const RepositoryQuery& query);

// The answers stored for the query, or an empty list when it was never
// planned or answered.
const std::vector<std::string>& repository_fact_values(const NativeRuleContext& context, RepositoryQueryKind kind,
                                                       std::string_view subject, std::string_view argument);

}  // namespace quorv::python_rules
