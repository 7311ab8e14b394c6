#pragma once

// The layers family: module ownership, import boundaries and package surfaces.

#include <string_view>

#include "native/engine/rule_family.hpp"

namespace quorv::native {

FamilyAnswer run_layer_rules(const NativeRuleInput& input, std::string_view code);

}  // namespace quorv::native
