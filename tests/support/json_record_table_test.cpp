/*
 * Builds constant field tables for small record types and checks that the writing and reading
 * driven by them agree. Samples go out through write_record and record_value, and come back either
 * through a Cursor over the text or through a parsed tree; both routes reduce their outcome to a
 * string, so one list of cases can judge both. Outer records are written in two key orders and
 * compared with a tree assembled by hand. Later tests cover left-out, computed and framed list
 * fields. The tests share the tables and nothing that changes.
 */
#include "support/json_record_table.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::support::json {
namespace {

// Field order matters twice: the aggregate initialisers below fill the members by position, and
// the array form of a record lists them in the order of the table.
struct Sample {
    std::string name;
    std::optional<std::uint32_t> line;
    bool flag = false;
    std::vector<std::string> tags;

    // Compares all four members, which lets a test check a whole record read back with one
    // EXPECT_EQ.
    friend bool operator==(const Sample&, const Sample&) = default;
};

// The rows fix the order of written keys, of array elements and of the names listed in an
// unknown-field message. Rows without a Presence must be there on reading: `{"flag":true}` fails
// with a missing `name`, while `line` and `tags` may be left out.
constexpr FieldRow<Sample> sample_fields[] = {
    field<&Sample::name>("name"),
    field<&Sample::line>("line", Presence::Optional),
    field<&Sample::flag>("flag"),
    field<&Sample::tags>("tags", Presence::Optional),
};
// The array form may end after `flag`.
constexpr auto lenient_table = record_table({"struct Sample", 3}, sample_fields);
// Same rows and same shortest array length of 3 as the lenient table. The cases below show the
// difference: an unknown key is an error here, and a fifth array element is reported as trailing
// characters instead of as an invalid length.
constexpr auto strict_table = record_table({"struct Sample", 3, true, true}, sample_fields);

// Gives "ok" or the error text, so that a success and a failure can be compared with the same
// expected string. N is deduced from the table.
template <std::size_t N>
std::string read_from_text(std::string_view text, const RecordTable<Sample, N>& table, Sample& out) {
    Cursor cursor(text);
    if (auto read = read_record(cursor, table, out); !read) return read.error();
    // Asked after the record has been read, so that text left over behind a complete record also
    // counts as a failure.
    if (auto finished = cursor.finish(); !finished) return finished.error();
    return "ok";
}

template <std::size_t N>
std::string read_from_value(std::string_view text, const RecordTable<Sample, N>& table, Sample& out) {
    // The whole text becomes a tree first, so a syntax error ends here before the table is looked
    // at. No finish step is needed, because parse itself rejects text behind the value.
    auto value = parse(text);
    if (!value) return value.error();
    if (auto read = read_value_record(*value, table, out); !read) return read.error();
    return "ok";
}

TEST(JsonRecordTable, WritersFollowTheTableAndReadersReadTheirText) {
    // Each member differs from its default, so a field that a reader skipped would show in the
    // comparison. The quote in the name makes the text depend on escaping.
    const Sample sample{"a\"b", 7, true, {"x", "y"}};
    std::string text;
    write_record(text, lenient_table, sample);
    EXPECT_EQ(text, R"({"name":"a\"b","line":7,"flag":true,"tags":["x","y"]})");
    EXPECT_EQ(write_compact(record_value(lenient_table, sample)), text);
    Sample from_text;
    Sample from_value;
    // The strict table reads what the lenient one wrote, which proves that the writer emits no key
    // the rows don't know.
    EXPECT_EQ(read_from_text(text, strict_table, from_text), "ok");
    EXPECT_EQ(read_from_value(text, strict_table, from_value), "ok");
    EXPECT_EQ(from_text, sample);
    EXPECT_EQ(from_value, sample);

    std::string empty;
    // An empty optional and an empty list are still written, as null and []. Presence::Optional
    // concerns reading and doesn't drop the key on writing.
    write_record(empty, lenient_table, Sample{});
    EXPECT_EQ(empty, R"({"name":"","line":null,"flag":false,"tags":[]})");
}

