/*
 * Maps an analyzer to the contract texts that stand for it in cached results, either its parser
 * contract alone or a list holding that same text.
 */
#include "check/cache/contract_identifiers.hpp"

namespace quorv::check::cache {

std::string_view parser_contract(model::Analyzer analyzer) {
    switch (analyzer) {
        case model::Analyzer::Python: return python_parser_contract;
        case model::Analyzer::Rust: return rust_parser_contract;
        case model::Analyzer::Typescript: return typescript_parser_contract;
        case model::Analyzer::Svelte: return svelte_parser_contract;
    }
    // Reached only for a value outside the four cases; the list function answers such a value with
    // an empty list.
    return python_parser_contract;
}

std::vector<std::string_view> analyzer_contract_identifiers(model::Analyzer analyzer) {
    switch (analyzer) {
        case model::Analyzer::Python: return {python_rule_contract, python_parser_contract};
        case model::Analyzer::Rust: return {"rust-rules-v6", rust_parser_contract, "rust-facts-v1"};
        case model::Analyzer::Typescript: return {"typescript-policy-v5", typescript_parser_contract, "web-facts-v1"};
        // Shares its last text with Typescript, so both change together.
        case model::Analyzer::Svelte: return {"svelte-policy-v5", svelte_parser_contract, "web-facts-v1"};
    }
    return {};
}

}  // namespace quorv::check::cache
