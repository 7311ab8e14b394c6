#include "web/syntax/grammar_repairs.hpp"

#include <algorithm>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "web/syntax/code_scan.hpp"
#include "web/syntax/literals.hpp"
#include "web/syntax/typed_nodes.hpp"

namespace quorv::web::syntax {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::size_t skip_spaces(std::string_view text, std::size_t at) {
    while (at < text.size() && is_space(text[at])) ++at;
    return at;
}

// Spaces and comments from `at` on skipped.
std::size_t skip_trivia(std::string_view text, std::size_t at) {
    for (;;) {
        at = skip_spaces(text, at);
        if (text.substr(at, 2) == "//") {
            at = text.find('\n', at);
        } else if (text.substr(at, 2) == "/*") {
            at = text.find("*/", at + 2);
            if (at != std::string_view::npos) at += 2;
        } else {
            return at;
        }
        if (at == std::string_view::npos) return text.size();
    }
}

// Whether `word` stands at `at` as a whole word.
bool word_at(std::string_view text, std::size_t at, std::string_view word) {
    if (text.substr(at, word.size()) != word) return false;
    if (at > 0 && is_identifier_byte(text[at - 1])) return false;
    std::size_t after = at + word.size();
    return after >= text.size() || !is_identifier_byte(text[after]);
}

// The grammar's keywords are lower case: a name it misreads as one is
// shown to it with a capital first letter, the same length.
void capitalise(std::string& copy, std::size_t at) { copy[at] = static_cast<char>(copy[at] - 'a' + 'A'); }

std::size_t identifier_end(std::string_view text, std::size_t at) {
    while (at < text.size() && is_identifier_byte(text[at])) ++at;
    return at;
}

// The word that ends just before `at` (spaces skipped), as [start, end).
std::string_view word_before(std::string_view text, std::size_t at) {
    while (at > 0 && is_space(text[at - 1])) --at;
    std::size_t end = at;
    while (at > 0 && is_identifier_byte(text[at - 1])) --at;
    return text.substr(at, end - at);
}

struct Edit {
    std::size_t at = 0;
    std::string inserted;
};

// Where `import("m").A.B` that starts at `at` (the word `import`) ends,
// after the spaces that follow it; nothing unless the string stays on one
// line and at least one member follows the call.
std::optional<std::size_t> import_member_chain_end(std::string_view text, std::size_t at) {
    std::size_t p = skip_spaces(text, at + 6);
    if (p >= text.size() || text[p] != '(') return std::nullopt;
    p = skip_spaces(text, p + 1);
    if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) return std::nullopt;
    std::size_t close = text.find(text[p], p + 1);
    if (close == std::string_view::npos || text.substr(p, close - p).find('\n') != std::string_view::npos)
        return std::nullopt;
    p = skip_spaces(text, close + 1);
    if (p >= text.size() || text[p] != ')') return std::nullopt;
    p = skip_spaces(text, p + 1);
    bool member = false;
    while (p < text.size() && text[p] == '.') {
        std::size_t name = skip_spaces(text, p + 1);
        std::size_t end = identifier_end(text, name);
        if (end == name) break;
        member = true;
        p = skip_spaces(text, end);
    }
    if (!member) return std::nullopt;
    return p;
}

// import("m").A<T> and import("m").A[K] in types: the grammar reads an import
// type only as a member access, so it becomes the type query of one.
void import_types(std::string_view text, std::vector<Edit>& edits) {
    for (std::size_t at = text.find("import"); at != std::string_view::npos; at = text.find("import", at + 1)) {
        if (!word_at(text, at, "import") || word_before(text, at) == "typeof") continue;
        const auto p = import_member_chain_end(text, at);
        if (p && *p < text.size() && (text[*p] == '<' || text[*p] == '[')) edits.push_back({at, "typeof "});
    }
}

// (import("m").A | import("n").B)[]: after `(` the grammar reads the import
// type as the first parameter of a function type and fails. A leading `|`,
// which a union type may have and a parameter list may not, keeps it a type.
// A call's arguments (`f(import("m").x)`) and an import that is called or
// read further as a value (`(import("m").then(f))`) are left alone.
void parenthesized_import_types(std::string_view text, std::vector<Edit>& edits) {
    static constexpr std::string_view kTypeWords[] = {"extends", "keyof", "readonly", "infer", "is", "as", "satisfies"};
    for (std::size_t at = text.find("import"); at != std::string_view::npos; at = text.find("import", at + 1)) {
        if (!word_at(text, at, "import")) continue;
        std::size_t open = at;
        while (open > 0 && is_space(text[open - 1])) --open;
        if (open == 0 || text[open - 1] != '(') continue;
        --open;
        std::size_t before = open;
        while (before > 0 && is_space(text[before - 1])) --before;
        if (before > 0) {
            char c = text[before - 1];
            if (c == ')' || c == ']') continue;
            std::string_view word = word_before(text, before);
            if (!word.empty() && std::ranges::find(kTypeWords, word) == std::end(kTypeWords)) continue;
            if (word.empty() && is_identifier_byte(c)) continue;
        }
        const auto p = import_member_chain_end(text, at);
        if (p && *p < text.size() && text[*p] != '(' && text[*p] != '.') edits.push_back({open + 1, "| "});
    }
}

