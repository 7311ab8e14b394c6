#include "mapping/index_record.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mapping/map_fixture.hpp"

namespace quorv::mapping {
namespace {

using testing::index_of;

std::string written(const ProjectIndex& index) {
    std::string bytes;
    EXPECT_TRUE(write_index_record(index, bytes).has_value());
    return bytes;
}

support::Result<ProjectIndex> read_back(std::string bytes) {
    return read_index_record(std::make_shared<const std::string>(std::move(bytes)));
}

std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

const testing::Files rich_files = {
    {"app/models.py", "from typing import Protocol\nclass Store(Protocol):\n    def get(self): ...\n"},
    {"app/mem.py",
     "import os\n"
     "from app.models import Store\n"
     "if TYPE_CHECKING:\n"
     "    from app.jobs import Job\n"
     "class Mem(Store):\n"
     "    cache: 'Store'\n"
     "    def __init__(self):\n"
     "        self.db = Db()\n"
     "    async def get(self, *args, key=None, **kw) -> int:\n"
     "        for x in args:\n"
     "            x.f('s\\\\\"'.join(y) if y else z[0])\n"
     "        with open(os.path.join('a', key)) as f:\n"
     "            total: int = f.read().split()\n"
     "        return é_name.go(lambda: helper())\n"
     "def helper(job: 'Job') -> 'Mem': pass\n"},
};

// Every field of every record type comes back, and the functions' syntax,
// left unread by the read, writes the same bytes again.
TEST(MapIndexRecord, AWrittenIndexReadsBackWhole) {
    for (const ProjectIndex& index : {ProjectIndex{}, index_of(rich_files)}) {
        const std::string bytes = written(index);
        auto read = read_back(bytes);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, index);
        EXPECT_EQ(written(*read), bytes);
    }
    ProjectIndex index = index_of(rich_files);
    const FunctionSyntax& syntax = *index.functions.at("app.mem.Mem.get").syntax;
    ASSERT_FALSE(syntax.statements.empty());
    ASSERT_TRUE(syntax.returns.has_value());
}

// A record read for the place its file stands now names that place in every
// definition, and is otherwise the index that was written.
TEST(MapIndexRecord, ARecordReadForAPlaceNamesItInEveryDefinition) {
    const ProjectIndex share = index_of({rich_files[1]});
    const std::filesystem::path moved = "/moved/checkout/app/mem.py";
    auto read = read_index_record(std::make_shared<const std::string>(written(share)), SharedPath(moved));
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_FALSE(read->functions.empty());
    ASSERT_FALSE(read->classes.empty());
    ProjectIndex expected = share;
    for (auto& [key, function] : expected.functions) {
        EXPECT_EQ(read->functions.at(key).path, moved) << key;
        function.path = read->functions.at(key).path;
    }
    for (auto& [key, definition] : expected.classes) {
        EXPECT_EQ(read->classes.at(key).path, moved) << key;
        definition.path = read->classes.at(key).path;
    }
    EXPECT_EQ(*read, expected);
}

// A file's definitions share one import view: it is stored once however
// many definitions name it, and read back as one shared value.
TEST(MapIndexRecord, AFileStoresItsImportViewOnce) {
    auto module_with = [](int functions) {
        std::string source = "import quite_unusual_module_name\n";
        for (int index = 0; index < functions; ++index) source += "def f" + std::to_string(index) + "(): pass\n";
        source += "class C:\n    pass\n";
        return index_of({{"app/one.py", source}});
    };
    const std::string one = written(module_with(1));
    const std::string many = written(module_with(12));
    EXPECT_GT(occurrences(one, "quite_unusual_module_name"), 0u);
    EXPECT_EQ(occurrences(many, "quite_unusual_module_name"), occurrences(one, "quite_unusual_module_name"));

    auto read = read_back(many);
    ASSERT_TRUE(read.has_value()) << read.error();
    const auto& imports = read->functions.at("app.one.f0").imports;
    ASSERT_NE(imports, nullptr);
    EXPECT_EQ(read->functions.at("app.one.f11").imports, imports);
    EXPECT_EQ(read->classes.at("app.one.C").imports, imports);
}

// A child chain is as long as its source line: it is written and read
// without recursion, at any length.
TEST(MapIndexRecord, ALongChildChainRoundTrips) {
    MappingExpression chain(ExpressionKind::Name, "x", {"x"});
    for (int level = 1; level < 200000; ++level) {
        MappingExpression outer(ExpressionKind::Attribute, "x.y", {});
        outer.string_value = level % 2 == 0 ? std::optional<std::string>("") : std::nullopt;
        outer.child = std::make_unique<MappingExpression>(std::move(chain));
        chain = std::move(outer);
    }
    ProjectIndex index;
    ClassDefinition definition;
    definition.module_name = "m";
    definition.name = "C";
    definition.bases.push_back(std::move(chain));
    index.classes.emplace("m.C", std::move(definition));
    auto read = read_back(written(index));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, index);
}

// A syntax of one plain statement holding `count` calls, stored as `calls`.
std::string calls_statement(char count, const std::string& calls) {
    return std::string("\x01\x00\x00\x01\x00\x00\x00\x00\x00", 9) + count + calls;
}

std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int time = 0; time < times; ++time) out += text;
    return out;
}

