/*
 * Turns one Rust text into function units with abstracted tokens. The same prepared text is read
 * twice: lexed into token trees, which are flattened into one list, and parsed into items, which
 * tell where functions are and which of them are tests. The collector walks the items and cuts
 * each function out of the flat list by byte offset, so that list has to be finished and in offset
 * order before collecting starts. Finally the token list is handed over together with the units,
 * because their views point into it.
 */
#include "dupes/units/rust_units.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rust/syntax/items.hpp"
#include "rust/syntax/syntax_tree.hpp"
#include "rust/syntax/token_lexer.hpp"

namespace quorv::dupes {
namespace {

namespace rs = quorv::rust::syntax;

// The token trees have no kind for lifetimes: flatten_rust_tokens makes one from an apostrophe and
// the identifier after it.
enum class RustTokenKind : std::uint8_t { Identifier, Punctuation, Literal, Lifetime };

// `offset` orders tokens; the lexer and the parser count bytes of the same
// prepared text, so item positions compare directly with it.
struct RustToken {
    // An own copy, not a view: the prepared text it comes from ends with extract_rust_units, while
    // the units live on.
    std::string text;
    std::uint32_t line = 1;
    std::uint32_t offset = 0;
    RustTokenKind kind = RustTokenKind::Punctuation;
};

constexpr std::array<std::string_view, 38> kKeptKeywords{
    "as",     "async", "await", "break", "const",  "continue", "crate", "dyn",   "else",   "enum",
    "extern", "false", "fn",    "for",   "if",     "impl",     "in",    "let",   "loop",   "match",
    "mod",    "move",  "mut",   "pub",   "ref",    "return",   "self",  "Self",  "static", "struct",
    "super",  "trait", "true",  "type",  "unsafe", "use",      "where", "while",
};

// `>>` and `<<` are in neither table, so the end of `Vec<Vec<T>>` gives two `>` tokens, the same
// as if they were written apart.
constexpr std::array<std::string_view, 4> kJoinedThree{"..=", "...", "<<=", ">>="};
constexpr std::array<std::string_view, 18> kJoinedTwo{"::", "->", "=>", "==", "!=", "<=", ">=", "&&", "||",
                                                      "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", ".."};

bool is_kept_keyword(std::string_view text) {
    return std::find(kKeptKeywords.begin(), kKeptKeywords.end(), text) != kKeptKeywords.end();
}

struct PunctuationChar {
    char c;
    rs::TokenPosition position;
};

// A run of joined punctuation characters becomes the longest operators of
// the table, left to right; everything else stays one character a token.
void join_punctuation_run(std::vector<RustToken>& tokens, const std::vector<PunctuationChar>& run) {
    std::string text;
    for (const PunctuationChar& c : run) text.push_back(c.c);
    std::size_t i = 0;
    while (i < run.size()) {
        const std::string_view rest = std::string_view(text).substr(i);
        std::size_t length = 1;
        auto starts = [&](auto& table, std::size_t size) {
            if (rest.size() < size) return false;
            return std::find(table.begin(), table.end(), rest.substr(0, size)) != table.end();
        };
        // Three characters are tried before two, or `..=` would split into `..` and `=`. A run
        // such as `::<` gives `::` and then `<`. Each token takes the position of its first
        // character.
        if (starts(kJoinedThree, 3)) {
            length = 3;
        } else if (starts(kJoinedTwo, 2)) {
            length = 2;
        }
        tokens.push_back({std::string(rest.substr(0, length)), run[i].position.line, run[i].position.offset,
                          RustTokenKind::Punctuation});
        i += length;
    }
}

// Matches the bracket part of attributes such as `#[doc = "..."]` and `#[doc(hidden)]`; the caller
// checks the mark before it.
bool is_doc_group(const rs::TokenTree& tree) {
    return tree.kind == rs::TokenTreeKind::Group && tree.delimiter == rs::Delimiter::Bracket && !tree.stream.empty() &&
           tree.stream.front().is_identifier("doc");
}

char opening_of(rs::Delimiter delimiter) {
    switch (delimiter) {
        case rs::Delimiter::Parenthesis: return '(';
        case rs::Delimiter::Brace: return '{';
        case rs::Delimiter::Bracket: return '[';
        case rs::Delimiter::None: break;
    }
    return '\0';
}

char closing_of(rs::Delimiter delimiter) {
    switch (delimiter) {
        case rs::Delimiter::Parenthesis: return ')';
        case rs::Delimiter::Brace: return '}';
        case rs::Delimiter::Bracket: return ']';
        case rs::Delimiter::None: break;
    }
    return '\0';
}

// Appends a group as its opening delimiter, its content and its closing delimiter, the latter at
// its own position, which keeps offsets ascending for the later binary searches. A group without
// delimiters adds only its content.
void flatten_rust_tokens(const rs::TokenStream& stream, std::vector<RustToken>& tokens) {
    std::size_t index = 0;
    while (index < stream.size()) {
        const rs::TokenTree& tree = stream[index];
        switch (tree.kind) {
            case rs::TokenTreeKind::Group:
                if (tree.delimiter != rs::Delimiter::None)
                    tokens.push_back({std::string(1, opening_of(tree.delimiter)), tree.position.line,
                                      tree.position.offset, RustTokenKind::Punctuation});
                flatten_rust_tokens(tree.stream, tokens);
                if (tree.delimiter != rs::Delimiter::None)
                    tokens.push_back({std::string(1, closing_of(tree.delimiter)), tree.close.line, tree.close.offset,
                                      RustTokenKind::Punctuation});
                ++index;
                continue;
            case rs::TokenTreeKind::Identifier:
                tokens.push_back({tree.text, tree.position.line, tree.position.offset, RustTokenKind::Identifier});
                ++index;
                continue;
            case rs::TokenTreeKind::Literal:
                tokens.push_back({tree.text, tree.position.line, tree.position.offset, RustTokenKind::Literal});
                ++index;
                continue;
            case rs::TokenTreeKind::Punctuation: break;
        }
        std::vector<PunctuationChar> run;
        bool lifetime = false;
        while (index < stream.size() && stream[index].kind == rs::TokenTreeKind::Punctuation) {
            const rs::TokenTree& c = stream[index];
            if (c.punctuation() == '\'' && index + 1 < stream.size() &&
                stream[index + 1].kind == rs::TokenTreeKind::Identifier) {
                // What was gathered before the apostrophe goes out first: in `&'a T` the `&` has
                // to come before the lifetime `'a`.
                join_punctuation_run(tokens, run);
                tokens.push_back(
                    {"'" + stream[index + 1].text, c.position.line, c.position.offset, RustTokenKind::Lifetime});
                index += 2;
                lifetime = true;
                break;
            }
            run.push_back({c.punctuation(), c.position});
            ++index;
            if (!c.joined) break;
        }
        // The run was already written before the lifetime; going on would write it a second time.
        if (lifetime) continue;
        // `#` or `#!` before a doc group is dropped together with the group, so documentation does
        // not affect the comparison. For another attribute, such as `#[inline]`, the mark is
        // written here and the group by the next round of the outer loop.
        const bool doc_mark =
            (run.size() == 1 && run[0].c == '#') || (run.size() == 2 && run[0].c == '#' && run[1].c == '!');
        if (doc_mark && index < stream.size() && is_doc_group(stream[index])) {
            ++index;
            continue;
        }
        join_punctuation_run(tokens, run);
    }
}

// The byte forms are tested before the switch, which looks at the first character only. So `b'x'`
// gives "$byte", `br"x"` gives "$bstr", `r"x"` gives "$str" and `42` gives "$num". The check for
// empty text must come first, as front() needs a character.
std::string_view normalized_literal(std::string_view text) {
    if (text.empty()) return "$num";
    if (text.starts_with("b'")) return "$byte";
    if (text.starts_with("b\"") || text.starts_with("br")) return "$bstr";
    switch (text.front()) {
        case '"':
        case 'r':
        case 'c': return "$str";
        case '\'': return "$char";
        default: return "$num";
    }
}

// The words of an attribute's content: top-level groups give the text of
// each direct child, anything else its own text. Nested groups stay one
// word, so cfg(not(test)) never reads as test.
std::vector<std::string> cfg_attribute_words(const rs::Attribute& attribute) {
    std::vector<std::string> words;
    if (attribute.meta.is_null()) return words;
    auto stream = rs::lex_token_trees(attribute.meta.text());
    // An attribute that does not lex yields no words, so it cannot mark its item as a test.
    if (!stream) return words;
    for (const rs::TokenTree& tree : *stream) {
        if (tree.kind == rs::TokenTreeKind::Group) {
            for (const rs::TokenTree& child : tree.stream) words.push_back(rs::token_tree_text(child));
        } else {
            words.push_back(rs::token_tree_text(tree));
        }
    }
    return words;
}

// With `include_tests` set nothing counts as a test and everything is kept. Otherwise a `cfg`
// needs the word `test` and must lack the word `not`; any other attribute is judged by its last
// path segment, so `#[test]` and `#[tokio::test]` both match.
bool has_test_attribute(bool include_tests, const std::vector<rs::Attribute>& attributes) {
    if (include_tests) return false;
    for (const rs::Attribute& attribute : attributes) {
        if (attribute.doc) continue;
        const std::string path = attribute.path_text();
        if (path == "cfg") {
            const std::vector<std::string> words = cfg_attribute_words(attribute);
            const bool test = std::find(words.begin(), words.end(), "test") != words.end();
            const bool negated = std::find(words.begin(), words.end(), "not") != words.end();
            if (test && !negated) return true;
            continue;
        }
        const std::size_t separator = path.rfind("::");
        const std::string_view last =
            separator == std::string::npos ? std::string_view(path) : std::string_view(path).substr(separator + 2);
        if (last == "test") return true;
    }
    return false;
}

// The type an impl block is for, down to the last path segment's name:
// references and parenthesised types are looked through; tuples, slices,
// pointers and trait objects have no owner.
std::optional<std::string> impl_owner(rs::Node type) {
    // Wrappers may be nested in any order: `&(Foo)` loses first the reference, then the
    // parentheses, and ends as `Foo`.
    while (!type.is_null()) {
        if (type.is("reference_type")) {
            type = type.field("type");
        } else if (type.is("tuple_type")) {
            // `(T)` is a parenthesised type, `(T,)` a one-element tuple.
            std::vector<rs::Node> elements = type.syntax_children();
            bool comma = false;
            for (const rs::Node& child : type.children()) comma = comma || child.is(",");
            if (elements.size() != 1 || comma) return std::nullopt;
            type = elements.front();
        } else {
            break;
        }
    }
    if (type.is_null()) return std::nullopt;
    // The generic arguments must go before the path: `a::B<T>` is a generic type around the scoped
    // name `a::B`, whose name field then gives `B`.
    if (type.is("generic_type")) type = type.field("type");
    if (type.is("scoped_type_identifier")) type = type.field("name");
    if (type.is("type_identifier") || type.is("primitive_type") || type.is("identifier"))
        return std::string(type.text());
    return std::nullopt;
}

// Works for one file and one pass: construct, collect, then take, after which it is spent. The
// units hold views of the strings in `tokens_`, and a short string may store its text inside the
// object itself, so the vector must not grow, shrink or be reordered once the first unit has been
// added.
class RustUnitCollector {
public:
    RustUnitCollector(std::string_view path, bool include_tests, std::vector<RustToken> tokens)
        : path_(path), include_tests_(include_tests), tokens_(std::move(tokens)) {}

