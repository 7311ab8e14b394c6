// Records written from their field tables: both key orders at every depth,
// and each kind of value in the form the tree writer gives it.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/json.hpp"
#include "support/json_field_table.hpp"

namespace quorv::support::json {
namespace {

// The fields are declared as b before a, so declared and sorted key order give different texts for
// nested records too.
struct Inner {
    int b = 2;
    bool a = true;
};

// One member for each kind of value the writer handles: text, optional text, lists, an optional
// list, integers, text that may be invalid UTF-8, and nested records.
struct Outer {
    std::string name;
    std::optional<std::string> note;
    std::vector<std::string> tags;
    std::optional<std::vector<std::string>> parts;
    std::uint64_t size = 0;
    std::int32_t offset = 0;
    std::string raw;
    std::vector<Inner> inners;
};

constexpr auto kInnerFields = field_table<Inner>({
    {"b", [](TextWriter& w, const Inner& r) { w.value(r.b); }},
    {"a", [](TextWriter& w, const Inner& r) { w.value(r.a); }},
});

// The entries must stay in the order in which tree_of sets its keys, because the declared-order
// comparison is byte for byte. The raw member goes through lossy_text since its bytes may not be
// valid UTF-8.
constexpr auto kOuterFields = field_table<Outer>({
    {"name", [](TextWriter& w, const Outer& r) { w.value(r.name); }},
    {"note", [](TextWriter& w, const Outer& r) { w.value(r.note); }},
    {"tags", [](TextWriter& w, const Outer& r) { w.value(r.tags); }},
    {"parts", [](TextWriter& w, const Outer& r) { w.value(r.parts); }},
    {"size", [](TextWriter& w, const Outer& r) { w.value(r.size); }},
    {"offset", [](TextWriter& w, const Outer& r) { w.value(r.offset); }},
    {"raw", [](TextWriter& w, const Outer& r) { w.lossy_text(r.raw); }},
    {"inners",
     [](TextWriter& w, const Outer& r) {
         // The nested table is passed without a key order, so the inner records have to follow the
         // order of the writer they are given.
         w.array(r.inners, [](TextWriter& out, const Inner& inner) { out.record(inner, kInnerFields); });
     }},
});

// The same record as a tree, in the declared order.
Value tree_of(const Outer& record) {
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
    // An absent list and an empty one are different values; the first two test records hold one of
    // each.
    object.set("parts", record.parts ? text_array_value(*record.parts) : Value());
    object.set("size", record.size);
    object.set("offset", record.offset);
    object.set("raw", unicode::decode_utf8_lossy(record.raw));
    object.set("inners", std::move(inners));
    return object;
}

TEST(JsonFieldTable, WritesWhatTheTreeWriterWritesInBothKeyOrders) {
    // The records are one with all defaults, one with escapes, the largest 64-bit unsigned number,
    // negative numbers and a stray \xff byte, and one whose raw bytes encode a surrogate, which
    // UTF-8 forbids.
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
        // The canonical writer serves as the reference for sorted keys, as the compact one does
        // for declared order.
        EXPECT_EQ(record_text(record, kOuterFields, KeyOrder::Sorted), write_canonical(tree_of(record)));
    }
}

}  // namespace
}  // namespace quorv::support::json
