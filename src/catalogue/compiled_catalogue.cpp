// Records from the generated constant rows of the built-in catalogue.

#include "catalogue/compiled_catalogue.hpp"

#include <string>

namespace quorv::catalogue {

using namespace compiled;

namespace {

// The texts and lists the rows of one table point into.
class RowReader {
public:
    // Keeps a reference to the table, not a copy, so the table must outlive the reader.
    explicit RowReader(const RuleTable& table) : table_(table) {}

    // Into a record made in its place: moving a finished record into the
    // list cost a sixth of the whole build.
    void fill(model::RuleMetadata& rule, const RuleRow& row) const {
        // Each text is copied out of the pool into a string of its own, so the finished record
        // does not depend on the table's storage.
        rule.code = text(row.code);
        rule.family = text(row.family);
        rule.slug = text(row.slug);
        rule.message = text(row.message);
        rule.remediation = optional_text(row.remediation);
        rule.severity = text(row.severity);
        rule.enabled_by_default = row.enabled_by_default;
        // Analyzers are stored in the table as ready values, so the run is copied over directly
        // instead of going through a converter as options, constraints and limits do.
        const auto analyzers = slice(table_.analyzers, row.analyzers);
        rule.analyzers.assign(analyzers.begin(), analyzers.end());
        rule.execution_owner = text(row.execution_owner);
        rule.kind = text(row.kind);
        rule.pack = optional_text(row.pack);
        rule.alias_of = optional_text(row.alias_of);
        rule.implementation_code = optional_text(row.implementation_code);
        rule.source = optional_text(row.source);
        rule.cacheable = row.cacheable;
        rule.options = records(table_.options, row.options, &RowReader::option);
        rule.constraints = records(table_.constraints, row.constraints, &RowReader::constraint);
        rule.thresholds = text_list(row.thresholds);
        rule.contract_behaviors = text_list(row.contract_behaviors);
        rule.configuration_inputs = text_list(row.configuration_inputs);
        rule.limits = records(table_.limits, row.limits, &RowReader::limit);
    }

private:
    template <class Row>
    static std::span<const Row> slice(std::span<const Row> list, Slice part) {
        // A slice of first 2 and count 3 gives elements 2, 3 and 4. subspan does not check its
        // range, so the row must stay within the list it is paired with.
        return list.subspan(part.first, part.count);
    }

    std::string text(Text place) const { return std::string(table_.texts.substr(place.offset, place.size)); }

    // An absent text stays absent and is kept apart from a present text of size 0, which becomes
    // an empty string.
    std::optional<std::string> optional_text(const std::optional<Text>& place) const {
        if (!place) return std::nullopt;
        return text(*place);
    }

    std::vector<std::string> text_list(Slice part) const {
        std::vector<std::string> texts;
        texts.reserve(part.count);
        for (const Text place : slice(table_.text_lists, part)) texts.push_back(text(place));
        return texts;
    }

    // Turns a run of rows into records, in order, with `make` naming the member that converts one
    // row. Passing the list along with the slice matters, because a slice does not say which list
    // it indexes.
    template <class Row, class Record>
    std::vector<Record> records(std::span<const Row> list, Slice part,
                                Record (RowReader::*make)(const Row&) const) const {
        std::vector<Record> out;
        out.reserve(part.count);
        for (const Row& row : slice(list, part)) out.push_back((this->*make)(row));
        return out;
    }

    model::RuleOptionListValue list_item(const ListItemRow& row) const {
        if (row.is_integer) return row.integer;
        return text(row.text);
    }

    model::RuleOptionValue option_value(const ValueRow& row) const {
        // Just the field that `kind` names is read; the others keep whatever the row holds. List
        // leaves the switch and is built below from its run of items.
        switch (row.kind) {
            case ValueKind::Boolean: return row.flag;
            case ValueKind::Integer: return row.integer;
            case ValueKind::String: return text(row.text);
            case ValueKind::List: break;
        }
        return records(table_.items, row.items, &RowReader::list_item);
    }

    model::RuleOptionMetadata option(const OptionRow& row) const {
        model::RuleOptionMetadata option;
        option.name = text(row.name);
        option.kind = text(row.kind);
        option.required = row.required;
        // A missing default or missing choices are left unset rather than filled with an empty
        // value, since the option checks treat "none" and "empty" differently.
        if (row.default_value) option.default_value = option_value(*row.default_value);
        option.current_value = option_value(row.current_value);
        option.description = optional_text(row.description);
        if (row.choices) option.choices = text_list(*row.choices);
        option.minimum = row.minimum;
        option.maximum = row.maximum;
        option.minimum_items = row.minimum_items;
        return option;
    }

    model::RuleConstraintMetadata constraint(const ConstraintRow& row) const {
        // The braces fill the record by position, so these values must keep the order of its
        // fields.
        return {text(row.name), text(row.description), text_list(row.values)};
    }

    model::RuleLimitMetadata limit(const LimitRow& row) const {
        return {text(row.name), text(row.description), row.value};
    }

    const RuleTable& table_;
};

}  // namespace

void fill_record_of_row(const RuleTable& table, const RuleRow& row, model::RuleMetadata& rule) {
    // The reader holds just a reference, so making one for a single row costs next to nothing.
    RowReader(table).fill(rule, row);
}

std::vector<model::RuleMetadata> records_of_rows(const RuleTable& table) {
    const RowReader reader(table);
    std::vector<model::RuleMetadata> rules;
    rules.reserve(table.rules.size());
    // emplace_back makes the empty record in its final place and returns it to be filled there.
    // With the space reserved beforehand, no finished record is moved by growth.
    for (const RuleRow& row : table.rules) reader.fill(rules.emplace_back(), row);
    return rules;
}

}  // namespace quorv::catalogue
