/*
 * Checks the JSON form of a project index in both directions. The writers are compared byte for
 * byte, and the readers must restore an equal index or refuse the record. Most reading tests put a
 * payload into a record with file_record_text and pass it to read_map_file_record. The deferred
 * reader takes the same text through a shared pointer and must agree with the whole read, both in
 * what it accepts and in what it gives.
 */
#include "mapping/index_json.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mapping/map_fixture.hpp"

namespace quorv::mapping {
namespace {

using testing::index_of;

std::string written(const ProjectIndex& index) {
    std::string text;
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a string. After a failure the caller gets whatever text was written so far.
    EXPECT_TRUE(write_project_index_json(index, text).has_value());
    return text;
}

// The payload is spliced in as it stands, so malformed JSON reaches the reader unchanged.
std::string file_record_text(std::string_view payload) {
    return std::string("{\"identity\":\"d\",\"payload\":") + std::string(payload) + ",\"payload_fingerprint\":\"f\"}";
}

std::string expression_text(const MappingExpression& expression) {
    std::string text;
    write_mapping_expression_json(expression, text);
    return text;
}

MappingExpression read_expression(std::string_view text) {
    support::json::Cursor cursor(text);
    auto expression = read_mapping_expression(cursor);
    EXPECT_TRUE(expression.has_value()) << expression.error();
    // A failed read gives an empty expression, so the caller's comparison can still run without
    // touching a missing value.
    return expression ? std::move(*expression) : MappingExpression{};
}

TEST(MapIndexJson, WritesTheCompactFormByteForByte) {
    EXPECT_EQ(written(ProjectIndex{}), R"({"functions":{},"classes":{},"protocol_implementations":{}})");

    ProjectIndex index = index_of({{"app/jobs.py", "def run(self, b: int):\n    self.repo.save()\n"}});
    const FunctionSyntax& syntax = *index.functions.at("app.jobs.run").syntax;
    // Each child drops the last part of the attribute chain: self.repo.save, then self.repo, then
    // self. A missing child or string value is written as null and not left out.
    EXPECT_EQ(expression_text(syntax.statements[0].calls[0].callee),
              R"({"kind":"attribute","spelling":"self.repo.save","parts":["self","repo","save"],)"
              R"("child":{"kind":"attribute","spelling":"self.repo","parts":["self","repo"],)"
              R"("child":{"kind":"name","spelling":"self","parts":["self"],"child":null,"string_value":null},)"
              R"("string_value":null},"string_value":null})");

    std::string parameter;
    write_mapping_parameter_json(syntax.parameters[0], parameter);
    EXPECT_EQ(parameter, R"({"name":"self","annotation":null})");

    std::string statement;
    write_mapping_statement_json(syntax.statements[0], statement);
    EXPECT_TRUE(statement.starts_with(
        R"({"control_flow":false,"assigned_names":[],"binding_name":null,"binding_annotation":null,"binding_value":null,)"));
}

TEST(MapIndexJson, EscapesOnlyQuotesBackslashesAndControlBytes) {
    MappingExpression expression(ExpressionKind::String, "\"a\\b\"\t\n\x01\x1f\x7f é/", {});
    EXPECT_EQ(expression_text(expression), R"({"kind":"string","spelling":"\"a\\b\"\t\n\u0001\u001f)"
                                           "\x7f"
                                           R"( é/","parts":[],"child":null,"string_value":null})");
}

TEST(MapIndexJson, MapsAndSetsComeOutInByteOrder) {
    ImportView view;
    view.symbols["p"] = {"os.path", "join"};
    view.modules["a.b"] = "x";
    view.modules["a"] = "y";
    view.modules["B"] = "z";
    std::string text;
    write_import_view_json(view, text);
    // Byte order puts the capital B (0x42) before a (0x61), and a before a.b because a prefix
    // sorts first. Each symbol is written as an array of module and name.
    EXPECT_EQ(text, R"({"symbols":{"p":["os.path","join"]},"modules":{"B":"z","a":"y","a.b":"x"}})");

    MappingStatement statement;
    // The names are given out of order and with b twice; the written array is sorted and holds
    // each name once.
    statement.assigned_names = {"b", "a", "b"};
    std::string written_statement;
    write_mapping_statement_json(statement, written_statement);
    EXPECT_TRUE(written_statement.starts_with(R"({"control_flow":false,"assigned_names":["a","b"],)"));
}

TEST(MapIndexJson, ReadingAWrittenRecordWritesTheSameBytes) {
    ProjectIndex index = index_of({
        {"app/models.py", "from typing import Protocol\nclass Store(Protocol):\n    def get(self): ...\n"},
        {"app/mem.py",
         "from app.models import Store\n"
         "class Mem(Store):\n"
         "    cache: 'Store'\n"
         "    def __init__(self):\n"
         "        self.db = Db()\n"
         "    async def get(self, *args, key=None, **kw) -> int:\n"
         "        for x in args:\n"
         "            x.f('s'.join(y) if y else z[0])\n"},
    });
    std::string text = written(index);
    auto record = read_map_file_record(file_record_text(text));
    ASSERT_TRUE(record.has_value()) << record.error();
    // Both comparisons are needed: equal text shows that reading lost nothing that was written,
    // and an equal index shows that writing left nothing out.
    EXPECT_EQ(written(record->payload), text);
    EXPECT_EQ(record->payload, index);
}

TEST(MapIndexJson, ReadsOtherKeyOrdersUnknownKeysAndTheArrayForm) {
    MappingExpression name(ExpressionKind::Name, "x", {"x"});
    // The unknown key is skipped together with its nested value, and the absent child and
    // string_value read as empty. The array form below gives the same fields by position: kind,
    // spelling, parts, child, string value.
    EXPECT_EQ(read_expression(R"({"parts":["x"],"extra":{"a":[1,{"b":null}]},"spelling":"x","kind":"name"})"), name);
    EXPECT_EQ(read_expression(R"(["name","x",["x"],null,null])"), name);

    // The two forms may be mixed within one record: here runtime is an object and annotation an
    // array. The line is 2^32 - 1, the largest that fits 32 bits, and the optional owning_class is
    // left out.
    auto parameter = read_map_file_record(file_record_text(
        R"({"functions":{"m.f":{"module_name":"m","name":"f","path":"/p/m.py","imports":{"runtime":{"symbols":{},"modules":{}},"annotation":[{},{}]},)"
        R"("syntax":{"line":4294967295,"parameters":[["self",null]],"statements":[]}}},"classes":{},"protocol_implementations":{}})"));
    ASSERT_TRUE(parameter.has_value()) << parameter.error();
    const FunctionDefinition& function = parameter->payload.functions.at("m.f");
    EXPECT_EQ(function.syntax->line, 4294967295u);
    EXPECT_EQ(function.syntax->parameters[0].name, "self");
    EXPECT_FALSE(function.owning_class.has_value());
}

TEST(MapIndexJson, RejectsRecordsThatBreakTheReadingRules) {
    // Only the syntax differs from case to case, so a refusal can be traced to it. The imports
    // stand in array form.
    auto index_with_function = [](std::string_view syntax) {
        return file_record_text(
            std::string(R"({"functions":{"m.f":{"module_name":"m","name":"f","path":"/p","syntax":)") +
            std::string(syntax) +
            R"(,"imports":[[{},{}],[{},{}]],"owning_class":null}},"classes":{},"protocol_implementations":{}})");
    };
    struct Case {
        std::string name;
        std::string text;
    };
    // The first line number is 2^32, one more than the largest accepted above. 1.0 and 1e3 are
    // refused although their values are whole, since a line must be written as plain digits. A
    // parameter's array must hold exactly two elements, so one and three both fail.
    const std::vector<Case> cases = {
        {"line beyond 32 bits", index_with_function(R"({"line":4294967296,"parameters":[],"statements":[]})")},
        {"negative line", index_with_function(R"({"line":-1,"parameters":[],"statements":[]})")},
        {"fractional line", index_with_function(R"({"line":1.0,"parameters":[],"statements":[]})")},
        {"exponent line", index_with_function(R"({"line":1e3,"parameters":[],"statements":[]})")},
        {"missing required key", index_with_function(R"({"line":1,"parameters":[]})")},
        {"required key as null", index_with_function(R"({"line":1,"parameters":null,"statements":[]})")},
        {"repeated key", index_with_function(R"({"line":1,"line":1,"parameters":[],"statements":[]})")},
        {"short array form", index_with_function(R"({"line":1,"parameters":[["self"]],"statements":[]})")},
        {"long array form", index_with_function(R"({"line":1,"parameters":[["self",null,1]],"statements":[]})")},
        {"unknown expression kind",
         index_with_function(R"({"line":1,"parameters":[],"returns":["lambda","",[],null,null],"statements":[]})")},
        {"trailing content", file_record_text(R"({"functions":{},"classes":{},"protocol_implementations":{}})") + "x"},
        {"missing envelope key",
         R"({"identity":"d","payload":{"functions":{},"classes":{},"protocol_implementations":{}}})"},
    };
    for (const Case& c : cases) EXPECT_FALSE(read_map_file_record(c.text).has_value()) << c.name;
}

TEST(MapIndexJson, RepeatedMapKeysKeepTheLaterEntry) {
    auto record = read_map_file_record(
        file_record_text(R"({"functions":{},"classes":{},"protocol_implementations":{"p":["a"],"p":["b","c"]}})"));
    ASSERT_TRUE(record.has_value()) << record.error();
    // The later list replaces the earlier one and is not appended to it. This leniency is for map
    // keys; a repeated field of a record, such as line above, is an error.
    EXPECT_EQ(record->payload.protocol_implementations.at("p"), (std::vector<std::string>{"b", "c"}));
}

// The record's outer object is the first of at most 127 nested levels.
TEST(MapIndexJson, NestingBeyondTheLimitFailsToReadBack) {
    auto record_with_chain = [](int depth) {
        ProjectIndex index;
        ClassDefinition definition;
        definition.module_name = "m";
        definition.name = "C";
        definition.imports = std::make_shared<const ModuleImports>();
        MappingExpression chain(ExpressionKind::Name, "x", {"x"});
        // Counting starts at 1 because the innermost name is already one expression, so depth is
        // the number of nested expressions.
        for (int level = 1; level < depth; ++level) {
            MappingExpression outer(ExpressionKind::Attribute, "x", {});
            outer.child = std::make_unique<MappingExpression>(std::move(chain));
            chain = std::move(outer);
        }
        definition.bases.push_back(std::move(chain));
        index.classes.emplace("m.C", std::move(definition));
        return file_record_text(written(index));
    };
    // Record, payload, classes map, class and the bases list hold the chain;
    // the innermost expression's parts array is one level deeper.
    EXPECT_TRUE(read_map_file_record(record_with_chain(127 - 6)).has_value());
    // Five levels stand around the chain and one lies inside it: 5 + 121 + 1 gives the permitted
    // 127, while 122 expressions make 128 and are refused.
    EXPECT_FALSE(read_map_file_record(record_with_chain(128 - 6)).has_value());
}

// The cache's read leaves each function's syntax as text until a walk asks
// for it: what it gives must equal the whole read, and a nesting the whole
// read refuses must fail the record at once, not the walk later.
TEST(MapIndexJson, ADeferredReadGivesWhatTheWholeReadGives) {
    ProjectIndex index = index_of({
        {"app/jobs.py",
         "import os\n"
         "def run(job: 'Job') -> 'Out':\n"
         "    with open(os.path.join('a\\\\\"b', job.name)) as f:\n"
         "        f.read().split(\"\\\"\")\n"
         "    return job.go(lambda: helper())\n"
         "def helper(): pass\n"},
    });
    std::string text = written(index);
    // A quote ends a JSON string only after an even number of backslashes. Writing doubles each
    // backslash of the source and puts one more before the quote, so code that skips a string
    // without decoding it has to count the run. This check makes sure that the sample really
    // contains such a run.
    ASSERT_NE(text.find("\\\\"), std::string::npos) << "a backslash run before a quote";
    auto deferred = read_map_file_record_deferred(std::make_shared<const std::string>(file_record_text(text)));
    ASSERT_TRUE(deferred.has_value()) << deferred.error();
    // The payload text must be the exact slice of the record, without the keys around it.
    EXPECT_EQ(deferred->payload_text, text);
    EXPECT_EQ(deferred->payload, index);
    EXPECT_EQ(written(deferred->payload), text);

    // The chain hangs from the function's returns, inside the syntax that the deferred read leaves
    // as text, so a nesting error there is the kind it could miss.
    auto record_with_returns_chain = [](int depth) {
        ProjectIndex chained;
        FunctionDefinition function;
        function.module_name = "m";
        function.name = "f";
        function.imports = std::make_shared<const ModuleImports>();
        MappingExpression chain(ExpressionKind::Name, "x", {"x"});
        for (int level = 1; level < depth; ++level) {
            MappingExpression outer(ExpressionKind::Attribute, "x", {});
            outer.child = std::make_unique<MappingExpression>(std::move(chain));
            chain = std::move(outer);
        }
        FunctionSyntax syntax;
        syntax.returns = std::move(chain);
        function.syntax = std::make_shared<const FunctionSyntax>(std::move(syntax));
        chained.functions.emplace("m.f", std::move(function));
        return file_record_text(written(chained));
    };
    int accepted = 0;
    // The depths lie on both sides of the limit. Record, payload, functions map, function and
    // syntax take five levels and the innermost parts array one more, so 121 is the deepest that
    // fits in 127. The bounds after the loop make sure that some of the 11 depths were read and
    // some refused; otherwise the two readers could agree without the limit being tested.
    for (int depth = 115; depth <= 125; ++depth) {
        const std::string record = record_with_returns_chain(depth);
        auto whole = read_map_file_record(record);
        auto later = read_map_file_record_deferred(std::make_shared<const std::string>(record));
        EXPECT_EQ(whole.has_value(), later.has_value()) << depth;
        if (!whole || !later) continue;
        ++accepted;
        EXPECT_EQ(later->payload, whole->payload) << depth;
    }
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 11);
}

