#include "catalogue/builtin_catalogue.hpp"

#include <unordered_map>

#include <fmt/format.h>
#include <tbb/task_arena.h>

#include "catalogue/compiled_catalogue.hpp"
#include "catalogue/rule_metadata_json.hpp"

// Bytes of the catalogue file, generated at build time.
extern const unsigned char quorv_catalogue_rules_json[];
extern const std::size_t quorv_catalogue_rules_json_size;

namespace quorv::catalogue {

namespace {

using Catalogue = std::vector<model::RuleMetadata>;

const Catalogue& catalogue_cell() {
    // Initialised once even when several threads arrive first together. The
    // rows were checked when the build generated them, so this cannot fail.
    // Never destroyed: project catalogues share its records to the end, and
    // freeing 510 records at exit buys nothing.
    static const Catalogue& cell = *new Catalogue(compiled_rule_catalogue());
    return cell;
}

// Code → rule, the first of a code winning; every unit's job looks up each of
// its codes, so a scan of the whole catalogue per lookup adds up.
using CodeIndex = std::unordered_map<std::string_view, const model::RuleMetadata*>;

const CodeIndex& code_index() {
    static const CodeIndex index = [] {
        CodeIndex built;
        for (const model::RuleMetadata& rule : catalogue_cell()) built.try_emplace(rule.code, &rule);
        return built;
    }();
    return index;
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

support::Result<const std::vector<model::RuleMetadata>*> rule_catalogue() { return &catalogue_cell(); }

void load_rule_catalogue_in_background() {
    // A queued task must not throw: the pool ends the process. A load that
    // failed here is tried again, and reported, where the catalogue is used.
    tbb::this_task_arena::enqueue([] {
        try {
            (void)catalogue_cell();
        } catch (...) {}
    });
}

support::Result<const model::RuleMetadata*> find_catalogue_rule(std::string_view code) {
    const CodeIndex& index = code_index();
    const auto found = index.find(code);
    return found == index.end() ? nullptr : found->second;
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
