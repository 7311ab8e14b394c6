/*
 * Pins the exact wording of policy errors. A table pairs error values with their display text, and
 * a second test covers the debug form of rule selection errors, which shows the variant's name and
 * its fields. Strings are compared whole, so a changed space or full stop fails here.
 */
#include <gtest/gtest.h>

#include <limits>

#include "policy/policy_error.hpp"

using namespace quorv::policy;

namespace {

TEST(PolicyError, DisplayTexts) {
    struct Case {
        PolicyError error;
        std::string text;
    };
    // An empty capability list still leaves the space after the colon, and two names are joined
    // with a comma and a space. A stale suppression without a symbol shows just src/a.py; with
    // load it shows src/a.py::load. The largest 64-bit timeout must print in full as an unsigned
    // number, where a signed conversion would give -1.
    const std::vector<Case> cases{
        {PolicyError::UnsupportedBatchSchema{3, 2}, "unsupported analysis batch schema 3; expected 2"},
        {PolicyError::MissingCapabilities{{}}, "analysis runtime is missing required capabilities: "},
        {PolicyError::MissingCapabilities{{"facts", "syntax"}},
         "analysis runtime is missing required capabilities: facts, syntax"},
        {PolicyError::InvalidRepositoryPath{"/abs"}, "path must be repository-relative POSIX text: /abs"},
        {PolicyError::InvalidPathPattern{"a/**b"}, "invalid repository path pattern: a/**b"},
        {PolicyError::InvalidExactRuleCode{"QF"}, "expected one exact rule code: QF"},
        {PolicyError::Message{""}, ""},
        {PolicyError::StaleSuppression{"QFA001", "src/a.py", "legacy", std::nullopt},
         "rule suppression no longer matches a finding: QFA001 src/a.py. Remove it or update its scope. Reason: "
         "legacy"},
        {PolicyError::StaleSuppression{"QFA001", "src/a.py", "legacy", "load"},
         "rule suppression no longer matches a finding: QFA001 src/a.py::load. Remove it or update its scope. "
         "Reason: legacy"},
        {PolicyError::Serialization{"bad"}, "serialization failed: bad"},
        {PolicyError::Cache{"locked"}, "cache operation failed: locked"},
        {PolicyError::LaunchFailed{"no such file"}, "could not launch custom host: no such file"},
        {PolicyError::HostFailed{"boom"}, "custom host failed: boom"},
        {PolicyError::ExecutionTimeout{30000}, "custom host exceeded its 30000ms execution timeout"},
        {PolicyError::ExecutionTimeout{std::numeric_limits<std::uint64_t>::max()},
         "custom host exceeded its 18446744073709551615ms execution timeout"},
        {PolicyError::CaptureLimitExceeded{16777216, CaptureStream::Stdout},
         "custom host stdout exceeded its 16777216-byte capture limit"},
        {PolicyError::CaptureLimitExceeded{1, CaptureStream::Stderr},
         "custom host stderr exceeded its 1-byte capture limit"},
        {PolicyError::IncompatibleProtocol{2, 1}, "incompatible custom-host protocol 2; expected 1"},
        {PolicyError::RuntimeVersionMismatch{"0.23.0", "0.24.0"},
         "custom-host runtime version 0.23.0 does not match 0.24.0"},
        {PolicyError::InvalidHostResponse{"eof"}, "invalid custom-host response: eof"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.display(), c.text);
        // The text must not depend on anything that a copy loses, whichever variant the error
        // holds.
        PolicyError copy = c.error;
        EXPECT_EQ(copy.display(), c.text);
    }
    // An I/O error becomes a launch failure whose reason is the error code's message, with no
    // error number after it.
    EXPECT_EQ(PolicyError::from_io_error(std::make_error_code(std::errc::no_such_file_or_directory)).display(),
              "could not launch custom host: No such file or directory");
}

// Strings appear quoted and escaped, while tiers and booleans stand bare.
TEST(RuleSelectionError, DebugRendering) {
    EXPECT_EQ(tier_conflict_error("QFA001", RuleTier::Blocking, RuleTier::Ignored).debug(),
              R"(TierConflict { code: "QFA001", first: Blocking, second: Ignored })");
    EXPECT_EQ(
        RuleSelectionError(RuleSelectionError::SelectorMatchesOnlyInapplicableRules{"warn", "QPRS", true}).debug(),
        R"(SelectorMatchesOnlyInapplicableRules { group: "warn", selector: "QPRS", exact: true })");
    EXPECT_EQ(
        RuleSelectionError(RuleSelectionError::DuplicateImplementation{"QPTSS001", "QPSKS001", "QWS001"}).debug(),
        R"(DuplicateImplementation { first_code: "QPTSS001", second_code: "QPSKS001", implementation_code: "QWS001" })");
    // The explicit length of 10 keeps the NUL and the byte after it; building from the pointer
    // alone would stop at the NUL. Byte 1 has no short escape and is written as a code point in
    // braces.
    EXPECT_EQ(RuleSelectionError(RuleSelectionError::InvalidSelector{"select", std::string("a\"b\\c\t\r\n\0\x01", 10)})
                  .debug(),
              std::string(R"(InvalidSelector { group: "select", selector: "a\"b\\c\t\r\n\0\u{1}" })"));
    EXPECT_EQ(rule_tier_name(RuleTier::Warning), "Warning");
}

}  // namespace
