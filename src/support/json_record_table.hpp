#pragma once

// A record's fields declared once: each row names a field, the member that
// holds it and the kind that writes and reads its value. The compact writer,
// the value writer and the two readers walk the same rows in the same
// order, so a field added to a table is written and read alike.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/json_cursor.hpp"
#include "support/json_field_reads.hpp"
#include "support/json_member.hpp"
#include "support/json_record.hpp"
#include "support/json_value_read.hpp"
#include "support/result.hpp"

namespace quorv::support::json {

// One field of `Record`. A kind may leave out a form no record of it
// needs; that entry stays null, and a walker of that form must not be given
// the table.
template <class Record>
struct FieldRow {
    std::string_view name;
    // Object form: the key must be present.
    bool required = true;
    void (*write)(std::string& out, const Record& record) = nullptr;
    Value (*value)(const Record& record) = nullptr;
    Status (*read)(Cursor& cursor, Record& record) = nullptr;
    Status (*read_value)(const Value& value, Record& record) = nullptr;
};

enum class Presence { Required, Optional };

// How a table's record reads beyond its fields; see `RecordShape`.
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
    std::uint64_t required = 0;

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

template <class Record, std::size_t N>
constexpr RecordTable<Record, N> record_table(RecordForm form, const FieldRow<Record> (&rows)[N]) {
    static_assert(N <= 64, "the readers mark at most 64 fields");
    RecordTable<Record, N> table{form, {}, {}, 0};
    for (std::size_t i = 0; i < N; ++i) {
        table.rows[i] = rows[i];
        table.names[i] = rows[i].name;
        if (rows[i].required) table.required |= std::uint64_t{1} << i;
    }
    return table;
}

// ---- walking a table ---------------------------------------------------------

// The record as a compact object, every field in table order.
template <class Record, std::size_t N>
void write_record(std::string& out, const RecordTable<Record, N>& table, const Record& record) {
    out += '{';
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) out += ',';
        append_string_literal(out, table.rows[i].name);
        out += ':';
        table.rows[i].write(out, record);
    }
    out += '}';
}

// The record as an object value, every field in table order.
template <class Record, std::size_t N>
Value record_value(const RecordTable<Record, N>& table, const Record& record) {
    Object object;
    for (const FieldRow<Record>& row : table.rows) object.set(std::string(row.name), row.value(record));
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
concept WritesText = requires(std::string& out, const T& item) {
    Kind::write(out, item);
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
    static void write(std::string& out, std::string_view text) { append_string_literal(out, text); }
    static Value value(const std::string& text) { return Value(text); }
    static Status read(Cursor& cursor, std::string& target) { return read_text(cursor, target); }
    static Status read_value(const Value& value, std::string& target);
};

struct FlagKind {
    static void write(std::string& out, bool flag) { out += flag ? "true" : "false"; }
    static Value value(bool flag) { return Value(flag); }
    static Status read(Cursor& cursor, bool& target) { return read_flag(cursor, target); }
    static Status read_value(const Value& value, bool& target);
};

struct U64Kind {
    static void write(std::string& out, std::uint64_t number);
    static Value value(std::uint64_t number) { return Value(number); }
    static Status read(Cursor& cursor, std::uint64_t& target) { return read_u64(cursor, target); }
    static Status read_value(const Value& value, std::uint64_t& target);
};

struct U32Kind {
    static void write(std::string& out, std::uint32_t number) { U64Kind::write(out, number); }
    static Value value(std::uint32_t number) { return Value(number); }
    static Status read(Cursor& cursor, std::uint32_t& target) { return read_u32(cursor, target); }
    static Status read_value(const Value& value, std::uint32_t& target);
};

struct I32Kind {
    static void write(std::string& out, std::int32_t number);
    static Value value(std::int32_t number) { return Value(number); }
};

// Written as a value only: the text writer has one float form.
struct RealKind {
    static Value value(double number) { return Value(number); }
};

// A null or a value of `Kind`.
template <class Kind>
struct OptionalKind {
    template <class T>
    requires WritesText<Kind, T>
    static void write(std::string& out, const std::optional<T>& value) {
        if (value)
            Kind::write(out, *value);
        else
            out += "null";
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
    static void write(std::string& out, const std::vector<T>& items) {
        out += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) out += ',';
            Kind::write(out, items[i]);
        }
        out += ']';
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

// A nested record written and read by its own table.
template <const auto& Table>
struct RecordKind {
    template <class Record>
    static void write(std::string& out, const Record& record) {
        write_record(out, Table, record);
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

// The kind a member's type takes unless its row names another.
template <class T>
struct DefaultKind;
template <>
struct DefaultKind<std::string> {
    using type = TextKind;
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

// The row of the field `name` held by `Member`, written and read by `Kind`.
template <auto Member, class Kind = typename DefaultKind<typename MemberOf<decltype(Member)>::type>::type>
constexpr FieldRow<typename MemberOf<decltype(Member)>::record> field(std::string_view name,
                                                                      Presence presence = Presence::Required) {
    using Record = typename MemberOf<decltype(Member)>::record;
    using T = typename MemberOf<decltype(Member)>::type;
    FieldRow<Record> row{name, presence == Presence::Required};
    if constexpr (WritesText<Kind, T>)
        row.write = [](std::string& out, const Record& record) { Kind::write(out, record.*Member); };
    if constexpr (WritesValue<Kind, T>)
        row.value = [](const Record& record) -> Value { return Kind::value(record.*Member); };
    if constexpr (ReadsText<Kind, T>)
        row.read = [](Cursor& cursor, Record& record) -> Status { return Kind::read(cursor, record.*Member); };
    if constexpr (ReadsValue<Kind, T>)
        row.read_value = [](const Value& value, Record& record) -> Status {
            return Kind::read_value(value, record.*Member);
        };
    return row;
}

}  // namespace quorv::support::json