// The text reader and the value reader accept the same records and word the
// same problems; the text reader adds the position.
TEST(JsonRecordTable, BothReadersAgree) {
    // What each "ok" case must give. `flag` is true, unlike its default, while `line` and `tags`
    // stay empty whether a case leaves them out or spells null.
    const Sample plain{"a", std::nullopt, true, {}};
    // Outcomes carry no position, since the value reader has none to give. The number cases sit
    // just outside the range of u32: -1 lies below 0, and 4294967296 is one more than the maximum
    // 4294967295. For arrays, 2 elements are too few, 3 are enough and 5 are too many for four
    // rows.
    const struct {
        bool strict;
        std::string text;
        std::string outcome;
    } cases[] = {
        {false, R"({"flag":true,"name":"a"})", "ok"},
        {false, R"({"name":"a","flag":true,"other":[1]})", "ok"},
        {true, R"({"name":"a","flag":true,"other":[1]})",
         "unknown field `other`, expected one of `name`, `line`, `flag`, `tags`"},
        {false, R"({"flag":true})", "missing field `name`"},
        {false, R"(["a",null,true])", "ok"},
        {false, R"(["a",null])", "invalid length 2, expected struct Sample with 4 elements"},
        {false, R"(["a",null,true,[],1])", "invalid length 5, expected fewer elements in array"},
        {true, R"(["a",null,true,[],1])", "trailing characters"},
        {false, R"({"name":1,"flag":true})", "invalid type: integer `1`, expected a string"},
        {false, R"({"name":"a","line":-1,"flag":true})", "invalid value: integer `-1`, expected u32"},
        {false, R"({"name":"a","line":4294967296,"flag":true})", "invalid value: integer `4294967296`, expected u32"},
        {false, R"({"name":"a","flag":true,"tags":["x",2]})", "invalid type: integer `2`, expected a string"},
        {false, R"("a")", "invalid type: string \"a\", expected struct Sample"},
    };
    for (const auto& c : cases) {
        // Fresh records for each case and each reader, so nothing read earlier can make a later
        // comparison pass.
        Sample from_text;
        Sample from_value;
        const std::string by_text = c.strict ? read_from_text(c.text, strict_table, from_text)
                                             : read_from_text(c.text, lenient_table, from_text);
        const std::string by_value = c.strict ? read_from_value(c.text, strict_table, from_value)
                                              : read_from_value(c.text, lenient_table, from_value);
        EXPECT_EQ(by_value, c.outcome) << c.text;
        // A prefix test, because the text reader puts the position behind the shared wording. The
        // value reader must match exactly.
        EXPECT_TRUE(by_text.starts_with(c.outcome)) << c.text << ": " << by_text;
        // The records are compared after a success alone; what a failed read leaves in them is not
        // pinned down.
        if (c.outcome == "ok") {
            EXPECT_EQ(from_text, plain) << c.text;
            EXPECT_EQ(from_value, plain) << c.text;
        }
    }
}

// Written rows: both key orders at every depth, and each kind of value in
// the form the tree writer gives it.
struct Inner {
    // Declared as b before a, the reverse of sorted order, so the two key orders give different
    // text inside the nested records as well.
    int b = 2;
    bool a = true;
};

struct Outer {
    std::string name;
    std::optional<std::string> note;
    std::vector<std::string> tags;
    // Has three states to tell apart: no list is written as null, an empty list as [], and a
    // filled one as its elements.
    std::optional<std::vector<std::string>> parts;
    std::uint64_t size = 0;
    std::int32_t offset = 0;
    std::string raw;
    std::vector<Inner> inners;
};

// Must stand before kOuterFields, whose last row writes its elements through this table.
constexpr auto kInnerFields = record_table<Inner>({
    {"b", [](TextWriter& w, const Inner& r) { w.value(r.b); }},
    {"a", [](TextWriter& w, const Inner& r) { w.value(r.a); }},
});

// Each row pairs a key with a captureless function that writes the value alone; the key and the
// commas come from the record writer. `raw` goes through lossy_text because its bytes need not be
// valid UTF-8.
constexpr auto kOuterFields = record_table<Outer>({
    {"name", [](TextWriter& w, const Outer& r) { w.value(r.name); }},
    {"note", [](TextWriter& w, const Outer& r) { w.value(r.note); }},
    {"tags", [](TextWriter& w, const Outer& r) { w.value(r.tags); }},
    {"parts", [](TextWriter& w, const Outer& r) { w.value(r.parts); }},
    {"size", [](TextWriter& w, const Outer& r) { w.value(r.size); }},
    {"offset", [](TextWriter& w, const Outer& r) { w.value(r.offset); }},
    {"raw", [](TextWriter& w, const Outer& r) { w.lossy_text(r.raw); }},
    {"inners",
     [](TextWriter& w, const Outer& r) {
         // No key order is named here, yet the sorted comparison below expects sorted keys in the
         // inner records too, so the order has to reach them through the writer passed along.
         w.array(r.inners, [](TextWriter& out, const Inner& inner) { out.record(inner, kInnerFields); });
     }},
});

// The same record as a tree, in the declared order.
Value tree_of(const Outer& record) {
    // Keys are set in the same order as the rows of kInnerFields and kOuterFields. A row added or
    // moved there needs the same change here, or the declared comparison fails.
    Array inners;
    for (const Inner& inner : record.inners) {
        Object object;
        object.set("b", inner.b);
        object.set("a", inner.a);
        inners.emplace_back(std::move(object));
    }
    Object object;
    object.set("name", record.name);
    object.set("note", optional_text_value(record.note));
    object.set("tags", text_array_value(record.tags));
    // A default Value stands for null, which keeps a missing list apart from an empty one.
    object.set("parts", record.parts ? text_array_value(*record.parts) : Value());
    object.set("size", record.size);
    object.set("offset", record.offset);
    // Decoded before it enters the tree, to match what lossy_text does for the same bytes.
    object.set("raw", unicode::decode_utf8_lossy(record.raw));
    object.set("inners", std::move(inners));
    return object;
}

