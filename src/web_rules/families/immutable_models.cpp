#include <fmt/format.h>

#include "web_rules/families/family_table.hpp"

namespace quorv::web_rules {

// Exported models of a models role must be readonly in shape.
void check_immutable_models(const ModuleRuleInput& input, Findings& findings) {
    if (input.role != WebRole::Models || !is_selected(input.context, "QWS201")) return;
    for (const web::WebModelFact* model : input.models) {
        if (!model->exported || model->readonly_shape) continue;
        push_located_finding(findings, "QWS201", input.module, model->location,
                             fmt::format("model '{}' exposes mutable properties", model->name));
    }
}

}  // namespace quorv::web_rules
