/*
 * Parses the arguments of `quorv skills` with an OptionParser whose handlers fill one local
 * SkillsOptions, and returns that or a framed error text. The option names stand both in the
 * parser declaration and in the fixed usage text, so a change to one needs the same change in the
 * other. Target names are tied to SkillTarget by their position in a table.
 */
#include "reporting/skills_options.hpp"

#include <array>

#include <fmt/format.h>

#include "reporting/option_parser.hpp"

namespace quorv::reporting {

namespace {

// Indexed by the value of SkillTarget in both directions, so the order here must stay that of the
// enumerators.
constexpr std::array<std::string_view, 3> kTargetNames{"opencode", "claude", "agents"};

constexpr std::string_view kUsageText =
    "usage: quorv skills [-h] [--global] [--target {opencode,claude,agents}]\n"
    "                    [--config-target TARGET] [--force] [--check]\n"
    "                    [--install-root git|project|PATH]\n"
    "\n"
    "options:\n"
    "  -h, --help            show this help message and exit\n"
    "  --global\n"
    "  --target {opencode,claude,agents}\n"
    "  --config-target TARGET\n"
    "                        named analyzer target supplying project configuration\n"
    "  --force\n"
    "  --check               verify deterministic installed bytes without writing\n"
    "                        files\n"
    "  --install-root git|project|PATH\n"
    "                        install locally at the Git root, project root, or an\n"
    "                        explicit path\n";

// Only these three problems carry the short usage line.
std::string frame_error(const ParseError& error) {
    const std::string line = error_line("quorv skills", error.message());
    switch (error.kind) {
        case ParseError::Kind::UnrecognizedArguments:
        case ParseError::Kind::AmbiguousOption:
        case ParseError::Kind::InvalidChoice: return "usage: quorv skills ...\n" + line;
        default: return line;
    }
}

// Replaces an earlier value, so the last of several `--config-target` or `--install-root` options
// wins.
ParseOutcome store(std::optional<std::string>& slot, const std::string& value) {
    slot = value;
    return {};
}

}  // namespace

std::string_view skill_target_name(SkillTarget target) { return kTargetNames[static_cast<std::size_t>(target)]; }

std::string_view skills_usage_text() { return kUsageText; }

support::Result<SkillsOptions> parse_skills_options(const std::vector<std::string>& arguments) {
    SkillsOptions options;
    // With abbreviations `--g` stands for `--global`, while `--c` fits both `--config-target` and
    // `--check` and is ambiguous.
    const ParserSettings settings{.abbreviations = true,
                                  .double_dash_ends_options = true,
                                  .collect_unrecognized = true,
                                  .unknown_option_name_only = true,
                                  .attached_flag_value = AttachedFlagValue::IgnoredExplicitArgument};
    OptionParser parser{"quorv skills", settings};
    // Declared in the order in which ambiguous prefixes list their candidates.
    parser
        .flag(
            {"-h", "--help"}, [&] { options.help = true; }, true)
        .flag({"--global"}, [&] { options.global = true; })
        .value({"--target"}, {.metavar = "TARGET", .attached = true, .choices = {"opencode", "claude", "agents"}},
               [&](const std::string& value) -> ParseOutcome {
                   // The position of the name becomes the enumerator: "claude" is found at 1,
                   // which is SkillTarget::Claude. A name added to the choices but not to the
                   // table would pass the parser and be dropped here.
                   for (std::size_t i = 0; i < kTargetNames.size(); ++i) {
                       if (kTargetNames[i] == value) options.targets.push_back(static_cast<SkillTarget>(i));
                   }
                   return {};
               })
        .value({"--config-target"}, {.metavar = "TARGET", .attached = true},
               [&](const std::string& value) { return store(options.config_target, value); })
        .flag({"--force"}, [&] { options.force = true; })
        .flag({"--check"}, [&] { options.check = true; })
        .value({"--install-root"}, {.metavar = "PATH", .attached = true},
               [&](const std::string& value) { return store(options.install_root, value); });
    // The handlers fill `options` while the parse runs, so a failure may leave it half filled;
    // only the error is returned then. After `-h` the parse ends successfully and later arguments
    // go unchecked.
    if (auto parsed = parser.parse(arguments); !parsed) return support::fail(frame_error(parsed.error()));
    return options;
}

}  // namespace quorv::reporting