// The `<…>` lists of a text, matched in one pass: a `>` (not of `=>`) closes
// the innermost open bracket when that is a `<`; a closing brace, bracket or
// parenthesis, and a `;`, first drop the `<` still open above it, which were
// comparisons.
class AngleLists {
public:
    explicit AngleLists(std::string_view text) {
        std::vector<std::pair<char, std::size_t>> open;
        auto drop_angles = [&] {
            while (!open.empty() && open.back().first == '<') open.pop_back();
        };
        for (std::size_t at = 0; at < text.size(); ++at) {
            char c = text[at];
            if (c == '<' || c == '(' || c == '[' || c == '{') {
                open.push_back({c, at});
            } else if (c == '>' && at > 0 && text[at - 1] == '=') {
                continue;
            } else if (c == '>') {
                if (!open.empty() && open.back().first == '<') {
                    ends_.push_back({open.back().second, at});
                    open.pop_back();
                }
            } else if (c == ')' || c == ']' || c == '}' || c == ';') {
                drop_angles();
                char opener = c == ')' ? '(' : c == ']' ? '[' : '{';
                if (c != ';' && !open.empty() && open.back().first == opener) open.pop_back();
            }
        }
        std::ranges::sort(ends_);
    }

    // The `>` that closes the `<` at `open`, or npos.
    std::size_t end_of(std::size_t open) const {
        auto found = std::ranges::lower_bound(ends_, std::pair<std::size_t, std::size_t>{open, 0});
        return found != ends_.end() && found->first == open ? found->second : std::string_view::npos;
    }

private:
    std::vector<std::pair<std::size_t, std::size_t>> ends_;  // (open, close), by open
};

// class A extends B<import("m").T> {}: after an expression the grammar also
// reads `B < import("m")…` as a comparison, and at the import it keeps only
// that reading, which then fails. A first argument `_[]` ends the comparison
// reading at once (no expression goes on with `[]`); it is left out of the
// tree.
void class_heritage_type_arguments(std::string_view text, const AngleLists& angles, std::vector<Edit>& edits) {
    for (std::size_t at = text.find("class"); at != std::string_view::npos; at = text.find("class", at + 1)) {
        if (!word_at(text, at, "class")) continue;
        // Only a class's own clause: `class`, then its name and type parameters, if any.
        std::size_t p = skip_spaces(text, at + 5);
        if (!word_at(text, p, "extends")) p = skip_spaces(text, identifier_end(text, p));
        if (p < text.size() && text[p] == '<') {
            std::optional<std::size_t> close = matching_angle(text, p, RegexRule::AfterPunctuators);
            if (!close) continue;
            p = skip_spaces(text, *close + 1);
        }
        if (!word_at(text, p, "extends")) continue;
        const std::size_t base = skip_spaces(text, p + 7);
        // The base: a name or a dotted chain of names, then its type arguments.
        p = base;
        for (;;) {
            std::size_t end = identifier_end(text, p);
            if (end == p) break;
            p = skip_spaces(text, end);
            if (p >= text.size() || text[p] != '.') break;
            p = skip_spaces(text, p + 1);
        }
        if (p >= text.size() || text[p] != '<' || p == base) continue;
        std::size_t close = angles.end_of(p);
        if (close == std::string_view::npos) continue;
        std::string_view arguments = text.substr(p, close - p);
        bool has_import = false;
        for (std::size_t i = arguments.find("import"); i != std::string_view::npos && !has_import;
             i = arguments.find("import", i + 1)) {
            has_import = word_at(arguments, i, "import");
        }
        if (has_import) edits.push_back({p + 1, "_[], "});
    }
}

