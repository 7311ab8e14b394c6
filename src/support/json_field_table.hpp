#pragma once

// Records written straight as compact JSON text, without a tree: each
// record type declares its fields once, as a table of keys with how each
// value is written, and one writer walks the table in the order declared
// or in byte-wise key order (the canonical form).

#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "support/json.hpp"
#include "support/json_member.hpp"
#include "support/unicode.hpp"

namespace quorv::support::json {

enum class KeyOrder { Declared, Sorted };

class TextWriter;

template <class Record>
struct Field {
    std::string_view key;
    void (*write)(TextWriter& writer, const Record& record);
};

template <class Record, std::size_t N>
struct FieldTable {
    std::array<Field<Record>, N> fields;
    // Positions in `fields` in byte-wise key order.
    std::array<std::size_t, N> sorted;
};

// The table of `fields`; a repeated key fails the build.
template <class Record, std::size_t N>
consteval FieldTable<Record, N> field_table(const Field<Record> (&fields)[N]) {
    FieldTable<Record, N> table{};
    for (std::size_t i = 0; i < N; ++i) {
        table.fields[i] = fields[i];
        table.sorted[i] = i;
    }
    for (std::size_t i = 1; i < N; ++i)
        for (std::size_t j = i; j > 0 && fields[table.sorted[j]].key <= fields[table.sorted[j - 1]].key; --j) {
            if (fields[table.sorted[j]].key == fields[table.sorted[j - 1]].key) throw "a key is declared twice";
            std::swap(table.sorted[j], table.sorted[j - 1]);
        }
    return table;
}

// Appends values to one text buffer, nested records in its key order.
class TextWriter {
public:
    TextWriter(std::string& out, KeyOrder order) : out_(out), order_(order) {}

    std::string& out() { return out_; }
    KeyOrder order() const { return order_; }

    void null() { out_ += "null"; }

    // Booleans, integers, texts, absent-or-present values and lists of them.
    template <class T>
    void value(const T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            out_ += value ? "true" : "false";
        } else if constexpr (std::is_integral_v<T>) {
            fmt::format_to(std::back_inserter(out_), "{}", value);
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            append_string_literal(out_, std::string_view(value));
        } else if constexpr (requires {
                                 value.has_value();
                                 *value;
                             }) {
            if (value)
                this->value(*value);
            else
                null();
        } else {
            array(value, [](TextWriter& writer, const auto& item) { writer.value(item); });
        }
    }

    // A text that may hold bytes that are not UTF-8, each bad sequence
    // written as U+FFFD.
    void lossy_text(std::string_view text) {
        if (unicode::is_valid_utf8(text))
            append_string_literal(out_, text);
        else
            append_string_literal(out_, unicode::decode_utf8_lossy(text));
    }

    template <class Record, std::size_t N>
    void record(const Record& record, const FieldTable<Record, N>& table) {
        out_ += '{';
        for (std::size_t i = 0; i < N; ++i) {
            const Field<Record>& field = table.fields[order_ == KeyOrder::Sorted ? table.sorted[i] : i];
            if (i > 0) out_ += ',';
            append_string_literal(out_, field.key);
            out_ += ':';
            field.write(*this, record);
        }
        out_ += '}';
    }

    // An array of `items`, each written by `write(writer, item)`.
    template <class Items, class Write>
    void array(const Items& items, Write&& write) {
        out_ += '[';
        bool first = true;
        for (const auto& item : items) {
            if (!first) out_ += ',';
            first = false;
            write(*this, item);
        }
        out_ += ']';
    }

private:
    std::string& out_;
    KeyOrder order_;
};

// The field `key` whose value is the record's `Member`, written as
// `TextWriter::value` writes it.
template <auto Member>
constexpr Field<typename MemberOf<decltype(Member)>::record> member(std::string_view key) {
    using Record = typename MemberOf<decltype(Member)>::record;
    return {key, [](TextWriter& writer, const Record& record) { writer.value(record.*Member); }};
}

// The text of one record.
template <class Record, std::size_t N>
std::string record_text(const Record& record, const FieldTable<Record, N>& table, KeyOrder order) {
    std::string out;
    TextWriter writer(out, order);
    writer.record(record, table);
    return out;
}

}  // namespace quorv::support::json
