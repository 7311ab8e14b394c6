#pragma once
// The Python parser: module mode and expression mode, for a target version.
//
// Stack: the parser is recursive descent with a nesting limit
// (kMaxNestingDepth) on expressions, statements, patterns and f-strings, and
// the tokenizer allows at most 200 open brackets and 100 indentation levels;
// a source that nests deeper fails with a syntax error. At the limit an
// optimised build needs under 200 KiB of stack (the unit tests parse the
// deepest sources on a 1 MiB thread), so parses run on default 8 MiB threads
// and on oneTBB workers (4 MiB stacks) without a thread of their own.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "python/syntax/arena.hpp"
#include "python/syntax/ast.hpp"
#include "python/syntax/tokens.hpp"

namespace quorv::python::syntax {

inline constexpr int kMaxNestingDepth = 1000;

struct PythonVersion {
    std::uint8_t major = 3;
    std::uint8_t minor = 12;
    friend bool operator==(PythonVersion, PythonVersion) = default;
    friend auto operator<=>(PythonVersion, PythonVersion) = default;
};

struct ParseError {
    TextRange range;
    std::string message;
};

enum class ParseMode { Module, Expression };

// The result of one parse. Names and undecoded texts may point into the source,
// so the source must outlive the module; everything else lives in `arena`.
struct ParsedModule {
    std::unique_ptr<Arena> arena;
    ParseMode mode = ParseMode::Module;
    NodeList<Stmt> body;         // module mode
    Expr* expression = nullptr;  // expression mode
    std::vector<Token> tokens;   // the full token list, comments included
    std::vector<ParseError> parse_errors;
    std::vector<ParseError> unsupported_syntax_errors;  // syntax newer than the target

    bool ok() const { return parse_errors.empty() && unsupported_syntax_errors.empty(); }
};

// Parses UTF-8 source. The parse stops at its first parse error (so there is
// at most one); every use of syntax newer than `target` is reported as well.
ParsedModule parse(std::string_view source, ParseMode mode, PythonVersion target);

// The minimum version of a feature and its message for a target.
PythonVersion feature_version(Feature feature);
std::string unsupported_syntax_message(Feature feature, PythonVersion target);

}  // namespace quorv::python::syntax