// f<import("m").T>(), f<typeof import("m")>() and f<import("m").T>: the
// grammar reads a call's or instantiation's first type argument that is an
// import type as a comparison only; the same `_[]` first argument as in a
// class's base ends that reading.
void call_type_arguments_with_import_types(std::string_view text, const AngleLists& angles, std::vector<Edit>& edits) {
    for (std::size_t open = text.find('<'); open != std::string_view::npos; open = text.find('<', open + 1)) {
        if (open == 0 || angles.end_of(open) == std::string_view::npos) continue;
        char callee = text[open - 1];
        if (!is_identifier_byte(callee) && callee != ')' && callee != ']') continue;
        std::size_t p = skip_spaces(text, open + 1);
        if (word_at(text, p, "typeof")) p = skip_spaces(text, p + 6);
        if (!word_at(text, p, "import")) continue;
        // The import type: import("m"), then its members, then the next argument or the end.
        p = skip_spaces(text, p + 6);
        if (p >= text.size() || text[p] != '(') continue;
        p = skip_spaces(text, p + 1);
        if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) continue;
        std::size_t close = text.find(text[p], p + 1);
        if (close == std::string_view::npos || text.substr(p, close - p).find('\n') != std::string_view::npos) continue;
        p = skip_spaces(text, close + 1);
        if (p >= text.size() || text[p] != ')') continue;
        p = skip_spaces(text, p + 1);
        while (p < text.size() && text[p] == '.') p = skip_spaces(text, identifier_end(text, skip_spaces(text, p + 1)));
        if (p < text.size() && std::string_view(">,[<").find(text[p]) != std::string_view::npos) {
            edits.push_back({open + 1, "_[], "});
        }
    }
}

// Where the text before `at` ends once spaces and comments are left out.
std::size_t end_before_trivia(std::string_view text, std::size_t at) {
    for (;;) {
        while (at > 0 && is_space(text[at - 1])) --at;
        if (at >= 2 && text.substr(at - 2, 2) == "*/") {
            std::size_t open = text.rfind("/*", at - 2);
            if (open == std::string_view::npos) return at;
            at = open;
            continue;
        }
        // A line comment: the line's text before its first `//`.
        std::size_t line = text.rfind('\n', at == 0 ? 0 : at - 1);
        line = line == std::string_view::npos ? 0 : line + 1;
        std::size_t comment = text.substr(line, at - line).find("//");
        if (comment == std::string_view::npos) return at;
        at = line + comment;
    }
}

// { (a: A): A
//   <B>(b: B): B }: members of an object type or interface may be separated
// by line breaks alone, but before a generic call signature the grammar
// reads on into the previous member's type (`A<B>(b: B)`) and fails. A line
// that starts with `<…>(` after a member's end gets the `;` it stands for.
void generic_call_signatures_on_new_lines(std::string_view text, const AngleLists& angles, std::vector<Edit>& edits) {
    for (std::size_t line = text.find('\n'); line != std::string_view::npos; line = text.find('\n', line + 1)) {
        std::size_t at = line + 1;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        if (at >= text.size() || text[at] != '<') continue;
        std::size_t close = angles.end_of(at);
        if (close == std::string_view::npos) continue;
        std::size_t after = skip_spaces(text, close + 1);
        if (after >= text.size() || text[after] != '(') continue;
        std::size_t end = end_before_trivia(text, line + 1);
        if (end < 2) continue;
        char c = text[end - 1];
        if (is_identifier_byte(c) || c == ')' || c == ']' || c == '}' || (c == '>' && text[end - 2] != '=') ||
            c == '"' || c == '\'' || c == '`') {
            edits.push_back({end, ";"});
        }
    }
}

// type F = ({ a: b }: P) => void and ({\n  a\n}: P) => void: after `(` the
// grammar reads `{` as an object type in parentheses and fails at the
// pattern's annotation. Inserted type parameters (`<_,>`, which a .tsx file
// reads too) leave only the function type; they are left out of the tree.
// Only a `(` where a type stands is taken, and a pattern of names alone.
void destructured_first_parameters(std::string_view text, std::vector<Edit>& edits) {
    for (std::size_t open = text.find("({"); open != std::string_view::npos; open = text.find("({", open + 1)) {
        int depth = 0;
        std::size_t p = open + 1;
        for (; p < text.size(); ++p) {
            char c = text[p];
            if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (--depth == 0) break;
            } else if (!is_identifier_byte(c) && !is_space(c) &&
                       std::string_view(",:[].").find(c) == std::string_view::npos) {
                break;
            }
        }
        if (p >= text.size() || text[p] != '}') continue;
        p = skip_spaces(text, p + 1);
        if (p < text.size() && text[p] == '?') p = skip_spaces(text, p + 1);
        if (p >= text.size() || text[p] != ':') continue;
        std::size_t before = end_before_trivia(text, open);
        if (before == 0) continue;
        char c = text[before - 1];
        bool arrow = c == '>' && before >= 2 && text[before - 2] == '=';
        if (arrow || std::string_view("=:|&,([?").find(c) != std::string_view::npos) edits.push_back({open, "<_,>"});
    }
}

