#pragma once

// A small option parser with the wording of Python's argparse. Commands
// declare their options with handlers; the parser walks the arguments left
// to right, stops at the first error and reports it as a ParseError whose
// message() is the argparse problem text. Each command frames that text in
// its own way (bare, with a "quorv <command>: error: " prefix, with usage).

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::reporting {

struct ParseError {
    enum class Kind {
        ExpectedOneArgument,         // "argument {option}: expected one argument"
        ExpectedAtLeastOneArgument,  // "argument {option}: expected at least one argument"
        InvalidChoice,               // "argument {option}: invalid choice: '{value}' (choose from ...)"
        UnrecognizedArguments,       // "unrecognized arguments: {value}"
        RequiredArguments,           // "the following arguments are required: {value}"
        AmbiguousOption,             // "ambiguous option: {option} could match {value}"
        IgnoredExplicitArgument,     // "argument {option}: ignored explicit argument"
        Invalid,                     // "argument {option}: {value}", or `value` alone without an option
    };

    Kind kind = Kind::Invalid;
    std::string option;
    std::string value;
    std::vector<std::string> choices;

    std::string message() const;

    // A handler's refusal of a value: "argument {option}: {problem}".
    static ParseError invalid_value(std::string option, std::string problem);
    // A handler's refusal in its own words, without the argument prefix.
    static ParseError bare(std::string message);
};

using ParseOutcome = std::expected<void, ParseError>;

// How an option's value is found when it is not attached with "=".
enum class ValueSource {
    // The next argument, whatever it begins with.
    NextArgument,
    // The next argument unless it is non-empty and begins with "-".
    NextNonOption,
};

// What a flag written with "=" and a value means.
enum class AttachedFlagValue {
    // The whole argument is unrecognized.
    Unrecognized,
    // "argument {flag}: ignored explicit argument".
    IgnoredExplicitArgument,
};

struct ParserSettings {
    // Long options may be written as any unambiguous prefix.
    bool abbreviations = false;
    // "--" ends option processing; every later argument is positional.
    bool double_dash_ends_options = false;
    // Arguments that are no options are collected and reported together at
    // the end instead of failing at once; unknown "--" names still fail at once.
    bool collect_unrecognized = false;
    // Unknown options are reported without the text after "=".
    bool unknown_option_name_only = false;
    AttachedFlagValue attached_flag_value = AttachedFlagValue::Unrecognized;
};

class OptionParser {
public:
    explicit OptionParser(std::string program, ParserSettings settings = {});

    // A flag without a value. With `stops` the parse ends successfully
    // after it, leaving later arguments unexamined.
    OptionParser& flag(std::vector<std::string> names, std::function<void()> on_flag, bool stops = false);

    // Listed in the usage line only; the parser does not recognise it.
    OptionParser& usage_flag(std::vector<std::string> names);

    struct ValueSettings {
        std::string metavar = {};
        ValueSource source = ValueSource::NextArgument;
        // Accepts "--option=value".
        bool attached = false;
        // When set, a value outside them fails with InvalidChoice.
        std::vector<std::string> choices = {};
    };
    OptionParser& value(std::vector<std::string> names, ValueSettings settings,
                        std::function<ParseOutcome(const std::string&)> on_value);

    // One or more values: the following arguments up to the next one that
    // begins with "-" (an empty argument counts as a value).
    OptionParser& values(std::vector<std::string> names, std::string metavar,
                         std::function<void(std::vector<std::string>)> on_values);

    // Options declared between these calls share one "[a | b]" in the usage line.
    OptionParser& begin_exclusive_group();
    OptionParser& end_exclusive_group();

    // A positional argument; a required one that never appears fails with
    // RequiredArguments. `repeated` shows it as "[name ...]" in the usage.
    OptionParser& positional(std::string name, std::function<void(const std::string&)> on_value, bool required = false,
                             bool repeated = false);

    ParseOutcome parse(const std::vector<std::string>& arguments) const;

    // "usage: {program} [-h] [--color {auto,always,never}] ... code".
    std::string usage_line() const;

private:
    enum class Arity { Flag, One, OneOrMore };

    struct Option {
        std::vector<std::string> names;
        Arity arity = Arity::Flag;
        ValueSettings value_settings;
        std::function<void()> on_flag;
        std::function<ParseOutcome(const std::string&)> on_value;
        std::function<void(std::vector<std::string>)> on_values;
        bool stops = false;
        bool usage_only = false;
        int group = -1;
    };

    struct Positional {
        std::string name;
        std::function<void(const std::string&)> on_value;
        bool required = false;
        bool repeated = false;
    };

    struct Match {
        const Option* option = nullptr;
        std::optional<ParseError> error;
    };

    class Run;

    Match find_option(std::string_view name) const;
    std::string usage_item(const Option& option) const;

    std::string program_;
    ParserSettings settings_;
    std::vector<Option> options_;
    std::vector<Positional> positionals_;
    int next_group_ = 0;
    int open_group_ = -1;
};

// "{program}: error: {message}", as in "quorv rule: error: ...".
std::string error_line(std::string_view program, std::string_view message);

}  // namespace quorv::reporting
