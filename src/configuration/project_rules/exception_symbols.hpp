#pragma once

// The symbols of the files that rule exceptions name: the declarations of a
// file counted by name, and the declaration spans of web sources.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "python/syntax/ast.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

// Symbol name to the number of declarations in the file that carry it.
using SymbolCounts = std::map<std::string, std::size_t, std::less<>>;

// One declaration of a TypeScript or JavaScript module or of a Svelte
// script: its byte span in the file's text (start included, end excluded)
// and its names. A function has its qualified name, then its plain name
// when that differs; a class or a model has its name.
struct DeclarationSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<std::string> names;

    friend bool operator==(const DeclarationSpan&, const DeclarationSpan&) = default;
};

enum class WebSourceForm { Script, SvelteComponent };

// The declarations of a web source (for a component, of all its scripts),
// or the parser's message. The web facts sit above configuration, so the
// command that runs the check supplies the reader.
using WebDeclarationReader = std::function<support::Result<std::vector<DeclarationSpan>>(
    const std::filesystem::path& file, std::string_view bytes, WebSourceForm form)>;

// Every function definition at any depth under its dotted path through the
// enclosing classes and functions ("Service.run", "outer.inner"). Classes
// name what they contain but are not symbols themselves.
SymbolCounts count_python_symbols(python::syntax::NodeList<python::syntax::Stmt> body);

SymbolCounts count_declaration_names(const std::vector<DeclarationSpan>& declarations);

}  // namespace quorv::configuration
