/*
 * Parses the arguments of the init command and builds its usage and error texts. One function,
 * init_parser, registers the options for both jobs, so the usage line follows the registrations
 * and their order. Its handlers write into the InitOptions passed in, which must outlive the
 * parser.
 */
#include "reporting/init_options.hpp"

#include <fmt/format.h>

#include "reporting/option_parser.hpp"

namespace quorv::reporting {

namespace {

constexpr std::string_view kProgram = "quorv init";

// Adds to the list instead of replacing it, so "--root a --root b c" ends with a, b and c.
void append(std::vector<std::string>& target, std::vector<std::string> values) {
    target.insert(target.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
}

OptionParser init_parser(InitOptions& parsed) {
    OptionParser parser{std::string(kProgram)};
    parser.flag({"-h", "--help"}, [&parsed] { parsed.help = true; })
        .flag({"--yes"}, [&parsed] { parsed.yes = true; })
        .values({"--root"}, "ROOTS",
                [&parsed](std::vector<std::string> values) { append(parsed.roots, std::move(values)); })
        .values({"--tests"}, "TESTS",
                [&parsed](std::vector<std::string> values) { append(parsed.tests, std::move(values)); })
        .values({"--tooling"}, "TOOLING",
                [&parsed](std::vector<std::string> values) { append(parsed.tooling, std::move(values)); })
        .begin_exclusive_group()
        .flag({"--skills"}, [&parsed] { parsed.skills = true; })
        .flag({"--no-skills"}, [&parsed] { parsed.skills = false; })
        .end_exclusive_group()
        .value({"--name"}, {.metavar = "NAME", .source = ValueSource::NextNonOption},
               [&parsed](const std::string& value) -> ParseOutcome {
                   parsed.name = value;
                   return {};
               })
        .value({"--preset"}, {.metavar = "sveltekit", .source = ValueSource::NextNonOption},
               [&parsed](const std::string& value) -> ParseOutcome {
                   // Checked here and not through the choices setting, so the message stays free
                   // of the "argument --preset:" prefix.
                   if (value != "sveltekit") {
                       return std::unexpected(
                           ParseError::bare(fmt::format("unknown preset {}; expected sveltekit", value)));
                   }
                   parsed.preset = value;
                   return {};
               })
        .values({"--exclude-target"}, "NAME",
                [&parsed](std::vector<std::string> values) { append(parsed.exclude_targets, std::move(values)); });
    return parser;
}

std::string init_error_text(const ParseError& error) {
    std::string line = error_line(kProgram, error.message());
    // A stray word gets the usage line as well, because init registers no positionals and the
    // parser reports such a word as unrecognized.
    if (error.kind == ParseError::Kind::UnrecognizedArguments) return init_usage_line() + "\n" + line;
    return line;
}

}  // namespace

std::string init_usage_line() {
    InitOptions unused;
    // Building the line runs no handler, so the options object only gives the handlers something
    // to refer to.
    return init_parser(unused).usage_line();
}

std::string init_usage_text() {
    // Only the first line comes from the registrations; the option list is fixed text and has to
    // be edited by hand.
    return init_usage_line() + "\n\noptions:\n  -h, --help\n  --preset sveltekit\n  --exclude-target NAME [NAME ...]\n";
}

support::Result<InitOptions> parse_init_options(const std::vector<std::string>& arguments) {
    InitOptions parsed;
    if (auto outcome = init_parser(parsed).parse(arguments); !outcome) {
        return support::fail(init_error_text(outcome.error()));
    }
    return parsed;
}

}  // namespace quorv::reporting
