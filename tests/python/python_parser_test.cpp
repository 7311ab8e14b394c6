/*
 * Tests the Python front end from tokens to syntax trees: token kinds and offsets, error
 * positions, syntax gated by target version, node ranges, decoded literals, child walking and
 * stack use. The tests use two entry points: parse returns a module object that is queried with
 * ok(), while parse_python_module returns either the module or one error with line and column.
 * Nodes are reached by pointers into a ParsedModule, so the tests keep that module alive while
 * they read from it. Ranges are byte offsets, and the tests slice the source with them to check
 * the text covered.
 */
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/syntax/python_parse.hpp"
#include "python/syntax/walk.hpp"

namespace quorv::python::syntax {
namespace {

constexpr PythonVersion v311{3, 11}, v312{3, 12}, v313{3, 13}, v314{3, 14};

// Drops the offsets, so a test can compare a token sequence by kind alone.
std::vector<TokenKind> kinds(std::string_view source) {
    std::vector<TokenKind> out;
    for (const Token& t : tokenize(source).tokens) out.push_back(t.kind);
    return out;
}

template <class T>
const T* first_statement(const ParsedModule& m) {
    EXPECT_FALSE(m.body.empty());
    // EXPECT_FALSE records a failure but does not leave the function, so the empty body is handled
    // here before body[0] is read.
    return m.body.empty() ? nullptr : node_cast<T>(m.body[0]);
}

// Returns null if the first statement is missing or is no expression statement.
const Expr* first_expression(const ParsedModule& m) {
    auto* s = first_statement<ExprStmt>(m);
    return s == nullptr ? nullptr : s->value;
}

using K = TokenKind;

TEST(PythonTokenizer, ListsEveryTokenWithCommentsAndLineStructure) {
    std::string source = "def f(x: int = 1) -> int:  # c\n\n    return g(x)\n";
    // The blank line yields a NonLogicalNewline, not a Newline. Indent is emitted just before the
    // first token of the block, and the open block is closed by a Dedent ahead of the end of the
    // file.
    EXPECT_EQ(kinds(source), (std::vector<K>{K::Def,    K::Name,    K::Lpar,    K::Name,     K::Colon,
                                             K::Name,   K::Equal,   K::Int,     K::Rpar,     K::Rarrow,
                                             K::Name,   K::Colon,   K::Comment, K::Newline,  K::NonLogicalNewline,
                                             K::Indent, K::Return,  K::Name,    K::Lpar,     K::Name,
                                             K::Rpar,   K::Newline, K::Dedent,  K::EndOfFile}));
    auto tokens = tokenize(source).tokens;
    // Index 12 is the comment token in the list above; its range stops before the line break.
    EXPECT_EQ(source.substr(tokens[12].start, tokens[12].end - tokens[12].start), "# c");
    EXPECT_EQ(tokens[0].start, 0u);
    EXPECT_EQ(tokens[0].end, 3u);
}

// A comment ends before the first line break of either kind, or at the end.
TEST(PythonTokenizer, CommentsEndAtTheFirstLineBreak) {
    // A carriage return alone also ends a comment: "# \r in" leaves just "# ", and the rest of the
    // line is tokenized as code.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"x = 1  # a\r\ny  # b\n", {"# a", "# b"}},
        {"# only\r# cr\n#\n", {"# only", "# cr", "#"}},
        {"y  # to the end", {"# to the end"}},
        {"# \r in\n", {"# "}},
    };
    for (const auto& [source, comments] : cases) {
        std::vector<std::string> found;
        for (const Token& t : tokenize(source).tokens)
            if (t.kind == K::Comment) found.push_back(source.substr(t.start, t.end - t.start));
        EXPECT_EQ(found, comments) << source;
    }
}

TEST(PythonTokenizer, SplitsFStringsAndTStringsIntoParts) {
    // Text inside the format spec is an FStringMiddle too, and the conversion letter r is a Name.
    // Of the two closing braces in a row, the first ends {w} and the second the outer field. The
    // source has no line feed, yet a Newline is still produced.
    EXPECT_EQ(kinds("f'a{x!r:>{w}}b'"),
              (std::vector<K>{K::FStringStart, K::FStringMiddle, K::Lbrace, K::Name, K::Exclamation, K::Name, K::Colon,
                              K::FStringMiddle, K::Lbrace, K::Name, K::Rbrace, K::Rbrace, K::FStringMiddle,
                              K::FStringEnd, K::Newline, K::EndOfFile}));
    // No middle token is made where there is no text between the quote and a brace.
    EXPECT_EQ(kinds("t'{n}'"), (std::vector<K>{K::TStringStart, K::Lbrace, K::Name, K::Rbrace, K::TStringEnd,
                                               K::Newline, K::EndOfFile}));
    // Doubled braces stay literal text; a nested string may reuse the quote.
    EXPECT_EQ(kinds("f'{{x}}{d['k']}'"),
              (std::vector<K>{K::FStringStart, K::FStringMiddle, K::Lbrace, K::Name, K::Lsqb, K::String, K::Rsqb,
                              K::Rbrace, K::FStringEnd, K::Newline, K::EndOfFile}));
}

TEST(PythonTokenizer, MarksSoftKeywordsAndSkipsByteOrderMark) {
    auto result = tokenize("\xEF\xBB\xBFmatch x:\n  case _: type = lazy\n");
    EXPECT_EQ(result.tokens[0].kind, K::Match);
    // The mark is skipped but still counts in offsets: its three bytes put match at 3.
    EXPECT_EQ(result.tokens[0].start, 3u);
    std::vector<K> soft;
    for (const Token& t : result.tokens) {
        if (is_soft_keyword(t.kind)) soft.push_back(t.kind);
    }
    // The marking does not depend on use: type and lazy are plain names in this source and are
    // marked all the same, while the underscore is not.
    EXPECT_EQ(soft, (std::vector<K>{K::Match, K::Case, K::Type, K::Lazy}));
}

// A source that must fail, with the expected line counted from 1 and the column counted in bytes
// from 0.
struct ErrorCase {
    std::string source;
    std::uint32_t line;
    std::uint32_t column;
};

TEST(PythonSyntaxErrors, ReportPositionsFromTheLineIndex) {
    std::vector<ErrorCase> cases = {
        {"x = (1,\n", 1, 4},            // the bracket that was never closed
        {"x =", 1, 3},                  // the implicit end of the last line
        {"if x:", 1, 5},                // at the very end of a text without a final line feed
        {"if x:\n", 2, 0},              // at the very end of a text ending with a line feed: the line after
        {"s = '\xC3\xA9' +\n", 1, 10},  // columns count bytes: 9 characters, 10 bytes
        {"x = 1\ry = (", 1, 10},        // only line feeds start lines
        {"if x:\npass\n", 2, 0},        // a block without indentation
        {"a = 1\n  b = 2\n", 2, 2},     // unexpected indent
        {"f(x for x in y, 1)\n", 1, 2},
        {"x = 0777\n", 1, 4},
    };
    for (const auto& c : cases) {
        // The target is fixed at 3.12, so the expected errors do not shift with version rules.
        auto parsed = parse_python_module(c.source, v312);
        ASSERT_FALSE(parsed.has_value()) << c.source;
        EXPECT_EQ(parsed.error().line, c.line) << c.source << ": " << parsed.error().message;
        EXPECT_EQ(parsed.error().column, c.column) << c.source << ": " << parsed.error().message;
        EXPECT_FALSE(parsed.error().message.empty());
    }
    auto unclosed = parse_python_module("x = (1,\n", v312);
    EXPECT_EQ(unclosed.error().message, "'(' was never closed");
}

TEST(PythonTokenizer, LineContinuationsInIndentationFollowCPython) {
    struct Case {
        const char* source;
        bool accepted;
        std::size_t top_level_statements;  // when accepted
    };
    // In the accepted rows that start with an if, the count of 1 shows that the continued line was
    // taken into the block. With "    a", then an indented backslash, then b in column 0, the four
    // columns before the backslash make b part of the if body.
    const Case cases[] = {
        // The column before the first backslash is the line's indentation.
        {"if x:\n        a\n      \\\n  b\n", false, 0},
        {"if x:\n    a\n  \\\n    \\\n  b\n", false, 0},
        // Without indentation before it, the column after it counts.
        {"if x:\n    a = 1\n\\\n    b = 2\n", true, 1},
        {"if x:\n    a\n\\\n    \\\n  b\n", true, 1},
        {"if x:\n    a\n    \\\nb\n", true, 1},
        // A continuation into the end of the text.
        {"x = 1\n    \\\n", false, 0},
        {"x = 1\n\\\n", false, 0},
        {"x = 1\n\\\n\n", true, 1},
    };
    for (const Case& c : cases) {
        auto parsed = parse_python_module(c.source, v312);
        // Stops the test on a mismatch, so that the statement count below is read only from a
        // module that was accepted as expected.
        ASSERT_EQ(parsed.has_value(), c.accepted) << c.source;
        if (parsed) {
            EXPECT_EQ(parsed->body.size(), c.top_level_statements) << c.source;
        }
    }
}

TEST(PythonSyntaxErrors, FirstErrorByOffsetThenMessage) {
    ParsedModule parsed;
    parsed.parse_errors.push_back({{6, 6}, "b parse error"});
    parsed.unsupported_syntax_errors.push_back({{6, 7}, "a unsupported"});
    parsed.unsupported_syntax_errors.push_back({{8, 9}, "0 later"});
    auto error = report_first_syntax_error(parsed, "x = 1\ny = 2\n");
    ASSERT_TRUE(error.has_value());
    // At the same offset the smaller message wins, so "a unsupported" beats "b parse error" even
    // though it comes from the other list. "0 later" would sort first by text, but it starts at 8.
    EXPECT_EQ(*error, (PythonSyntaxError{"a unsupported", 2, 0}));
    EXPECT_FALSE(report_first_syntax_error(ParsedModule{}, "").has_value());
}

TEST(PythonSyntaxErrors, EmptySourceIsAModuleWithoutStatements) {
    auto parsed = parse_python_module("", v312);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(parsed->body.empty());
    LineIndex index = LineIndex::of("");
    // Even an empty text has one line, starting at offset 0.
    EXPECT_EQ(index.line_starts, std::vector<std::size_t>{0});
    EXPECT_EQ(index.text_length, 0u);
}

// A snippet and the oldest target version that accepts it.
struct VersionCase {
    std::string source;
    PythonVersion since;
};

TEST(PythonTargetVersion, SyntaxNewerThanTheTargetFails) {
    // The f-string rows cover four things that 3.11 rejects: reusing the outer quote, a comment
    // inside a field, a backslash inside a field and a format spec nested two deep.
    std::vector<VersionCase> cases = {
        {"def f[T = int](): pass\n", v313},
        {"class C[*Ts = *tuple[int]]: pass\n", v313},
        {"t'x{y}'\n", v314},
        {"try:\n    pass\nexcept A, B:\n    pass\n", v314},
        {"type X = int\n", v312},
        {"def f[T](x: T) -> T: pass\n", v312},
        {"f'{'a'}'\n", v312},
        {"f'{x # c\n}'\n", v312},
        {"f'{\"\\n\".join(x)}'\n", v312},
        {"f'{x:{y:{z}}}'\n", v312},
    };
    for (const auto& c : cases) {
        for (PythonVersion target : {v311, v312, v313, v314}) {
            auto parsed = parse_python_module(c.source, target);
            // Acceptance has to be monotonic: a snippet fails for all targets below its version
            // and parses for that one and the later ones.
            bool expected_ok = target >= c.since;
            EXPECT_EQ(parsed.has_value(), expected_ok)
                << c.source << " for " << int(target.minor) << ": " << (parsed ? "" : parsed.error().message);
        }
    }
    auto parsed = parse_python_module("x = 1\ndef f[T = int](): pass\n", v312);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().line, 2u);
    // The error points at the equals sign of the default: "def f[T " is eight bytes long. The
    // valid first line makes sure the line number is counted too.
    EXPECT_EQ(parsed.error().column, 8u);
    EXPECT_EQ(parsed.error().message,
              "Cannot use type parameter defaults on Python 3.12 (syntax was added in Python 3.13)");
}

