/*
 * Plugs the host's rule catalogue loader into the skills services as a callable, without running
 * it.
 */
#include "commands/skill_services.hpp"

#include "hosts/metadata_host.hpp"

namespace quorv::commands {

skills::SkillServices skill_services() {
    skills::SkillServices services;
    services.metadata_host = hosts::load_host_rule_catalogue;
    return services;
}

}  // namespace quorv::commands
