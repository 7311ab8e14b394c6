/*
 * Implements a small command-line parser driven by registered options and positionals. Callers
 * register them with the chained methods, and parse() then walks the arguments once, calling the
 * matching handler for each as it goes and stopping at the first error it returns. Handlers that
 * ran before an error are not undone, so the caller should drop what they wrote. The state of a
 * walk lives in a Run object, while the parser itself stays unchanged; usage_line() reads the same
 * registrations in the order they were made.
 */
#include "reporting/option_parser.hpp"

#include <algorithm>

#include <fmt/format.h>
#include "support/text.hpp"

namespace quorv::reporting {

namespace {

using support::join;

// A lone "-" counts as an option here, while an empty argument does not and is treated as a
// positional.
bool begins_with_dash(std::string_view argument) { return !argument.empty() && argument.front() == '-'; }

std::string quoted_choices(const std::vector<std::string>& choices) {
    std::string out;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("'{}'", choices[i]);
    }
    return out;
}

// The name messages use: the first long name, else the first name.
const std::string& display_name(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (name.starts_with("--")) return name;
    }
    // Needs at least one name; registering an option with an empty list would break this.
    return names.front();
}

}  // namespace

// What value holds depends on the kind: the rejected text, a list already joined by the caller, or
// a whole message. Only InvalidChoice reads choices.
std::string ParseError::message() const {
    switch (kind) {
        case Kind::ExpectedOneArgument: return fmt::format("argument {}: expected one argument", option);
        case Kind::ExpectedAtLeastOneArgument:
            return fmt::format("argument {}: expected at least one argument", option);
        case Kind::InvalidChoice:
            return fmt::format("argument {}: invalid choice: '{}' (choose from {})", option, value,
                               quoted_choices(choices));
        case Kind::UnrecognizedArguments: return fmt::format("unrecognized arguments: {}", value);
        case Kind::RequiredArguments: return fmt::format("the following arguments are required: {}", value);
        case Kind::AmbiguousOption: return fmt::format("ambiguous option: {} could match {}", option, value);
        case Kind::IgnoredExplicitArgument: return fmt::format("argument {}: ignored explicit argument", option);
        // An empty option marks a message made by bare(), which is shown without the "argument
        // ...:" prefix.
        case Kind::Invalid: return option.empty() ? value : fmt::format("argument {}: {}", option, value);
    }
    return value;
}

ParseError ParseError::invalid_value(std::string option, std::string problem) {
    return ParseError{Kind::Invalid, std::move(option), std::move(problem), {}};
}

ParseError ParseError::bare(std::string message) { return ParseError{Kind::Invalid, {}, std::move(message), {}}; }

std::string error_line(std::string_view program, std::string_view message) {
    return fmt::format("{}: error: {}", program, message);
}

OptionParser::OptionParser(std::string program, ParserSettings settings)
    : program_(std::move(program)), settings_(settings) {}

// With stops set, the flag ends the walk successfully as soon as its handler has run, so later
// arguments are not looked at and required positionals are not demanded.
OptionParser& OptionParser::flag(std::vector<std::string> names, std::function<void()> on_flag, bool stops) {
    Option option;
    option.names = std::move(names);
    option.on_flag = std::move(on_flag);
    option.stops = stops;
    option.group = open_group_;
    options_.push_back(std::move(option));
    return *this;
}

// Such an option appears in the usage line only. find_option skips it, so it needs no handler, and
// its names are not recognized through this entry.
OptionParser& OptionParser::usage_flag(std::vector<std::string> names) {
    Option option;
    option.names = std::move(names);
    option.usage_only = true;
    option.group = open_group_;
    options_.push_back(std::move(option));
    return *this;
}

// When settings lists choices, the value is checked against them before on_value runs; an error
// from on_value ends the parse unchanged.
OptionParser& OptionParser::value(std::vector<std::string> names, ValueSettings settings,
                                  std::function<ParseOutcome(const std::string&)> on_value) {
    Option option;
    option.names = std::move(names);
    option.arity = Arity::One;
    option.value_settings = std::move(settings);
    option.on_value = std::move(on_value);
    option.group = open_group_;
    options_.push_back(std::move(option));
    return *this;
}