TEST(PythonParser, NewestSyntaxBuildsItsNodes) {
    // Expression mode tolerates the spaces around the literal.
    auto tstring = parse(" t'a{b!r}c' ", ParseMode::Expression, v314);
    ASSERT_TRUE(tstring.ok());
    auto* t = node_cast<TString>(tstring.expression);
    ASSERT_NE(t, nullptr);
    auto* part = node_cast<TStringPart>(t->parts[0]);
    ASSERT_NE(part, nullptr);
    // The elements are the text a, the field {b!r} and the text c, so index 1 below is the field.
    ASSERT_EQ(part->elements.size(), 3u);
    auto* field = node_cast<Interpolation>(part->elements[1]);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->conversion, 'r');
    EXPECT_EQ(node_cast<Name>(field->expression)->id, "b");

    auto handler = parse("try:\n    pass\nexcept A, B:\n    pass\n", ParseMode::Module, v314);
    ASSERT_TRUE(handler.ok());
    // Exceptions listed without parentheses still arrive as one Tuple node in the handler's type.
    auto* tuple = node_cast<Tuple>(first_statement<Try>(handler)->handlers[0]->type);
    ASSERT_NE(tuple, nullptr);
    EXPECT_EQ(tuple->elts.size(), 2u);

    auto defaults = parse("def f[T: int = bool, *Ts = *tuple[int], **P = [int]](): pass\n", ParseMode::Module, v314);
    ASSERT_TRUE(defaults.ok());
    auto params = first_statement<FunctionDef>(defaults)->type_params;
    ASSERT_EQ(params.size(), 3u);
    EXPECT_NE(params[0]->bound, nullptr);
    EXPECT_NE(params[0]->default_value, nullptr);
    EXPECT_EQ(params[1]->param_kind, TypeParamKind::TypeVarTuple);
    EXPECT_EQ(params[2]->param_kind, TypeParamKind::ParamSpec);
    EXPECT_NE(params[2]->default_value, nullptr);
}