    void collect(const std::vector<rs::Item>& items) {
        for (const rs::Item& item : items) {
            switch (item.kind()) {
                case rs::ItemKind::Function:
                    if (!has_test_attribute(include_tests_, item.attributes())) add_unit(item.node(), std::nullopt);
                    break;
                case rs::ItemKind::Impl: collect_impl(item); break;
                case rs::ItemKind::Trait: collect_trait(item); break;
                case rs::ItemKind::Module: collect_module(item); break;
                default: break;
            }
        }
    }

    // The units view the token texts, which move along with them: moving the
    // vector keeps every element where it is.
    ExtractedUnits take() {
        // The shared pointer hides the type but remembers how to destroy the vector, so any holder
        // keeps the token texts alive without knowing about RustToken.
        return {std::move(units_), std::move(excluded_prefixes_), true,
                std::make_shared<const std::vector<RustToken>>(std::move(tokens_))};
    }

private:
    void collect_impl(const rs::Item& impl) {
        if (has_test_attribute(include_tests_, impl.attributes())) return;
        // Without an owner, as for an impl on a tuple, the methods keep their bare names.
        const std::optional<std::string> owner = impl_owner(impl.impl_type());
        for (const rs::Item& member : impl.body_items())
            if (member.kind() == rs::ItemKind::Function && !has_test_attribute(include_tests_, member.attributes()))
                add_unit(member.node(), owner);
    }