// The handler gets the values of one occurrence at a time and returns nothing, so it cannot refuse
// them.
OptionParser& OptionParser::values(std::vector<std::string> names, std::string metavar,
                                   std::function<void(std::vector<std::string>)> on_values) {
    Option option;
    option.names = std::move(names);
    option.arity = Arity::OneOrMore;
    option.value_settings.metavar = std::move(metavar);
    option.on_values = std::move(on_values);
    option.group = open_group_;
    options_.push_back(std::move(option));
    return *this;
}

// Options registered until end_exclusive_group() share this number, which usage_line() uses to
// print them as "[a | b]". A fresh number for each group keeps two neighbouring groups apart.
OptionParser& OptionParser::begin_exclusive_group() {
    open_group_ = next_group_++;
    return *this;
}

OptionParser& OptionParser::end_exclusive_group() {
    // -1 stands for no group; usage_line() relies on real group numbers being 0 or more.
    open_group_ = -1;
    return *this;
}

// Registration order matters: take_positional() fills the entries from first to last.
OptionParser& OptionParser::positional(std::string name, std::function<void(const std::string&)> on_value,
                                       bool required, bool repeated) {
    positionals_.push_back(Positional{std::move(name), std::move(on_value), required, repeated});
    return *this;
}

// Exact names are tried before abbreviations, so "--diff" still finds its own option when a longer
// name begins the same way. The result points into options_, so no option may be registered while
// it is in use. An empty match means unknown, and a match with an error means ambiguous.
OptionParser::Match OptionParser::find_option(std::string_view name) const {
    for (const Option& option : options_) {
        if (option.usage_only) continue;
        for (const std::string& candidate : option.names) {
            if (candidate == name) return {&option, std::nullopt};
        }
    }
    if (!settings_.abbreviations || !name.starts_with("--")) return {};
    std::vector<const Option*> matches;
    std::vector<std::string> spelled;
    for (const Option& option : options_) {
        if (option.usage_only) continue;
        for (const std::string& candidate : option.names) {
            if (candidate.starts_with("--") && candidate.starts_with(name)) {
                matches.push_back(&option);
                spelled.push_back(candidate);
                // One hit per option is enough: if "--color" and "--colour" name the same option,
                // "--col" is not ambiguous.
                break;
            }
        }
    }
    if (matches.size() == 1) return {matches.front(), std::nullopt};
    if (matches.empty()) return {};
    return {nullptr, ParseError{ParseError::Kind::AmbiguousOption, std::string(name), join(spelled, ", "), {}}};
}

// One walk over the arguments.
class OptionParser::Run {
public:
    // Keeps references to both the parser and the arguments, so they must outlive the walk.
    Run(const OptionParser& parser, const std::vector<std::string>& arguments)
        : parser_(parser), arguments_(arguments), filled_(parser.positionals_.size(), false) {}

    ParseOutcome parse() {
        bool options_ended = false;
        // The index is a member because take_value() and take_values() move it forward over the
        // values they consume; the loop then steps to the argument after them.
        for (index_ = 0; index_ < arguments_.size(); ++index_) {
            const std::string& argument = arguments_[index_];
            // Testing options_ended first means that after "--" every argument is positional,
            // including a second "--".
            if (options_ended || !begins_with_dash(argument)) {
                if (auto outcome = take_positional(argument); !outcome) return outcome;
                continue;
            }
            if (parser_.settings_.double_dash_ends_options && argument == "--") {
                options_ended = true;
                continue;
            }
            bool stop = false;
            if (auto outcome = take_option(argument, stop); !outcome) return outcome;
            // Returns without finish(), so arguments collected as unrecognized are not reported
            // either.
            if (stop) return {};
        }
        return finish();
    }

private:
    // Gives the argument to the first entry that is unfilled, repeated or last. With two plain
    // entries, the first argument fills the first entry, and the next one skips it and goes to the
    // second. Because the last entry is not skipped, unrecognized() is reached only when no
    // positional is registered.
    ParseOutcome take_positional(const std::string& argument) {
        const auto& positionals = parser_.positionals_;
        for (std::size_t i = 0; i < positionals.size(); ++i) {
            bool last = i + 1 == positionals.size();
            if (filled_[i] && !positionals[i].repeated && !last) continue;
            filled_[i] = true;
            positionals[i].on_value(argument);
            return {};
        }
        return unrecognized(argument);
    }

