#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_paths.hpp"
#include "shared/web_tree_text.hpp"
#include "web/parser/lexer.hpp"
#include "web/parser/parser.hpp"
#include "web/parser/token_codes.hpp"
#include "web/syntax/web_syntax.hpp"

namespace {

using namespace quorv::web;
using syntax::WebSourceKind;

parser::ParseOutput parse(std::string_view text, WebSourceKind kind) {
    return parser::parse_text(text, syntax::source_type_of(kind));
}

// The named kinds below the root, in pre-order, as one line.
std::string kinds(std::string_view text, WebSourceKind kind) {
    parser::ParseOutput out = parse(text, kind);
    if (!out.diagnostics.empty()) return "rejected: " + out.diagnostics.front().message;
    std::string line;
    for (std::size_t i = 1; i < out.nodes.size(); ++i) {
        if ((out.nodes[i].flags & syntax::kNamed) == 0) continue;
        if (!line.empty()) line += ' ';
        line += syntax::node_kind_name(out.nodes[i].kind);
    }
    return line;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Each source under tree_shapes/ parses to the tree beside it (NAME.tree).
TEST(OwnWebParser, BuildsTheTreeTheFactsRead) {
    const std::filesystem::path folder = std::filesystem::path(quorv_test::source_dir) / "tests/web/tree_shapes";
    std::size_t checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::filesystem::path source = entry.path();
        WebSourceKind kind = syntax::classify_web_source_kind(source.string());
        if (kind == WebSourceKind::Unsupported) continue;
        std::string text = read_text(source);
        parser::ParseOutput ours = parse(text, kind);
        ASSERT_TRUE(ours.diagnostics.empty()) << source << "\n" << ours.diagnostics.front().message;
        // the golden is the facts dump's tree mode, so a new one is that tool's output
        EXPECT_EQ(quorv::test_support::web_tree_text(text, ours.nodes), read_text(source.string() + ".tree")) << source;
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

// Valid forms the tree-sitter grammars refused: each is read, in the shape of its kind.
TEST(OwnWebParser, ReadsTheFormsTheGrammarsRefused) {
    struct Case {
        const char* text;
        WebSourceKind kind;
        const char* kinds;
    };
    const Case cases[] = {
        {"const D = styled.div<{ a: boolean }>`c`;", WebSourceKind::Tsx,
         "lexical_declaration variable_declarator identifier call_expression instantiation_expression "
         "member_expression identifier property_identifier type_arguments object_type property_signature "
         "property_identifier type_annotation predefined_type template_string string_fragment"},
        {"interface P { abstract?: boolean; function: string }", WebSourceKind::Ts,
         "interface_declaration type_identifier interface_body property_signature property_identifier "
         "type_annotation predefined_type property_signature property_identifier type_annotation predefined_type"},
        {"export { function, class as c } from 'm';", WebSourceKind::Js,
         "export_statement export_clause export_specifier identifier export_specifier identifier identifier "
         "string string_fragment"},
        {"type K = keyof readonly string[];", WebSourceKind::Ts,
         "type_alias_declaration type_identifier index_type_query readonly_type array_type predefined_type"},
        {"type V<in out T> = T;", WebSourceKind::Ts,
         "type_alias_declaration type_identifier type_parameters type_parameter type_identifier type_identifier"},
        {"for (using x of y) {}\nfor (await using z of w) {}", WebSourceKind::Ts,
         "for_in_statement identifier identifier statement_block for_in_statement identifier identifier "
         "statement_block"},
        {"class C { static accessor x = 1; }", WebSourceKind::Ts,
         "class_declaration type_identifier class_body public_field_definition property_identifier number"},
        {"type S = string.x;", WebSourceKind::Ts,
         "type_alias_declaration type_identifier nested_type_identifier identifier type_identifier"},
        {"let a = f<T>;", WebSourceKind::Ts,
         "lexical_declaration variable_declarator identifier instantiation_expression identifier type_arguments "
         "type_identifier"},
        {"export default function (a: T): U;\nexport default function (a) {}", WebSourceKind::Ts,
         "export_statement function_signature formal_parameters required_parameter identifier type_annotation "
         "type_identifier type_annotation type_identifier export_statement function_expression formal_parameters "
         "required_parameter identifier statement_block"},
        {"import json from './d.json' with { type: 'json' };", WebSourceKind::Mjs,
         "import_statement import_clause identifier string string_fragment import_attribute object pair "
         "property_identifier string string_fragment"},
        {"type F = ({ a }) => void;", WebSourceKind::Ts,
         "type_alias_declaration type_identifier function_type formal_parameters required_parameter object_pattern "
         "shorthand_property_identifier_pattern predefined_type"},
        {"<input class />;", WebSourceKind::Jsx,
         "expression_statement jsx_self_closing_element identifier jsx_attribute property_identifier"},
        {"const r = a / b / c, s = x ? /re/g : /=/;", WebSourceKind::Js,
         "lexical_declaration variable_declarator identifier binary_expression binary_expression identifier "
         "identifier identifier variable_declarator identifier ternary_expression identifier regex regex_pattern "
         "regex_flags regex regex_pattern"},
    };
    for (const Case& c : cases) EXPECT_EQ(kinds(c.text, c.kind), c.kinds) << c.text;
}

// Forms of real packages the compiler reads and a first version of the
// parser refused, each in the shape the compiler gives it.
TEST(OwnWebParser, ReadsTheCorpusFormsTheCompilerReads) {
    struct Case {
        const char* text;
        WebSourceKind kind;
        const char* kinds;
    };
    const Case cases[] = {
        // `as` named as a function right after `await`
        {"async function f() { await as(x); }", WebSourceKind::Js,
         "function_declaration identifier formal_parameters statement_block expression_statement await_expression "
         "call_expression identifier arguments identifier"},
        // a parenthesized function type inside an arrow's return type
        {"f((): undefined | (() => void) => {});", WebSourceKind::Tsx,
         "expression_statement call_expression identifier arguments arrow_function formal_parameters type_annotation "
         "union_type literal_type undefined parenthesized_type function_type formal_parameters predefined_type "
         "statement_block"},
        // `<<` opening type arguments whose first is a generic function type
        {"type R = ReturnType<<T>() => T>;", WebSourceKind::Ts,
         "type_alias_declaration type_identifier generic_type type_identifier type_arguments function_type "
         "type_parameters type_parameter type_identifier formal_parameters type_identifier"},
        // the same in a call's type arguments, while `<<` stays a shift elsewhere
        {"f.g<<C>(s: C) => C>();\nlet x = a << b;", WebSourceKind::Ts,
         "expression_statement call_expression member_expression identifier property_identifier type_arguments "
         "function_type type_parameters type_parameter type_identifier formal_parameters required_parameter "
         "identifier type_annotation type_identifier type_identifier arguments lexical_declaration "
         "variable_declarator identifier binary_expression identifier identifier"},
        // conditional types inside the tuple and object types of an outer `extends`
        {"type A<T> = [T] extends [[T] extends [never] ? 1 : 2] ? 3 : 4;", WebSourceKind::Ts,
         "type_alias_declaration type_identifier type_parameters type_parameter type_identifier conditional_type "
         "tuple_type type_identifier tuple_type conditional_type tuple_type type_identifier tuple_type "
         "predefined_type literal_type number literal_type number literal_type number literal_type number"},
        {"type B<T> = T extends { [K in keyof T]: K extends 1 ? 2 : 3 } ? 4 : 5;", WebSourceKind::Ts,
         "type_alias_declaration type_identifier type_parameters type_parameter type_identifier conditional_type "
         "type_identifier object_type index_signature mapped_type_clause type_identifier index_type_query "
         "type_identifier type_annotation conditional_type type_identifier literal_type number literal_type number "
         "literal_type number literal_type number literal_type number"},
        // `in` inside a function body within a for head's initializer
        {"for (!function (s) { if ('x' in s) f(); }(o); ;) break;", WebSourceKind::Js,
         "for_statement unary_expression call_expression function_expression formal_parameters identifier "
         "statement_block if_statement parenthesized_expression binary_expression string string_fragment identifier "
         "expression_statement call_expression identifier arguments arguments identifier empty_statement "
         "break_statement"},
    };
    for (const Case& c : cases) EXPECT_EQ(kinds(c.text, c.kind), c.kinds) << c.text;
}

// A comment ends at the first LF, CR, U+2028 or U+2029, and a block comment
// holding one stands for a line break; other bytes of those characters' lead
// (an em dash) end nothing.
TEST(OwnWebParser, CommentsEndAtEveryLineTerminatorAndNowhereElse) {
    struct Case {
        const char* text;
        std::uint32_t comment_end;
        bool newline_before_b;
    };
    const Case cases[] = {
        {"a // c\nb", 6, true},
        {"a // c\rb", 6, true},
        {"a // c\r\nb", 6, true},
        {"a // c\xE2\x80\xA8"
         "b",
         6, true},
        {"a // c\xE2\x80\xA9"
         "b",
         6, true},
        {"a // c\xE2\x80\x94"
         "d\nb",
         10, true},
        {"a // c\xE2\x80", 8, false},
        {"a /* c\xE2\x80\xA8 */ b", 12, true},
        {"a /* c\xE2\x80\x94 */ b", 12, false},
        {"a /* c\r */ b", 10, true},
        {"a /* c */ b", 9, false},
    };
    for (const Case& c : cases) {
        parser::Lexer lexer(c.text);
        lexer.next();
        parser::Token b = lexer.next();
        ASSERT_EQ(lexer.comments().size(), 1u) << c.text;
        EXPECT_EQ(lexer.comments().front().start, 2u) << c.text;
        EXPECT_EQ(lexer.comments().front().end, c.comment_end) << c.text;
        EXPECT_EQ(b.newline_before, c.newline_before_b) << c.text;
    }
    EXPECT_EQ(parser::Lexer("#!/x\xE2\x80\x94"
                            "y\xE2\x80\xA9"
                            "a")
                  .hashbang_end(),
              8u);
}

// Whatever mix of blanks, line ends, odd spaces and comments stands between
// two tokens, the second starts after all of it and knows whether a line
// ended there.
TEST(OwnWebParser, TriviaOfEveryKindEndsWhereTheNextTokenStarts) {
    struct Case {
        const char* text;
        std::uint32_t b_start;
        bool newline_before_b;
    };
    const Case cases[] = {
        {"a b", 2, false},
        {"a \t  \tb", 6, false},
        {"a\n    b", 6, true},
        {"a  \n\n\t b", 7, true},
        {"a \v\f b", 5, false},
        {"a  \r  b", 6, true},
        {"a \xC2\xA0 \xEF\xBB\xBF b", 9, false},
        {"a \xE2\x80\xA8 b", 6, true},
        {"a  /* c */  b", 12, false},
        {"a \t// c\n  b", 10, true},
        {"a\n", 2, true},
        // indentation of every length, through tabs and further line feeds
        {"a\n        b", 10, true},
        {"a\n                 b = 1;", 19, true},
        {"a\n     \t   b = 1;", 11, true},
        {"a\n   \n           b = 1;", 17, true},
        {"a\n  /* c */        b = 1;", 19, true},
    };
    for (const Case& c : cases) {
        parser::Lexer lexer(c.text);
        lexer.next();
        parser::Token b = lexer.next();
        EXPECT_EQ(b.start, c.b_start) << c.text;
        EXPECT_EQ(b.newline_before, c.newline_before_b) << c.text;
    }
}

// A block comment of any length ends at its first `*/`, wherever that
// falls among the bytes read at once; stars and slashes apart end nothing,
// and an unclosed one leaves its slash to be read as a token.
TEST(OwnWebParser, BlockCommentsEndAtTheirFirstClose) {
    for (std::uint32_t length = 0; length <= 40; ++length) {
        std::string body;
        for (std::uint32_t k = 0; k < length; ++k) body += "x*/ *"[k % 5 == 2 ? 4 : k % 4];
        // `*` then ` /` never close; a lone `/` after `/*` does not either
        std::string open_body = body;
        for (std::size_t k = 1; k < open_body.size(); ++k) {
            if (open_body[k] == '/' && open_body[k - 1] == '*') open_body[k] = ' ';
        }
        const std::string closed = "a /*" + open_body + "*/ b";
        parser::Lexer lexer(closed);
        lexer.next();
        parser::Token b = lexer.next();
        EXPECT_EQ(b.start, closed.size() - 1) << closed;
        ASSERT_EQ(lexer.comments().size(), 1u) << closed;
        EXPECT_EQ(lexer.comments().front().end, closed.size() - 2) << closed;

        const std::string unclosed = "a /*" + open_body;
        parser::Lexer open_lexer(unclosed);
        open_lexer.next();
        parser::Token slash = open_lexer.next();
        EXPECT_EQ(slash.start, 2u) << unclosed;
        EXPECT_EQ(open_lexer.text_of(slash), "/") << unclosed;
        EXPECT_TRUE(open_lexer.comments().empty()) << unclosed;
    }
    parser::Lexer lexer("a /*/ b");
    lexer.next();
    EXPECT_EQ(lexer.next().start, 2u);
}

// A string runs to its own closing quote: the other quote, an escaped quote
// or backslash and an escaped line end stay inside; a bare line end or the
// end of the text leaves it unterminated there.
TEST(OwnWebParser, StringTokensEndAtTheirClosingQuote) {
    struct Case {
        const char* text;
        parser::Tok type;
        std::uint32_t end;
        bool escaped;
    };
    const Case cases[] = {
        // closed
        {"\"ab\"x", parser::Tok::String, 4, false},
        {"'a\"b'", parser::Tok::String, 5, false},
        {"\"a'b\"", parser::Tok::String, 5, false},
        {"\"a\\\"b\"", parser::Tok::String, 6, true},
        {"\"a\\\\\"b", parser::Tok::String, 5, true},
        {"'a\\\nb'", parser::Tok::String, 6, true},
        {"'a\\\r\nb'", parser::Tok::String, 7, true},
        {"'a\xE2\x80\xA8'", parser::Tok::String, 6, false},
        // unterminated: at a line end or the end of the text
        {"\"ab\n\"", parser::Tok::Invalid, 3, false},
        {"\"ab\r\"", parser::Tok::Invalid, 3, false},
        {"\"ab", parser::Tok::Invalid, 3, false},
        {"\"ab\\", parser::Tok::Invalid, 4, false},
    };
    for (const Case& c : cases) {
        parser::Lexer lexer(c.text);
        parser::Token t = lexer.next();
        EXPECT_EQ(t.type, c.type) << c.text;
        EXPECT_EQ(t.end, c.end) << c.text;
        EXPECT_EQ(t.escaped, c.escaped) << c.text;
        EXPECT_EQ(lexer.position(), c.end) << c.text;
    }
}

// Names and string bodies of every length up to past two sixteen-byte
// blocks end at the same byte, whatever follows them: an ASCII byte next to
// the ranges of name bytes, an escape or a non-ASCII letter that goes on,
// a quote, an escape or a line end in a string, the end of the text.
TEST(OwnWebParser, LongNamesAndStringsEndWhereTheirLastByteIs) {
    struct Ending {
        const char* after;
        parser::Tok type;
        std::uint32_t more;  // bytes of `after` inside the token
        bool escaped;
    };
    const std::string name_bytes = "aZ_$09zAmQ5";
    const Ending name_endings[] = {
        {"", parser::Tok::Identifier, 0, false},        {" ", parser::Tok::Identifier, 0, false},
        {"@", parser::Tok::Identifier, 0, false},       {"[", parser::Tok::Identifier, 0, false},
        {"`", parser::Tok::Identifier, 0, false},       {"{", parser::Tok::Identifier, 0, false},
        {"/", parser::Tok::Identifier, 0, false},       {":", parser::Tok::Identifier, 0, false},
        {"#", parser::Tok::Identifier, 0, false},       {"%", parser::Tok::Identifier, 0, false},
        {"^", parser::Tok::Identifier, 0, false},       {"\x7f", parser::Tok::Identifier, 0, false},
        {"\\u0041 ", parser::Tok::Identifier, 6, true}, {"\xC3\xA9 ", parser::Tok::Identifier, 2, false},
    };
    const std::string body_bytes = "ab c\xC3\xA9\t~#0123456789`xyz";
    const Ending string_endings[] = {
        {"\"x", parser::Tok::String, 1, false},   {"'\"", parser::Tok::String, 2, false},
        {"\\\"\"", parser::Tok::String, 3, true}, {"\n\"", parser::Tok::Invalid, 0, false},
        {"\r\"", parser::Tok::Invalid, 0, false}, {"", parser::Tok::Invalid, 0, false},
    };
    for (std::uint32_t length = 1; length <= 40; ++length) {
        std::string name, body;
        for (std::uint32_t k = 0; k < length; ++k) {
            name += name_bytes[k % name_bytes.size()];
            body += body_bytes[k % body_bytes.size()];
        }
        for (const Ending& e : name_endings) {
            const std::string text = name + e.after;
            parser::Token t = parser::Lexer(text).next();
            EXPECT_EQ(t.type, e.type) << text;
            EXPECT_EQ(t.end, length + e.more) << text;
            EXPECT_EQ(t.escaped, e.escaped) << text;
        }
        for (const Ending& e : string_endings) {
            const std::string text = "\"" + body + e.after;
            parser::Token t = parser::Lexer(text).next();
            EXPECT_EQ(t.type, e.type) << text;
            EXPECT_EQ(t.end, 1 + length + e.more) << text;
            EXPECT_EQ(t.escaped, e.escaped) << text;
        }
    }
}

// A template piece of every length up to past two sixteen-byte blocks ends
// at its backtick or its `${`, read from a backtick or again from a `}`;
// an escaped backtick, a dollar sign alone and a brace alone stay inside.
TEST(OwnWebParser, TemplatePiecesEndWhereTheirLastByteIs) {
    struct Ending {
        const char* after;
        parser::Tok from_backtick;
        parser::Tok from_brace;
        std::uint32_t more;  // bytes of `after` inside the token
        bool escaped;
    };
    using parser::Tok;
    const Ending endings[] = {
        {"`x", Tok::Template, Tok::TemplateTail, 1, false},   {"${x", Tok::TemplateHead, Tok::TemplateMiddle, 2, false},
        {"$`", Tok::Template, Tok::TemplateTail, 2, false},   {"\\``", Tok::Template, Tok::TemplateTail, 3, true},
        {"\\${`", Tok::Template, Tok::TemplateTail, 4, true}, {"", Tok::Invalid, Tok::Invalid, 0, false},
        {"$", Tok::Invalid, Tok::Invalid, 1, false},          {"\\", Tok::Invalid, Tok::Invalid, 1, false},
    };
    const std::string body_bytes = "ab $c\xC3\xA9\t~#0123456789{x}\"'\n";
    for (std::uint32_t length = 0; length <= 40; ++length) {
        std::string body;
        for (std::uint32_t k = 0; k < length; ++k) body += body_bytes[k % body_bytes.size()];
        for (const Ending& e : endings) {
            for (const char opener : {'`', '}'}) {
                const std::string text = opener + body + e.after;
                parser::Lexer lexer(text);
                parser::Token t = lexer.next();
                if (opener == '}') t = lexer.rescan_template(t);
                EXPECT_EQ(t.type, opener == '`' ? e.from_backtick : e.from_brace) << text;
                EXPECT_EQ(t.end, 1 + length + e.more) << text;
                EXPECT_EQ(t.escaped, e.escaped) << text;
                EXPECT_EQ(lexer.position(), t.end) << text;
            }
        }
    }
}

// Each punctuator and word read alone, at the end of the text and before
// more of it, carries the code of its own text; a name that only begins,
// ends or spells one with an escape carries none.
TEST(OwnWebParser, TokensCarryTheCodeOfTheirTextAndNamesThatMerelyResembleAWordNone) {
    auto code_at_start = [](const std::string& text) {
        parser::Lexer lexer(text);
        parser::Token t = lexer.next();
        if (t.type == parser::Tok::Punct && text[t.start] == '>') t = lexer.rescan_greater(t);
        return t;
    };
    for (std::size_t code = 1; code < parser::kCodeCount; ++code) {
        const std::string word(parser::kCodedTexts[code]);
        for (const std::string& after : {std::string(), std::string(" x"), std::string(" 0123456789abcdef")}) {
            parser::Token t = code_at_start(word + after);
            EXPECT_EQ(t.code, code) << word + after;
            EXPECT_EQ(t.end, word.size()) << word + after;
        }
    }
    for (const char* text :
         {"\\u0061wait",   "aw\\u0061it", "awaits", "await_", "wait",       "Await",      "$await", "instanceofx",
          "implementsX",   "#await",      "\"in\"", "`this`", "01",         "thi",        "tru",    "undefineds",
          "\xC3\xA9\x61s", "in\xC3\xA9",  "thas",   "retsrn", "instanceif", "instancxof", "nul",    "nulll"}) {
        // alone, the name's last bytes are the text's; before more, it is read with what follows
        for (const std::string& after : {std::string(), std::string(" 0123456789abcdef")}) {
            EXPECT_EQ(code_at_start(text + after).code, 0) << text + after;
        }
    }
    // a name a word spells with an escape is a name where the word would be a keyword
    EXPECT_EQ(kinds("async function f() {}", WebSourceKind::Js),
              "function_declaration identifier formal_parameters statement_block");
    EXPECT_EQ(kinds("\\u0061sync function f() {}", WebSourceKind::Js), "rejected: unexpected 'function f() {}'");
}

// Whatever stands before it (nothing, blanks, line ends with indentation,
// comments) and after it, each punctuator and word starts where that ends,
// carries its code and knows whether a line ended before it.
TEST(OwnWebParser, EveryCodedTokenIsReadAfterEveryKindOfTrivia) {
    struct Before {
        const char* text;
        bool newline;
    };
    const Before befores[] = {
        {"", false},
        {" ", false},
        {"\t \t", false},
        {"\n", true},
        {"\n    ", true},
        {"\n\n\t  ", true},
        {"\n                   ", true},
        {"\r\n", true},
        {"/* c */", false},
        {"/* \n */ ", true},
        {"// c\n  ", true},
        {"\xC2\xA0", false},
    };
    for (std::size_t code = 1; code < parser::kCodeCount; ++code) {
        const std::string coded(parser::kCodedTexts[code]);
        for (const Before& before : befores) {
            for (const char* after : {"", ";", " x", "\n"}) {
                const std::string text = ")" + std::string(before.text) + coded + after;
                parser::Lexer lexer(text);
                lexer.next();
                parser::Token t = lexer.next();
                if (t.type == parser::Tok::Punct && text[t.start] == '>') t = lexer.rescan_greater(t);
                const auto start = static_cast<std::uint32_t>(1 + std::string_view(before.text).size());
                EXPECT_EQ(t.start, start) << text;
                EXPECT_EQ(t.end, start + coded.size()) << text;
                EXPECT_EQ(t.code, code) << text;
                EXPECT_EQ(t.newline_before, before.newline) << text;
                EXPECT_EQ(lexer.position(), t.end) << text;
            }
        }
    }
}

// A dot is a member's dot, a spread or the start of a number by what
// follows it; a question mark before a dot and a digit is a conditional's.
TEST(OwnWebParser, ADotIsReadByTheBytesAfterIt) {
    struct Case {
        const char* text;
        const char* tokens;  // each token's text, `|` between them
    };
    const Case cases[] = {
        {"a.b", "a|.|b"},
        {"a. b", "a|.|b"},
        {"a.", "a|."},
        {".5", ".5"},
        {"a .5", "a|.5"},
        {"...a", "...|a"},
        {"..a", ".|.|a"},
        {"a?.b", "a|?.|b"},
        {"a?.5:b", "a|?|.5|:|b"},
        {"a?.(b)", "a|?.|(|b|)"},
        {"1..toString", "1.|.|toString"},
        {".e1", ".|e1"},
        {"a.\nb", "a|.|b"},
    };
    for (const Case& c : cases) {
        parser::Lexer lexer(c.text);
        std::string tokens;
        for (parser::Token t = lexer.next(); t.type != parser::Tok::End; t = lexer.next()) {
            if (!tokens.empty()) tokens += '|';
            tokens += lexer.text_of(t);
        }
        EXPECT_EQ(tokens, c.tokens) << c.text;
    }
}

TEST(OwnWebParser, NamesTheFirstProblemWithItsPosition) {
    struct Case {
        const char* text;
        WebSourceKind kind;
        const char* message;
        std::uint32_t start;
    };
    const Case cases[] = {
        {"const a = ;\n", WebSourceKind::Ts, "unexpected ';'", 10},
        {"f(1, 2\n", WebSourceKind::Js, "unexpected end of input", 7},
        {"let x: number = 1;\n", WebSourceKind::Js, "unexpected ': number = 1;'", 5},
        {"class { }\n", WebSourceKind::Ts, "unexpected '{ }'", 6},
        {"const s = 'open\n", WebSourceKind::Js, "unexpected ''open'", 10},
    };
    for (const Case& c : cases) {
        parser::ParseOutput out = parse(c.text, c.kind);
        ASSERT_EQ(out.diagnostics.size(), 1u) << c.text;
        EXPECT_EQ(out.diagnostics[0].message, c.message) << c.text;
        EXPECT_EQ(out.diagnostics[0].start, c.start) << c.text;
        EXPECT_TRUE(out.nodes.empty());
    }
}

struct DeepJob {
    std::string text;
    parser::ParseOutput out;
};

void* parse_deep(void* argument) {
    auto* job = static_cast<DeepJob*>(argument);
    job->out = parse(job->text, WebSourceKind::Ts);
    return nullptr;
}

// The parse keeps a stack of its own: a caller with a small stack reads deep
// nesting below the limit, and 100,000 brackets are a rejection.
TEST(OwnWebParser, DeepNestingIsARejectionNeverAnOverflow) {
    std::string nested;
    for (int k = 0; k < 1000; ++k) nested += "f(() => [";
    nested += "x";
    for (int k = 0; k < 1000; ++k) nested += "])";
    DeepJob within{"export const v = " + nested + ";\n", {}};
    DeepJob beyond{std::string(100000, '[') + std::string(100000, ']'), {}};
    for (DeepJob* job : {&within, &beyond}) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 256 * 1024);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attributes, parse_deep, job), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
    }
    EXPECT_TRUE(within.out.diagnostics.empty());
    ASSERT_EQ(beyond.out.diagnostics.size(), 1u);
    EXPECT_EQ(beyond.out.diagnostics[0].message, "source is nested too deeply");
}

