#pragma once

// Runs the native jobs of one Python target on the worker pool: the entry
// of the per-target driver once execution planning gave each source its
// codes.

#include <span>
#include <string>
#include <vector>

#include "python_rules/engine/unit_job.hpp"

namespace quorv::python_rules {

// Pairs the i-th unit with the i-th code list (an empty list still runs
// its job) and concatenates the results in unit order. The first error
// stops jobs not yet started; the error of the earliest failed unit is
// returned and every result is dropped.
support::Result<NativeUnitResult> run_native_units(const NativeJobEnvironment& environment,
                                                   std::span<const NativeUnitSource> units,
                                                   std::span<const std::vector<std::string>> unit_codes);

}  // namespace quorv::python_rules
