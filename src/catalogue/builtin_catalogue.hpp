#pragma once

// The built-in rule catalogue: 510 records compiled into the program as
// constant rows generated from its JSON, built once per process and shared
// read-only afterwards. The records are built by shelf, the core rules and
// each pack's, each the first time it is asked for: a run whose targets
// enable no pack builds under a quarter of them. The JSON text is embedded
// too.

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/rule_metadata.hpp"
#include "support/result.hpp"

namespace quorv::catalogue {

// The stored JSON text exactly as embedded.
std::string_view embedded_catalogue_text();

// Reads a catalogue text (a JSON array of rule records); errors read
// "Embedded rule catalogue is invalid: {reader message}".
support::Result<std::vector<model::RuleMetadata>> load_rule_catalogue(std::string_view text);

// The records in catalogue order; the build checked them, so this never
// fails. Thread-safe; the first call builds every shelf.
support::Result<std::span<const model::RuleMetadata>> rule_catalogue();

// The core rules and those of the named packs, in catalogue order: what
// `collect_rules_by_code` keeps of the whole catalogue, building only their
// shelves. Thread-safe.
std::vector<const model::RuleMetadata*> catalogue_rules_of_packs(std::span<const std::string> packs);

// Builds the core rules, which every check reads, on a worker of the pool
// and returns at once, so a command that will need them later does not wait
// for them then; nothing while the pool is held back.
void load_rule_catalogue_in_background();

// Same accessor under the name other components use.
inline support::Result<std::span<const model::RuleMetadata>> builtin_rules() { return rule_catalogue(); }

// The first record whose code equals `code` byte for byte; nullptr when
// none. Builds only that record's shelf.
support::Result<const model::RuleMetadata*> find_catalogue_rule(std::string_view code);

// The threshold names read by the rules with the given codes.
support::Result<std::set<std::string>> collect_rule_thresholds(std::span<const std::string> codes);

}  // namespace quorv::catalogue
