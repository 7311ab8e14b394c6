/*
 * Compares rule records built from compiled row tables with the records the JSON reader gives for
 * the same catalogue. The tests load JSON text, stop if it does not parse, and hand both lists to
 * one comparison helper that goes record by record. The built-in catalogue is compared in full,
 * and two data files under the source directory cover rarer shapes. Their row tables are only
 * declared here, so linking this test needs the objects that define them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "build_paths.hpp"
#include "catalogue/builtin_catalogue.hpp"
#include "catalogue/compiled_catalogue.hpp"

using namespace quorv;
using model::RuleMetadata;

namespace quorv::catalogue::compiled {
// The declarations must stay in the namespace that defines the tables, because the linker matches
// them by qualified name.
extern const RuleTable unusual_rule_rows;
extern const RuleTable listless_rule_rows;
}  // namespace quorv::catalogue::compiled

namespace {

std::string source_file(const std::string& relative) {
    // Binary mode keeps line endings as stored. A file that cannot be opened yields an empty
    // string, so a caller learns of it only from the reader's result.
    std::ifstream file(std::string(quorv_test::source_dir) + "/" + relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Record for record, naming the first that differs so a generator fault is easy to find.
void expect_same_records(std::span<const RuleMetadata> compiled, std::span<const RuleMetadata> read) {
    // A failed assertion here leaves this helper but not the calling test, which is why callers
    // check the size again before they index.
    ASSERT_EQ(compiled.size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_TRUE(compiled[i] == read[i]) << "record " << i << " (" << read[i].code << ") differs";
    }
}

TEST(CompiledCatalogue, EqualsTheEmbeddedJsonRecordForRecord) {
    auto read = catalogue::load_rule_catalogue(catalogue::embedded_catalogue_text());
    ASSERT_TRUE(read.has_value()) << read.error();
    // The fixed count has to change whenever a built-in rule is added or removed; without it, two
    // equally shortened lists would still compare equal.
    ASSERT_EQ(read->size(), 510u);
    expect_same_records(catalogue::compiled_rule_catalogue(), *read);

    auto served = catalogue::rule_catalogue();
    ASSERT_TRUE(served.has_value());
    expect_same_records(*served, *read);
}

// Escapes, NULs, non-ASCII text, integer extremes, empty against absent
// lists and null against absent optionals: what the built-in JSON lacks.
TEST(CompiledCatalogue, UnusualValuesMatchTheJsonReader) {
    auto read = catalogue::load_rule_catalogue(source_file("tests/catalogue/data/unusual_rules.json"));
    ASSERT_TRUE(read.has_value()) << read.error();
    auto compiled = catalogue::records_of_rows(catalogue::compiled::unusual_rule_rows);
    expect_same_records(compiled, *read);

    ASSERT_EQ(compiled.size(), 3u);
    using namespace std::string_literals;
    // The s suffix keeps the full length, so the text after the embedded NUL takes part in the
    // comparison.
    EXPECT_EQ(compiled[0].family, "quote \" back \\ tab \t nl \n nul \0 then 7"s);
    // The literal is split after \x01 because a hex escape swallows following hex digits, and the
    // 7 would join it. The escaped question marks prevent trigraphs.
    EXPECT_EQ(compiled[0].slug,
              "\x01"
              "7 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 ?\?= ?\?/");
    const auto& options = compiled[1].options;
    ASSERT_EQ(options.size(), 5u);
    EXPECT_EQ(options[0].default_value, model::RuleOptionValue(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(options[0].minimum_items, std::numeric_limits<std::uint64_t>::max());
    // Option 1 has no default but a present, empty choices list; option 3 is the reverse, so
    // absent and empty must stay distinct.
    EXPECT_EQ(options[1].default_value, std::nullopt);
    EXPECT_EQ(options[1].choices, std::vector<std::string>{});
    EXPECT_EQ(options[3].choices, std::nullopt);
    EXPECT_EQ(options[3].default_value, model::RuleOptionValue(model::RuleOptionList{}));
    EXPECT_EQ(compiled[1].limits[0].value, 4294967295u);
}

// A catalogue without a single list item leaves every list of the table
// empty, which the generated source must still declare.
TEST(CompiledCatalogue, AListlessCatalogueMatchesTheJsonReader) {
    auto read = catalogue::load_rule_catalogue(source_file("tests/catalogue/data/listless_rules.json"));
    ASSERT_TRUE(read.has_value()) << read.error();
    auto compiled = catalogue::records_of_rows(catalogue::compiled::listless_rule_rows);
    expect_same_records(compiled, *read);
    ASSERT_EQ(compiled.size(), 1u);
    EXPECT_TRUE(compiled[0].analyzers.empty());
    EXPECT_TRUE(compiled[0].options.empty());
}

}  // namespace
