#pragma once
// The early errors we check ourselves on an accepted parse (the grammar
// reports only unparsable text), with a scope and binding analysis that
// knows TypeScript's value and type spaces and declaration merging.

#include <vector>

#include "web/syntax/parse.hpp"

namespace quorv::web::syntax {

// Every early error of the parse, in no particular order. The list:
// - a let, const, class, enum or import binding declared again in its scope
//   (a var, function, parameter or another such binding of the same name in
//   the value space); interfaces, type aliases, namespaces, function
//   overloads, enum and namespace merging, class with interface or
//   namespace, and type-only imports never conflict;
// - `export { x }` (without `from`) of a name the module does not declare;
// - `break` outside a loop or switch, `continue` outside a loop, or either
//   naming a label that does not enclose it (`continue` only loop labels);
// - `return` outside a function (allowed at the top of CommonJS files);
// - `with` in strict code;
// - duplicate parameter names in strict code, arrow functions, methods and
//   parameter lists that are not simple;
// - `await` outside an async function, except at the top of module code;
// - an assignment, update or for-in/of target that cannot be assigned to
//   (and eval or arguments as a target in strict code);
// - a second `default` clause in one switch;
// - legacy octal numbers (010, 08) and octal escapes in strings in strict code.
std::vector<Diagnostic> check_early_errors(const ParsedSource& parsed);

}  // namespace quorv::web::syntax
