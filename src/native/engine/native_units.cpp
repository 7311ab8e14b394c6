/*
 * Checks the units in parallel and joins their results into one. Each task writes only the slot of
 * its own index, so no lock is needed, and the slots are joined in unit order once parallel_for
 * has returned. A shared flag lets units that have not started be skipped after a failure, and the
 * caller then gets an error, not a partial total.
 */
#include "native/engine/native_units.hpp"

#include <algorithm>
#include <atomic>
#include <optional>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace quorv::native {
namespace {

void append_unit_result(NativeUnitResult& total, NativeUnitResult&& unit) {
    total.faults.insert(total.faults.end(), std::make_move_iterator(unit.faults.begin()),
                        std::make_move_iterator(unit.faults.end()));
    total.threshold_uses.insert(total.threshold_uses.end(), std::make_move_iterator(unit.threshold_uses.begin()),
                                std::make_move_iterator(unit.threshold_uses.end()));
}

}  // namespace

support::Result<NativeUnitResult> run_native_units(const NativeJobEnvironment& environment,
                                                  std::span<const NativeUnitSource> units,
                                                  std::span<const std::vector<std::string>> unit_codes) {
    // Units and code lists are paired by index; a surplus in the longer span is ignored.
    const std::size_t count = std::min(units.size(), unit_codes.size());
    // Collected by index, so the output never depends on scheduling.
    std::vector<std::optional<support::Result<NativeUnitResult>>> results(count);
    // Relaxed order is enough because the flag only saves work; the results are read after
    // parallel_for has joined its tasks.
    std::atomic<bool> failed{false};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t index = range.begin(); index != range.end(); ++index) {
            if (failed.load(std::memory_order_relaxed)) return;
            auto result = run_native_checks_for_unit(environment, units[index], unit_codes[index]);
            if (!result) failed.store(true, std::memory_order_relaxed);
            results[index] = std::move(result);
        }
    });
    NativeUnitResult total;
    // Errors are looked for before joining because a slot stays empty only after some unit failed.
    // Past this loop every slot holds a value, which the double dereference below relies on.
    for (auto& result : results) {
        if (result && !*result) return std::unexpected(std::move(result->error()));
    }
    for (auto& result : results) append_unit_result(total, std::move(**result));
    return total;
}

}  // namespace quorv::native
