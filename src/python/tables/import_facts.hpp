#pragma once
// Every import statement of a module, wherever it stands, and one walk-ordered
// sequence interleaving them with the accesses to private capitalised
// attributes (`helpers._Internal`). The table records what the source says;
// its readers decide what an import means.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "python/line_index.hpp"
#include "python/syntax/ast.hpp"

namespace quorv::python {

class PythonModuleFacts;

struct ImportedNameClause {
    std::string name;        // as written, dots included ("a.b", "x", "*")
    std::string local_name;  // the alias, else the last dotted part of `name`
    friend bool operator==(const ImportedNameClause&, const ImportedNameClause&) = default;
};

struct ImportFact {
    // A from-import's module split at "."; empty for `from . import x` and
    // for every plain import.
    std::vector<std::string> module;
    std::vector<ImportedNameClause> names;
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    std::uint32_t level = 0;  // leading dots of a from-import
    bool is_from = false;
    // One of the module body's own statements.
    bool module_level = false;
    friend bool operator==(const ImportFact&, const ImportFact&) = default;
};

namespace import_sequence {
// The index of an entry of `ImportFacts::imports`.
struct Import {
    std::size_t index = 0;
    friend bool operator==(const Import&, const Import&) = default;
};
struct PrivateAttribute {
    std::string attribute;
    // The name at the root of the accessed value, when it has one.
    std::optional<std::string> root;
    std::uint32_t line = 1;  // the start of the whole attribute expression
    std::uint32_t column = 0;
    friend bool operator==(const PrivateAttribute&, const PrivateAttribute&) = default;
};
}  // namespace import_sequence

using ImportSequenceEntry = std::variant<import_sequence::Import, import_sequence::PrivateAttribute>;

struct ImportFacts {
    // From-imports in walk order, then plain imports in walk order.
    std::vector<ImportFact> imports;
    // Breadth-first walk order.
    std::vector<ImportSequenceEntry> sequence;
    friend bool operator==(const ImportFacts&, const ImportFacts&) = default;
};

ImportFacts extract_import_facts(syntax::NodeList<syntax::Stmt> body, const LineIndex& line_index,
                                 std::string_view source);

ImportedNameClause imported_name(const syntax::Alias& clause);

// The name at the root of a name or attribute chain; nothing for a call, a
// subscript, a literal or anything else (`helpers()._X`).
std::optional<std::string_view> attribute_root_name(const syntax::Expr* expression);

// At least two characters, "_" and then an upper-case letter (any with the
// Unicode upper-case property).
bool is_private_capitalised_name(std::string_view name);

// The table of `facts`, computed on the first request.
const ImportFacts& import_facts(const PythonModuleFacts& facts);

}  // namespace quorv::python
