#pragma once

// A record's fields declared once: each row names a field, the member that
// holds it (or how the field is computed from the record) and the kind that
// writes and reads its value. Every writer and reader walks the same rows,
// so a field added to a table is written and read alike. A table knows both
// of its key orders: the declared one and the byte-wise one a canonical
// document writes at every depth.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "support/json.hpp"
#include "support/json_cursor.hpp"
#include "support/json_field_reads.hpp"
#include "support/json_framing.hpp"
#include "support/json_record.hpp"
#include "support/json_value_read.hpp"
#include "support/result.hpp"
#include "support/unicode.hpp"

namespace quorv::support::json {

enum class KeyOrder { Declared, Sorted };

// The record and value types of a pointer to a data member.
template <class Member>
struct MemberOf;
template <class Record, class T>
struct MemberOf<T Record::*> {
    using record = Record;
    using type = T;
};

class TextWriter;

// One field of `Record`. A row may leave out a form no record of it needs
// (a record only written has no readers); that entry stays null, and a
// walker of that form must not be given the table.
template <class Record>
struct FieldRow {
    std::string_view name;
    void (*write)(TextWriter& writer, const Record& record) = nullptr;
    // Object form: the key must be present.
    bool required = true;
    // When set and false for a record, its key is left out of the object.
    bool (*written)(const Record& record) = nullptr;
    Value (*value)(const Record& record) = nullptr;
    Status (*read)(Cursor& cursor, Record& record) = nullptr;
    Status (*read_value)(const Value& value, Record& record) = nullptr;
};

enum class Presence {
    Required,
    // May be missing when read.
    Optional,
    // An optional member: may be missing when read, left out when it holds
    // no value.
    LeftOutWhenAbsent,
};

// How a table's record reads beyond its fields; see `RecordShape`. A table
// only written needs none of it.
struct RecordForm {
    // "struct Fault"; the short-array problem adds " with N elements".
    std::string_view expecting;
    // The leading elements the array form needs; every field when absent.
    std::optional<std::size_t> minimum_elements = std::nullopt;
    bool reject_unknown = false;
    bool surplus_as_trailing = false;
};

template <class Record, std::size_t N>
struct RecordTable {
    RecordForm form;
    std::array<FieldRow<Record>, N> rows;
    std::array<std::string_view, N> names;
    // Positions in `rows` in byte-wise name order.
    std::array<std::size_t, N> sorted;
    std::uint64_t required = 0;
    // A row may leave its key out; the writers test each row only then.
    bool leaves_out = false;

    const FieldRow<Record>& row(std::size_t i, KeyOrder order) const {
        return rows[order == KeyOrder::Sorted ? sorted[i] : i];
    }

    RecordShape shape() const {
        return RecordShape{.expecting = form.expecting,
                           .length_text = {},
                           .fields = names,
                           .required = required,
                           .minimum_elements = form.minimum_elements.value_or(N),
                           .reject_unknown = form.reject_unknown,
                           .surplus_as_trailing = form.surplus_as_trailing};
    }
};

// The table of `rows`; a name declared twice, or a row of a table read back
// without a reader, fails the build.
template <class Record, std::size_t N>
consteval RecordTable<Record, N> record_table(RecordForm form, const FieldRow<Record> (&rows)[N]) {
    static_assert(N <= 64, "the readers mark at most 64 fields");
    RecordTable<Record, N> table{form, {}, {}, {}, 0, false};
    for (std::size_t i = 0; i < N; ++i) {
        table.rows[i] = rows[i];
        table.names[i] = rows[i].name;
        table.sorted[i] = i;
        if (rows[i].required) table.required |= std::uint64_t{1} << i;
        if (rows[i].written) table.leaves_out = true;
        if (!form.expecting.empty() && !rows[i].read && !rows[i].read_value) throw "a field read back has no reader";
    }
    for (std::size_t i = 1; i < N; ++i)
        for (std::size_t j = i; j > 0 && rows[table.sorted[j]].name <= rows[table.sorted[j - 1]].name; --j) {
            if (rows[table.sorted[j]].name == rows[table.sorted[j - 1]].name) throw "a field is declared twice";
            std::swap(table.sorted[j], table.sorted[j - 1]);
        }
    return table;
}

// A table only written.
template <class Record, std::size_t N>
consteval RecordTable<Record, N> record_table(const FieldRow<Record> (&rows)[N]) {
    return record_table(RecordForm{}, rows);
}

// Appends values to one text buffer, every record in its key order.
class TextWriter {
public:
    explicit TextWriter(std::string& out, KeyOrder order = KeyOrder::Declared) : out_(out), order_(order) {}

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
    void record(const Record& record, const RecordTable<Record, N>& table) {
        out_ += '{';
        if (!table.leaves_out) {
            for (std::size_t i = 0; i < N; ++i) {
                if (i > 0) out_ += ',';
                field(table.row(i, order_), record);
            }
        } else {
            bool first = true;
            for (std::size_t i = 0; i < N; ++i) {
                const FieldRow<Record>& row = table.row(i, order_);
                if (row.written && !row.written(record)) continue;
                if (!first) out_ += ',';
                first = false;
                field(row, record);
            }
        }
        out_ += '}';
    }

