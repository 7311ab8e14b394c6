/*
 * Turns JavaScript, TypeScript and Svelte texts into duplicate-code units: top-level functions,
 * variables that hold functions, and the methods and function-valued fields of top-level classes.
 * After a successful parse, one pass collects each declaration's name and byte range, and a second
 * normalises the tokens that start inside that range. Two declarations that differ only in
 * variable names, literals or type annotations then give equal token lists. Offsets count bytes of
 * the text that was parsed, so a Svelte script is handled as a text of its own and its line
 * numbers are shifted afterwards. A text that fails to parse yields no units.
 */
#include "dupes/units/web_units.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/unicode.hpp"
#include "web/svelte/svelte_component.hpp"
#include "web/syntax/source_kind.hpp"
#include "web/syntax/web_syntax.hpp"

namespace quorv::dupes {

namespace {

namespace ws = quorv::web::syntax;

// The module kind is tested before `jsx`, so `jsx` only matters when the module kind is Detect;
// for declaration files it is not read at all.
ws::WebSourceKind syntax_kind(WebSourceKind kind) {
    switch (kind.language) {
        case WebLanguage::Javascript:
            if (kind.module_kind == WebModuleKind::Module) return ws::WebSourceKind::Mjs;
            if (kind.module_kind == WebModuleKind::CommonJs) return ws::WebSourceKind::Cjs;
            return kind.jsx ? ws::WebSourceKind::Jsx : ws::WebSourceKind::Js;
        case WebLanguage::Typescript:
            if (kind.module_kind == WebModuleKind::Module) return ws::WebSourceKind::Mts;
            if (kind.module_kind == WebModuleKind::CommonJs) return ws::WebSourceKind::Cts;
            return kind.jsx ? ws::WebSourceKind::Tsx : ws::WebSourceKind::Ts;
        case WebLanguage::TypescriptDeclaration:
            if (kind.module_kind == WebModuleKind::Module) return ws::WebSourceKind::DMts;
            if (kind.module_kind == WebModuleKind::CommonJs) return ws::WebSourceKind::DCts;
            return ws::WebSourceKind::DTs;
    }
    // Reached only for a value outside the enumerators, since each case above returns on every
    // path.
    return ws::WebSourceKind::Ts;
}

// A candidate unit: the half-open byte range from `start` to `end` in the parsed text. The range
// can be narrower than the syntax node, as decorators and the `export` keyword are left out.
struct WebDeclaration {
    std::string name;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// The start offsets, ascending, of names that keep their spelling: the
// callee of a call or `new`, or the member name of a callee such as
// a.b(...) or a.#b(...). Only within `statements`, whose subtrees are
// ranges of the tree's nodes: no unit's token lies outside them.
std::vector<std::uint32_t> called_name_starts(const ws::SyntaxTree& tree, std::span<const std::uint32_t> statements) {
    std::vector<std::uint32_t> starts;
    for (const std::uint32_t statement : statements) {
        // `subtree_end` is exclusive, so the index loop visits the statement and everything nested
        // in it without recursion.
        const std::uint32_t end = tree.node(statement).record().subtree_end;
        for (std::uint32_t index = statement; index < end; ++index) {
            const ws::Node node = tree.node(index);
            if (!node.is(ws::NodeKind::CallExpression) && !node.is(ws::NodeKind::NewExpression)) continue;
            const std::optional<ws::CallView> call = ws::call_view(node);
            if (!call) continue;
            // Parentheses are peeled off so that `(run)(x)` records the same name as `run(x)`.
            const ws::Node callee = ws::skip_parentheses(call->callee);
            if (callee.is(ws::NodeKind::Identifier)) {
                starts.push_back(callee.start());
            } else if (const std::optional<ws::MemberView> member = ws::member_view(callee)) {
                // For `a.b()` only the start of `b` is recorded; `a` is still normalised like
                // other identifiers. A member reached through another kind of property adds
                // nothing.
                if (member->property.is(ws::NodeKind::PropertyIdentifier) ||
                    member->property.is(ws::NodeKind::PrivatePropertyIdentifier))
                    starts.push_back(member->property.start());
            }
        }
    }
    // An outer call is visited before the calls inside its callee. For `a().b()` the offsets
    // arrive as 4, then 0, while for_each_unit_token needs them ascending for its binary search
    // and its forward cursor.
    std::sort(starts.begin(), starts.end());
    return starts;
}

bool is_white_space_only(std::string_view text) { return support::unicode::trim_white_space(text).empty(); }

// One normalised text per token; nothing for a dropped one. Type annotations
// and type-parameter lists are dropped, so a typed function and its untyped
// copy give one token list.
std::optional<std::string_view> normalize_web_token(const ws::Token& token, std::string_view text, bool called) {
    // Tested before the token kind, so the keywords and punctuators of an annotation go as well as
    // its names.
    if (token.in_type_annotation) return std::nullopt;
    const std::string_view source = text.substr(token.start, token.end - token.start);
    switch (token.kind) {
        case ws::TokenKind::Identifier:
        // Called names keep their spelling, which tells apart code of the same shape that calls
        // different functions: `const t = sum(a, b)` becomes `const $id = sum ( $id , $id )`.
        case ws::TokenKind::PrivateName: return called ? source : std::string_view("$id");
        case ws::TokenKind::Number: return std::string_view("$num");
        case ws::TokenKind::String: return std::string_view("$str");
        case ws::TokenKind::Regex: return std::string_view("$re");
        // A template counts once, at its opening token. The middle and tail pieces are dropped,
        // while the tokens inside the substitutions are normalised as usual: `a${x}b` in backticks
        // gives `$tpl` and then `$id`, plus whatever punctuators the tokeniser reports.
        case ws::TokenKind::Template:
        case ws::TokenKind::TemplateHead: return std::string_view("$tpl");
        case ws::TokenKind::TemplateMiddle:
        case ws::TokenKind::TemplateTail: return std::nullopt;
        case ws::TokenKind::JsxText:
            // Blank text between JSX elements is mostly indentation, so re-indented markup still
            // gives the same tokens.
            if (is_white_space_only(source)) return std::nullopt;
            return std::string_view("$str");
        case ws::TokenKind::Keyword:
        case ws::TokenKind::Punctuator:
        case ws::TokenKind::Other: break;
    }
    // Keywords, punctuators and the remaining kinds carry the structure of the code and stay as
    // written.
    return source;
}

// Looks through parentheses only. A function passed to a wrapper, as in `memo(() => 1)`, does not
// count, because the outer node is then the call.
bool is_function_value(ws::Node value) {
    const ws::Node inner = ws::skip_parentheses(value);
    return inner.is(ws::NodeKind::ArrowFunction) || inner.is(ws::NodeKind::FunctionExpression) ||
           inner.is(ws::NodeKind::GeneratorFunction);
}

// The static name of a member key: an identifier, a literal key, or such a
// literal (or null, a regular expression, a plain template) in brackets.
std::optional<std::string> static_key_name(ws::Node key) {
    // Brackets are resolved only around a value known from the source, so `["run"]` is named like
    // `run`, while `[key]` has no name.
    if (key.is(ws::NodeKind::ComputedPropertyName)) {
        const ws::Node inner = ws::skip_parentheses(key.first_named_child());
        if (inner.is(ws::NodeKind::TemplateString)) {
            const ws::TemplateParts parts = ws::template_parts(inner);
            // A template with a substitution has more than one piece, and its value is not known
            // from the source.
            if (parts.pieces.size() != 1 || !parts.pieces.front().cooked) return std::nullopt;
            return *parts.pieces.front().cooked;
        }
        if (inner.is(ws::NodeKind::Null) || inner.is(ws::NodeKind::Regex)) return std::string(inner.text());
        if (!inner.is(ws::NodeKind::String) && !inner.is(ws::NodeKind::Number)) return std::nullopt;
        // From here a bracketed string or number follows the same path as a plain literal key.
        key = inner;
    }
    // The string's value is taken rather than its source text, so `'run'() {}` and `run() {}` get
    // the same name.
    if (key.is(ws::NodeKind::String)) return ws::string_value(key);
    if (key.is(ws::NodeKind::PropertyIdentifier) || key.is(ws::NodeKind::Identifier) || key.is(ws::NodeKind::Number))
        return std::string(key.text());
    // Other key kinds, such as PrivatePropertyIdentifier, have no name here, and
    // collect_class_members then skips the member.
    return std::nullopt;
}

// Appends one declaration for each member that has code of its own, named `Class.member`. Members
// without a static name are left out, and so is a class without a body.
void collect_class_members(ws::Node class_node, std::string_view class_name, std::vector<WebDeclaration>& out) {
    const std::optional<ws::ClassView> view = ws::class_view(class_node);
    if (!view || !view->body) return;
    for (ws::Node member : view->body.children()) {
        bool qualifies = false;
        if (member.is(ws::NodeKind::MethodDefinition)) {
            // An overload signature or an abstract method has no body and so nothing to compare.
            qualifies = static_cast<bool>(member.child(ws::Field::body));
        } else if (member.is(ws::NodeKind::PublicFieldDefinition) || member.is(ws::NodeKind::FieldDefinition)) {
            // A field qualifies only if its initialiser is itself a function, as in `run = () =>
            // {}`, and it is not declared with `accessor`.
            qualifies = !member.has_token_child("accessor") && is_function_value(member.child(ws::Field::value));
        }
        if (!qualifies) continue;
        const std::optional<std::string> key = static_key_name(ws::member_key(member));
        if (!key) continue;
        // Each decorator moves the start further, so the last one decides. In `@log run() {}` the
        // decorator ends at 4, and the first token from there on is `run` at 5. The same method
        // with other decorators thus gives the same tokens.
        std::uint32_t start = member.start();
        for (ws::Node part : member.children())
            if (part.is(ws::NodeKind::Decorator)) start = part.end();
        out.push_back({std::string(class_name) + "." + *key, start, member.end()});
    }
}

void collect_variable_declarators(ws::Node statement, std::vector<WebDeclaration>& out) {
    const std::optional<ws::VariableDeclarationView> view = ws::variable_declaration_view(statement);
    if (!view) return;
    bool first = true;
    for (ws::Node declarator : view->declarators) {
        const ws::DeclaratorView parts = ws::declarator_view(declarator);
        // The first declarator takes in the keyword, later ones begin at their own name. In `const
        // f = () => 1, g = () => 2` the range of `f` is 0 to 17 and that of `g` starts at 19, so
        // the comma belongs to neither.
        const std::uint32_t start = first ? statement.start() : declarator.start();
        // Cleared before the filter below: in `const n = 1, g = () => 2` the keyword goes with
        // `n`, although `n` is not collected.
        first = false;
        if (!parts.target.is(ws::NodeKind::Identifier) || !is_function_value(parts.initializer)) continue;
        out.push_back({std::string(parts.target.text()), start, declarator.end()});
    }
}

// False for an overload signature, which ends after its parameters and return type.
bool has_body(ws::Node function) { return static_cast<bool>(function.child(ws::Field::body)); }

// Appends what one statement, or the declaration inside an export, contributes. `is_default`
// admits function and class expressions and lets a missing name become "default"; without it,
// unnamed nodes are ignored. Functions nested in other functions are not searched for, so their
// tokens count towards the enclosing unit alone.
void collect_declaration(ws::Node node, std::vector<WebDeclaration>& out, bool is_default) {
    switch (node.kind()) {
        case ws::NodeKind::FunctionDeclaration:
        case ws::NodeKind::GeneratorFunctionDeclaration:
        case ws::NodeKind::FunctionExpression:
        case ws::NodeKind::GeneratorFunction: {
            const bool expression =
                node.is(ws::NodeKind::FunctionExpression) || node.is(ws::NodeKind::GeneratorFunction);
            if ((expression && !is_default) || !has_body(node)) return;
            const ws::Node name = node.child(ws::Field::name);
            if (!name && !is_default) return;
            out.push_back({name ? std::string(name.text()) : std::string("default"), node.start(), node.end()});
            return;
        }
        case ws::NodeKind::ClassDeclaration:
        case ws::NodeKind::AbstractClassDeclaration:
        case ws::NodeKind::Class: {
            if (node.is(ws::NodeKind::Class) && !is_default) return;
            const ws::Node name = node.child(ws::Field::name);
            if (!name && !is_default) return;
            // The members of an unnamed default class are called `default.run` and the like. The
            // class itself adds no declaration.
            collect_class_members(node, name ? name.text() : std::string_view("default"), out);
            return;
        }
        case ws::NodeKind::LexicalDeclaration:
        case ws::NodeKind::VariableDeclaration:
        case ws::NodeKind::UsingDeclaration:
            if (!is_default) collect_variable_declarators(node, out);
            return;
        default: return;
    }
}

void collect_statement_declarations(ws::Node statement, std::vector<WebDeclaration>& out) {
    if (!statement.is(ws::NodeKind::ExportStatement)) {
        collect_declaration(statement, out, false);
        return;
    }
    const std::optional<ws::ExportView> view = ws::export_view(statement);
    // An ambient export describes code that exists elsewhere, so it has nothing to compare.
    if (!view || view->ambient) return;
    // The inner declaration is passed on, not the export statement, so the `export` keyword stays
    // outside the range and an exported function matches its unexported copy.
    if (view->form == ws::ExportForm::Declaration) collect_declaration(view->declaration, out, false);
    if (view->form == ws::ExportForm::Default) collect_declaration(view->declaration, out, true);
}

// The declarations in source order, and the top-level statements that hold
// them: only those statements' tokens are ever read.
struct TopLevelDeclarations {
    std::vector<WebDeclaration> declarations;
    // Node indices in source order, without repeats.
    std::vector<std::uint32_t> statements;
};

TopLevelDeclarations top_level_declarations(const ws::SyntaxTree& tree) {
    TopLevelDeclarations out;
    for (ws::Node statement : tree.root().children()) {
        // Comparing the sizes shows whether the statement added anything. A class with three
        // methods adds three declarations but is listed once, so its tokens are built once.
        const std::size_t before = out.declarations.size();
        collect_statement_declarations(statement, out.declarations);
        if (out.declarations.size() != before) out.statements.push_back(statement.index());
    }
    return out;
}

// True for a non-empty range inside the text that does not cut a UTF-8 character. Continuation
// bytes have the form 10xxxxxx, which the mask 0xC0 reduces to 0x80: in the two bytes C3 A9,
// offset 1 is A9 and therefore no boundary. The end of the text counts as one.
bool on_char_boundaries(std::string_view text, std::uint32_t start, std::uint32_t end) {
    auto boundary = [&](std::uint32_t at) {
        return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
    };
    return start < end && end <= text.size() && boundary(start) && boundary(end);
}

}  // namespace

WebSourceKind web_source_kind(std::string_view disk_path) {
    // Without a slash `rfind` gives `npos`, and adding 1 wraps to 0, so the whole path is the
    // name. A path that ends in a slash leaves an empty name.
    const std::string_view name = disk_path.substr(disk_path.rfind('/') + 1);
    if (name.empty() || !support::unicode::is_valid_utf8(name)) return {};
    // Has to come before the table, because `a.d.ts` also ends in `.ts` and would be taken for an
    // ordinary source.
    if (quorv::web::syntax::is_declaration_file_name(name)) {
        WebSourceKind kind{WebLanguage::TypescriptDeclaration, WebModuleKind::Detect, false};
        if (name.ends_with(".d.mts")) kind.module_kind = WebModuleKind::Module;
        if (name.ends_with(".d.cts")) kind.module_kind = WebModuleKind::CommonJs;
        return kind;
    }
    struct Extension {
        std::string_view suffix;
        WebSourceKind kind;
    };
    // Every suffix starts with its dot, so at most one entry matches (`a.mjs` does not end in
    // `.js`) and the order of entries is free. The comparison is case-sensitive.
    static const Extension kExtensions[] = {
        {".js", {WebLanguage::Javascript, WebModuleKind::Detect, false}},
        {".mjs", {WebLanguage::Javascript, WebModuleKind::Module, false}},
        {".cjs", {WebLanguage::Javascript, WebModuleKind::CommonJs, false}},
        {".jsx", {WebLanguage::Javascript, WebModuleKind::Detect, true}},
        {".ts", {WebLanguage::Typescript, WebModuleKind::Detect, false}},
        {".mts", {WebLanguage::Typescript, WebModuleKind::Module, false}},
        {".cts", {WebLanguage::Typescript, WebModuleKind::CommonJs, false}},
        {".tsx", {WebLanguage::Typescript, WebModuleKind::Detect, true}},
    };
    for (const Extension& extension : kExtensions)
        if (name.ends_with(extension.suffix)) return extension.kind;
    return {};
}

namespace {

// Calls `take(token, normalised)` for each token of `tokens` that a unit
// keeps, in order; `called` are the called names' starts from `from` on.
template <class Take>
void for_each_unit_token(std::span<const ws::Token> tokens, std::span<const std::uint32_t> called,
                         std::string_view text, std::uint32_t from, Take&& take) {
    // Tokens and called names are both in source order: one cursor walks
    // the names beside the tokens.
    auto next_called = std::lower_bound(called.begin(), called.end(), from);
    // `from` lets the cursor start at the unit's own names, so names of earlier declarations are
    // not walked again for each unit.
    for (const ws::Token& token : tokens) {
        while (next_called != called.end() && *next_called < token.start) ++next_called;
        // The cursor now rests on the first called name at or after this token; only an equal
        // start means that the token is that name.
        const bool is_called = next_called != called.end() && *next_called == token.start;
        if (const std::optional<std::string_view> normalized = normalize_web_token(token, text, is_called))
            take(token, *normalized);
    }
}

// The units of a text parsed without error, of `min_tokens` tokens or more:
// most declarations are shorter, and are counted without being listed.
ExtractedUnits units_of_parsed(std::string_view text, const ws::ParsedSource& parsed, std::uint64_t min_tokens) {
    const ws::SyntaxTree& tree = parsed.tree;
    TopLevelDeclarations top_level = top_level_declarations(tree);
    std::vector<WebDeclaration>& declarations = top_level.declarations;
    ExtractedUnits result;
    // Many files declare no function at all: their tokens are never needed.
    if (declarations.empty()) return result;
    const std::vector<ws::Token> tokens = ws::build_statement_tokens(tree, top_level.statements);
    const std::vector<std::uint32_t> called = called_name_starts(tree, top_level.statements);
    // Found once a unit is kept; never empty once found, as line 1 starts at 0.
    std::vector<std::uint32_t> line_starts;
    // Index of the first token that starts at or after `offset`, or the token count if there is
    // none. Calling it for both ends of a declaration gives the half-open range of tokens that
    // start inside it.
    auto first_token_at = [&](std::uint32_t offset) {
        return static_cast<std::size_t>(
            std::lower_bound(tokens.begin(), tokens.end(), offset,
                             [](const ws::Token& token, std::uint32_t value) { return token.start < value; }) -
            tokens.begin());
    };
    for (WebDeclaration& declaration : declarations) {
        const std::size_t first = first_token_at(declaration.start);
        const std::size_t last = first_token_at(declaration.end);
        const std::span<const ws::Token> unit_tokens(tokens.data() + first, last - first);
        // Counting comes first so that no vectors are filled for declarations that will be
        // dropped. With a minimum of 0 the count is skipped, and the test below lets everything
        // pass.
        std::uint64_t kept = 0;
        if (min_tokens > 0)
            for_each_unit_token(unit_tokens, called, text, declaration.start,
                                [&](const ws::Token&, std::string_view) { ++kept; });
        // Counts normalised tokens, so dropped annotations do not help to reach the minimum. A
        // unit with exactly `min_tokens` is kept.
        if (kept < min_tokens) continue;
        RawDuplicateUnit unit;
        unit.name = std::move(declaration.name);
        unit.tokens.reserve(unit_tokens.size());
        unit.raw_tokens.reserve(unit_tokens.size());
        for_each_unit_token(unit_tokens, called, text, declaration.start,
                            [&](const ws::Token& token, std::string_view normalized) {
                                unit.tokens.push_back(normalized);
                                // The two lists stay parallel: a token whose range cannot be cut
                                // out cleanly gets an empty entry instead of being skipped, which
                                // would shift all later ones.
                                unit.raw_tokens.push_back(on_char_boundaries(text, token.start, token.end)
                                                              ? text.substr(token.start, token.end - token.start)
                                                              : std::string_view());
                            });
        if (line_starts.empty()) line_starts = line_start_offsets(text);
        const std::uint32_t start = first < tokens.size() ? tokens[first].start : declaration.start;
        unit.start_line = line_of_offset(line_starts, start);
        // The end is exclusive, so the last byte belonging to the declaration decides the line.
        const std::uint32_t end = declaration.end > declaration.start ? declaration.end - 1 : declaration.start;
        unit.end_line = std::max(unit.start_line, line_of_offset(line_starts, std::max(end, start)));
        result.units.push_back(std::move(unit));
    }
    return result;
}

}  // namespace

ExtractedUnits extract_web_units(std::string_view text, WebSourceKind kind, std::uint64_t min_tokens) {
    auto parsed = ws::parse_checked(text, syntax_kind(kind));
    if (!parsed) return {{}, {}, false, nullptr};
    return units_of_parsed(text, *parsed, min_tokens);
}

// A component is taken only when each of its scripts parses in its own
// language; the units are then read as TypeScript, so a TypeScript script's
// parse serves both.
ExtractedUnits extract_svelte_units(std::string_view text, std::uint64_t min_tokens) {
    auto outline = web::svelte::check_component_markup(text);
    if (!outline) return {{}, {}, false, nullptr};
    constexpr WebSourceKind unit_kind{WebLanguage::Typescript, WebModuleKind::Detect, false};
    std::vector<std::optional<ws::ParsedSource>> parses;
    parses.reserve(outline->scripts.size());
    for (const web::svelte::ScriptOutline& script : outline->scripts) {
        const std::string_view content = text.substr(script.content_start, script.content_end - script.content_start);
        auto parsed = ws::parse_checked(content, script.typescript ? ws::WebSourceKind::Ts : ws::WebSourceKind::Js);
        // One script that fails discards the whole component. This is why all scripts are parsed
        // before the second loop makes any unit.
        if (!parsed) return {{}, {}, false, nullptr};
        // A slot is added for each script, filled or not, so that `parses[i]` belongs to
        // `scripts[i]`. A JavaScript script leaves its slot empty and is parsed again as
        // TypeScript below.
        parses.emplace_back();
        if (script.typescript && syntax_kind(unit_kind) == ws::WebSourceKind::Ts) parses.back() = std::move(*parsed);
    }
    ExtractedUnits result;
    for (std::size_t index = 0; index < outline->scripts.size(); ++index) {
        const web::svelte::ScriptOutline& script = outline->scripts[index];
        const ws::SourceLocation location = ws::source_location(text, script.content_start, script.content_end);
        const std::uint64_t start = location.start;
        const std::uint64_t end = location.end;
        // Keeps the subtraction below from wrapping and `substr` from throwing on a start past the
        // end.
        if (end < start || end > text.size()) continue;
        // An empty script is exempt because on_char_boundaries rejects empty ranges.
        if (start != end &&
            !on_char_boundaries(text, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)))
            continue;
        const std::uint64_t line_offset = location.line > 0 ? location.line - 1 : 0;
        const std::string_view content = text.substr(start, end - start);
        ExtractedUnits script_units = parses[index] ? units_of_parsed(content, *parses[index], min_tokens)
                                                    : extract_web_units(content, unit_kind, min_tokens);
        // A script can be valid JavaScript and still fail as TypeScript. That marks the whole
        // result, but units from the other scripts stay.
        if (!script_units.parsed) result.parsed = false;
        for (RawDuplicateUnit& unit : script_units.units) {
            unit.start_line += line_offset;
            unit.end_line += line_offset;
            result.units.push_back(std::move(unit));
        }
    }
    return result;
}

}  // namespace quorv::dupes
