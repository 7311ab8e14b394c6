#pragma once
// The script-language fragments inside a component's markup (template
// expressions, attribute expressions, binding patterns, snippet parameter and
// type-parameter lists) checked for syntax: each is wrapped into a one-line
// module that the TS/JS syntax layer parses. A fragment passes only when the
// wrapper reads as one statement of the wrapper's own shape with the fragment
// exactly in its slot, so a fragment that closes its wrapper early
// (`a); (b`) is an error, not a second statement.

#include <optional>
#include <string_view>

#include "web/svelte/markup_tree.hpp"
#include "web/syntax/source_kind.hpp"
#include "web/syntax/source_location.hpp"

namespace quorv::web::svelte {

using web::syntax::SourceSyntaxError;
using web::syntax::WebSourceKind;

enum class FragmentWrapper {
    TemplateExpression,     // const __quorv_expression = ({});
    BindingPattern,         // const {} = __quorv_value;
    SnippetParameters,      // function __quorv({}) {}
    SnippetTypeParameters,  // function __quorv{}() {}
};

// The first syntax error of the fragment, in fragment coordinates, or nothing.
std::optional<SourceSyntaxError> parse_expression_snippet(std::string_view fragment, WebSourceKind kind,
                                                          FragmentWrapper wrapper);

// Every fragment of the tree in document order; the first error, in the
// coordinates of `text`, or nothing. `kind` is Ts when a script of the
// component is TypeScript, else Js.
std::optional<SourceSyntaxError> parse_snippet_parts(std::string_view text, const MarkupTree& tree, WebSourceKind kind);

}  // namespace quorv::web::svelte
