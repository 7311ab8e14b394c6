#pragma once

// The one order of faults in every report: path, line, column, code, each
// text compared byte-wise; equal faults keep their order.

#include <vector>

#include "model/check_result.hpp"

namespace quorv::model {

bool fault_before(const Fault& left, const Fault& right);

// Sorts through an index permutation: a report can hold tens of thousands
// of faults, and moving each record once beats moving it at every step.
void sort_faults(std::vector<Fault>& faults);

}  // namespace quorv::model
