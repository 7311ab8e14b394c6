/*
 * Each error class wraps a variant of small structs, one per kind of failure, holding just the
 * data its message needs. Code that fails returns such a struct, which converts to the error class
 * implicitly; code that handles the failure asks for one kind with `get_if`, visits `value`, or
 * takes the finished text. A new kind needs its struct, its place in `Variant` and a handler in
 * the matching text method.
 */
#pragma once

// Failure values of host runs and policy checks (PolicyError) and of rule
// selection (RuleSelectionError), with their display and debug texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quorv::policy {

// `capture_stream_name` and the mapping in the host runner both treat whatever is not `Stdout` as
// stderr.
enum class CaptureStream { Stdout, Stderr };

// "stdout" or "stderr".
std::string_view capture_stream_name(CaptureStream stream);

// The printed names are spelled out again in `rule_tier_name`; an enumerator added here without a
// case there would print as "Blocking".
enum class RuleTier { Blocking, Warning, Ignored };

// "Blocking", "Warning" or "Ignored".
std::string_view rule_tier_name(RuleTier tier);

class PolicyError {
public:
    // Both numbers have the same type, so swapping them in a positional initialiser compiles and
    // shows only in the message.
    struct UnsupportedBatchSchema {
        std::uint32_t found = 0;
        std::uint32_t expected = 0;
    };
    struct MissingCapabilities {
        std::vector<std::string> capabilities;
    };
    struct InvalidRepositoryPath {
        std::string path;
    };
    struct InvalidPathPattern {
        std::string pattern;
    };
    struct InvalidExactRuleCode {
        std::string value;
    };
    // Shown to the user exactly as given, with no prefix to say where it came from.
    struct Message {
        std::string text;
    };
    struct StaleSuppression {
        std::string code;
        std::string path;
        std::string reason;
        // Empty when the suppression names no symbol; the message then gives the path alone.
        std::optional<std::string> symbol;
    };
    struct Serialization {
        std::string detail;
    };
    struct Cache {
        std::string detail;
    };
    struct LaunchFailed {
        std::string detail;
    };
    struct HostFailed {
        std::string detail;
    };
    // Carries the limit that was exceeded, in milliseconds.
    struct ExecutionTimeout {
        std::uint64_t millis = 0;
    };
    struct CaptureLimitExceeded {
        // In bytes, and for the one stream named beside it; each stream has a limit of its own.
        std::uint64_t limit = 0;
        CaptureStream stream = CaptureStream::Stdout;
    };
    struct IncompatibleProtocol {
        std::uint32_t found = 0;
        std::uint32_t expected = 0;
    };
    struct RuntimeVersionMismatch {
        std::string found;
        std::string expected;
    };
    struct InvalidHostResponse {
        std::string detail;
    };

    using Variant = std::variant<UnsupportedBatchSchema, MissingCapabilities, InvalidRepositoryPath, InvalidPathPattern,
                                 InvalidExactRuleCode, Message, StaleSuppression, Serialization, Cache, LaunchFailed,
                                 HostFailed, ExecutionTimeout, CaptureLimitExceeded, IncompatibleProtocol,
                                 RuntimeVersionMismatch, InvalidHostResponse>;

    // Left implicit so that a function can return `HostFailed{...}` where a `PolicyError` is
    // expected. The constraint refuses a `PolicyError` itself, which leaves copies and moves to
    // the ordinary constructors. Declaring it also removes the default constructor, so an error
    // must be made from some kind of failure.
    template <class Alternative>
    requires std::is_constructible_v<Variant, Alternative&&> PolicyError(Alternative&& alternative)
        : value_(std::forward<Alternative>(alternative)) {}

    const Variant& value() const { return value_; }
    // Null when another kind is held. The pointer refers into this object, so it must not be used
    // after the error is destroyed or assigned to.
    template <class Alternative>
    const Alternative* get_if() const {
        return std::get_if<Alternative>(&value_);
    }

    // The user-visible message.
    std::string display() const;

    // LaunchFailed carrying the operating-system error text.
    static PolicyError from_io_error(const std::error_code& error);
    // Serialization carrying the JSON writer's error text.
    static PolicyError from_serialization_failure(std::string detail);

private:
    Variant value_;
};

class RuleSelectionError {
public:
    struct InvalidSelector {
        std::string group;
        std::string selector;
    };
    struct SelectorMatchesNoConfiguredRule {
        std::string group;
        std::string selector;
    };
    struct SelectorMatchesOnlyInapplicableRules {
        std::string group;
        std::string selector;
        bool exact = false;
    };
    struct TierConflict {
        std::string code;
        // Filled by position in `tier_conflict_error`: reordering these two fields would swap the
        // tiers in the debug text without a compile error.
        RuleTier first = RuleTier::Blocking;
        RuleTier second = RuleTier::Blocking;
    };
    struct DuplicateImplementation {
        std::string first_code;
        std::string second_code;
        std::string implementation_code;
    };

    using Variant = std::variant<InvalidSelector, SelectorMatchesNoConfiguredRule, SelectorMatchesOnlyInapplicableRules,
                                 TierConflict, DuplicateImplementation>;

    // Works as in `PolicyError`: implicit, and closed to types the variant cannot be built from.
    template <class Alternative>
    requires std::is_constructible_v<Variant, Alternative&&> RuleSelectionError(Alternative&& alternative)
        : value_(std::forward<Alternative>(alternative)) {}

    const Variant& value() const { return value_; }
    // Null unless this very kind is held; a type that is not among the alternatives does not
    // compile.
    template <class Alternative>
    const Alternative* get_if() const {
        return std::get_if<Alternative>(&value_);
    }

    // One line such as: TierConflict { code: "QFA001", first: Blocking, second: Ignored }
    std::string debug() const;

private:
    Variant value_;
};

// Keeps the tiers in the order given, so (code, Blocking, Ignored) and (code, Ignored, Blocking)
// print differently.
RuleSelectionError tier_conflict_error(std::string_view code, RuleTier first, RuleTier second);

// A text as a quoted debug literal: "..." with \" \\ \t \r \n \0 and \u{..}.
std::string debug_quoted(std::string_view text);

}  // namespace quorv::policy
