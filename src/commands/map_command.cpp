// `quorv map`: the options, the help text, then the map run.
#include <variant>

#include "commands/entries.hpp"
#include "mapping/map_options.hpp"
#include "mapping/map_run.hpp"

namespace quorv::commands {

model::CommandResult run_map_entry(const Arguments& arguments) {
    mapping::MapArguments parsed = mapping::parse_map_arguments(arguments);
    if (std::holds_alternative<mapping::MapHelpRequested>(parsed)) {
        return model::CommandOutcome{std::string(mapping::map_help_text()), "", 0};
    }
    if (const auto* error = std::get_if<mapping::MapUsageError>(&parsed)) return support::fail(error->text);
    return mapping::run_map_command(std::get<mapping::MapOptions>(parsed));
}

}  // namespace quorv::commands