TEST(JsonRecordTable, WritesWhatTheTreeWriterWritesInBothKeyOrders) {
    // The first record is all defaults. The second has a quote, a line feed, a control character,
    // the largest 64-bit unsigned number and a stray 0xff byte. The third holds an encoded
    // surrogate, which UTF-8 doesn't allow.
    const std::vector<Outer> cases{
        {},
        {"a \"quoted\"\n\x01 name",
         "caf\xc3\xa9",
         {"x", ""},
         std::vector<std::string>{},
         18446744073709551615u,
         -7,
         "bad \xff byte",
         {{1, false}, {-3, true}}},
        {"", std::nullopt, {}, std::vector<std::string>{"p"}, 0, 0, "\xed\xa0\x80", {}},
    };
    for (const Outer& record : cases) {
        EXPECT_EQ(record_text(record, kOuterFields, KeyOrder::Declared), write_compact(tree_of(record)));
        // Sorting moves `inners` from last to first and puts `a` before `b` inside it, so a writer
        // that sorted the outer level alone would fail.
        EXPECT_EQ(record_text(record, kOuterFields, KeyOrder::Sorted), write_canonical(tree_of(record)));
    }
}

// A left-out field takes its comma with it wherever it stands; a computed
// field is written like a member.
struct Shown {
    std::optional<std::string> note;
    std::string name;
};

// Passed as a template argument in the table, so it has to be a plain function and not a capturing
// lambda. It counts bytes, not characters.
std::uint64_t name_length(const Shown& shown) { return shown.name.size(); }

// `note` is declared first but sorts last. Leaving it out therefore tests for a stray comma at the
// front in one order and at the end in the other.
constexpr FieldRow<Shown> shown_fields[] = {
    field<&Shown::note>("note", Presence::LeftOutWhenAbsent),
    field<&Shown::name>("name"),
    computed<Shown, name_length>("length"),
};
constexpr auto shown_table = record_table(shown_fields);

TEST(JsonRecordTable, LeavesOutAbsentFieldsAndWritesComputedOnesInEveryForm) {
    const struct {
        Shown shown;
        std::string declared;
        std::string sorted;
    } cases[] = {
        {{std::nullopt, "ab"}, R"({"name":"ab","length":2})", R"({"length":2,"name":"ab"})"},
        {{"x", ""}, R"({"note":"x","name":"","length":0})", R"({"length":0,"name":"","note":"x"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(record_text(c.shown, shown_table, KeyOrder::Declared), c.declared);
        EXPECT_EQ(record_text(c.shown, shown_table, KeyOrder::Sorted), c.sorted);
        // The tree form must drop the absent key as well, instead of holding it with a null.
        EXPECT_EQ(write_compact(record_value(shown_table, c.shown)), c.declared);
    }
}

struct Listing {
    std::vector<Sample> samples;
};

// The element kind takes strict_table as a template argument, so that table must stay a
// compile-time constant. Elements are read by its strict rules.
constexpr auto listing_table = record_table<Listing>({
    field<&Listing::samples, FramedListKind<RecordKind<strict_table>>>("samples"),
});

// A framed list has a line feed before every element and before its
// closing bracket, and nowhere else; it reads back as any list does.
TEST(JsonRecordTable, FramedListsWriteOneElementALineAndReadBack) {
    // The line feed inside the name is written as an escape, so the raw line feeds in the text
    // come from the framing alone: three elements give four of them, and an empty list gives one.
    const Sample a{"a\nb", 1, true, {"x"}};
    const Sample b{"b", std::nullopt, false, {}};
    const struct {
        std::vector<Sample> samples;
        std::string text;
    } cases[] = {
        {{}, "{\"samples\":[\n]}"},
        {{a}, "{\"samples\":[\n{\"name\":\"a\\nb\",\"line\":1,\"flag\":true,\"tags\":[\"x\"]}\n]}"},
        {{a, b, a},
         "{\"samples\":[\n{\"name\":\"a\\nb\",\"line\":1,\"flag\":true,\"tags\":[\"x\"]},"
         "\n{\"name\":\"b\",\"line\":null,\"flag\":false,\"tags\":[]},"
         "\n{\"name\":\"a\\nb\",\"line\":1,\"flag\":true,\"tags\":[\"x\"]}\n]}"},
    };
    for (const auto& c : cases) {
        std::string text;
        write_record(text, listing_table, Listing{c.samples});
        EXPECT_EQ(text, c.text);
        Listing read;
        Cursor cursor(text);
        // Stops the test on a failed read, as comparing a half-read list would say nothing useful.
        ASSERT_TRUE(read_record(cursor, listing_table, read)) << text;
        EXPECT_EQ(read.samples, c.samples);
    }
}

}  // namespace
}  // namespace quorv::support::json
