#pragma once

// The fixed contract texts that tie cached results to the analyzers and
// parser backends that produced them. Source files carry their analyzer's
// parser contract as their backend identity.

#include <string_view>
#include <vector>

#include "model/analyzer.hpp"

namespace quorv::check::cache {

inline constexpr std::string_view check_cache_schema_tag = "quorv-native-check-v6";
inline constexpr std::string_view check_cache_program_version = "0.24.0";

inline constexpr std::string_view python_parser_contract = "quorv-python-3.12-v1";
// The parser contract with its revision digit raised.
inline constexpr std::string_view python_rule_contract = "quorv-python-3.12-v2";
inline constexpr std::string_view rust_parser_contract = "quorv-rust-ws-mode-v1";
inline constexpr std::string_view typescript_parser_contract = "typescript-backend-v11";
inline constexpr std::string_view svelte_parser_contract = "svelte-backend-v12";

// The parser contract (backend identity) of an analyzer's source files.
std::string_view parser_contract(model::Analyzer analyzer);

// The contract identifiers an analyzer's target identity digests, in order.
std::vector<std::string_view> analyzer_contract_identifiers(model::Analyzer analyzer);

}  // namespace quorv::check::cache