// Each call of a chain keeps the chain below it: the calls share its
// levels, text and parts, so that the record grows with the chain's length
// (not its square or cube) and reads back shared.
TEST(MapIndexRecord, ChainsOfCallsAreStoredOnce) {
    constexpr int length = 2000;
    const std::string source = "def run():\n    f" + repeated("()", length) + "\n    x" + repeated(".a()", length) +
                               "\n    f" + repeated("()[0]", length) + "()\n    a" + repeated(".b", length) + "()\n";
    const ProjectIndex index = index_of({{"app/chain.py", source}});
    const std::string bytes = written(index);
    EXPECT_LT(bytes.size(), 20 * source.size());

    auto read = read_back(bytes);
    ASSERT_TRUE(read.has_value()) << read.error();
    const FunctionSyntax& syntax = *read->functions.at("app.chain.run").syntax;
    EXPECT_EQ(syntax, *index.functions.at("app.chain.run").syntax);
    ASSERT_EQ(syntax.statements.size(), 4u);
    // f()()…: the callee of each call but the outermost is the child of
    // the callee of the call around it.
    const std::vector<MappingCall>& calls = syntax.statements[0].calls;
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(length));
    for (std::size_t call = 1; call + 1 < calls.size(); ++call)
        ASSERT_EQ(calls[call].callee.child.get(), calls[call - 1].callee.child->child.get()) << call;
    const MappingExpression& dotted = syntax.statements[3].calls.at(0).callee;
    EXPECT_EQ(dotted.parts.size(), static_cast<std::size_t>(length + 1));
    EXPECT_EQ(dotted.spelling.size(), static_cast<std::size_t>(1 + 2 * length));
}

// Whatever the bytes, a read either gives a value or fails: a record cut
// anywhere, run on, or holding a value out of range fails.
TEST(MapIndexRecord, BytesThatBreakTheFormFailToRead) {
    const std::string bytes = written(index_of(rich_files));
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(read_back(bytes.substr(0, length)).has_value()) << length;
    EXPECT_FALSE(read_back(bytes + '\0').has_value());

    // A syntax: its line, parameters, return annotation and statements.
    struct Case {
        std::string name;
        std::string bytes;
        bool reads;
    };
    const std::vector<Case> cases = {
        {"an empty syntax", std::string("\x01\x00\x00\x00", 4), true},
        {"the largest line", std::string("\xff\xff\xff\xff\x0f\x00\x00\x00", 8), true},
        {"a line beyond 32 bits", std::string("\x80\x80\x80\x80\x10\x00\x00\x00", 8), false},
        {"a number that never ends", std::string("\x01\x00\x00\x00", 4).insert(0, 11, '\x80'), false},
        {"a return annotation of one level", std::string("\x01\x00\x01\x00\x03x\x00\x04\x01x\x00\x00", 12), true},
        {"an unknown expression kind", std::string("\x01\x00\x01\x06\x03x\x00\x04\x01x\x00\x00", 12), false},
        {"a spelling in a text not read", std::string("\x01\x00\x01\x00\x02\x00\x01\x00\x04\x01x\x00\x00", 13), false},
        {"the parts of a child that is not there", std::string("\x01\x00\x01\x00\x03x\x00\x01\x00\x00", 10), false},
        // x.y: its parts are those of x and "y", its text that of x.y.
        {"an attribute extending its child's parts",
         std::string("\x01\x00\x01\x01\x07x.y\x00\x02\x01y\x01\x00\x02\x00\x01\x00\x04\x01x\x00\x00", 23), true},
        // One statement of calls: n(), whose callee `n` is a part of the
        // text "n()", and a call sharing that level.
        {"a level shared by a later callee",
         calls_statement(2, std::string("\x03\x07n()\x00\x00\x01\x00\x02\x00\x01\x00\x04\x01n\x00\x01", 18) +
                                std::string("\x03\x02\x00\x03\x00\x00\x02\x01", 8)),
         true},
        {"a level shared before it is read", calls_statement(1, std::string("\x03\x07n()\x00\x00\x02\x01", 10)), false},
        {"a level that would be its own child",
         calls_statement(1, std::string("\x03\x07n()\x00\x00\x01\x00\x02\x00\x01\x00\x04\x01n\x02\x01", 18)), false},
        {"a spelling beyond its text",
         calls_statement(1, std::string("\x03\x07n()\x00\x00\x01\x00\x02\x01\x03\x00\x04\x01n\x00\x01", 18)), false},
        {"a statement", std::string("\x01\x00\x00\x01\x01\x00\x00\x00\x00\x00", 10), true},
        {"a flag of 2", std::string("\x01\x00\x00\x01\x02\x00\x00\x00\x00\x00", 10), false},
        {"more parameters than bytes", std::string("\x01\x7f\x00\x00", 4), false},
        {"a text longer than the bytes", std::string("\x01\x01\x09p\x00\x00\x00", 7), false},
        {"a byte left over", std::string("\x01\x00\x00\x00\x00", 5), false},
    };
    for (const Case& c : cases) EXPECT_EQ(read_function_syntax_record(c.bytes).has_value(), c.reads) << c.name;
}

TEST(MapIndexRecord, APathThatIsNotUtf8CannotBeWritten) {
    ProjectIndex index;
    FunctionDefinition function;
    function.module_name = "m";
    function.name = "f";
    function.path = std::filesystem::path("/p/\xff.py");
    index.functions.emplace("m.f", std::move(function));
    std::string bytes;
    auto status = write_index_record(index, bytes);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error(), "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace quorv::mapping