// export default function (...): T; and <T>(...): T; without a body: the
// grammar needs a name for a body-less signature.
void anonymous_default_signatures(std::string_view text, std::vector<Edit>& edits) {
    for (std::size_t at = text.find("export"); at != std::string_view::npos; at = text.find("export", at + 1)) {
        if (!word_at(text, at, "export")) continue;
        std::size_t p = skip_spaces(text, at + 6);
        if (!word_at(text, p, "default")) continue;
        p = skip_spaces(text, p + 7);
        if (word_at(text, p, "async")) p = skip_spaces(text, p + 5);
        if (!word_at(text, p, "function")) continue;
        std::size_t insert_at = p + 8;
        p = skip_spaces(text, insert_at);
        if (p < text.size() && text[p] == '*') {
            insert_at = p + 1;
            p = skip_spaces(text, p + 1);
        }
        if (p < text.size() && (text[p] == '(' || text[p] == '<')) edits.push_back({insert_at, " _"});
    }
}

// export = function f(...): T; in a declaration file: the grammar needs a
// body for a function expression. The inserted braces are left out of the
// tree (after a function that has a body they are an empty block).
void exported_function_signatures(std::string_view text, std::vector<Edit>& edits) {
    for (std::size_t at = text.find("export"); at != std::string_view::npos; at = text.find("export", at + 1)) {
        if (!word_at(text, at, "export")) continue;
        std::size_t p = skip_spaces(text, at + 6);
        if (p >= text.size() || text[p] != '=' || (p + 1 < text.size() && text[p + 1] == '=')) continue;
        p = skip_spaces(text, p + 1);
        if (!word_at(text, p, "function")) continue;
        int depth = 0;
        for (std::size_t q = p + 8; q < text.size(); ++q) {
            char c = text[q];
            if (c == '(' || c == '[') ++depth;
            if (c == ')' || c == ']') --depth;
            if (c == '{') ++depth;
            if (c == '}') --depth;
            if (depth < 0) break;
            if (c == ';' && depth == 0) {
                edits.push_back({q, "{}"});
                break;
            }
        }
    }
}

// keyof readonly T[]: the operator is dropped (the grammar has no keyof of
// a readonly type); the type stays a type.
void keyof_readonly(std::string& copy) {
    std::string_view text = copy;
    for (std::size_t at = text.find("keyof"); at != std::string_view::npos; at = text.find("keyof", at + 1)) {
        if (!word_at(text, at, "keyof")) continue;
        std::size_t p = skip_spaces(text, at + 5);
        if (p > at + 5 && word_at(text, p, "readonly"))
            std::fill(copy.begin() + static_cast<long>(p), copy.begin() + static_cast<long>(p + 8), ' ');
    }
}

// export type * from "m" and export type * as ns from "m" (TypeScript 5.0):
// the grammar knows only the value form, so `type` becomes spaces;
// `export_view` reads it back from the original text.
void type_only_star_exports(std::string& copy) {
    for (std::size_t at = copy.find("export"); at != std::string::npos; at = copy.find("export", at + 1)) {
        if (!word_at(copy, at, "export")) continue;
        const std::size_t type = skip_spaces(copy, at + 6);
        if (!word_at(copy, type, "type")) continue;
        const std::size_t star = skip_spaces(copy, type + 4);
        if (star < copy.size() && copy[star] == '*') copy.replace(type, 4, 4, ' ');
    }
}

// The `in` and `out` variance modifiers of the type parameters of an
// interface, class or type alias (TypeScript 4.7): the grammar has none, so
// they become spaces. A parameter named `out` (followed by `,`, `>`, `=` or
// `extends`) keeps its name.
void variance_modifiers(std::string& copy) {
    const std::string_view text = copy;
    auto blank_modifiers = [&](std::size_t at) {
        for (at = skip_trivia(text, at); at < text.size();) {
            std::size_t end = identifier_end(text, at);
            std::string_view word = text.substr(at, end - at);
            std::size_t next = skip_trivia(text, end);
            std::size_t next_end = identifier_end(text, next);
            bool named_next = next_end > next && text.substr(next, next_end - next) != "extends";
            if (word == "const" && named_next) {
                at = next;
            } else if ((word == "in" || word == "out") && named_next) {
                copy.replace(at, word.size(), word.size(), ' ');
                at = next;
            } else {
                return;
            }
        }
    };
    for (std::string_view keyword : {"interface", "class", "type"}) {
        for (std::size_t at = text.find(keyword); at != std::string_view::npos; at = text.find(keyword, at + 1)) {
            if (!word_at(text, at, keyword)) continue;
            std::size_t name = skip_spaces(text, at + keyword.size());
            std::size_t p = skip_spaces(text, identifier_end(text, name));
            // A class expression may have no name (`class<in E> {}`).
            if ((p == name && keyword != "class") || p >= text.size() || text[p] != '<') continue;
            // Each parameter starts after the `<` or a comma outside nested brackets.
            int depth = 0;
            blank_modifiers(p + 1);
            for (std::size_t q = p + 1; q < text.size(); ++q) {
                char c = text[q];
                if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
                if ((c == '>' && text[q - 1] != '=') || c == ')' || c == ']' || c == '}') --depth;
                if (depth < 0) break;
                if (c == ',' && depth == 0) blank_modifiers(q + 1);
            }
        }
    }
}

