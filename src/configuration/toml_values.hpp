#pragma once

// Small readers over the TOML document model shared by the key checks.

#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "model/setting_value.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace quorv::configuration {

// Parses a whole document; the error is the reader's description with its
// line and column.
support::Result<toml::table> parse_toml_document(std::string_view text);

// Same type and equal contents; floats compare numerically (NaN never
// equals), tables and arrays entry by entry.
bool toml_values_equal(const toml::node& a, const toml::node& b);

// Tables become objects (keys in byte-wise order), arrays arrays, scalars
// their JSON forms. Date-times have no JSON form and fail.
support::Result<support::json::Value> toml_to_json(const toml::node& node);

// The value in our own terms; dates and times keep their TOML text.
model::SettingValue setting_value_of(const toml::node& node);
model::SettingValue::Table setting_table_of(const toml::table& table);

// The string elements of an array, in order; empty for any other value.
std::vector<std::string> strings_of_array(const toml::node* value);

// The table's keys in byte-wise ascending order.
std::vector<std::string> table_keys(const toml::table& table);

// The table written as TOML text; equal tables give equal text.
std::string write_toml(const toml::table& table);

// A string value, or nullptr.
const std::string* string_value(const toml::node* value);

// True when the text is empty after trimming Unicode white space.
bool is_blank(std::string_view text);

}  // namespace quorv::configuration