// An operand takes no shortcut past the nesting limits: around each depth
// where the verdict on a name changes (accepted; refused where the tree is
// too deep; refused where the parse is), it is accepted or refused, at the
// same place, as the same operand on `async` is (a plain name there too,
// read through every level of the grammar), alone, with a chain after it,
// or as a type.
TEST(OwnWebParser, AnOperandAtTheNestingLimitIsRefusedAsAnyOther) {
    struct Nesting {
        std::string_view open, close;
        WebSourceKind kind = WebSourceKind::Js;
        std::string_view before = "v = ";
    };
    const Nesting nestings[] = {{"[", "]"},
                                {"-", ""},
                                {"a=", ""},
                                {"f(", ")"},
                                {"`${", "}`"},
                                {"A<", ">", WebSourceKind::Ts, "v = x as "},
                                {"(", ")", WebSourceKind::Ts, "let v: "}};
    // each operand written on a name as long as `async` and on `async`,
    // so that a refusal stands at the same offset
    const std::string_view operands[] = {"@", "@.y(0)", "@++", "@[0]`t`", "@ | y", "@[]"};
    for (const Nesting& n : nestings) {
        auto verdict = [&](std::uint32_t depth, std::string_view operand) {
            std::string text;
            for (std::uint32_t k = 0; k < depth; ++k) text += n.open;
            text = std::string(n.before) + text + std::string(operand);
            for (std::uint32_t k = 0; k < depth; ++k) text += n.close;
            parser::ParseOutput out = parse(text, n.kind);
            if (out.diagnostics.empty()) return std::string("accepted");
            // the message without the text it quotes, which holds the name
            const std::string& message = out.diagnostics[0].message;
            return message.substr(0, message.find('\'')) + " at " + std::to_string(out.diagnostics[0].start);
        };
        // the last depth with the verdict of `low`, up to `high`
        auto last_alike = [&](std::uint32_t low, std::uint32_t high) {
            const std::string first = verdict(low, "x");
            while (high - low > 1) {
                const std::uint32_t middle = (low + high) / 2;
                (verdict(middle, "x") == first ? low : high) = middle;
            }
            return low;
        };
        auto written_on = [](std::string_view operand, std::string_view name) {
            std::string text(operand);
            text.replace(text.find('@'), 1, name);
            return text;
        };
        constexpr std::uint32_t kDeepest = 50000;
        ASSERT_EQ(verdict(1, "x"), "accepted") << n.open;
        std::uint32_t change = last_alike(1, kDeepest);
        ASSERT_LT(change, kDeepest) << n.open;
        for (std::uint32_t changes = 0; change < kDeepest && changes < 2; ++changes) {
            for (std::uint32_t depth = change - 2; depth <= change + 3; ++depth) {
                for (std::string_view operand : operands) {
                    EXPECT_EQ(verdict(depth, written_on(operand, "xxxxx")),
                              verdict(depth, written_on(operand, "async")))
                        << n.open << " " << operand << " " << depth;
                }
            }
            change = last_alike(change + 1, kDeepest);
        }
    }
}

