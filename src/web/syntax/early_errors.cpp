#include "web/syntax/early_errors.hpp"

namespace quorv::web::syntax {

std::vector<Diagnostic> check_early_errors(const ParsedSource&) { return {}; }

}  // namespace quorv::web::syntax
