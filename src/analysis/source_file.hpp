#pragma once

// One source file of one analyzer target, in the three path frames the
// check uses, with its bytes and the slot its parsed form goes into.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "configuration/root_kind.hpp"
#include "model/analyzer.hpp"
#include "support/shared_text.hpp"
#include "web/facts/resolved_import.hpp"
#include "web/facts/web_module_facts.hpp"
#include "web/svelte/svelte_component.hpp"

namespace quorv::python {
class PythonModuleFacts;
}

namespace quorv::rust::syntax {
class SyntaxTree;
}

namespace quorv::analysis {

enum class SourcePurpose : std::uint8_t { Direct = 0, Support = 1, Excluded = 2, Generated = 3 };

// "direct", "support", "excluded" or "generated".
std::string_view source_purpose_name(SourcePurpose purpose);

struct NotAnalysed {
    friend bool operator==(const NotAnalysed&, const NotAnalysed&) = default;
};

struct PythonFacts {
    std::shared_ptr<const python::PythonModuleFacts> facts;
};

struct SourceSyntaxError {
    std::string message;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

struct WebModuleAnalysis {
    std::shared_ptr<const quorv::web::WebModuleFacts> facts;
};

struct SvelteAnalysis {
    std::shared_ptr<const quorv::web::svelte::SvelteComponent> component;
};

struct RustSyntax {
    std::shared_ptr<const quorv::rust::syntax::SyntaxTree> tree;
};

using SourceAnalysis =
    std::variant<NotAnalysed, PythonFacts, SourceSyntaxError, WebModuleAnalysis, SvelteAnalysis, RustSyntax>;

// An import specifier of a web module and the target-relative file it names.
using ResolvedImport = web::ResolvedImport;

struct SourceFile {
    std::string target_name;
    std::filesystem::path absolute_path;
    // Relative to the repository root, "/" separators.
    std::string repository_path;
    // Relative to the target root, "/" separators: what rules and globs see.
    std::string path;
    std::filesystem::path resolved_root;
    // The configured entry as written.
    std::string scope_root;
    configuration::RootKind scope = configuration::RootKind::Runtime;
    std::vector<std::string> relative_parts;
    std::vector<std::string> ownership_relative_parts;
    support::SharedText contents;
    std::string digest;
    std::vector<ResolvedImport> resolved_imports;
    std::optional<std::string> test_subject;
    std::optional<std::string> ownership_root;
    std::optional<std::string> ownership_root_declaration;
    SourceAnalysis analysis;
    std::string backend_identity;
    model::Analyzer analyzer = model::default_analyzer;
    SourcePurpose purpose = SourcePurpose::Direct;
};

// The facts in the slot, or null when it holds none.
std::shared_ptr<const python::PythonModuleFacts> python_facts_of(const SourceFile& source);

}  // namespace quorv::analysis