// Every prefix of a valid text ends in a verdict; nested parentheses cost one
// scan, not one for each level.
TEST(OwnWebParser, EndsOnEveryPrefixAndScansParenthesesOnce) {
    const std::string text =
        "export const f = async <T,>(a: T, { b }: { b: string } = {}) => `x${a}` as const;\n"
        "class C { #p = /[/]x/g; m() { return (((a) => a)(1)); } }\n";
    for (std::size_t n = 0; n <= text.size(); ++n) {
        parser::ParseOutput out = parse(std::string_view(text).substr(0, n), WebSourceKind::Ts);
        EXPECT_EQ(out.nodes.empty(), !out.diagnostics.empty()) << n;
    }
    std::string parens = std::string(1000, '(') + "a" + std::string(1000, ')') + ";";
    EXPECT_TRUE(parse(parens, WebSourceKind::Ts).diagnostics.empty());
}

// A parse writes its records into the buffer a released tree left on the
// thread: nothing that buffer held shows through, whichever tree came before.
TEST(OwnWebParser, ATreeInAReleasedBufferIsTheTreeOfAFreshParse) {
    const std::string small = "let a = [1, 2]; // one\nf(a, `${a}`);\n";
    std::string large;
    for (int k = 0; k < 2000; ++k) large += "export function g" + std::to_string(k) + "(x: number) { return x * 2; }\n";
    // the printed tree and how many records hold it: none of an earlier tree may be left over
    auto text_of = [](std::string_view text, const syntax::SyntaxTree& tree) {
        return quorv::test_support::web_tree_text(text, tree.records()) + std::to_string(tree.size()) + " records";
    };
    auto tree_of = [&](std::string_view text) {
        return text_of(text, syntax::parse_web_source(text, WebSourceKind::Ts).tree);
    };
    std::string fresh;
    std::thread([&] { fresh = tree_of(small); }).join();
    ASSERT_FALSE(fresh.empty());
    tree_of(large);  // its tree is released here, leaving its buffer behind
    EXPECT_EQ(tree_of(small), fresh);
    syntax::SyntaxTree moved = syntax::parse_web_source(large, WebSourceKind::Ts).tree;
    moved = syntax::parse_web_source(small, WebSourceKind::Ts).tree;  // the large tree goes by assignment
    EXPECT_EQ(text_of(small, moved), fresh);
    EXPECT_EQ(tree_of(small), fresh);
}