TEST(PythonParser, RangesOfDefinitionsAndCallGenerators) {
    std::string source = "@dec\n# note\ndef f(a, b=1):\n    return sum(x for x in a)\n";
    auto parsed = parse(source, ParseMode::Module, v312);
    ASSERT_TRUE(parsed.ok());
    auto* def = first_statement<FunctionDef>(parsed);
    // The range of a decorated function begins at its decorator, here offset 0. The position of
    // the keyword is kept separately in def_start, which skips the decorator and the comment line.
    EXPECT_EQ(def->range.start, 0u);
    EXPECT_EQ(source.substr(def->def_start, 3), "def");
    // The last byte of the source is the line feed, which is not part of the function.
    EXPECT_EQ(def->range.end, source.size() - 1);
    auto* ret = node_cast<Return>(def->body[0]);
    auto* call = node_cast<Call>(ret->value);
    auto* generator = node_cast<GeneratorExp>(call->args[0]);
    ASSERT_NE(generator, nullptr);
    // The generator has no parentheses of its own, so it borrows those of the call, and its range
    // includes them.
    EXPECT_TRUE(generator->parenthesized_by_call);
    EXPECT_EQ(source.substr(generator->range.start, generator->range.end - generator->range.start), "(x for x in a)");
    EXPECT_EQ(def->parameters->args[1]->default_value->kind, NodeKind::NumberLiteral);

    auto chain = parse("if a:\n    x\nelif b:\n    y\nelse:\n    z\n", ParseMode::Module, v312);
    auto* if_stmt = first_statement<If>(chain);
    ASSERT_EQ(if_stmt->elif_else_clauses.size(), 2u);
    EXPECT_NE(if_stmt->elif_else_clauses[0]->test, nullptr);
    // A null test is what marks a clause as else.
    EXPECT_EQ(if_stmt->elif_else_clauses[1]->test, nullptr);
}