    void collect_trait(const rs::Item& trait) {
        if (has_test_attribute(include_tests_, trait.attributes())) return;
        const std::string owner = trait.name_text();
        for (const rs::Item& member : trait.body_items())
            if (member.kind() == rs::ItemKind::Function && !has_test_attribute(include_tests_, member.attributes()))
                add_unit(member.node(), owner);
    }

    // An inline test module is skipped here as a whole. A test module declared as `mod name;` has
    // its code in another file, so only the paths where that file may lie are reported. Module
    // names do not become part of the unit names.
    void collect_module(const rs::Item& module) {
        const bool test = has_test_attribute(include_tests_, module.attributes());
        if (module.has_body()) {
            if (!test) collect(module.body_items());
            return;
        }
        if (test) add_test_module_prefixes(module.name_text());
    }

    // The file of `mod name;` lies beside a main.rs, lib.rs or mod.rs, and
    // below a directory named after any other file's stem.
    void add_test_module_prefixes(const std::string& name) {
        // For `mod tests;` in `src/net/client.rs` the results are `src/net/client/tests.rs` and
        // `src/net/client/tests/`; in `src/lib.rs` they are `src/tests.rs` and `src/tests/`.
        const std::size_t slash = path_.rfind('/');
        const std::string parent = slash == std::string::npos ? std::string() : path_.substr(0, slash);
        const std::string file = slash == std::string::npos ? path_ : path_.substr(slash + 1);
        auto join = [](const std::string& base, const std::string& part) {
            return base.empty() ? part : base + "/" + part;
        };
        std::string base = parent;
        if (file != "main.rs" && file != "lib.rs" && file != "mod.rs") {
            const std::size_t dot = file.rfind('.');
            base = join(parent, dot == std::string::npos || dot == 0 ? file : file.substr(0, dot));
        }
        std::string module_path = join(base, name);
        std::replace(module_path.begin(), module_path.end(), '\\', '/');
        excluded_prefixes_.push_back(module_path + ".rs");
        // The closing slash confines the prefix to that directory; without it `src/tests` would
        // also match `src/tests_common.rs`.
        excluded_prefixes_.push_back(module_path + "/");
    }

