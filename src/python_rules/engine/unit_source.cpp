#include "python_rules/engine/unit_source.hpp"

#include "analysis/unit_roles.hpp"

namespace quorv::python_rules {

analysis::ThresholdSubject threshold_subject(const NativeUnitSource& unit) {
    return {unit.path, unit.repository_path, unit.scope};
}

std::vector<std::string> path_components(const NativeUnitSource& unit) { return analysis::path_components(unit.path); }

}  // namespace quorv::python_rules
