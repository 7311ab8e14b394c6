#pragma once

// A configured value as the configuration file wrote it, converted from the
// file's TOML once by the configuration component, so that the components
// that read rule options never parse or include TOML themselves.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace quorv::model {

struct SettingValue {
    // A TOML date, time or date-time, kept as its TOML text.
    struct DateTime {
        std::string text;

        friend bool operator==(const DateTime&, const DateTime&) = default;
    };
    using Array = std::vector<SettingValue>;
    // Keys in byte-wise order, as the TOML reader keeps them.
    using Table = std::map<std::string, SettingValue>;

    std::variant<bool, std::int64_t, double, std::string, DateTime, Array, Table> value;

    const bool* as_boolean() const { return std::get_if<bool>(&value); }
    const std::int64_t* as_integer() const { return std::get_if<std::int64_t>(&value); }
    const std::string* as_string() const { return std::get_if<std::string>(&value); }
    const DateTime* as_date_time() const { return std::get_if<DateTime>(&value); }
    const Array* as_array() const { return std::get_if<Array>(&value); }
    const Table* as_table() const { return std::get_if<Table>(&value); }

    friend bool operator==(const SettingValue&, const SettingValue&) = default;
};

// The `rule_options` of a target: rule code to its table of option values.
using RuleOptionSettings = SettingValue::Table;

// The entry `key` of `table`, or nullptr.
inline const SettingValue* find_setting(const SettingValue::Table& table, const std::string& key) {
    auto found = table.find(key);
    return found == table.end() ? nullptr : &found->second;
}

}  // namespace quorv::model