    // Also the index of the first token that starts at or after the offset, which is how add_unit
    // finds where a unit begins.
    std::size_t tokens_before(std::uint32_t offset) const {
        return static_cast<std::size_t>(
            std::lower_bound(tokens_.begin(), tokens_.end(), offset,
                             [](const RustToken& token, std::uint32_t value) { return token.offset < value; }) -
            tokens_.begin());
    }

    // Unlike tokens_before, this counts a token starting exactly at the offset, so the result is
    // an exclusive end index that includes that token.
    std::size_t tokens_through(std::uint32_t offset) const {
        return static_cast<std::size_t>(
            std::upper_bound(tokens_.begin(), tokens_.end(), offset,
                             [](std::uint32_t value, const RustToken& token) { return value < token.offset; }) -
            tokens_.begin());
    }

    // Looks at the neighbours in the whole file's list, hence the bounds checks. `fn add(a: i32) {
    // log(a) }` becomes `fn $id ( $id : $id ) { log ( $id ) }`: `add` is followed by a parenthesis
    // too, but the `fn` before it marks a definition. In `x != y` the operator is one token, so
    // `x` is not taken for a macro call.
    std::string_view normalized(std::size_t k) const {
        const RustToken& token = tokens_[k];
        switch (token.kind) {
            case RustTokenKind::Identifier: {
                if (is_kept_keyword(token.text)) return token.text;
                const bool called = k + 1 < tokens_.size() && tokens_[k + 1].kind == RustTokenKind::Punctuation &&
                                    (tokens_[k + 1].text == "(" || tokens_[k + 1].text == "!");
                const bool defined = k > 0 && tokens_[k - 1].text == "fn";
                return called && !defined ? std::string_view(token.text) : std::string_view("$id");
            }
            case RustTokenKind::Punctuation: return token.text;
            case RustTokenKind::Literal: return normalized_literal(token.text);
            case RustTokenKind::Lifetime: return "$life";
        }
        return token.text;
    }