// The deferred read only finds where an import view ends before it compares
// it with the one before: a view that breaks the rules must still fail it, as
// it fails the whole read, wherever it stands among the file's definitions.
TEST(MapIndexJson, AMalformedImportViewFailsTheDeferredReadToo) {
    const std::string good = R"({"runtime":{"symbols":{},"modules":{}},"annotation":{"symbols":{},"modules":{}}})";
    auto index_with_views = [](std::string_view first, std::string_view second) {
        auto function = [](std::string_view name, std::string_view view) {
            return std::string("\"m.") + std::string(name) + R"(":{"module_name":"m","name":")" + std::string(name) +
                   R"(","path":"/p","syntax":{"line":1,"parameters":[],"statements":[]},"imports":)" +
                   std::string(view) + R"(,"owning_class":null})";
        };
        return file_record_text(R"({"functions":{)" + function("f", first) + "," + function("g", second) +
                                R"(},"classes":{},"protocol_implementations":{}})");
    };
    // In order: a trailing comma, a symbol with one element in place of two, a missing comma, a
    // bare word as a value, and a stray closing bracket. The first four have balanced brackets, so
    // finding the end of the view does not reveal them.
    const std::vector<std::string> malformed = {
        R"({"runtime":{"symbols":{},"modules":{}},"annotation":{"symbols":{},"modules":{}},})",
        R"({"runtime":{"symbols":{"a":["b"]},"modules":{}},"annotation":{"symbols":{},"modules":{}}})",
        R"({"runtime":{"symbols":{},"modules":{}} "annotation":{"symbols":{},"modules":{}}})",
        R"({"runtime":{"symbols":{},"modules":{"a":x}},"annotation":{"symbols":{},"modules":{}}})",
        R"({"runtime":{"symbols":{},"modules":{}},"annotation":{"symbols":{},"modules":{}}}])",
    };
    for (const std::string& view : malformed) {
        // With the bad view second, a good one has already been read before it; with the bad view
        // first, there is none to compare it with.
        for (const std::string& record : {index_with_views(view, good), index_with_views(good, view)}) {
            EXPECT_FALSE(read_map_file_record(record).has_value()) << record;
            EXPECT_FALSE(read_map_file_record_deferred(std::make_shared<const std::string>(record)).has_value())
                << record;
        }
    }
    // The same frame with two good views must be read, which shows that the refusals above come
    // from the views and not from the text around them.
    auto both_good = read_map_file_record_deferred(std::make_shared<const std::string>(index_with_views(good, good)));
    ASSERT_TRUE(both_good.has_value()) << both_good.error();
    EXPECT_EQ(both_good->payload.functions.at("m.f").imports, both_good->payload.functions.at("m.g").imports);
}

TEST(MapIndexJson, APathThatIsNotUtf8CannotBeWritten) {
    ProjectIndex index;
    FunctionDefinition function;
    function.module_name = "m";
    function.name = "f";
    // The byte 0xff cannot occur in UTF-8. The writer has to report this through its status, so
    // the caller must check that before using the text.
    function.path = std::filesystem::path("/p/\xff.py");
    index.functions.emplace("m.f", std::move(function));
    std::string text;
    auto status = write_project_index_json(index, text);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error(), "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace quorv::mapping