// The head of a for loop that starts with `using`. The grammar has no
// `using` declaration in a for-of head: `for (using x of xs)` and
// `for (await using x of xs)` become `const` (the binding rules are the
// same). Any other `using` there (`for (using of xs)`, `for (using in o)`,
// `for (using.x of xs)`) is a variable, which the grammar takes only by
// another name: it gets a capital letter.
void for_using_heads(std::string& copy) {
    const std::string_view text = copy;
    for (std::size_t at = text.find("for"); at != std::string_view::npos; at = text.find("for", at + 1)) {
        if (!word_at(text, at, "for")) continue;
        std::size_t p = skip_spaces(text, at + 3);
        if (word_at(text, p, "await")) p = skip_spaces(text, p + 5);
        if (p >= text.size() || text[p] != '(') continue;
        std::size_t head = skip_spaces(text, p + 1);
        std::size_t using_at = head;
        if (word_at(text, head, "await")) using_at = skip_spaces(text, head + 5);
        if (!word_at(text, using_at, "using")) continue;
        std::size_t name = skip_spaces(text, using_at + 5);
        std::size_t name_end = identifier_end(text, name);
        std::string_view next = text.substr(name, name_end - name);
        if (next.empty() || next == "of" || next == "in") {
            if (using_at == head) copy[using_at] = 'U';
            continue;
        }
        if (!word_at(text, skip_spaces(text, name_end), "of")) continue;
        copy.replace(using_at, 5, 5, ' ');
        copy.replace(head, 5, "const");
    }
}

// `using` as a name in an expression or a type (`f(using)`, `using.x`,
// `x = using`): the TypeScript grammar reads the word only as the start of a
// declaration, which is always followed by the declared name, so any other
// `using` gets a capital letter.
void using_names(std::string& copy) {
    const std::string_view text = copy;
    for (std::size_t at = text.find("using"); at != std::string_view::npos; at = text.find("using", at + 1)) {
        if (!word_at(text, at, "using")) continue;
        std::size_t next = skip_spaces(text, at + 5);
        if (next >= text.size() || !(is_identifier_byte(text[next]) || text[next] == '\\')) copy[at] = 'U';
    }
}

// `let as = 1`, `let satisfies: T`: after `let` the TypeScript grammar reads
// the word as the operator of an expression `let as T`, so the declared name
// gets a capital letter when what follows it can only go on a declaration.
void let_operator_names(std::string& copy) {
    const std::string_view text = copy;
    for (std::size_t at = text.find("let"); at != std::string_view::npos; at = text.find("let", at + 1)) {
        if (!word_at(text, at, "let")) continue;
        std::size_t name = skip_spaces(text, at + 3);
        if (name == at + 3 || !(word_at(text, name, "as") || word_at(text, name, "satisfies"))) continue;
        std::size_t next = skip_spaces(text, identifier_end(text, name));
        bool declares = next < text.size() && std::string_view("=:;,!").find(text[next]) != std::string_view::npos;
        if (declares || word_at(text, next, "of") || word_at(text, next, "in")) {
            capitalise(copy, name);
        }
    }
}

// A class member named `accessor` (`accessor() {}`, `accessor = 1`,
// `accessor?: T`): the TypeScript grammar reads the word at the start of a
// member only as the modifier, so the name gets a capital letter. A modifier
// is always followed by the member's name, never by one of these.
void accessor_member_names(std::string& copy) {
    static constexpr std::string_view kAfterName = "(=;?!:<}";
    const std::string_view text = copy;
    for (std::size_t at = text.find("accessor"); at != std::string_view::npos; at = text.find("accessor", at + 1)) {
        if (!word_at(text, at, "accessor")) continue;
        std::size_t next = skip_spaces(text, at + 8);
        if (next < text.size() && kAfterName.find(text[next]) != std::string_view::npos) copy[at] = 'A';
    }
}

// A primitive type's name as the name of a namespace in a type
// (`string.submodule`, `Module<unknown.$>`, after `declare namespace string`):
// the grammar reads the word only as the primitive type, which no `.` ever
// follows, so before a `.` it gets a capital letter.
void primitive_type_qualifiers(std::string& copy) {
    static constexpr std::string_view kPrimitives[] = {"any",    "boolean", "never",  "number",
                                                       "object", "string",  "symbol", "unknown"};
    const std::string_view text = copy;
    for (std::string_view word : kPrimitives) {
        for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
            if (!word_at(text, at, word)) continue;
            std::size_t dot = at + word.size();
            if (dot + 1 < text.size() && text[dot] == '.' && is_identifier_byte(text[dot + 1])) capitalise(copy, at);
        }
    }
}