    // One unit runs from its `fn` keyword to its body's closing brace; the
    // attributes, visibility and qualifiers before `fn` stay outside, though
    // its first line is that of the visibility or first qualifier.
    void add_unit(const rs::Node& function, const std::optional<std::string>& owner) {
        const rs::Node body = function.field("body");
        // A function without a body, such as a required method of a trait, has nothing to compare
        // and gives no unit.
        if (body.is_null()) return;
        rs::Node fn_keyword;
        for (const rs::Node& child : function.children())
            if (child.is("fn")) {
                fn_keyword = child;
                break;
            }
        if (fn_keyword.is_null() || body.end_byte() == 0) return;
        const std::size_t first = tokens_before(fn_keyword.start_byte());
        // The end byte is exclusive, so end - 1 is where the closing brace starts. With the brace
        // at offset 40 and the end at 41, tokens_through(40) still counts the brace.
        const std::size_t last = tokens_through(body.end_byte() - 1);
        RawDuplicateUnit unit;
        const std::string name(function.field("name").text());
        unit.name = owner ? *owner + "::" + name : name;
        const std::size_t head = tokens_before(function.start_byte());
        unit.start_line = head < tokens_.size() ? tokens_[head].line : function.line();
        unit.end_line = last > 0 ? tokens_[last - 1].line : body.end().line;
        unit.tokens.reserve(last - first);
        unit.raw_tokens.reserve(last - first);
        // Both lists get one entry per token, which keeps them equally long.
        for (std::size_t k = first; k < last; ++k) {
            unit.tokens.push_back(normalized(k));
            unit.raw_tokens.push_back(tokens_[k].text);
        }
        units_.push_back(std::move(unit));
    }

    std::string path_;
    bool include_tests_;
    std::vector<RustToken> tokens_;
    std::vector<RawDuplicateUnit> units_;
    std::vector<std::string> excluded_prefixes_;
};

// A byte-order mark goes; a shebang line turns into blanks so that every
// later line and offset stays where it was. "#![" opens an inner attribute.
std::string prepared_text(std::string_view text) {
    // The mark has to go first, as the shebang test below looks only at the very start of the
    // text.
    if (text.size() >= 3 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::string prepared(text);
    if (prepared.size() >= 2 && prepared.starts_with("#!") && (prepared.size() == 2 || prepared[2] != '[')) {
        // Without a line feed find gives npos, and the minimum turns that into the whole text.
        const std::size_t end = std::min(prepared.find('\n'), prepared.size());
        std::fill(prepared.begin(), prepared.begin() + static_cast<std::ptrdiff_t>(end), ' ');
    }
    return prepared;
}

}  // namespace

ExtractedUnits extract_rust_units(std::string_view path, std::string_view text, bool include_tests) {
    // The lexer and the parser must both get this string rather than `text`: removing a byte-order
    // mark shifts every offset by 3, and the collector compares item offsets with token offsets.
    std::string prepared = prepared_text(text);
    auto stream = rs::lex_token_trees(prepared);
    if (!stream) return {{}, {}, false, nullptr};
    auto tree = rs::parse_rust_source(prepared);
    if (!tree) return {{}, {}, false, nullptr};
    std::vector<RustToken> tokens;
    flatten_rust_tokens(*stream, tokens);
    RustUnitCollector collector(path, include_tests, std::move(tokens));
    collector.collect(rs::items_of((*tree)->root()));
    return collector.take();
}

}  // namespace quorv::dupes