    ParseOutcome unrecognized(const std::string& argument) {
        // Collecting reports success so that the walk goes on; finish() then names all the
        // collected arguments in one error.
        if (parser_.settings_.collect_unrecognized) {
            collected_.push_back(argument);
            return {};
        }
        return std::unexpected(ParseError{ParseError::Kind::UnrecognizedArguments, {}, argument, {}});
    }

    ParseOutcome unknown_option(const std::string& argument, std::string_view name) {
        std::string reported = parser_.settings_.unknown_option_name_only ? std::string(name) : argument;
        // Even when collecting, an unknown argument that starts with "--" fails at once; only one
        // with a single dash is put aside.
        if (parser_.settings_.collect_unrecognized && !argument.starts_with("--")) return unrecognized(argument);
        return std::unexpected(ParseError{ParseError::Kind::UnrecognizedArguments, {}, reported, {}});
    }

    ParseOutcome take_option(const std::string& argument, bool& stop) {
        // The whole argument is looked up first, and only if that finds nothing is it split at the
        // first "=". "--path=a=b" therefore gives the name "--path" and the value "a=b".
        Match match = parser_.find_option(argument);
        std::optional<std::string> attached;
        std::string_view name = argument;
        if (match.option == nullptr && !match.error) {
            std::size_t equals = argument.find('=');
            if (equals == std::string::npos) return unknown_option(argument, name);
            name = std::string_view(argument).substr(0, equals);
            attached = argument.substr(equals + 1);
            match = parser_.find_option(name);
        }
        if (match.error) return std::unexpected(*match.error);
        if (match.option == nullptr) return unknown_option(argument, name);
        const Option& option = *match.option;
        if (attached) {
            // For a flag written like "--json=1" the setting picks the message: either the
            // explicit argument is reported as ignored or the whole argument as unrecognized.
            if (option.arity == Arity::Flag &&
                parser_.settings_.attached_flag_value == AttachedFlagValue::IgnoredExplicitArgument) {
                return std::unexpected(
                    ParseError{ParseError::Kind::IgnoredExplicitArgument, display_name(option.names), {}, {}});
            }
            // Options that take a list refuse the "=" form whatever their settings say.
            if (option.arity != Arity::One || !option.value_settings.attached) {
                return std::unexpected(ParseError{ParseError::Kind::UnrecognizedArguments, {}, argument, {}});
            }
        }
        switch (option.arity) {
            case Arity::Flag:
                option.on_flag();
                stop = option.stops;
                return {};
            case Arity::One: return take_value(option, attached);
            case Arity::OneOrMore: return take_values(option);
        }
        return {};
    }

    ParseOutcome take_value(const Option& option, const std::optional<std::string>& attached) {
        const std::string& name = display_name(option.names);
        std::string value;
        // An attached value may be empty: "--name=" passes "" on and is not reported as missing.
        if (attached) {
            value = *attached;
        } else {
            std::size_t next = index_ + 1;
            // NextNonOption treats a following argument with a leading dash as a missing value;
            // NextArgument fails only at the end of the arguments.
            bool missing = next >= arguments_.size() || (option.value_settings.source == ValueSource::NextNonOption &&
                                                         begins_with_dash(arguments_[next]));
            if (missing) return std::unexpected(ParseError{ParseError::Kind::ExpectedOneArgument, name, {}, {}});
            value = arguments_[next];
            // Marks the value as consumed; otherwise the loop would read it again as a positional
            // or an option.
            index_ = next;
        }
        const std::vector<std::string>& choices = option.value_settings.choices;
        if (!choices.empty() && std::find(choices.begin(), choices.end(), value) == choices.end()) {
            return std::unexpected(ParseError{ParseError::Kind::InvalidChoice, name, value, choices});
        }
        return option.on_value(value);
    }

