/*
 * Turns the failure values into text: `display` words a `PolicyError` for users, and `debug`
 * prints a `RuleSelectionError` with its alternative's name and fields. Both visit the stored
 * variant with one handler per alternative, so the alternative held picks the wording. Names of
 * tiers and streams come from the two small lookup functions, and texts inside debug output pass
 * through `debug_quoted`, which keeps control characters from breaking the line.
 */
#include "policy/policy_error.hpp"

#include <fmt/format.h>

#include "support/text.hpp"

namespace quorv::policy {
namespace {

using support::join;

// Merges several lambdas into one callable by inheriting from them and bringing each call operator
// into one overload set. `std::visit` must be able to call it with every alternative, so a new
// alternative without a handler fails to compile.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

std::string debug_bool(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string_view capture_stream_name(CaptureStream stream) {
    // Anything other than `Stdout` is named "stderr", so a further stream would need its own case
    // here.
    return stream == CaptureStream::Stdout ? "stdout" : "stderr";
}

std::string_view rule_tier_name(RuleTier tier) {
    switch (tier) {
        case RuleTier::Blocking: return "Blocking";
        case RuleTier::Warning: return "Warning";
        case RuleTier::Ignored: return "Ignored";
    }
    // Reached only by a value that none of the cases names.
    return "Blocking";
}

std::string PolicyError::display() const {
    return std::visit(
        Overloaded{
            [](const UnsupportedBatchSchema& e) {
                return fmt::format("unsupported analysis batch schema {}; expected {}", e.found, e.expected);
            },
            [](const MissingCapabilities& e) {
                return fmt::format("analysis runtime is missing required capabilities: {}", join(e.capabilities, ", "));
            },
            [](const InvalidRepositoryPath& e) {
                return fmt::format("path must be repository-relative POSIX text: {}", e.path);
            },
            [](const InvalidPathPattern& e) { return fmt::format("invalid repository path pattern: {}", e.pattern); },
            [](const InvalidExactRuleCode& e) { return fmt::format("expected one exact rule code: {}", e.value); },
            [](const Message& e) { return e.text; },
            [](const StaleSuppression& e) {
                // The separator belongs to the symbol: path "a.py" with symbol "f" prints
                // "a.py::f", and without a symbol just "a.py". A symbol that is present but empty
                // still prints "::".
                std::string symbol = e.symbol ? "::" + *e.symbol : std::string();
                return fmt::format(
                    "rule suppression no longer matches a finding: {} {}{}. Remove it or update its scope. Reason: {}",
                    e.code, e.path, symbol, e.reason);
            },
            [](const Serialization& e) { return fmt::format("serialization failed: {}", e.detail); },
            [](const Cache& e) { return fmt::format("cache operation failed: {}", e.detail); },
            [](const LaunchFailed& e) { return fmt::format("could not launch custom host: {}", e.detail); },
            [](const HostFailed& e) { return fmt::format("custom host failed: {}", e.detail); },
            [](const ExecutionTimeout& e) {
                // `millis` is the limit the run was given, as `policy_error_of` fills it in.
                return fmt::format("custom host exceeded its {}ms execution timeout", e.millis);
            },
            [](const CaptureLimitExceeded& e) {
                return fmt::format("custom host {} exceeded its {}-byte capture limit", capture_stream_name(e.stream),
                                   e.limit);
            },
            [](const IncompatibleProtocol& e) {
                return fmt::format("incompatible custom-host protocol {}; expected {}", e.found, e.expected);
            },
            [](const RuntimeVersionMismatch& e) {
                return fmt::format("custom-host runtime version {} does not match {}", e.found, e.expected);
            },
            [](const InvalidHostResponse& e) { return fmt::format("invalid custom-host response: {}", e.detail); },
        },
        value_);
}

// The alternative returned here becomes a `PolicyError` through the converting constructor. Only
// the message text is kept; the numeric code and its category are dropped.
PolicyError PolicyError::from_io_error(const std::error_code& error) { return LaunchFailed{error.message()}; }

PolicyError PolicyError::from_serialization_failure(std::string detail) { return Serialization{std::move(detail)}; }

std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where `char` is signed, bytes from 0x80 up would be negative and pass the `< 0x20` test
        // below. As unsigned values they reach the plain append, so UTF-8 sequences come through
        // unchanged.
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out += fmt::format("\\u{{{:x}}}", c);
                else
                    out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

// Doubled braces in these format strings print as single ones. Texts are quoted and escaped, while
// tiers and booleans are printed bare, so a selector "true" can be told from the flag true.
std::string RuleSelectionError::debug() const {
    return std::visit(
        Overloaded{
            [](const InvalidSelector& e) {
                return fmt::format("InvalidSelector {{ group: {}, selector: {} }}", debug_quoted(e.group),
                                   debug_quoted(e.selector));
            },
            [](const SelectorMatchesNoConfiguredRule& e) {
                return fmt::format("SelectorMatchesNoConfiguredRule {{ group: {}, selector: {} }}",
                                   debug_quoted(e.group), debug_quoted(e.selector));
            },
            [](const SelectorMatchesOnlyInapplicableRules& e) {
                return fmt::format("SelectorMatchesOnlyInapplicableRules {{ group: {}, selector: {}, exact: {} }}",
                                   debug_quoted(e.group), debug_quoted(e.selector), debug_bool(e.exact));
            },
            [](const TierConflict& e) {
                return fmt::format("TierConflict {{ code: {}, first: {}, second: {} }}", debug_quoted(e.code),
                                   rule_tier_name(e.first), rule_tier_name(e.second));
            },
            [](const DuplicateImplementation& e) {
                return fmt::format(
                    "DuplicateImplementation {{ first_code: {}, second_code: {}, implementation_code: {} }}",
                    debug_quoted(e.first_code), debug_quoted(e.second_code), debug_quoted(e.implementation_code));
            },
        },
        value_);
}

RuleSelectionError tier_conflict_error(std::string_view code, RuleTier first, RuleTier second) {
    // Copies `code` into the error, so the caller's text need not outlive it.
    return RuleSelectionError::TierConflict{std::string(code), first, second};
}

}  // namespace quorv::policy
