#pragma once

// Helpers of the unit extraction tests.

#include <string>
#include <vector>

#include "dupes/units/raw_unit.hpp"

namespace quorv::dupes::test_support {

// The names of the extracted units, in order.
inline std::vector<std::string> names_of(const ExtractedUnits& extracted) {
    std::vector<std::string> names;
    for (const RawDuplicateUnit& unit : extracted.units) names.push_back(unit.name);
    return names;
}

}  // namespace quorv::dupes::test_support
