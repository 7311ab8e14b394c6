#include "check/driver/repository_query_answers.hpp"

#include <fmt/format.h>

namespace quorv::check {
namespace fs = std::filesystem;

support::Result<native::RepositoryFacts> refuse_repository_queries(const fs::path&,
                                                                   std::span<const native::RepositoryQuery> queries,
                                                                   const native::FactsByPath&,
                                                                   const native::FactsByModule&) {
    return support::fail(fmt::format("Repository queries cannot be answered yet: {} planned.", queries.size()));
}

}  // namespace quorv::check