// A tree deeper than the flat tree holds is a rejection at its first node past
// the limit, in source order; one level less is read whole.
TEST(OwnWebParser, TreesPastTheDepthLimitAreRejectedAtTheFirstNodeTooDeep) {
    auto arrays = [](std::size_t n) { return "x = " + std::string(n, '[') + std::string(n, ']') + ";\n"; };
    parser::ParseOutput within = parse(arrays(4997), WebSourceKind::Ts);
    EXPECT_TRUE(within.diagnostics.empty());
    EXPECT_FALSE(within.nodes.empty());
    parser::ParseOutput beyond = parse(arrays(4998), WebSourceKind::Ts);
    EXPECT_TRUE(beyond.nodes.empty());
    ASSERT_EQ(beyond.diagnostics.size(), 1u);
    EXPECT_EQ(beyond.diagnostics[0].message, "source is nested too deeply");
    EXPECT_EQ(beyond.diagnostics[0].start, 5001u);  // the innermost array, 5,000 levels below the program
}

// Of two subtrees too deep, the first in source order is the one reported,
// wherever comments stand around or inside them; one level less is read.
TEST(OwnWebParser, TheFirstNodeTooDeepIsReportedWhereverCommentsStand) {
    // `[` nested `n` deep around `inside`; its arrays are 4 levels below the program and up
    auto arrays = [](std::size_t n, std::string_view inside = "") {
        return std::string(n, '[') + std::string(inside) + std::string(n, ']');
    };
    struct Case {
        const char* shape;  // `A` the first nest, `B` the second
        const char* inside_first;
    };
    const Case cases[] = {
        {"x = [A, B];", ""},
        {"x = [/* before */ A, B];", ""},
        {"x = [A, /* between */ B];", ""},
        {"x = [A, B /* after */];", ""},
        {"x = [A, B];", "/* at the bottom */"},
        {"// first\nx = [A, B]; // last", "1"},
    };
    for (const Case& c : cases) {
        for (const std::size_t n : {std::size_t{4996}, std::size_t{4997}}) {
            std::string text = c.shape;
            const std::size_t first = text.find('A');
            text.replace(text.find('B'), 1, arrays(n));
            text.replace(first, 1, arrays(n, c.inside_first));
            parser::ParseOutput out = parse(text, WebSourceKind::Ts);
            if (n == 4996) {
                EXPECT_TRUE(out.diagnostics.empty()) << c.shape << " " << c.inside_first;
                continue;
            }
            ASSERT_EQ(out.diagnostics.size(), 1u) << c.shape << " " << c.inside_first;
            EXPECT_EQ(out.diagnostics[0].message, "source is nested too deeply");
            // the first nest's array 4,996 levels in, 5,000 below the program
            EXPECT_EQ(out.diagnostics[0].start, first + 4996) << c.shape << " " << c.inside_first;
        }
    }
}

}  // namespace
