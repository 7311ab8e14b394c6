/*
 * Turns a batch of source texts into module facts, running build_module_facts through the shared
 * parallel map.
 */
#include "facts/parse_modules_parallel.hpp"

#include "support/parallel.hpp"

namespace quorv::facts {

std::vector<PythonModuleFactsHandle> parse_modules_parallel(std::vector<support::SharedText> sources,
                                                            PythonVersion version) {
    // Each text is handed over as an rvalue, so treat `sources` as spent afterwards.
    return support::ordered_parallel_map_heaviest_first(
        std::span<support::SharedText>(sources), [](const support::SharedText& source) { return source.size(); },
        [&](support::SharedText& source) { return build_module_facts(std::move(source), version); });
}

}  // namespace quorv::facts
