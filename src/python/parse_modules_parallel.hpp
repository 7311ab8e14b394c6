#pragma once
// The parallel parse of every Python source of a target.

#include <string>
#include <vector>

#include "python/module_facts.hpp"

namespace quorv::python {

// Result i belongs to source i: its module facts, or a null handle when it
// does not parse. Runs on the current task arena of the global pool.
std::vector<PythonModuleFactsHandle> parse_modules_parallel(std::vector<support::SharedText> sources,
                                                            PythonVersion version);

}  // namespace quorv::python
