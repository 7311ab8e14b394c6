/*
 * Declares the options of `quorv rule` on an OptionParser whose handlers write straight into a
 * RuleArguments, and puts the first parse error into one line behind the program name. Parsing and
 * the usage line are built from the same declaration, so a new option appears in both. The help
 * scan reads the raw arguments by itself, because the parser is told about help for the usage line
 * only.
 */
#include "reporting/rule_arguments.hpp"

#include <fmt/format.h>

#include "reporting/option_parser.hpp"

namespace quorv::reporting {

namespace {

constexpr std::string_view kProgram = "quorv rule";

// Invalid colours are worded without the argument and the choices.
std::string rule_error_text(const ParseError& error) {
    if (error.kind == ParseError::Kind::InvalidChoice) {
        return error_line(kProgram, fmt::format("invalid choice: '{}'", error.value));
    }
    return error_line(kProgram, error.message());
}

// The handlers keep a reference to `parsed`, so it must outlive the returned parser.
OptionParser rule_parser(RuleArguments& parsed) {
    OptionParser parser{std::string(kProgram)};
    parser.usage_flag({"-h", "--help"})
        .value({"--color"}, {.metavar = "COLOR", .choices = {"auto", "always", "never"}},
               [&parsed](const std::string& value) -> ParseOutcome {
                   parsed.color = value;
                   return {};
               })
        .value({"--target"}, {.metavar = "TARGET", .source = ValueSource::NextNonOption, .attached = true},
               [&parsed](const std::string& value) -> ParseOutcome {
                   parsed.target = value;
                   return {};
               })
        .positional(
            "code", [&parsed](const std::string& value) { parsed.code = value; }, true);
    return parser;
}

}  // namespace

bool rule_help_requested(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--color" || argument == "--target") {
            // Steps over the option's value: `--color -h` asks for no help, `--color auto -h`
            // does.
            ++i;
        } else if (argument == "-h" || argument == "--help") {
            return true;
        }
    }
    return false;
}

std::string rule_usage_line() {
    RuleArguments unused;
    return rule_parser(unused).usage_line();
}

support::Result<RuleArguments> parse_rule_arguments(const std::vector<std::string>& arguments) {
    RuleArguments parsed;
    if (auto outcome = rule_parser(parsed).parse(arguments); !outcome) {
        return support::fail(rule_error_text(outcome.error()));
    }
    return parsed;
}

}  // namespace quorv::reporting