// `type` as the name an export list's specifier starts with (`export { type,
// type Ark }`, `export { type as t }`): the grammar reads the word there only
// as the type-only modifier, so it gets a capital letter. The modifier is
// followed by a name that ends the specifier, or by `as` and no name, or by
// `as as` and a name.
void type_names_in_export_lists(std::string& copy) {
    const std::string_view text = copy;
    auto ends_specifier = [&](std::size_t at) {
        at = skip_trivia(text, at);
        return at < text.size() && (text[at] == ',' || text[at] == '}');
    };
    for (std::size_t at = text.find("export"); at != std::string_view::npos; at = text.find("export", at + 1)) {
        if (!word_at(text, at, "export")) continue;
        std::size_t open = skip_trivia(text, at + 6);
        if (open >= text.size() || text[open] != '{') continue;
        std::size_t close = text.find('}', open);
        if (close == std::string_view::npos) return;
        for (std::size_t start = open; start < close; start = text.find(',', start + 1)) {
            std::size_t name = skip_trivia(text, start + 1);
            if (!word_at(text, name, "type")) continue;
            if (ends_specifier(name + 4)) {
                copy[name] = 'T';
                continue;
            }
            std::size_t as = skip_trivia(text, name + 4);
            if (!word_at(text, as, "as")) continue;
            std::size_t alias = skip_trivia(text, as + 2);
            std::size_t alias_end = identifier_end(text, alias);
            if (alias_end > alias && ends_specifier(alias_end)) copy[name] = 'T';
        }
    }
}

// { name: string
//   in: "query" }: the grammar inserts no `;` before a line that starts with
// `in` or `instanceof` (it reads on into a binary expression), so a member so
// named fails after one ended by the line break alone. Before `:` or `?` the
// word is no operator; it gets a capital letter when the line before is a
// member with a type and no initializer (`a = 1` then `in: T` is refused by
// TypeScript too, as `1 in …`; so is `case a:` then `in: f()`).
void in_member_names(std::string& copy) {
    const std::string_view text = copy;
    for (std::size_t line = text.find('\n'); line != std::string_view::npos; line = text.find('\n', line + 1)) {
        std::size_t at = skip_spaces(text, line + 1);
        std::string_view word = word_at(text, at, "instanceof") ? "instanceof" : word_at(text, at, "in") ? "in" : "";
        if (word.empty()) continue;
        std::size_t after = skip_spaces(text, at + word.size());
        if (after >= text.size() || (text[after] != ':' && text[after] != '?')) continue;
        // The line before: words (modifiers and a name), `?` or `!`, `:`, then a type without `=` but of `=>`.
        std::size_t end = end_before_trivia(text, line + 1);
        std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
        start = skip_spaces(text, start == std::string_view::npos ? 0 : start + 1);
        if (start >= end || word_at(text, start, "case") || word_at(text, start, "default")) continue;
        std::size_t p = start;
        while (p < end && is_identifier_byte(text[p])) p = skip_spaces(text, identifier_end(text, p));
        if (p == start) continue;
        if (p < end && (text[p] == '?' || text[p] == '!')) ++p;
        if (p >= end || text[p] != ':') continue;
        std::string_view type = text.substr(p + 1, end - p - 1);
        // Nothing after the colon: a label, not a member.
        if (skip_spaces(type, 0) == type.size()) continue;
        bool initialised = false;
        for (std::size_t e = type.find('='); e != std::string_view::npos && !initialised; e = type.find('=', e + 1))
            initialised = e + 1 >= type.size() || type[e + 1] != '>';
        if (!initialised) capitalise(copy, at);
    }
}

// A NUL byte ends the text for the grammar's lexer. U+0001 is lexically the
// same character (valid only in literals, comments and regular expressions),
// so it stands in for it and a NUL anywhere else is still refused.
void nul_bytes(std::string& copy) { std::ranges::replace(copy, '\0', '\x01'); }

// An auto-accessor after another modifier (`static accessor x = 1`): the
// grammar takes `accessor` only as the first modifier, so after `static`,
// `public`, `protected`, `override` or `abstract` it becomes spaces. A member
// named `accessor` (followed by `=`, `(`, `;` …) keeps its name.
void late_accessor_modifiers(std::string& copy) {
    static constexpr std::string_view kModifiers[] = {"static", "public", "protected", "override", "abstract"};
    const std::string_view text = copy;
    for (std::size_t at = text.find("accessor"); at != std::string_view::npos; at = text.find("accessor", at + 1)) {
        if (!word_at(text, at, "accessor")) continue;
        if (std::ranges::find(kModifiers, word_before(text, at)) == std::end(kModifiers)) continue;
        std::size_t name = skip_spaces(text, at + 8);
        if (name == at + 8 || name >= text.size()) continue;
        char c = text[name];
        if (is_identifier_byte(c) || c == '#' || c == '[' || c == '"' || c == '\'') copy.replace(at, 8, 8, ' ');
    }
}