    // The array form of a record: every field, in declared order, the form
    // `read_record` reads by position. A table that leaves keys out has no
    // such form.
    template <class Record, std::size_t N>
    void elements(const Record& record, const RecordTable<Record, N>& table) {
        out_ += '[';
        for (std::size_t i = 0; i < N; ++i) {
            if (i > 0) out_ += ',';
            table.rows[i].write(*this, record);
        }
        out_ += ']';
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
    template <class Record>
    void field(const FieldRow<Record>& row, const Record& record) {
        append_string_literal(out_, row.name);
        out_ += ':';
        row.write(*this, record);
    }

    std::string& out_;
    KeyOrder order_;
};

// ---- walking a table ---------------------------------------------------------

// The record as a compact object, every field in declared order.
template <class Record, std::size_t N>
void write_record(std::string& out, const RecordTable<Record, N>& table, const Record& record) {
    TextWriter(out).record(record, table);
}

// The text of one record, nested records in the same key order.
template <class Record, std::size_t N>
std::string record_text(const Record& record, const RecordTable<Record, N>& table, KeyOrder order) {
    std::string out;
    TextWriter(out, order).record(record, table);
    return out;
}

// The record as an object value, every field in declared order.
template <class Record, std::size_t N>
Value record_value(const RecordTable<Record, N>& table, const Record& record) {
    Object object;
    for (const FieldRow<Record>& row : table.rows)
        if (!row.written || row.written(record)) object.set(std::string(row.name), row.value(record));
    return Value(std::move(object));
}

template <class Record, std::size_t N>
Status read_record(Cursor& cursor, const RecordTable<Record, N>& table, Record& record) {
    return read_record(cursor, table.shape(),
                       [&](std::size_t field) { return table.rows[field].read(cursor, record); });
}

template <class Record, std::size_t N>
Status read_value_record(const Value& value, const RecordTable<Record, N>& table, Record& record) {
    return read_value_record(value, table.shape(), [&](std::size_t field, const Value& member) {
        return table.rows[field].read_value(member, record);
    });
}

// ---- kinds -------------------------------------------------------------------

// What a kind does for values of `T`.
template <class Kind, class T>
concept WritesText = requires(TextWriter& writer, const T& item) {
    Kind::write(writer, item);
};
template <class Kind, class T>
concept WritesValue = requires(const T& item) {
    Kind::value(item);
};
template <class Kind, class T>
concept ReadsText = requires(Cursor& cursor, T& item) {
    Kind::read(cursor, item);
};
template <class Kind, class T>
concept ReadsValue = requires(const Value& value, T& item) {
    Kind::read_value(value, item);
};

struct TextKind {
    static void write(TextWriter& writer, std::string_view text) { append_string_literal(writer.out(), text); }
    static Value value(std::string_view text) { return Value(text); }
    static Value value(const std::string& text) { return Value(text); }
    static Value value(std::string&& text) { return Value(std::move(text)); }
    static Status read(Cursor& cursor, std::string& target) { return read_text(cursor, target); }
    static Status read_value(const Value& value, std::string& target);
};

struct FlagKind {
    static void write(TextWriter& writer, bool flag) { writer.value(flag); }
    static Value value(bool flag) { return Value(flag); }
    static Status read(Cursor& cursor, bool& target) { return read_flag(cursor, target); }
    static Status read_value(const Value& value, bool& target);
};

struct U64Kind {
    static void write(TextWriter& writer, std::uint64_t number) { writer.value(number); }
    static Value value(std::uint64_t number) { return Value(number); }
    static Status read(Cursor& cursor, std::uint64_t& target) { return read_u64(cursor, target); }
    static Status read_value(const Value& value, std::uint64_t& target);
};

struct U32Kind {
    static void write(TextWriter& writer, std::uint32_t number) { writer.value(number); }
    static Value value(std::uint32_t number) { return Value(number); }
    static Status read(Cursor& cursor, std::uint32_t& target) { return read_u32(cursor, target); }
    static Status read_value(const Value& value, std::uint32_t& target);
};

struct I32Kind {
    static void write(TextWriter& writer, std::int32_t number) { writer.value(number); }
    static Value value(std::int32_t number) { return Value(number); }
    static Status read(Cursor& cursor, std::int32_t& target) { return read_i32(cursor, target); }
};

// Written as a value only: the text writer has one float form.
struct RealKind {
    static Value value(double number) { return Value(number); }
};

// A value computed as a tree.
struct TreeKind {
    static Value value(const Value& tree) { return tree; }
    static Value value(Value&& tree) { return std::move(tree); }
};

// A null or a value of `Kind`.
template <class Kind>
struct OptionalKind {
    template <class T>
    requires WritesText<Kind, T>
    static void write(TextWriter& writer, const std::optional<T>& value) {
        if (value)
            Kind::write(writer, *value);
        else
            writer.null();
    }
    template <class T>
    requires WritesValue<Kind, T>
    static Value value(const std::optional<T>& value) { return value ? Kind::value(*value) : Value(nullptr); }
    template <class T>
    requires ReadsText<Kind, T>
    static Status read(Cursor& cursor, std::optional<T>& target) {
        return read_nullable(cursor, target, [](Cursor& at, T& value) { return Kind::read(at, value); });
    }
    template <class T>
    requires ReadsValue<Kind, T>
    static Status read_value(const Value& value, std::optional<T>& target) {
        if (value.is_null()) {
            target.reset();
            return {};
        }
        T read{};
        if (auto status = Kind::read_value(value, read); !status) return status;
        target = std::move(read);
        return {};
    }
};

// An array of values of `Kind`; the target changes only when every element
// was read.
template <class Kind>
struct ListKind {
    template <class T>
    requires WritesText<Kind, T>
    static void write(TextWriter& writer, const std::vector<T>& items) {
        writer.array(items, [](TextWriter& out, const T& item) { Kind::write(out, item); });
    }
    template <class T>
    requires WritesValue<Kind, T>
    static Value value(const std::vector<T>& items) {
        Array array;
        array.reserve(items.size());
        for (const T& item : items) array.push_back(Kind::value(item));
        return Value(std::move(array));
    }
    template <class T>
    requires ReadsText<Kind, T>
    static Status read(Cursor& cursor, std::vector<T>& target) {
        std::vector<T> items;
        auto read = read_list(cursor, [&]() -> Status {
            T item{};
            if (auto one = Kind::read(cursor, item); !one) return one;
            items.push_back(std::move(item));
            return {};
        });
        if (!read) return read;
        target = std::move(items);
        return {};
    }
    template <class T>
    requires ReadsValue<Kind, T>
    static Status read_value(const Value& value, std::vector<T>& target) {
        if (!value.is_array()) return fail(invalid_type(describe_value(value), "a sequence"));
        std::vector<T> items;
        items.reserve(value.as_array().size());
        for (const Value& element : value.as_array()) {
            T item{};
            if (auto one = Kind::read_value(element, item); !one) return one;
            items.push_back(std::move(item));
        }
        target = std::move(items);
        return {};
    }
};

// A list written framed, one element a line, and read as any list: a
// host decodes only the elements it reads.
template <class Kind>
struct FramedListKind : ListKind<Kind> {
    template <class T>
    requires WritesText<Kind, T>
    static void write(TextWriter& writer, const std::vector<T>& items) {
        append_framed_array(writer.out(), items, [&writer](const T& item) { Kind::write(writer, item); });
    }
};

// A nested record written and read by its own table.
template <const auto& Table>
struct RecordKind {
    template <class Record>
    static void write(TextWriter& writer, const Record& record) {
        writer.record(record, Table);
    }
    template <class Record>
    static Value value(const Record& record) {
        return record_value(Table, record);
    }
    template <class Record>
    static Status read(Cursor& cursor, Record& target) {
        return read_record(cursor, Table, target);
    }
    template <class Record>
    static Status read_value(const Value& value, Record& target) {
        return read_value_record(value, Table, target);
    }
};

// A nested record written in its array form, read in either form.
template <const auto& Table>
struct ElementsKind {
    static_assert(!Table.leaves_out, "a record written by position cannot leave a field out");
    template <class Record>
    static void write(TextWriter& writer, const Record& record) {
        writer.elements(record, Table);
    }
    template <class Record>
    static Status read(Cursor& cursor, Record& target) {
        return read_record(cursor, Table, target);
    }
};

// A value only written, as `TextWriter::value` writes it.
struct WrittenKind {
    template <class T>
    static void write(TextWriter& writer, const T& value) {
        writer.value(value);
    }
};

// The kind a member's type takes unless its row names another.
template <class T>
struct DefaultKind {
    using type = WrittenKind;
};
template <>
struct DefaultKind<std::string> {
    using type = TextKind;
};
template <>
struct DefaultKind<std::string_view> {
    using type = TextKind;
};
template <>
struct DefaultKind<Value> {
    using type = TreeKind;
};
template <>
struct DefaultKind<bool> {
    using type = FlagKind;
};
template <>
struct DefaultKind<std::uint64_t> {
    using type = U64Kind;
};
template <>
struct DefaultKind<std::uint32_t> {
    using type = U32Kind;
};
template <>
struct DefaultKind<std::int32_t> {
    using type = I32Kind;
};
template <>
struct DefaultKind<double> {
    using type = RealKind;
};
template <class T>
struct DefaultKind<std::optional<T>> {
    using type = OptionalKind<typename DefaultKind<T>::type>;
};
template <>
struct DefaultKind<std::vector<std::string>> {
    using type = ListKind<TextKind>;
};

// The row of `name` whose value `Get(record)` gives, written and read by
// `Kind`; `Get` returns a reference to read into, else only writes are
// made.
template <class Record, auto Get, class Kind>
constexpr FieldRow<Record> row_of(std::string_view name, Presence presence) {
    using T = std::remove_cvref_t<decltype(Get(std::declval<const Record&>()))>;
    FieldRow<Record> row{name, nullptr, presence == Presence::Required};
    if constexpr (WritesText<Kind, T>)
        row.write = [](TextWriter& writer, const Record& record) { Kind::write(writer, Get(record)); };
    if constexpr (WritesValue<Kind, T>)
        row.value = [](const Record& record) -> Value { return Kind::value(Get(record)); };
    using Got = decltype(Get(std::declval<Record&>()));
    if constexpr (std::is_lvalue_reference_v<Got> && !std::is_const_v<std::remove_reference_t<Got>>) {
        if constexpr (ReadsText<Kind, T>)
            row.read = [](Cursor& cursor, Record& record) -> Status { return Kind::read(cursor, Get(record)); };
        if constexpr (ReadsValue<Kind, T>)
            row.read_value = [](const Value& value, Record& record) -> Status {
                return Kind::read_value(value, Get(record));
            };
    }
    if constexpr (requires(const T& item) { item.has_value(); }) {
        if (presence == Presence::LeftOutWhenAbsent)
            row.written = [](const Record& record) -> bool { return Get(record).has_value(); };
    } else if (presence == Presence::LeftOutWhenAbsent) {
        throw "only a value that may be absent can be left out";
    }
    return row;
}

template <auto Member>
struct MemberAccess {
    template <class Record>
    constexpr auto& operator()(Record& record) const {
        return record.*Member;
    }
};

// The row of the field `name` held by `Member`.
template <auto Member, class Kind = typename DefaultKind<typename MemberOf<decltype(Member)>::type>::type>
constexpr FieldRow<typename MemberOf<decltype(Member)>::record> field(std::string_view name,
                                                                      Presence presence = Presence::Required) {
    return row_of<typename MemberOf<decltype(Member)>::record, MemberAccess<Member>{}, Kind>(name, presence);
}

// The row of the field `name` computed from the record by `Get`, written
// only.
template <class Record, auto Get,
          class Kind = typename DefaultKind<std::remove_cvref_t<decltype(Get(std::declval<const Record&>()))>>::type>
constexpr FieldRow<Record> computed(std::string_view name, Presence presence = Presence::Required) {
    return row_of<Record, Get, Kind>(name, presence);
}

}  // namespace quorv::support::json
