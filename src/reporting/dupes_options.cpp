/*
 * Turns the arguments of the dupes command into a DupesOptions or a help request.
 * parse_dupes_options owns the options and the help flag, and the parser built by dupes_parser
 * holds handlers that write into both by reference, so the two must outlive that parser. Each
 * number is checked as text before its field is set, so a refused value leaves the field as it
 * was. The language default is filled in only after a successful parse, and a failed parse returns
 * the usage text followed by the error line.
 */
#include "reporting/dupes_options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "reporting/option_parser.hpp"

namespace quorv::reporting {

namespace {

constexpr std::string_view kUsage =
    "usage: quorv dupes [-h] [--json] [--top TOP] [--min-similarity MIN_SIMILARITY]\n"
    "                   [--min-tokens MIN_TOKENS] [--lang LANG] [--path PATH]\n"
    "                   [--include-tests] [--since REV] [--diff]";

// Empty text does not count as digits, which is what makes the callers reject "1e" and a lone "+".
bool is_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only text is folded, so word must be given in lower case. The sizes are compared first because
// std::equal reads as many characters from word as text has.
bool equals_ignoring_case(std::string_view text, std::string_view word) {
    return text.size() == word.size() && std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
           });
}

// Decimal notation with an optional sign, fraction and exponent, or the
// words for infinity and not-a-number.
std::optional<double> parse_float(std::string_view text) {
    std::string_view rest = text;
    bool negative = false;
    // from_chars accepts no leading "+", so the sign is taken off here and applied to the result
    // at the end.
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity"))
        return negative ? -HUGE_VAL : HUGE_VAL;
    if (equals_ignoring_case(rest, "nan")) return std::nan("");
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i, ++digits;
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i, ++digits;
    }
    // At least one digit must stand before or after the point: "5." and ".5" pass, "." and "e5" do
    // not.
    if (digits == 0) return std::nullopt;
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        std::size_t at = i + 1;
        if (at < rest.size() && (rest[at] == '+' || rest[at] == '-')) ++at;
        // An exponent needs digits of its own, so "1e" and "1e+" are refused.
        if (!is_digits(rest.substr(at))) return std::nullopt;
        i = rest.size();
    }
    if (i != rest.size()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // Overflow reads as infinity, as Python's float() does; underflow as zero.
    if (error == std::errc::result_out_of_range) {
        // from_chars reports too large and too small with the same error code and leaves value
        // untouched, so the text decides: "1e-999" contains "e-" and becomes 0, "1e999" becomes
        // infinity. Both then fail the range check of --min-similarity instead of being called
        // invalid floats.
        const bool tiny = rest.find_first_of("123456789") == std::string_view::npos ||
                          rest.find("e-") != std::string_view::npos || rest.find("E-") != std::string_view::npos;
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (error != std::errc() || end != rest.data() + rest.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

ParseOutcome refuse(std::string_view option, std::string problem) {
    return std::unexpected(ParseError::invalid_value(std::string(option), std::move(problem)));
}

OptionParser dupes_parser(DupesOptions& options, bool& help) {
    OptionParser parser{"quorv dupes"};
    // NextArgument takes whatever follows, even with a leading dash, so "--min-similarity -1"
    // reaches its handler and gets the range message.
    const OptionParser::ValueSettings value{.source = ValueSource::NextArgument, .attached = true};
    auto integer = [](std::string_view option, std::uint64_t& field) {
        // The option name is captured as a view and must outlive the parser, as the string
        // literals passed below do.
        return [option, &field](const std::string& text) -> ParseOutcome {
            auto parsed = parse_integer_option(option, text);
            // The text from parse_integer_option already starts with "argument --top:" or the
            // like; bare() keeps that prefix from being added twice.
            if (!parsed) return std::unexpected(ParseError::bare(parsed.error()));
            field = *parsed;
            return {};
        };
    };
    parser
        .flag(
            {"-h", "--help"}, [&help] { help = true; }, true)
        .flag({"--json"}, [&options] { options.json = true; })
        .value({"--top"}, value, integer("--top", options.top))
        .value({"--min-similarity"}, value,
               [&options](const std::string& text) -> ParseOutcome {
                   const std::optional<double> number = parse_float(text);
                   if (!number) return refuse("--min-similarity", fmt::format("invalid float value: '{}'", text));
                   // Written as a negated test so that NaN, which fails both comparisons, is
                   // refused too.
                   if (!(*number > 0.0 && *number <= 1.0)) return refuse("--min-similarity", "must be in (0, 1]");
                   options.min_similarity = *number;
                   return {};
               })
        .value({"--min-tokens"}, value, integer("--min-tokens", options.min_tokens))
        .value({"--lang"}, value,
               [&options](const std::string& text) -> ParseOutcome {
                   const std::vector<std::string>& names = dupes_language_names();
                   if (std::find(names.begin(), names.end(), text) == names.end())
                       return refuse("--lang", fmt::format("invalid choice: '{}' (choose from {})", text,
                                                           fmt::join(names, ", ")));
                   // A repeated name is dropped: "--lang rust --lang python --lang rust" gives
                   // rust, python.
                   if (std::find(options.langs.begin(), options.langs.end(), text) == options.langs.end())
                       options.langs.push_back(text);
                   return {};
               })
        .value({"--path"}, value,
               [&options](const std::string& text) -> ParseOutcome {
                   options.paths.push_back(text);
                   return {};
               })
        .flag({"--include-tests"}, [&options] { options.include_tests = true; })
        .value({"--since"}, value,
               [&options](const std::string& text) -> ParseOutcome {
                   // Since the next argument is taken as it stands, "--since --diff" would
                   // otherwise store "--diff" as the revision. An empty text can come from
                   // "--since=".
                   if (text.empty() || text.front() == '-') return refuse("--since", "expected a revision");
                   options.since = text;
                   return {};
               })
        .flag({"--diff"}, [&options] { options.diff = true; });
    return parser;
}

}  // namespace

const std::vector<std::string>& dupes_language_names() {
    // This order is also the order of the default languages and of the choices listed in the
    // --lang message.
    static const std::vector<std::string> names{"python", "rust", "typescript", "javascript", "svelte"};
    return names;
}

std::string_view dupes_usage_text() { return kUsage; }

support::Result<std::uint64_t> parse_integer_option(std::string_view option, std::string_view value) {
    std::string_view digits = value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint64_t number = 0;
    // The digit check leaves from_chars only two ways to disappoint: a number beyond 64 bits,
    // which sets error, and zero, which fails the last test. "+7" and "007" both give 7.
    if (is_digits(digits)) {
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc() && end == digits.data() + digits.size() && number >= 1) return number;
    }
    return support::fail(fmt::format("argument {}: must be an integer of at least 1", option));
}

support::Result<DupesParse> parse_dupes_options(const std::vector<std::string>& arguments) {
    DupesOptions options;
    bool help = false;
    if (auto outcome = dupes_parser(options, help).parse(arguments); !outcome)
        return support::fail(fmt::format("{}\n{}", kUsage, error_line("quorv dupes", outcome.error().message())));
    if (help) return DupesParse{DupesHelpRequest{}};
    // Filled in after the parse, because defaults set beforehand would remain next to the
    // languages the user picked.
    if (options.langs.empty()) options.langs = dupes_language_names();
    return DupesParse{std::move(options)};
}

}  // namespace quorv::reporting