    ParseOutcome take_values(const Option& option) {
        std::vector<std::string> values;
        // Looks one argument ahead so that index_ stops on the last value taken. For "--root a b
        // --yes" it ends on b, and the loop goes on with "--yes". A "--" ends the list too.
        while (index_ + 1 < arguments_.size() && !begins_with_dash(arguments_[index_ + 1])) {
            values.push_back(arguments_[++index_]);
        }
        if (values.empty()) {
            return std::unexpected(
                ParseError{ParseError::Kind::ExpectedAtLeastOneArgument, display_name(option.names), {}, {}});
        }
        option.on_values(std::move(values));
        return {};
    }

    ParseOutcome finish() {
        // Unrecognized arguments are reported before missing positionals, so only the former show
        // when both occur.
        if (!collected_.empty()) {
            return std::unexpected(ParseError{ParseError::Kind::UnrecognizedArguments, {}, join(collected_, " "), {}});
        }
        std::vector<std::string> missing;
        for (std::size_t i = 0; i < parser_.positionals_.size(); ++i) {
            if (parser_.positionals_[i].required && !filled_[i]) missing.push_back(parser_.positionals_[i].name);
        }
        if (!missing.empty()) {
            return std::unexpected(ParseError{ParseError::Kind::RequiredArguments, {}, join(missing, ", "), {}});
        }
        return {};
    }

    const OptionParser& parser_;
    const std::vector<std::string>& arguments_;
    // One flag for each positional, by index; set on its first value and read by finish().
    std::vector<bool> filled_;
    std::vector<std::string> collected_;
    std::size_t index_ = 0;
};

ParseOutcome OptionParser::parse(const std::vector<std::string>& arguments) const {
    // A new Run for each call keeps no position or collected arguments from an earlier parse.
    return Run(*this, arguments).parse();
}

// Shows the first registered name, whereas messages prefer the first long one: {"-h", "--help"}
// appears as "-h" here.
std::string OptionParser::usage_item(const Option& option) const {
    const std::string& name = option.names.front();
    const ValueSettings& value = option.value_settings;
    switch (option.arity) {
        case Arity::Flag: return name;
        case Arity::One:
            // Tripled braces print one literal pair around the list, so choices fast and slow give
            // "--mode {fast,slow}".
            if (!value.choices.empty()) return fmt::format("{} {{{}}}", name, join(value.choices, ","));
            return fmt::format("{} {}", name, value.metavar);
        case Arity::OneOrMore: return fmt::format("{} {} [{} ...]", name, value.metavar, value.metavar);
    }
    return name;
}

std::string OptionParser::usage_line() const {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < options_.size();) {
        std::vector<std::string> members{usage_item(options_[i])};
        std::size_t next = i + 1;
        // Joins only neighbours in options_. The test for 0 or more is needed because ungrouped
        // options all share -1 and would otherwise merge into one bracket.
        while (options_[i].group >= 0 && next < options_.size() && options_[next].group == options_[i].group) {
            members.push_back(usage_item(options_[next++]));
        }
        items.push_back(fmt::format("[{}]", join(members, " | ")));
        i = next;
    }
    for (const Positional& positional : positionals_) {
        if (positional.required) {
            items.push_back(positional.name);
        } else if (positional.repeated) {
            items.push_back(fmt::format("[{} ...]", positional.name));
        } else {
            items.push_back(fmt::format("[{}]", positional.name));
        }
    }
    return fmt::format("usage: {} {}", program_, join(items, " "));
}

}  // namespace quorv::reporting
