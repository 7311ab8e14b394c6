#include "catalogue/builtin_catalogue.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>
#include <tbb/task_arena.h>

#include "catalogue/compiled_catalogue.hpp"
#include "catalogue/rule_metadata_json.hpp"
#include "support/parallel.hpp"

// Bytes of the catalogue file, generated at build time.
extern const unsigned char quorv_catalogue_rules_json[];
extern const std::size_t quorv_catalogue_rules_json_size;

namespace quorv::catalogue {

namespace {

using compiled::rule_rows;

std::string_view row_text(compiled::Text place) { return rule_rows.texts.substr(place.offset, place.size); }

std::optional<std::string_view> row_pack(const compiled::RuleRow& row) {
    if (!row.pack) return std::nullopt;
    return row_text(*row.pack);
}

// The records of the rows that share a pack (none: the core rules).
struct Shelf {
    std::optional<std::string_view> pack;
    std::vector<std::size_t> rows;
    std::once_flag built;
};

// Every record has its place from the start and never moves; a shelf's
// records are made once, and handed out only after that. The places of
// shelves never built are never written, so their pages are never faulted in.
class ShelvedCatalogue {
public:
    ShelvedCatalogue()
        : records_(std::allocator<model::RuleMetadata>().allocate(rule_rows.rules.size())),
          shelf_of_row_(rule_rows.rules.size()) {
        for (std::size_t row = 0; row < rule_rows.rules.size(); ++row) {
            const compiled::RuleRow& rule = rule_rows.rules[row];
            shelf_of_row_[row] = &shelf_of(row_pack(rule));
            shelf_of_row_[row]->rows.push_back(row);
        }
    }

    std::span<const model::RuleMetadata> all() {
        for (Shelf& shelf : shelves_) build(shelf);
        return {records_, rule_rows.rules.size()};
    }

    std::vector<const model::RuleMetadata*> of_packs(std::span<const std::string> packs) {
        const auto wanted = [&packs](const Shelf& shelf) {
            return !shelf.pack || std::ranges::find(packs, *shelf.pack) != packs.end();
        };
        for (Shelf& shelf : shelves_)
            if (wanted(shelf)) build(shelf);
        std::vector<const model::RuleMetadata*> rules;
        for (std::size_t row = 0; row < rule_rows.rules.size(); ++row)
            if (wanted(*shelf_of_row_[row])) rules.push_back(record(row));
        return rules;
    }

    const model::RuleMetadata* of_code(std::string_view code) {
        const RowOfCode& index = row_of_code();
        const auto found = index.find(code);
        if (found == index.end()) return nullptr;
        build(*shelf_of_row_[found->second]);
        return record(found->second);
    }

    void build_core() {
        for (Shelf& shelf : shelves_)
            if (!shelf.pack) build(shelf);
    }

private:
    Shelf& shelf_of(std::optional<std::string_view> pack) {
        for (Shelf& shelf : shelves_)
            if (shelf.pack == pack) return shelf;
        Shelf& added = shelves_.emplace_back();
        added.pack = pack;
        return added;
    }

    using RowOfCode = std::unordered_map<std::string_view, std::size_t>;

    // Made on the first look-up: a replay looks up none.
    const RowOfCode& row_of_code() {
        std::call_once(indexed_, [this] {
            row_of_code_.reserve(rule_rows.rules.size());
            // The first of a code wins.
            for (std::size_t row = 0; row < rule_rows.rules.size(); ++row)
                row_of_code_.try_emplace(row_text(rule_rows.rules[row].code), row);
        });
        return row_of_code_;
    }

    model::RuleMetadata* record(std::size_t row) { return records_ + row; }

    void build(Shelf& shelf) {
        std::call_once(shelf.built, [&] {
            for (std::size_t row : shelf.rows) {
                fill_record_of_row(rule_rows, rule_rows.rules[row], *std::construct_at(record(row)));
            }
        });
    }

    // Storage for every record, as a vector holds it, but each made only
    // with its shelf; never freed, as the catalogue lives to the process end.
    model::RuleMetadata* records_;
    // A handful of shelves; a deque keeps each where it was made.
    std::deque<Shelf> shelves_;
    std::vector<Shelf*> shelf_of_row_;
    // Every unit's job looks up each of its codes, so a scan of the whole
    // catalogue per lookup adds up.
    RowOfCode row_of_code_;
    std::once_flag indexed_;
};

ShelvedCatalogue& catalogue_cell() {
    // Made once even when several threads arrive first together. The rows
    // were checked when the build generated them, so this cannot fail.
    // Never destroyed: project catalogues share its records to the end, and
    // freeing them at exit buys nothing.
    static ShelvedCatalogue& cell = *new ShelvedCatalogue();
    return cell;
}

}  // namespace

std::string_view embedded_catalogue_text() {
    return {reinterpret_cast<const char*>(quorv_catalogue_rules_json), quorv_catalogue_rules_json_size};
}

support::Result<std::vector<model::RuleMetadata>> load_rule_catalogue(std::string_view text) {
    auto document = support::json::parse(text);
    if (!document) return support::fail(fmt::format("Embedded rule catalogue is invalid: {}", document.error()));
    auto rules = deserialize_rule_metadata_list(*document);
    if (!rules) return support::fail(fmt::format("Embedded rule catalogue is invalid: {}", rules.error()));
    return rules;
}

support::Result<std::span<const model::RuleMetadata>> rule_catalogue() { return catalogue_cell().all(); }

std::vector<const model::RuleMetadata*> catalogue_rules_of_packs(std::span<const std::string> packs) {
    return catalogue_cell().of_packs(packs);
}

void load_rule_catalogue_in_background() {
    // Held back, the pool has no worker to spare, and a thread of its own
    // for this saved a small replay no time and cost it CPU: the first
    // reader builds the records.
    if (support::pool_held_back()) return;
    // A queued task must not throw: the pool ends the process. A load that
    // failed here is tried again, and reported, where the catalogue is used.
    tbb::this_task_arena::enqueue([] {
        try {
            catalogue_cell().build_core();
        } catch (...) {}
    });
}

support::Result<const model::RuleMetadata*> find_catalogue_rule(std::string_view code) {
    return catalogue_cell().of_code(code);
}

support::Result<std::set<std::string>> collect_rule_thresholds(std::span<const std::string> codes) {
    std::set<std::string> thresholds;
    for (const std::string& code : codes) {
        auto rule = find_catalogue_rule(code);
        if (!rule) return std::unexpected(std::move(rule.error()));
        if (*rule == nullptr) continue;
        thresholds.insert((*rule)->thresholds.begin(), (*rule)->thresholds.end());
    }
    return thresholds;
}

}  // namespace quorv::catalogue
