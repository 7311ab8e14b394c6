// Rule metadata records as JSON values: one table per record, walked by the
// writer (every key always written, in table order) and by the reader (by
// field name or by position, in the catalogue readers' wording).

#include <fmt/format.h>

#include "catalogue/json_field_reader.hpp"
#include "catalogue/rule_metadata_json.hpp"
#include "support/json_record_table.hpp"

namespace quorv::catalogue {

namespace json = support::json;
using json::Presence;
using json::Value;
namespace fields = json_fields;

namespace {

// A field written by `Write` and read by the catalogue reader `Read`.
template <auto Write, auto Read>
struct Kind {
    // `Write` and `Read` are template arguments, so a kind carries no state and a table row can
    // name it as a type. The function chosen must accept exactly what the member holds.
    template <class T>
    static Value value(const T& item) {
        return Write(item);
    }
    // The target is assigned only after a successful read, so a failure leaves the field as it
    // was. The assignment also lets a reader's result type differ from the field's, provided it
    // converts.
    template <class T>
    static support::Status read_value(const Value& value, T& target) {
        auto read = Read(value);
        if (!read) return std::unexpected(std::move(read.error()));
        target = std::move(*read);
        return {};
    }
};

// A template argument for `Kind` must be one concrete function, which is why the aliases below
// spell out `plain<std::string>` and `plain<bool>`.
template <class T>
Value plain(const T& value) {
    return Value(value);
}

// Absence is written as null and not left out, which keeps the key present in the output. The test
// is on presence, so a stored 0 or false is written as itself.
template <class T>
Value optional_value(const std::optional<T>& value) {
    return value ? Value(*value) : Value(nullptr);
}

Value texts(const std::vector<std::string>& values) { return json::text_array_value(values); }

// Keeps two cases apart: no list at all is null, while an empty list is still passed on as a list.
Value optional_texts(const std::optional<std::vector<std::string>>& values) {
    return values ? json::text_array_value(*values) : Value(nullptr);
}

// The option value writer takes a value that exists, so absence has to be settled here first.
// `read_default` is its counterpart and turns null back into an empty optional.
Value optional_option_value(const std::optional<model::RuleOptionValue>& value) {
    return value ? rule_option_value_to_json(*value) : Value(nullptr);
}

// Writes the words in list order and keeps duplicates; `read_analyzers` is the reading side of the
// same field.
Value analyzer_words(const std::vector<model::Analyzer>& analyzers) {
    json::Array words;
    for (model::Analyzer analyzer : analyzers) words.emplace_back(model::analyzer_name(analyzer));
    return Value(std::move(words));
}

// Widening to 64 bits selects the unsigned JSON number explicitly and loses nothing: the largest
// limit, 4294967295, fits. Reading goes back through `read_u32`.
Value limit_number(std::uint32_t value) { return Value(static_cast<std::uint64_t>(value)); }

// Checks the type before taking the string, so a wrong type and an unknown word give different
// errors. The variants in the message are fixed text and must be kept in step with what
// `parse_analyzer` accepts.
support::Result<model::Analyzer> read_analyzer(const Value& value) {
    if (!value.is_string()) return support::fail(fields::invalid_type(value, "enum Analyzer"));
    if (auto analyzer = model::parse_analyzer(value.as_string())) return *analyzer;
    return support::fail(fmt::format("unknown variant `{}`, expected one of `python`, `rust`, `typescript`, `svelte`",
                                     value.as_string()));
}

// Gives `read_list` the one-argument shape that `Kind` needs; one bad element fails the whole
// field.
support::Result<std::vector<model::Analyzer>> read_analyzers(const Value& value) {
    return fields::read_list<model::Analyzer>(value, read_analyzer);
}

// Null succeeds with an empty optional. Other values are left to the option value reader, and its
// error is returned unchanged.
support::Result<std::optional<model::RuleOptionValue>> read_default(const Value& value) {
    if (value.is_null()) return std::optional<model::RuleOptionValue>();
    auto option_value = deserialize_rule_option_value_json(value);
    if (!option_value) return std::unexpected(std::move(option_value.error()));
    return std::optional<model::RuleOptionValue>(std::move(*option_value));
}

using Text = Kind<plain<std::string>, fields::read_string>;
using OptionalText = Kind<optional_value<std::string>, fields::read_optional_string>;
using Flag = Kind<plain<bool>, fields::read_bool>;
using OptionalFlag = Kind<optional_value<bool>, fields::read_optional_bool>;
using Texts = Kind<texts, fields::read_string_list>;

// A list of records of the nested `Table`, read by the catalogue reader.
template <const auto& Table>
struct Records {
    // The record type comes from the member's vector, and each element is written through the
    // nested table. An empty vector becomes an empty array, not null.
    template <class Record>
    static Value value(const std::vector<Record>& records) {
        json::Array array;
        for (const Record& record : records) array.push_back(json::record_value(Table, record));
        return Value(std::move(array));
    }
    template <class Record>
    static support::Status read_value(const Value& value, std::vector<Record>& target) {
        // The return type is spelled out because the two returns, an error and a record, would
        // otherwise deduce different types.
        auto records = fields::read_list<Record>(value, [](const Value& element) -> support::Result<Record> {
            // A fresh record for each element keeps fields of one element from carrying over into
            // the next.
            Record record;
            if (auto read = json::read_value_record(element, Table, record); !read)
                return std::unexpected(std::move(read.error()));
            return record;
        });
        // The old contents of the target are replaced only once every element has been read.
        if (!records) return std::unexpected(std::move(records.error()));
        target = std::move(*records);
        return {};
    }
};

// Unknown keys are refused; a positional array holds at least the leading
// `minimum` fields.
constexpr json::RecordForm strict(std::string_view expecting, std::size_t minimum) {
    return json::RecordForm{expecting, minimum, true, true};
}

using model::RuleConstraintMetadata;
using model::RuleLimitMetadata;
using model::RuleMetadata;
using model::RuleOptionMetadata;

// The row order serves twice, as the order of written keys and as the positions of the array form,
// so a new row in the middle shifts the meaning of existing arrays. `current_value` is not marked
// optional, although `default` is.
constexpr json::FieldRow<RuleOptionMetadata> option_fields[] = {
    json::field<&RuleOptionMetadata::name, Text>("name"),
    json::field<&RuleOptionMetadata::kind, Text>("kind"),
    json::field<&RuleOptionMetadata::required, Flag>("required"),
    json::field<&RuleOptionMetadata::default_value, Kind<optional_option_value, read_default>>("default",
                                                                                               Presence::Optional),
    json::field<&RuleOptionMetadata::current_value,
                Kind<rule_option_value_to_json, deserialize_rule_option_value_json>>("current_value"),
    json::field<&RuleOptionMetadata::description, OptionalText>("description", Presence::Optional),
    json::field<&RuleOptionMetadata::choices, Kind<optional_texts, fields::read_optional_string_list>>(
        "choices", Presence::Optional),
    json::field<&RuleOptionMetadata::minimum, Kind<optional_value<std::int64_t>, fields::read_optional_i64>>(
        "minimum", Presence::Optional),
    json::field<&RuleOptionMetadata::maximum, Kind<optional_value<std::int64_t>, fields::read_optional_i64>>(
        "maximum", Presence::Optional),
    json::field<&RuleOptionMetadata::minimum_items, Kind<optional_value<std::uint64_t>, fields::read_optional_usize>>(
        "minimum_items", Presence::Optional),
};
// The minimum equals the number of rows, so a positional option needs all ten places, even though
// six of the fields may be missing in the object form.
constexpr auto option_table = json::record_table(strict("struct RuleOptionMetadata", 10), option_fields);

constexpr json::FieldRow<RuleConstraintMetadata> constraint_fields[] = {
    json::field<&RuleConstraintMetadata::name, Text>("name"),
    json::field<&RuleConstraintMetadata::description, Text>("description"),
    json::field<&RuleConstraintMetadata::values, Texts>("values"),
};
// No constraint field is optional, so the minimum covers all three rows.
constexpr auto constraint_table = json::record_table(strict("struct RuleConstraintMetadata", 3), constraint_fields);

constexpr json::FieldRow<RuleLimitMetadata> limit_fields[] = {
    json::field<&RuleLimitMetadata::name, Text>("name"),
    json::field<&RuleLimitMetadata::description, Text>("description"),
    json::field<&RuleLimitMetadata::value, Kind<limit_number, fields::read_u32>>("value"),
};
constexpr auto limit_table = json::record_table(strict("struct RuleLimitMetadata", 3), limit_fields);

// Nested records name their tables as template arguments, so the option, constraint and limit
// tables must be defined before this one. Their namespace scope matters too: a reference template
// argument needs an object with static storage.
constexpr json::FieldRow<RuleMetadata> rule_fields[] = {
    json::field<&RuleMetadata::code, Text>("code"),
    json::field<&RuleMetadata::family, Text>("family"),
    json::field<&RuleMetadata::slug, Text>("slug"),
    json::field<&RuleMetadata::message, Text>("message"),
    json::field<&RuleMetadata::remediation, OptionalText>("remediation", Presence::Optional),
    json::field<&RuleMetadata::severity, Text>("severity"),
    json::field<&RuleMetadata::enabled_by_default, Flag>("enabled_by_default"),
    json::field<&RuleMetadata::analyzers, Kind<analyzer_words, read_analyzers>>("analyzers"),
    json::field<&RuleMetadata::execution_owner, Text>("execution_owner"),
    json::field<&RuleMetadata::kind, Text>("kind"),
    json::field<&RuleMetadata::pack, OptionalText>("pack", Presence::Optional),
    json::field<&RuleMetadata::alias_of, OptionalText>("alias_of", Presence::Optional),
    json::field<&RuleMetadata::implementation_code, OptionalText>("implementation_code", Presence::Optional),
    json::field<&RuleMetadata::source, OptionalText>("source", Presence::Optional),
    json::field<&RuleMetadata::cacheable, OptionalFlag>("cacheable", Presence::Optional),
    json::field<&RuleMetadata::options, Records<option_table>>("options", Presence::Optional),
    json::field<&RuleMetadata::constraints, Records<constraint_table>>("constraints", Presence::Optional),
    json::field<&RuleMetadata::thresholds, Texts>("thresholds", Presence::Optional),
    json::field<&RuleMetadata::contract_behaviors, Texts>("contract_behaviors", Presence::Optional),
    json::field<&RuleMetadata::configuration_inputs, Texts>("configuration_inputs", Presence::Optional),
    json::field<&RuleMetadata::limits, Records<limit_table>>("limits", Presence::Optional),
};
// The ten leading fields run from `code` to `kind`, so a positional rule may stop there, and the
// eleven rows after them are all optional. `remediation` is fifth and optional by name, yet it
// still takes up a place in an array. A field added before `kind` would shift that boundary, so
// the minimum has to be checked with it.
constexpr auto rule_table = json::record_table(strict("struct RuleMetadata", 10), rule_fields);

// Fills a local record and hands it over only on success, so callers get either a whole record or
// an error. `Record` and the row count are deduced from the table.
template <class Record, std::size_t N>
support::Result<Record> read_whole(const Value& value, const json::RecordTable<Record, N>& table) {
    Record record;
    if (auto read = json::read_value_record(value, table, record); !read)
        return std::unexpected(std::move(read.error()));
    return record;
}

}  // namespace

// Writing and reading an option share one table, so a field added there reaches both directions.
Value rule_option_metadata_to_json(const RuleOptionMetadata& option) {
    return json::record_value(option_table, option);
}

Value rule_constraint_metadata_to_json(const RuleConstraintMetadata& constraint) {
    return json::record_value(constraint_table, constraint);
}

Value rule_limit_metadata_to_json(const RuleLimitMetadata& limit) { return json::record_value(limit_table, limit); }

Value rule_metadata_to_json(const RuleMetadata& rule) { return json::record_value(rule_table, rule); }

// The span stays valid for the whole program, since it views a constant table at namespace scope.
// Taking the names from the table that `rule_metadata_to_json` walks keeps keys and output in
// step.
std::span<const std::string_view> rule_metadata_keys() { return rule_table.names; }

support::Result<RuleOptionMetadata> deserialize_rule_option_metadata(const Value& value) {
    return read_whole(value, option_table);
}

support::Result<RuleConstraintMetadata> deserialize_rule_constraint_metadata(const Value& value) {
    return read_whole(value, constraint_table);
}

support::Result<RuleLimitMetadata> deserialize_rule_limit_metadata(const Value& value) {
    return read_whole(value, limit_table);
}

support::Result<RuleMetadata> deserialize_rule_metadata(const Value& value) { return read_whole(value, rule_table); }

// A value that is not an array fails before any record is read, and an empty array gives an empty
// list.
support::Result<std::vector<RuleMetadata>> deserialize_rule_metadata_list(const Value& value) {
    return fields::read_list<RuleMetadata>(value, deserialize_rule_metadata);
}

}  // namespace quorv::catalogue
