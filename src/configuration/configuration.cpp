/*
 * Maps two enums to fixed spellings through two-way tests, so an enumerator added later would
 * silently take the `quorv.toml` or `mirrored` side.
 */
#include "configuration/configuration.hpp"

namespace quorv::configuration {

std::string_view source_label(ConfigurationKind kind) {
    return kind == ConfigurationKind::Pyproject ? "pyproject" : "quorv_toml";
}

std::string_view configuration_file_name(ConfigurationKind kind) {
    return kind == ConfigurationKind::Pyproject ? "pyproject.toml" : "quorv.toml";
}

std::string_view test_layout_name(TestLayout layout) {
    return layout == TestLayout::Colocated ? "colocated" : "mirrored";
}

}  // namespace quorv::configuration