TEST(PythonParser, DecodesLiteralValues) {
    // The modules must outlive the nodes read from them.
    std::vector<ParsedModule> kept;
    auto value = [&](std::string_view text) -> const Expr* {
        kept.push_back(parse(text, ParseMode::Expression, v314));
        EXPECT_TRUE(kept.back().ok()) << text;
        return kept.back().expression;
    };
    auto* s = node_cast<StringLiteral>(value(R"('\x41\u00e9\N{BULLET}\101\n' "x" r'\n')"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->value,
              "A\xC3\xA9\xE2\x80\xA2"
              "A\nx\\n");
    EXPECT_EQ(s->parts.size(), 3u);
    // The expected value contains a zero byte, so its length 3 is given; without it the string
    // would end at once.
    EXPECT_EQ(node_cast<BytesLiteral>(value(R"(b'\x00\xff' b"z")"))->value, std::string("\x00\xff"
                                                                                        "z",
                                                                                        3));
    // One followed by 20 hexadecimal zeros is 2 to the power of 80, too large for 64 bits. The
    // value is therefore compared as decimal text, with underscores and base prefix gone.
    EXPECT_EQ(node_cast<NumberLiteral>(value("0x1_0000_0000_0000_0000_0000"))->int_value, "1208925819614629174706176");
    EXPECT_EQ(node_cast<NumberLiteral>(value("0o17"))->int_value, "15");
    EXPECT_EQ(node_cast<NumberLiteral>(value("1_000"))->int_value, "1000");
    // The underscore is dropped first: 10.5 times 0.1 is 1.05.
    EXPECT_DOUBLE_EQ(node_cast<NumberLiteral>(value("1_0.5e-1"))->float_value, 1.05);
    auto* imaginary = node_cast<NumberLiteral>(value("2.5j"));
    EXPECT_EQ(imaginary->number_kind, NumberKind::Complex);
    // For an imaginary literal, float_value holds the number in front of the j.
    EXPECT_DOUBLE_EQ(imaginary->float_value, 2.5);
    // The rows below fail for an unknown character name, a non-ASCII character in a bytes literal,
    // and a str joined with bytes.
    auto invalid = [](std::string_view text) { return !parse(text, ParseMode::Expression, v314).ok(); };
    EXPECT_TRUE(invalid(R"('\N{NO SUCH NAME}')"));
    EXPECT_TRUE(invalid("b'\xC3\xA9'"));
    EXPECT_TRUE(invalid("'a' b'b'"));
}

TEST(PythonParser, ExpressionModeTakesExactlyOneExpression) {
    EXPECT_TRUE(parse_python_expression("a.b[c](d)", v312).has_value());
    EXPECT_TRUE(parse_python_expression("list[int] | None", v312).has_value());
    // Input left over after the first expression is an error, not ignored.
    EXPECT_FALSE(parse_python_expression("a b", v312).has_value());
    EXPECT_FALSE(parse_python_expression("x = 1", v312).has_value());
    EXPECT_FALSE(parse_python_expression("", v312).has_value());
}

TEST(PythonParser, RejectsInvalidTargetsAndArguments) {
    // These fail even with the newest target used here, so the cause is the form of the code and
    // not the version.
    for (std::string source : {"f() = 1\n", "del *a\n", "a + b += 1\n", "f(**k, *a)\n", "f(a=1, b)\n",
                               "def f(a=1, b): pass\n", "(a.b := 1)\n", "x := 1\n", "lambda *: 0\n", "try:\n    pass\n",
                               "class C(x for x in y): pass\n", "case = match x:\n"}) {
        EXPECT_FALSE(parse_python_module(source, v314).has_value()) << source;
    }
    // Soft keywords remain usable as ordinary names: match, type and case are assigned, called or
    // given attributes here.
    for (std::string source : {"match = 1\nmatch.x = 2\nmatch(x)\n", "type = 1\ntype(x)\n", "case = [1]\n",
                               "print(*a, *b, c=1, **d)\n", "a[*b] = c\n", "with (a as b, c as d,):\n    pass\n"}) {
        EXPECT_TRUE(parse_python_module(source, v314).has_value()) << source;
    }
}

TEST(PythonNavigation, ChildrenInSourceOrder) {
    std::string source = "f(a, k=1, *b, **c)\n";
    auto parsed = parse(source, ParseMode::Module, v312);
    auto* call = node_cast<Call>(first_expression(parsed));
    std::vector<const Node*> children;
    append_children(*call, children);
    std::vector<std::string> texts;
    for (const Node* n : children) texts.push_back(source.substr(n->start(), n->end() - n->start()));
    // The keyword k=1 stands between two positional arguments, so this passes only if children are
    // ordered by position and not grouped by kind.
    EXPECT_EQ(texts, (std::vector<std::string>{"f", "a", "k=1", "*b", "**c"}));

    std::size_t count = 0;
    std::vector<const Node*> roots(parsed.body.begin(), parsed.body.end());
    // The walk visits the roots as well as their descendants, so the expression statement itself
    // is counted.
    walk_nodes(roots, [&](const Node&) { ++count; });
    // ExprStmt, Call, f, a, keyword k, 1, Starred, b, keyword, c
    EXPECT_EQ(count, 10u);
}

// Runs `body` on a thread with a stack of `bytes`, as a pool worker would.
// AddressSanitizer pads every frame with red zones; the stack budget grows with them.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t stack_scale = 4;
#else
// Without AddressSanitizer the requested stack size is used as it is.
constexpr std::size_t stack_scale = 1;
#endif

// Returns only after the thread has ended, so body may refer to locals of the caller.
void run_with_stack(std::size_t bytes, std::function<void()> body) {
    bytes *= stack_scale;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    // pthread_create takes a plain function pointer, to which only a lambda without captures
    // converts. The callable therefore travels through the void pointer.
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
    };
    // Passing the address of the parameter works because the join below keeps it alive until the
    // thread is done.
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &body), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(PythonParser, DeepNestingFailsWithinASmallStack) {
    auto repeat = [](std::string_view piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    // The checks at the end pick entries by index: 0 is the long run of minus signs, 3 the 199
    // parentheses and 4 the 250 brackets. New entries must not shift these, nor follow the
    // indented one, which is read with back().
    std::vector<std::string> deep = {
        repeat("-", 100000) + "1\n",
        repeat("not ", 100000) + "x\n",
        repeat("lambda: ", 100000) + "0\n",
        "x = " + repeat("(", 199) + "1" + repeat(")", 199) + "\n",
        "x = " + repeat("[", 250) + repeat("]", 250) + "\n",
        "x = " + repeat("a if b else ", 100000) + "c\n",
        "x = " + repeat("(lambda: -(not ", 60) + "1" + repeat("))", 60) + "\n",
        "f'" + repeat("{f'", 100) + repeat("}'", 100) + "\n",
    };
    std::string indented;
    // Line i is indented by i spaces, so each if opens a block one level deeper than the one
    // before, 150 in all.
    for (int i = 0; i < 150; ++i) indented += std::string(static_cast<std::size_t>(i), ' ') + "if x:\n";
    deep.push_back(indented + std::string(150, ' ') + "pass\n");
    // The nesting limit keeps the parse inside 1 MiB of stack, in any build type.
    run_with_stack(1u << 20, [&] {
        // Results are ignored inside the thread; what counts there is that each parse returns
        // without overflowing the stack.
        for (const auto& source : deep) {
            auto parsed = parse(source, ParseMode::Module, v314);
            (void)parsed;
        }
    });
    // Depth is limited, not forbidden: 500 minus signs and 199 parentheses parse, whereas 100000
    // minus signs, 250 brackets and 150 nested blocks are reported as errors.
    EXPECT_FALSE(parse_python_module(deep[0], v314).has_value());
    EXPECT_TRUE(parse_python_module(repeat("-", 500) + "1\n", v314).has_value());
    EXPECT_TRUE(parse_python_module(deep[3], v314).has_value());
    EXPECT_FALSE(parse_python_module(deep[4], v314).has_value());
    EXPECT_FALSE(parse_python_module(deep.back(), v314).has_value());
}

}  // namespace
}  // namespace quorv::python::syntax