constexpr std::string_view kReserved[] = {
    "break",  "case",   "catch",      "class",     "const",   "continue", "debugger", "delete",   "do",
    "else",   "enum",   "export",     "extends",   "false",   "finally",  "for",      "function", "if",
    "import", "in",     "instanceof", "new",       "null",    "return",   "super",    "switch",   "this",
    "throw",  "true",   "try",        "typeof",    "var",     "void",     "while",    "with",     "yield",
    "let",    "static", "implements", "interface", "package", "await"};

// Reserved words as names beside `as` in import and export lists (valid
// since ES2022; the JavaScript grammar refuses them): one letter changes case.
void reserved_specifier_names(std::string& copy) {
    std::string_view text = copy;
    for (std::size_t at = text.find("as"); at != std::string_view::npos; at = text.find("as", at + 1)) {
        if (!word_at(text, at, "as")) continue;
        std::size_t after = skip_spaces(text, at + 2);
        std::size_t after_end = identifier_end(text, after);
        std::string_view next = text.substr(after, after_end - after);
        std::size_t tail = skip_spaces(text, after_end);
        bool next_closes = tail < text.size() && (text[tail] == ',' || text[tail] == '}');
        if (next_closes && std::ranges::find(kReserved, next) != std::end(kReserved)) capitalise(copy, after);
        std::string_view previous = word_before(text, at);
        std::size_t previous_at = static_cast<std::size_t>(previous.data() - text.data());
        std::size_t before = previous_at;
        while (before > 0 && is_space(text[before - 1])) --before;
        bool previous_opens = before > 0 && (text[before - 1] == ',' || text[before - 1] == '{');
        if (previous_opens && std::ranges::find(kReserved, previous) != std::end(kReserved)) {
            capitalise(copy, previous_at);
        }
    }
}

// A reserved word as the name of a JSX attribute (`<div class="a">`,
// `<label for={id}>`): the JavaScript grammar refuses it there, so its first
// letter becomes a capital. Only a word after white space and before `=` and
// a value is taken; `misplaced_attribute_names` refuses the file when such a
// word was read as anything but an attribute's name.
void reserved_attribute_names(std::string& copy, std::vector<std::uint32_t>& renamed) {
    const std::string_view text = copy;
    for (std::size_t at = text.find('='); at != std::string_view::npos; at = text.find('=', at + 1)) {
        std::size_t value = skip_spaces(text, at + 1);
        if (value >= text.size() || std::string_view("\"'{<").find(text[value]) == std::string_view::npos) continue;
        std::string_view word = word_before(text, at);
        // The grammar takes these as names already.
        static constexpr std::string_view kAccepted[] = {"enum",       "yield",     "let",     "static",
                                                         "implements", "interface", "package", "await"};
        bool reserved = word == "default" || std::ranges::find(kReserved, word) != std::end(kReserved);
        if (!reserved || std::ranges::find(kAccepted, word) != std::end(kAccepted)) continue;
        auto start = static_cast<std::size_t>(word.data() - text.data());
        if (start == 0 || !is_space(text[start - 1])) continue;
        capitalise(copy, start);
        renamed.push_back(static_cast<std::uint32_t>(start));
    }
}

// Escapes in template literal types (type M = `\`${A}\` is missing`): the
// grammar has none there. A template's values and substitutions are read
// from the original text, so in the copy each escape in any template's text
// loses its backslash, and an escaped backquote, `$`, `{` or backslash its
// meaning too. Strings, comments and regular expressions are passed over.
void template_escapes(std::string& copy) {
    std::vector<std::size_t> escapes;
    CodeScanner scan(copy, 0, RegexRule::AfterPunctuators);
    scan.record_template_escapes(escapes);
    while (scan.next()) scan.consume();
    for (std::size_t at : escapes) {
        copy[at] = '_';
        if (at + 1 < copy.size() && std::string_view("`$\\{").find(copy[at + 1]) != std::string_view::npos) {
            copy[at + 1] = '_';
        }
    }
}

// \u and \x escapes that are not well formed: valid only in tagged
// templates, which the grammar refuses. The letter becomes one the grammar
// takes as a plain escape; `malformed_escapes` then refuses them again
// wherever they are not in a tagged template.
void malformed_hex_escapes(std::string& copy) {
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    for (std::size_t i = 0; i + 1 < copy.size(); ++i) {
        if (copy[i] != '\\') continue;
        char letter = copy[i + 1];
        std::size_t at = i + 2;
        bool valid = true;
        if (letter == 'x') {
            valid = at + 1 < copy.size() && hex(copy[at]) && hex(copy[at + 1]);
        } else if (letter == 'u' && at < copy.size() && copy[at] == '{') {
            std::size_t close = at + 1;
            while (close < copy.size() && hex(copy[close])) ++close;
            valid = close > at + 1 && close < copy.size() && copy[close] == '}';
        } else if (letter == 'u') {
            for (std::size_t k = 0; k < 4 && valid; ++k) valid = at + k < copy.size() && hex(copy[at + k]);
        }
        if (!valid) copy[i + 1] = 'q';
        ++i;  // the escaped character
    }
}

}  // namespace

