/*
 * Turns the argument list of `map` into options, a help request or a usage error carrying the
 * usage text. A scanner walks the arguments once from left to right: it splits off an inline
 * value, completes a shortened option name, then applies the option to the options it is filling.
 * Steps that can stop the scan return an optional result, where an empty one means carry on and a
 * filled one is handed straight back to the caller. The symbol is checked for after the last
 * argument, so a help request or an earlier error wins over a missing symbol.
 */
#include "mapping/map_options.hpp"

#include <array>
#include <charconv>
#include <expected>

#include <fmt/format.h>

namespace quorv::mapping {

namespace {

constexpr std::string_view usage_text =
    "usage: quorv map [-h] [--direction {downstream,upstream}] [--depth DEPTH]\n"
    "                 [--root ROOTS] [--target TARGET]\n"
    "                 [--paths {absolute,relative,compact,none}]\n"
    "                 [--color {auto,always,never}] [--cache | --no-cache]\n"
    "                 [--cache-stats]\n"
    "                 symbol";

// The usage text has no final line feed, so the first of the two leading ones ends its last line
// and the second leaves a blank line.
constexpr std::string_view help_body =
    "\n"
    "\n"
    "positional arguments:\n"
    "  symbol                bare, dotted, or path::function project symbol\n"
    "\n"
    "options:\n"
    "  -h, --help            show this help message and exit\n"
    "  --direction {downstream,upstream}\n"
    "  --depth DEPTH         maximum call depth\n"
    "  --root ROOTS          Python import root to map; repeat for multiple roots\n"
    "  --target TARGET       named analyzer target supplying configured roots\n"
    "  --paths {absolute,relative,compact,none}\n"
    "                        path display style\n"
    "  --color {auto,always,never}\n"
    "                        ANSI color behavior\n"
    "  --cache               enable map index caching\n"
    "  --no-cache            disable map index caching\n"
    "  --cache-stats         write map cache operation counts to stderr\n";

// Joined once during static initialisation and kept for the life of the program, so the view
// handed out by map_help_text does not dangle.
const std::string help_text = std::string(usage_text) + std::string(help_body);

// Prefix matching reads this table, and an ambiguity message lists its matches in this order. A
// long option missing here could still be matched by its full name in apply, but not by a prefix.
constexpr std::array<std::string_view, 10> option_names = {"--help",     "--direction",  "--depth", "--root",
                                                           "--target",   "--paths",      "--color", "--cache",
                                                           "--no-cache", "--cache-stats"};

constexpr std::array<std::string_view, 2> direction_choices = {"downstream", "upstream"};
// The order must follow the enumerators of PathStyle, because apply_value casts the index found
// here straight to that type: "compact" is index 2, PathStyle::Compact.
constexpr std::array<std::string_view, 4> path_choices = {"absolute", "relative", "compact", "none"};
constexpr std::array<std::string_view, 3> color_choices = {"auto", "always", "never"};

MapUsageError usage_error(std::string_view problem) {
    return {fmt::format("{}\nquorv map: error: {}", usage_text, problem)};
}

template <std::size_t N>
std::optional<std::size_t> choice_index(const std::array<std::string_view, N>& choices, std::string_view value) {
    for (std::size_t index = 0; index < N; ++index)
        if (choices[index] == value) return index;
    return std::nullopt;
}

// Quotes the choices in table order: "--color red" gives "argument --color: invalid choice: 'red'
// (choose from 'auto', 'always', 'never')".
template <std::size_t N>
MapUsageError invalid_choice(std::string_view option, std::string_view value,
                             const std::array<std::string_view, N>& choices) {
    std::string listed;
    for (std::string_view choice : choices) {
        if (!listed.empty()) listed += ", ";
        listed += fmt::format("'{}'", choice);
    }
    return usage_error(fmt::format("argument {}: invalid choice: '{}' (choose from {})", option, value, listed));
}

// An optional single sign, then ASCII digits only, within 64 bits.
std::optional<std::int64_t> parse_depth(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Rejects an empty text and a bare sign; a second sign, as in "--5", fails the digit check
    // below.
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // std::from_chars accepts a minus sign but no plus sign, so the sign is put back only when
    // negative: "+5" is parsed as "5" and "-5" as "-5".
    std::string signed_text = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
    // A number outside 64 bits sets the error code and gives no value, so it is reported as an
    // invalid value, while a negative number that fits is returned for the caller to refuse.
    if (error != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
    return value;
}

class Scanner {
public:
    explicit Scanner(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    MapArguments scan() {
        while (position_ < arguments_.size()) {
            // The position moves on before the argument is handled, so take_value finds the
            // following argument there and consumes it by moving on once more.
            const std::string& argument = arguments_[position_++];
            // After a "--" nothing is read as an option, so a symbol that begins with a dash can
            // still be given.
            if (separator_seen_) {
                if (auto failed = positional(argument)) return *failed;
                continue;
            }
            if (argument == "--") {
                separator_seen_ = true;
                continue;
            }
            // Splits at the first equals sign: "--root=a=b" gives the name "--root" and the value
            // "a=b". "--root=" gives an empty value, which differs from having none.
            std::size_t equals = argument.find('=');
            std::string name = argument.substr(0, equals);
            std::optional<std::string> inline_value;
            if (equals != std::string::npos) inline_value = argument.substr(equals + 1);
            if (auto resolved = resolve_prefix(name); !resolved) {
                return usage_error(resolved.error());
            } else {
                name = *resolved;
            }
            // The whole argument goes along with the name because a positional may contain an
            // equals sign: "a=b" must be stored uncut, and an unrecognized option is reported as
            // typed.
            auto outcome = apply(argument, name, inline_value);
            if (outcome) return *outcome;
        }
        if (!symbol_) return usage_error("the following arguments are required: symbol");
        options_.symbol = *symbol_;
        return options_;
    }

private:
    // Gives the full option name, or an error message if several options fit. An exact match is
    // tried first, since "--cache" is also a prefix of "--cache-stats". "--dep" becomes "--depth",
    // while "--d" fits both "--direction" and "--depth" and fails. A name that fits nothing comes
    // back unchanged for apply to sort out.
    std::expected<std::string, std::string> resolve_prefix(const std::string& name) const {
        if (name.size() < 2 || !name.starts_with("--")) return name;
        for (std::string_view option : option_names)
            if (option == name) return name;
        std::vector<std::string_view> matches;
        for (std::string_view option : option_names)
            if (option.starts_with(name)) matches.push_back(option);
        if (matches.empty()) return name;
        if (matches.size() == 1) return std::string(matches.front());
        std::string listed;
        for (std::string_view match : matches) {
            if (!listed.empty()) listed += ", ";
            listed += match;
        }
        return std::unexpected(fmt::format("ambiguous option: {} could match {}", name, listed));
    }

    // The option's value and whether it came from the next argument.
    std::optional<std::pair<std::string, bool>> take_value(const std::optional<std::string>& inline_value) {
        if (inline_value) return std::pair{*inline_value, false};
        if (position_ >= arguments_.size()) return std::nullopt;
        return std::pair{arguments_[position_++], true};
    }

    // Accepts a single symbol; a second positional is an error. An empty argument counts as a
    // symbol too, because the test is whether one was set.
    std::optional<MapArguments> positional(const std::string& argument) {
        if (symbol_) return usage_error(fmt::format("unrecognized arguments: {}", argument));
        symbol_ = argument;
        return std::nullopt;
    }

    std::optional<MapArguments> apply(const std::string& argument, const std::string& name,
                                      const std::optional<std::string>& inline_value) {
        if (name == "-h" || name == "--help") return MapHelpRequested{};
        // Repeating the same switch is harmless, but the two cache switches exclude each other in
        // either order, and the message names the later one first.
        if (name == "--cache") {
            if (options_.cache == CacheSwitch::Off)
                return usage_error("argument --cache: not allowed with argument --no-cache");
            options_.cache = CacheSwitch::On;
            return std::nullopt;
        }
        if (name == "--no-cache") {
            if (options_.cache == CacheSwitch::On)
                return usage_error("argument --no-cache: not allowed with argument --cache");
            options_.cache = CacheSwitch::Off;
            return std::nullopt;
        }
        if (name == "--cache-stats") {
            options_.cache_stats = true;
            return std::nullopt;
        }
        // An option added to this list needs its own branch in apply_value, whose final branch
        // treats whatever remains as "--color".
        if (name == "--direction" || name == "--depth" || name == "--root" || name == "--target" || name == "--paths" ||
            name == "--color") {
            auto value = take_value(inline_value);
            if (!value) return usage_error(fmt::format("argument {}: expected one argument", name));
            return apply_value(name, value->first, value->second);
        }
        if (name.starts_with("-")) return usage_error(fmt::format("unrecognized arguments: {}", argument));
        return positional(argument);
    }

    // Checks and stores one value. A repeated option overwrites its earlier value, except
    // "--root", which collects them in order.
    std::optional<MapArguments> apply_value(const std::string& name, const std::string& value, bool from_next) {
        if (name == "--direction") {
            auto choice = choice_index(direction_choices, value);
            if (!choice) return invalid_choice(name, value, direction_choices);
            options_.direction = *choice == 0 ? MapDirection::Downstream : MapDirection::Upstream;
        } else if (name == "--depth") {
            auto depth = parse_depth(value);
            if (!depth)
                return usage_error(fmt::format("argument --depth: invalid _nonnegative_int value: '{}'", value));
            if (*depth < 0) return usage_error("argument --depth: depth must be zero or greater");
            options_.depth = *depth;
        } else if (name == "--root") {
            options_.roots.push_back(value);
        } else if (name == "--target") {
            // A following argument that begins with a dash is not taken as the target; written
            // inline, as in "--target=-x", it is accepted.
            if (from_next && !value.empty() && value.front() == '-') {
                return usage_error("argument --target: expected one argument");
            }
            options_.target = value;
        } else if (name == "--paths") {
            auto choice = choice_index(path_choices, value);
            if (!choice) return invalid_choice(name, value, path_choices);
            options_.paths = static_cast<PathStyle>(*choice);
        } else {
            // The color stays a string in the options, so the lookup serves only to validate it.
            if (!choice_index(color_choices, value)) return invalid_choice(name, value, color_choices);
            options_.color = value;
        }
        return std::nullopt;
    }

    // Held by reference, so the argument list must outlive the scanner; parse_map_arguments uses a
    // temporary scanner that ends within the call.
    const std::vector<std::string>& arguments_;
    std::size_t position_ = 0;
    bool separator_seen_ = false;
    std::optional<std::string> symbol_;
    MapOptions options_;
};

}  // namespace

MapArguments parse_map_arguments(const std::vector<std::string>& arguments) { return Scanner(arguments).scan(); }

std::string_view map_usage_text() { return usage_text; }

std::string_view map_help_text() { return help_text; }

}  // namespace quorv::mapping
