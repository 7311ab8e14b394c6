/*
 * Exercises the path from Python source to module facts and the tables derived from them. Source
 * text is parsed for a target version into a shared facts record, or into a syntax error with a
 * line and byte column; tables such as module_declarations are then requested from the record and
 * kept for later callers. Further tests cover line counting, parsing many sources in parallel and
 * first requests racing on several threads. Tests that use a record first assert that its handle
 * is not null, because a failed parse yields a null handle.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "python/lazy_table.hpp"
#include "python/module_facts.hpp"
#include "python/module_facts_fixture.hpp"
#include "python/navigation/names.hpp"
#include "python/parse_modules_parallel.hpp"
#include "python/source_line_count.hpp"
#include "python/tables/annotation_facts.hpp"
#include "python/tables/comment_facts.hpp"
#include "python/tables/control_flow_facts.hpp"
#include "python/tables/hygiene_facts.hpp"
#include "python/tables/module_declarations.hpp"

namespace quorv::python {
namespace {

// The older target, which rejects syntax that arrived in 3.14; kDupes is the newer target that
// accepts it.
constexpr PythonVersion kCheck{3, 12};
constexpr PythonVersion kDupes{3, 14};

// Lines count from 1 and columns from 0, in bytes.
struct SyntaxErrorCase {
    const char* name;
    const char* source;
    std::uint32_t line;
    std::uint32_t column;
};

class ModuleFactsSyntaxErrorTest : public ::testing::TestWithParam<SyntaxErrorCase> {};

// Runs both entry points on the same source: parse_python_module must describe the error, while
// build_module_facts reports it just by returning null.
TEST_P(ModuleFactsSyntaxErrorTest, ReportsTheFirstErrorAtItsByteColumn) {
    const SyntaxErrorCase& error_case = GetParam();
    auto parsed = parse_python_module(error_case.source, kCheck);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().line, error_case.line);
    EXPECT_EQ(parsed.error().column, error_case.column);
    EXPECT_FALSE(parsed.error().message.empty());
    EXPECT_EQ(build_module_facts(error_case.source, kCheck), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleFactsSyntaxErrorTest,
                         ::testing::Values(
                             // At the very end: the last line's length, or the line after a final "\n".
                             SyntaxErrorCase{"EndWithoutNewline", "x = 1\nif x:", 2, 5},
                             SyntaxErrorCase{"EndWithNewline", "x = 1\nif x:\n", 3, 0},
                             // "é" is two bytes, so the column is one more than the characters before.
                             SyntaxErrorCase{"ColumnCountsBytes", "x = \"é\" + $", 1, 11},
                             // Only "\n" starts a line.
                             SyntaxErrorCase{"CarriageReturnsStayOnLineOne", "a = 1\rb = 2\rc = (", 1, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleFacts, LeadingByteOrderMarkIsNoPartOfTheSource) {
    auto facts = build_module_facts("\xEF\xBB\xBFx = [1]\n", kCheck);
    ASSERT_NE(facts, nullptr);
    // The three mark bytes are gone from the stored source, so offsets count from the x and the
    // first statement starts at 0.
    EXPECT_EQ(facts->source(), "x = [1]\n");
    EXPECT_EQ(facts->body()[0]->start(), 0u);
}

TEST(ModuleFactsSyntaxError, TwoErrorsAtOneOffsetReportTheMessageSortingFirst) {
    ParsedModule parsed;
    parsed.parse_errors.push_back({{4, 5}, "zeta"});
    parsed.unsupported_syntax_errors.push_back({{4, 6}, "alpha"});
    parsed.unsupported_syntax_errors.push_back({{9, 10}, "aaa"});
    auto error = report_first_syntax_error(parsed, "ab\ncdef\nghij");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, (PythonSyntaxError{"alpha", 2, 1}));
}

TEST(ModuleFactsSyntaxError, OffsetsPastTheEndAreClamped) {
    ParsedModule parsed;
    parsed.parse_errors.push_back({{99, 99}, "late"});
    auto error = report_first_syntax_error(parsed, "ab\ncd");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, (PythonSyntaxError{"late", 2, 2}));
}

TEST(ModuleFactsSyntaxError, SyntaxNewerThanTheTargetFailsOnlyForOlderTargets) {
    // Template strings and an except list without parentheses are both valid from 3.14 on, so the
    // same text must build for one target and fail for the other.
    for (const char* source : {"t'x'\n", "try:\n    pass\nexcept A, B:\n    pass\n"}) {
        EXPECT_NE(build_module_facts(source, kDupes), nullptr) << source;
        EXPECT_EQ(build_module_facts(source, kCheck), nullptr) << source;
        auto parsed = parse_python_module(source, kCheck);
        ASSERT_FALSE(parsed.has_value());
        // The message has to name the version that the syntax needs.
        EXPECT_NE(parsed.error().message.find("3.14"), std::string::npos) << parsed.error().message;
    }
}

TEST(ModuleFactsSyntaxError, ExpressionModeAcceptsExactlyOneExpression) {
    auto parsed = parse_python_expression("list[int] | None", kCheck);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_NE(parsed->expression, nullptr);
    EXPECT_EQ(parsed->expression->kind, syntax::NodeKind::BinOp);
    // Covers trailing input, a statement, empty text, and an expression that is too new for the
    // target.
    for (const char* text : {"a b", "x = 1", "", "t'x'"}) {
        EXPECT_FALSE(parse_python_expression(text, kCheck).has_value()) << text;
    }
}

TEST(ModuleFacts, EmptySourceHasNoStatementsAndNoLines) {
    PythonModuleFactsHandle facts = testing::parse_snippet("");
    ASSERT_NE(facts, nullptr);
    EXPECT_TRUE(facts->body().empty());
    // The index still holds one start at 0 for empty text, so its size is not a line count;
    // source_line_count gives 0 here.
    EXPECT_EQ(facts->line_index().line_starts, std::vector<std::size_t>{0});
    EXPECT_EQ(facts->line_index().text_length, 0u);
    EXPECT_EQ(source_line_count(*facts), 0u);
}

TEST(ModuleFacts, KeepsSourceVersionAndLineIndex) {
    PythonModuleFactsHandle facts = testing::parse_snippet("a = 1\n\nb = 2\n", kDupes);
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(facts->source(), "a = 1\n\nb = 2\n");
    EXPECT_EQ(facts->target_version(), kDupes);
    // The newline at byte 5 starts a line at 6, the blank line puts the next at 7, and the final
    // newline adds a start at 13, which equals the text length.
    EXPECT_EQ(facts->line_index().line_starts, (std::vector<std::size_t>{0, 6, 7, 13}));
    EXPECT_EQ(facts->body().size(), 2u);
}

// A short source lives inside the string object itself; the parsed names
// must point into the record's copy, not into the caller's string.
TEST(ModuleFacts, ParsedNamesPointIntoTheRecordsOwnSource) {
    PythonModuleFactsHandle facts;
    {
        // The inner scope ends the caller's string before any name is read, so a name still
        // pointing into it would dangle by the time of the checks.
        std::string source = "x = y\n";
        facts = build_module_facts(std::move(source), kCheck);
    }
    ASSERT_NE(facts, nullptr);
    const auto* assign = syntax::node_cast<syntax::Assign>(facts->body().front());
    ASSERT_NE(assign, nullptr);
    const auto* value = syntax::node_cast<syntax::Name>(assign->value);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->id, "y");
    const char* begin = facts->source().data();
    // Both ends of the name must fall within the record's own buffer; comparing the characters
    // alone would not show where they live.
    EXPECT_GE(value->id.data(), begin);
    EXPECT_LE(value->id.data() + value->id.size(), begin + facts->source().size());
}

TEST(ModuleFacts, TableIsKeptAfterTheFirstRequest) {
    PythonModuleFactsHandle facts = testing::parse_snippet("class A:\n    pass\n");
    ASSERT_NE(facts, nullptr);
    const ModuleDeclarations& first = module_declarations(*facts);
    const ModuleDeclarations& second = module_declarations(*facts);
    // Equal addresses show that the second request returned the stored table and not an equal
    // copy.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.class_count, 1u);
}

TEST(ModuleFacts, TableOutlivesOtherHandlesOfItsModule) {
    PythonModuleFactsHandle facts = testing::parse_snippet("import a.b\n");
    ASSERT_NE(facts, nullptr);
    // The second handle must keep the record alive after the first is reset. The statement import
    // a.b binds the name a, hence the single expected name.
    PythonModuleFactsHandle clone = facts;
    facts.reset();
    EXPECT_EQ(module_declarations(*clone).runtime_import_names, std::vector<std::string>{"a"});
}

// Runs `work` on a thread with a small stack, so that a walk recursing along
// a long chain crashes instead of passing on a large main-thread stack.
template <class Work>
void run_on_small_stack(Work work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 256 KiB is far less than recursion over 20000 levels would need.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    // pthread_create takes a plain function pointer, so the lambda captures nothing and receives
    // the work by address. That address stays valid because the helper joins the thread before it
    // returns.
    auto entry = [](void* argument) -> void* {
        (*static_cast<Work*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, entry, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Attribute chains and operator chains are not bounded by the parser's
// nesting limit, so no extractor may recurse along them.
TEST(ModuleFacts, EveryTableCopesWithVeryLongExpressionChains) {
    constexpr int kLength = 20000;
    std::string chain = "a";
    for (int index = 0; index < kLength; ++index) chain += ".b";
    std::string sum = "1";
    for (int index = 0; index < kLength; ++index) sum += " + 2";
    // Puts the long chains where the extractors look: a decorator, a parameter default, a raise, a
    // module-level call and an assert.
    std::string source = "@" + chain + "\ndef f(x=" + sum + "):\n    raise " + chain + "()\n" + chain + "()\n" +
                         "assert x == " + sum + "\n";
    PythonModuleFactsHandle facts = testing::parse_snippet(source);
    ASSERT_NE(facts, nullptr);
    // Parsing is finished before this point, and the tables are first requested inside the
    // small-stack thread, so it is the extractors' own walks that run there.
    run_on_small_stack([&] {
        // The module-level call is the one counted; the call in the raise runs only when f is
        // called.
        EXPECT_EQ(module_declarations(*facts).import_time_calls.size(), 1u);
        EXPECT_EQ(annotation_facts(*facts).unannotated_parameters.size(), 1u);
        EXPECT_EQ(hygiene_facts(*facts).magic_number_comparisons.size(), 0u);
        EXPECT_EQ(hygiene_facts(*facts).asserts.size(), 1u);
        EXPECT_TRUE(control_flow_facts(*facts).conditional_positions.empty());
        EXPECT_TRUE(comment_facts(*facts).empty());
        const auto* function = syntax::node_cast<syntax::FunctionDef>(facts->body().front());
        // The name must come back whole: one letter plus 20000 times ".b" is 40001 characters.
        EXPECT_EQ(dotted_name(function->decorators.front()).size(), chain.size());
    });
}

struct LineCountCase {
    const char* text;
    std::size_t lines;
};

TEST(SourceLineCount, CountsLikeSplitlines) {
    // A final break opens no further line, so "a\n" is 1. A "\r\n" pair is one break, which makes
    // "a\r\r\n" two lines. Some literals are split because a hex escape takes in any hex digits
    // that follow: "\x1cd" would read as one escape. The U+202A row shares its first two bytes
    // with U+2028, so matching on the prefix alone would fail.
    const LineCountCase cases[] = {
        {"", 0},
        {"a", 1},
        {"a\n", 1},
        {"a\n\na", 3},
        {"a\r\na", 2},
        {"a\rb\rc", 3},
        {"a\r\r\n", 2},
        {"a\vb\fc\x1c"
         "d\x1d"
         "e\x1e",
         5},
        {"a\xc2\x85"
         "b",
         2},
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         2},
        {"\xe2\x80\xaa", 1},  // U+202A is no boundary
        {"\n", 1},
    };
    for (const LineCountCase& line_case : cases) {
        EXPECT_EQ(source_line_count(line_case.text), line_case.lines) << ::testing::PrintToString(line_case.text);
    }
}

TEST(SourceLineCount, CarriageReturnsCountAsLinesButNotInTheLineIndex) {
    PythonModuleFactsHandle facts = testing::parse_snippet("a = 1\rb = 2\r");
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(source_line_count(*facts), 2u);
    EXPECT_EQ(facts->line_index().line_starts, std::vector<std::size_t>{0});
    EXPECT_EQ(module_declarations(*facts).statements.at(1).line, 1u);
    EXPECT_EQ(module_declarations(*facts).statements.at(1).column, 6u);
}

TEST(ParseModulesParallel, KeepsInputOrderWithAFailingSourceInTheMiddle) {
    std::vector<std::string> sources;
    for (int index = 0; index < 64; ++index) {
        // Two sources fail to parse. Their slots must hold null instead of being dropped, or the
        // later modules would shift away from their sources.
        sources.push_back(index == 1 || index == 40 ? std::string("def broken(:\n")
                                                    : "value_" + std::to_string(index) + " = 1\n");
    }
    std::vector<support::SharedText> texts;
    for (const std::string& source : sources) texts.emplace_back(source);
    std::vector<PythonModuleFactsHandle> modules = parse_modules_parallel(std::move(texts), kCheck);
    const std::vector<std::string>& expected = sources;
    ASSERT_EQ(modules.size(), expected.size());
    for (std::size_t index = 0; index < modules.size(); ++index) {
        if (index == 1 || index == 40) {
            EXPECT_EQ(modules[index], nullptr) << index;
        } else {
            ASSERT_NE(modules[index], nullptr) << index;
            EXPECT_EQ(modules[index]->source(), expected[index]);
            // The returned vector must hold the sole handle, so no worker may keep a reference
            // after the call.
            EXPECT_EQ(modules[index].use_count(), 1);
        }
    }
}

TEST(ParseModulesParallel, EmptyListGivesEmptyResult) { EXPECT_TRUE(parse_modules_parallel({}, kCheck).empty()); }

// Sizes both the barriers and the thread loops. The two must agree, because a barrier waiting for
// more threads than are started would never open.
constexpr int kThreads = 8;

TEST(LazyTable, ConcurrentFirstRequestsRunTheComputationOnce) {
    LazyTable<std::vector<int>> table;
    std::atomic<int> runs = 0;
    std::barrier start(kThreads);
    std::vector<const std::vector<int>*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index) {
        threads.emplace_back([&, index] {
            // Holds the threads until all have arrived, so that their first requests come close
            // together.
            start.arrive_and_wait();
            // Each thread writes its own slot, so seen needs no lock; it is read only after the
            // joins.
            seen[index] = &table.get([&] {
                ++runs;
                // Keeps the first computation running long enough for the other threads to ask
                // while it is unfinished.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return std::vector<int>{1, 2, 3};
            });
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(runs.load(), 1);
    for (const std::vector<int>* table_seen : seen) {
        EXPECT_EQ(table_seen, seen.front());
        EXPECT_EQ(*table_seen, (std::vector<int>{1, 2, 3}));
    }
}

TEST(LazyTable, ConcurrentGettersOfOneModuleSeeOneTable) {
    PythonModuleFactsHandle facts = testing::parse_snippet("class A(Exception):\n    pass\nprint('x')\n");
    ASSERT_NE(facts, nullptr);
    std::barrier start(kThreads);
    std::vector<const ModuleDeclarations*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index) {
        // The handle is captured by value, so each thread holds its own reference to the record.
        threads.emplace_back([&, index, handle = facts] {
            start.arrive_and_wait();
            seen[index] = &module_declarations(*handle);
        });
    }
    for (std::thread& thread : threads) thread.join();
    // One shared address means that the racing threads were all given the same table.
    for (const ModuleDeclarations* declarations : seen) EXPECT_EQ(declarations, seen.front());
    EXPECT_EQ(seen.front()->exception_classes.size(), 1u);
    EXPECT_EQ(seen.front()->import_time_calls.size(), 1u);
}

}  // namespace
}  // namespace quorv::python