std::vector<Diagnostic> malformed_escapes(const SyntaxTree& tree) {
    std::vector<Diagnostic> diagnostics;
    for (std::uint32_t i = 0; i < tree.size(); ++i) {
        Node n = tree.node(i);
        std::string_view raw;
        if (n.is(NodeKind::String) && !n.parent().is(NodeKind::JsxAttribute)) {
            raw = string_raw(n);
        } else if (n.is(NodeKind::TemplateString) && !is_tagged_template(n.parent())) {
            raw = n.text();
        } else {
            continue;
        }
        if (!cook_escapes(raw, false))
            diagnostics.push_back({"invalid escape sequence", n.start(), n.end() - n.start()});
    }
    return diagnostics;
}

std::vector<Diagnostic> misplaced_attribute_names(const SyntaxTree& tree, const RepairedText& repaired) {
    std::vector<Diagnostic> diagnostics;
    if (repaired.attribute_names.empty()) return diagnostics;
    const std::string_view text = tree.text();
    const auto& records = tree.records();
    for (const NodeRecord& r : records) {
        if (!std::ranges::binary_search(repaired.attribute_names, r.start)) continue;
        // A node that is the whole word: in a string, comment or JSX text none is.
        if (r.end != identifier_end(text, r.start)) continue;
        if (r.parent != kNoNode && records[r.parent].kind == NodeKind::JsxAttribute) continue;
        diagnostics.push_back(
            {fmt::format("unexpected '{}'", text.substr(r.start, r.end - r.start)), r.start, r.end - r.start});
    }
    return diagnostics;
}

std::uint32_t RepairedText::original_offset(std::uint32_t at, bool) const {
    // Asked for every node: the insertion at or before `at` is searched, not walked to.
    auto after = std::upper_bound(insertions.begin(), insertions.end(), at,
                                  [](std::uint32_t a, const Insertion& i) { return a < i.at; });
    if (after == insertions.begin()) return at;
    const Insertion& insertion = *(after - 1);
    if (at < insertion.at + insertion.length) return insertion.at - insertion.before;
    return at - insertion.before - insertion.length;
}

bool RepairedText::inside_insertion(std::uint32_t start, std::uint32_t end) const {
    if (start >= end) return false;
    auto after = std::upper_bound(insertions.begin(), insertions.end(), start,
                                  [](std::uint32_t s, const Insertion& i) { return s < i.at; });
    if (after == insertions.begin()) return false;
    const Insertion& insertion = *(after - 1);
    return end <= insertion.at + insertion.length;
}

std::optional<RepairedText> repair_grammar_gaps(std::string_view text, bool javascript) {
    std::string copy(text);
    std::vector<Edit> edits;
    RepairedText repaired;
    nul_bytes(copy);
    malformed_hex_escapes(copy);
    for_using_heads(copy);
    late_accessor_modifiers(copy);
    if (javascript) {
        reserved_specifier_names(copy);
        reserved_attribute_names(copy, repaired.attribute_names);
    } else {
        accessor_member_names(copy);
        using_names(copy);
        let_operator_names(copy);
        keyof_readonly(copy);
        template_escapes(copy);
        primitive_type_qualifiers(copy);
        type_names_in_export_lists(copy);
        type_only_star_exports(copy);
        variance_modifiers(copy);
        in_member_names(copy);
        // Both insert before an import type that `import_types` may also insert before.
        const AngleLists angles(text);
        class_heritage_type_arguments(text, angles, edits);
        call_type_arguments_with_import_types(text, angles, edits);
        parenthesized_import_types(text, edits);
        import_types(text, edits);
        generic_call_signatures_on_new_lines(text, angles, edits);
        destructured_first_parameters(text, edits);
        anonymous_default_signatures(text, edits);
        exported_function_signatures(text, edits);
    }
    if (edits.empty() && copy == text) return std::nullopt;
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    std::size_t from = 0;
    for (const Edit& edit : edits) {
        repaired.text.append(copy, from, edit.at - from);
        repaired.insertions.push_back({static_cast<std::uint32_t>(repaired.text.size()),
                                       static_cast<std::uint32_t>(edit.inserted.size()),
                                       static_cast<std::uint32_t>(repaired.text.size() - edit.at)});
        repaired.text += edit.inserted;
        from = edit.at;
    }
    repaired.text.append(copy, from, std::string::npos);
    return repaired;
}

}  // namespace quorv::web::syntax
