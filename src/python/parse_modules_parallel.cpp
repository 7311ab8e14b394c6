/*
 * Builds the facts of many modules at once, one parallel iteration per source.
 */
#include "python/parse_modules_parallel.hpp"

#include <tbb/parallel_for.h>

namespace quorv::python {

std::vector<PythonModuleFactsHandle> parse_modules_parallel(std::vector<support::SharedText> sources,
                                                            PythonVersion version) {
    // Sized beforehand: each iteration writes only its own slot, so no lock is needed.
    std::vector<PythonModuleFactsHandle> modules(sources.size());
    tbb::parallel_for(std::size_t{0}, sources.size(), [&](std::size_t index) {
        modules[index] = build_module_facts(std::move(sources[index]), version);
    });
    return modules;
}

}  // namespace quorv::python
