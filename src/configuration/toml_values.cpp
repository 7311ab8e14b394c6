/*
 * Converts parsed TOML trees into setting values, JSON, string lists and text, and compares them.
 * The tree walks switch on the node type and recurse for tables and arrays, so they go as deep as
 * the document nests. setting_value_of and setting_table_of call each other, as do
 * toml_values_equal and its table and array helpers. A toml::table iterates in sorted key order,
 * and the comparison and key listing rely on this. parse_toml_document turns the library's parse
 * exception into a failed result.
 */
#include "configuration/toml_values.hpp"

#include <sstream>

#include <fmt/format.h>

#include "support/unicode.hpp"

namespace quorv::configuration {

namespace {

// Works only after toml_values_equal has matched both types: `as<T>()` gives a null pointer for
// another type, and the result is dereferenced unchecked.
template <class T>
bool scalar_equal(const toml::node& a, const toml::node& b) {
    return a.as<T>()->get() == b.as<T>()->get();
}

bool tables_equal(const toml::table& a, const toml::table& b) {
    if (a.size() != b.size()) return false;
    auto left = a.begin();
    auto right = b.begin();
    // Walking both tables in step works because each iterates in key order, so equal keys stand at
    // equal positions however the source was written. The size check above keeps `right` from
    // running past its end.
    for (; left != a.end(); ++left, ++right) {
        if (left->first.str() != right->first.str() || !toml_values_equal(left->second, right->second)) return false;
    }
    return true;
}

bool arrays_equal(const toml::array& a, const toml::array& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!toml_values_equal(a[i], b[i])) return false;
    }
    return true;
}

// Uses the library's stream output, so a date becomes text such as 1979-05-27. The DateTime
// wrapper keeps it distinct from a plain string.
template <class DateTime>
model::SettingValue date_time_setting(const DateTime& value) {
    std::ostringstream out;
    out << value;
    return {model::SettingValue::DateTime{out.str()}};
}

}  // namespace

model::SettingValue setting_value_of(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::table: return {setting_table_of(*node.as_table())};
        case toml::node_type::array: {
            model::SettingValue::Array items;
            items.reserve(node.as_array()->size());
            for (const toml::node& item : *node.as_array()) items.push_back(setting_value_of(item));
            return {std::move(items)};
        }
        case toml::node_type::string: return {node.as_string()->get()};
        case toml::node_type::integer: return {node.as_integer()->get()};
        case toml::node_type::floating_point: return {node.as_floating_point()->get()};
        case toml::node_type::boolean: return {node.as_boolean()->get()};
        case toml::node_type::date: return date_time_setting(node.as_date()->get());
        case toml::node_type::time: return date_time_setting(node.as_time()->get());
        case toml::node_type::date_time: return date_time_setting(node.as_date_time()->get());
        case toml::node_type::none: break;
    }
    // Reached for a node without a type, which yields an empty table rather than an error.
    return {model::SettingValue::Table{}};
}

model::SettingValue::Table setting_table_of(const toml::table& table) {
    model::SettingValue::Table entries;
    for (const auto& [key, value] : table) entries.emplace(std::string(key.str()), setting_value_of(value));
    return entries;
}

support::Result<toml::table> parse_toml_document(std::string_view text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& error) {
        const auto& begin = error.source().begin;
        return support::fail(fmt::format("{} at line {} column {}", error.description(), begin.line, begin.column));
    }
}

bool toml_values_equal(const toml::node& a, const toml::node& b) {
    // Types are compared first, so the integer 1 and the float 1.0 differ. This also makes the
    // unchecked casts below valid.
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case toml::node_type::table: return tables_equal(*a.as_table(), *b.as_table());
        case toml::node_type::array: return arrays_equal(*a.as_array(), *b.as_array());
        case toml::node_type::string: return scalar_equal<std::string>(a, b);
        case toml::node_type::integer: return scalar_equal<std::int64_t>(a, b);
        case toml::node_type::floating_point: return scalar_equal<double>(a, b);
        case toml::node_type::boolean: return scalar_equal<bool>(a, b);
        case toml::node_type::date: return scalar_equal<toml::date>(a, b);
        case toml::node_type::time: return scalar_equal<toml::time>(a, b);
        case toml::node_type::date_time: return scalar_equal<toml::date_time>(a, b);
        case toml::node_type::none: return true;
    }
    return false;
}

support::Result<support::json::Value> toml_to_json(const toml::node& node) {
    using support::json::Value;
    switch (node.type()) {
        case toml::node_type::table: {
            support::json::Object object;
            for (const auto& [key, value] : *node.as_table()) {
                auto converted = toml_to_json(value);
                // One date anywhere inside fails the whole conversion: the error is passed up
                // through each level and the partly built object is dropped.
                if (!converted) return converted;
                object.set(std::string(key.str()), std::move(*converted));
            }
            return Value(std::move(object));
        }
        case toml::node_type::array: {
            support::json::Array array;
            for (const auto& item : *node.as_array()) {
                auto converted = toml_to_json(item);
                if (!converted) return converted;
                array.push_back(std::move(*converted));
            }
            return Value(std::move(array));
        }
        case toml::node_type::string: return Value(node.as_string()->get());
        case toml::node_type::integer: return Value(node.as_integer()->get());
        case toml::node_type::floating_point: return Value(node.as_floating_point()->get());
        case toml::node_type::boolean: return Value(node.as_boolean()->get());
        default: return support::fail("date-time values have no JSON form");
    }
}

std::vector<std::string> strings_of_array(const toml::node* value) {
    std::vector<std::string> strings;
    const auto* array = value != nullptr ? value->as_array() : nullptr;
    if (array == nullptr) return strings;
    for (const auto& item : *array) {
        // Elements of other types vanish without an error: `["a", 1, "b"]` gives a and b. An empty
        // result therefore does not tell whether the value was missing, mistyped or really empty.
        if (const auto* text = item.as_string()) strings.push_back(text->get());
    }
    return strings;
}

std::vector<std::string> table_keys(const toml::table& table) {
    std::vector<std::string> keys;
    keys.reserve(table.size());
    for (const auto& [key, value] : table) keys.emplace_back(key.str());
    return keys;
}

std::string write_toml(const toml::table& table) {
    std::ostringstream out;
    out << toml::toml_formatter(table);
    return out.str();
}

// The pointer refers to the string inside the node, so it is valid only while that node lives
// unchanged.
const std::string* string_value(const toml::node* value) {
    if (value == nullptr) return nullptr;
    const auto* text = value->as_string();
    return text != nullptr ? &text->get() : nullptr;
}

bool is_blank(std::string_view text) { return support::unicode::trim_white_space(text).empty(); }

}  // namespace quorv::configuration
