/*
 * Splits a unit's path at each "/" and keeps empty pieces, so an empty path yields one empty
 * component and never an empty list.
 */
#include "python_rules/engine/unit_source.hpp"

namespace quorv::python_rules {

std::vector<std::string> path_components(const NativeUnitSource& unit) {
    std::vector<std::string> components;
    std::string_view rest = unit.path;
    while (true) {
        std::size_t slash = rest.find('/');
        components.emplace_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return components;
}

}  // namespace quorv::python_rules
