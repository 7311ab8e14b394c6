#pragma once
// What a module declares at module level and how its top-level statements
// are shaped, for the role, surface, tooling and import-time-call rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/line_index.hpp"
#include "python/source_position.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

class PythonModuleFacts;

struct StatementDeclaration {
    std::vector<std::string> assigned_names;
    std::optional<std::string> function_name;
    std::optional<std::string> class_name;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    bool is_import = false;
    bool is_assignment = false;
    bool is_type_statement = false;
    bool is_type_checking_imports = false;
    bool is_model_class = false;
    bool is_type_class = false;
    bool is_exception_class = false;
    bool is_dataclass = false;
    bool is_string_statement = false;
    bool assigns_all = false;
    bool is_rule = false;
    bool is_guard = false;
    friend bool operator==(const StatementDeclaration&, const StatementDeclaration&) = default;
};

struct MainCall {
    std::optional<std::string> callee;  // only for a call of a bare name
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    friend bool operator==(const MainCall&, const MainCall&) = default;
};

struct TypeDeclaration {
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    bool is_private = false;  // a type class whose name starts with "_"
    friend bool operator==(const TypeDeclaration&, const TypeDeclaration&) = default;
};

struct ModuleDeclarations {
    std::vector<StatementDeclaration> statements;  // the module body without a leading docstring
    std::vector<SourcePosition> all_assignments;
    std::vector<std::string> all_names;
    std::vector<std::string> runtime_import_names;
    std::vector<SourcePosition> import_time_calls;
    std::vector<std::string> main_import_names;
    std::vector<MainCall> main_calls;
    std::vector<SourcePosition> model_classes;
    std::vector<TypeDeclaration> type_declarations;
    std::vector<SourcePosition> exception_classes;
    std::uint32_t class_count = 0;
    bool docstring_only = false;
    bool reexport_only = false;
};

struct ImportClause {
    std::string name;  // as written, dots included
    std::optional<std::string> alias;
    friend bool operator==(const ImportClause&, const ImportClause&) = default;
};

struct ModuleImport {
    std::vector<ImportClause> names;
    std::optional<std::string> module;  // a from-import's module text; none for `from . import x`
    std::uint32_t level = 0;
    bool is_from = false;
    friend bool operator==(const ModuleImport&, const ModuleImport&) = default;
};

// The module's imports split into those that run and those that only serve
// type checking; a plain import at module level is in both.
struct ModuleImportLists {
    std::vector<ModuleImport> runtime;
    std::vector<ModuleImport> annotation;
};

ModuleDeclarations extract_module_declarations(syntax::NodeList<syntax::Stmt> body, const LineIndex& line_index,
                                               std::string_view source);

ModuleImportLists collect_module_imports(syntax::NodeList<syntax::Stmt> body);

// The bare-name targets of an assignment, or the bare-name target of an
// annotated assignment; nothing for other statements.
std::vector<std::string_view> assigned_names(const syntax::Stmt& statement);

// The dotted name of a decorator with calls removed.
std::string decorator_name(const syntax::Expr* expression);

// The last name of a name, attribute or subscripted expression
// (BaseModel[T] gives BaseModel).
std::optional<std::string_view> final_name(const syntax::Expr* expression);

// The table of `facts`, computed on the first request.
const ModuleDeclarations& module_declarations(const PythonModuleFacts& facts);

}  // namespace quorv::python
