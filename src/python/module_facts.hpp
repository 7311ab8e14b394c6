#pragma once
// One parsed Python source with its lazily computed fact tables, shared
// read-only between the rule jobs of a check.

#include <memory>
#include <string>
#include <string_view>

#include "python/line_index.hpp"
#include "python/syntax/python_parse.hpp"
#include "support/shared_text.hpp"

namespace quorv::python {

using syntax::parse_python_expression;
using syntax::parse_python_module;
using syntax::ParsedModule;
using syntax::PythonSyntaxError;
using syntax::PythonVersion;
using syntax::report_first_syntax_error;

class PythonModuleFacts;
struct FactTableSlots;
using PythonModuleFactsHandle = std::shared_ptr<const PythonModuleFacts>;

// Nothing (a null handle) when the source does not parse for `version`; the
// error is not reported from here.
PythonModuleFactsHandle build_module_facts(support::SharedText source, PythonVersion version);

class PythonModuleFacts {
    struct Passkey {};
    friend PythonModuleFactsHandle build_module_facts(support::SharedText source, PythonVersion version);

public:
    // Only build_module_facts constructs records.
    PythonModuleFacts(Passkey, support::SharedText source, PythonVersion version);
    ~PythonModuleFacts();
    PythonModuleFacts(const PythonModuleFacts&) = delete;
    PythonModuleFacts& operator=(const PythonModuleFacts&) = delete;

    std::string_view source() const { return source_; }
    // Its token list keeps the comments only.
    const ParsedModule& parsed() const { return parsed_; }
    syntax::NodeList<syntax::Stmt> body() const { return parsed_.body; }
    const LineIndex& line_index() const { return line_index_; }
    PythonVersion target_version() const { return target_version_; }

    // The table in Table's slot, computed by `extract` on the first request
    // only; called by each table's getter (defined in fact_tables.hpp).
    template <class Table, class Extract>
    const Table& table(Extract&& extract) const;

private:
    // The parsed module's names point into `source_`, which therefore never
    // changes after the parse.
    support::SharedText source_;
    ParsedModule parsed_;
    LineIndex line_index_;
    // Behind a pointer, so that adding a table rebuilds only the tables.
    std::unique_ptr<FactTableSlots> tables_;
    PythonVersion target_version_;
};

}  // namespace quorv::python
