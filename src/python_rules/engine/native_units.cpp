#include "python_rules/engine/native_units.hpp"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <optional>
#include <set>
#include <tuple>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "model/fault_order.hpp"
#include "python_rules/engine/target_share.hpp"
#include "python_rules/engine/unit_job.hpp"
#include "support/parallel.hpp"

namespace quorv::python_rules {
namespace {

using FaultPlace = std::tuple<std::string, std::string, std::optional<std::uint32_t>, std::optional<std::uint32_t>>;

FaultPlace place_of(const model::Fault& fault) { return {fault.code, fault.path, fault.line, fault.column}; }

bool reports_elsewhere(const NativeUnitResult& result, const NativeUnitSource& unit) {
    return std::any_of(result.faults.begin(), result.faults.end(),
                       [&](const model::Fault& fault) { return fault.path != unit.repository_path; });
}

// The files that rules placed findings in besides their own unit's file;
// usually none.
std::set<std::string, std::less<>> elsewhere_paths(std::span<const NativeUnitSource> units,
                                                   std::span<std::optional<support::Result<NativeUnitResult>>> results,
                                                   const std::vector<char>& elsewhere) {
    std::set<std::string, std::less<>> paths;
    for (std::size_t index = 0; index < results.size(); ++index) {
        if (!elsewhere[index]) continue;
        for (const model::Fault& fault : (*results[index])->faults) {
            if (fault.path != units[index].repository_path) paths.insert(fault.path);
        }
    }
    return paths;
}

// Where each unit's rules report in the unit's own file, for the files
// other units report in too.
std::set<FaultPlace> own_file_places(std::span<const NativeUnitSource> units,
                                     std::span<std::optional<support::Result<NativeUnitResult>>> results,
                                     const std::set<std::string, std::less<>>& elsewhere) {
    std::set<FaultPlace> places;
    for (std::size_t index = 0; index < results.size(); ++index) {
        if (!elsewhere.contains(units[index].repository_path)) continue;
        for (const model::Fault& fault : (*results[index])->faults) {
            if (fault.path == units[index].repository_path) places.insert(place_of(fault));
        }
    }
    return places;
}

// Every unit reported only in its own file: the lists are joined as they are.
NativeUnitResult join_units(std::span<std::optional<support::Result<NativeUnitResult>>> results) {
    NativeUnitResult total;
    std::vector<std::vector<model::Fault>*> faults;
    faults.reserve(results.size());
    for (auto& result : results) faults.push_back(&(*result)->faults);
    total.faults = support::join_in_parallel<model::Fault>(faults);
    for (auto& result : results) {
        std::vector<model::ThresholdUse>& uses = (*result)->threshold_uses;
        total.threshold_uses.insert(total.threshold_uses.end(), std::make_move_iterator(uses.begin()),
                                    std::make_move_iterator(uses.end()));
    }
    return total;
}

// A rule may place a finding in another file, and several units may reach
// the same one (every definitions module that calls one loader helper): it
// is reported once, by the file's own unit or else by the first unit.
class ElsewhereFilter {
public:
    explicit ElsewhereFilter(std::set<FaultPlace> own) : own_(std::move(own)) {}

    void append(NativeUnitResult& total, NativeUnitResult&& unit, const std::string& unit_path) {
        std::set<FaultPlace> placed;
        for (model::Fault& fault : unit.faults) {
            if (fault.path != unit_path) {
                FaultPlace place = place_of(fault);
                if (own_.contains(place) || reported_.contains(place)) continue;
                placed.insert(std::move(place));
            }
            total.faults.push_back(std::move(fault));
        }
        reported_.merge(placed);
        total.threshold_uses.insert(total.threshold_uses.end(), std::make_move_iterator(unit.threshold_uses.begin()),
                                    std::make_move_iterator(unit.threshold_uses.end()));
    }

private:
    std::set<FaultPlace> own_;
    // By earlier units; one unit's own repeats stay as its rules made them.
    std::set<FaultPlace> reported_;
};

}  // namespace

support::Result<NativeUnitResult> run_native_units(const NativeJobEnvironment& environment,
                                                   std::span<const NativeUnitSource> units,
                                                   std::span<const std::vector<std::string>> unit_codes) {
    const std::size_t count = std::min(units.size(), unit_codes.size());
    // Collected by index, so the output never depends on scheduling.
    std::vector<std::optional<support::Result<NativeUnitResult>>> results(count);
    // Units after a failed one may be skipped; those before it still run, so
    // the error reported is always the first in unit order.
    std::atomic<std::size_t> first_failed{count};
    std::vector<char> elsewhere(count, 0);
    const std::shared_ptr<const TargetRuleShare> share = build_target_rule_share(environment, unit_codes.first(count));
    // One task per unit: the few units that own a target-wide rule (one per
    // source root) cost a hundred times an ordinary one and lie close together
    // in path order, so ranges split by the automatic partitioner ran them on
    // one thread.
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t index = range.begin(); index != range.end(); ++index) {
                if (index > first_failed.load(std::memory_order_relaxed)) return;
                auto result = run_native_checks_for_unit(environment, share, units[index], unit_codes[index]);
                // Sorted here, beside the other units: units come in path order and
                // report mostly in their own file, so the joined list is then
                // usually in order already and the final sort only checks it.
                if (result) {
                    model::sort_faults(result->faults);
                    elsewhere[index] = reports_elsewhere(*result, units[index]);
                }
                if (!result) {
                    std::size_t seen = first_failed.load(std::memory_order_relaxed);
                    while (index < seen &&
                           !first_failed.compare_exchange_weak(seen, index, std::memory_order_relaxed)) {}
                }
                results[index] = std::move(result);
            }
        },
        tbb::simple_partitioner());
    for (auto& result : results) {
        if (result && !*result) return std::unexpected(std::move(result->error()));
    }
    if (std::none_of(elsewhere.begin(), elsewhere.end(), [](char flag) { return flag != 0; }))
        return join_units(results);
    NativeUnitResult total;
    total.faults.reserve(
        std::accumulate(results.begin(), results.end(), std::size_t{0},
                        [](std::size_t sum, const auto& result) { return sum + (*result)->faults.size(); }));
    const std::set<std::string, std::less<>> elsewhere_files = elsewhere_paths(units, results, elsewhere);
    ElsewhereFilter filter(own_file_places(units, results, elsewhere_files));
    for (std::size_t index = 0; index < count; ++index) {
        filter.append(total, std::move(**results[index]), units[index].repository_path);
    }
    return total;
}

}  // namespace quorv::python_rules
