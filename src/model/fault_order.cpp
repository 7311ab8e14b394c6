#include "model/fault_order.hpp"

#include <algorithm>
#include <functional>
#include <numeric>
#include <string_view>
#include <tuple>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

namespace quorv::model {
namespace {

auto fault_key(const Fault& fault) {
    return std::tuple(std::string_view(fault.path), fault.line.value_or(0), fault.column.value_or(0),
                      std::string_view(fault.code));
}

}  // namespace

bool fault_before(const Fault& left, const Fault& right) { return fault_key(left) < fault_key(right); }

namespace {

// Checked in stretches on the workers: a long list is usually in order
// already, and checking it is then all the sort does.
bool faults_in_order(const std::vector<Fault>& faults) {
    if (faults.size() < 2) return true;
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(1, faults.size(), 4096), true,
        [&](const tbb::blocked_range<std::size_t>& range, bool in_order) {
            for (std::size_t index = range.begin(); in_order && index != range.end(); ++index)
                in_order = !fault_before(faults[index], faults[index - 1]);
            return in_order;
        },
        std::logical_and<>());
}

}  // namespace

void sort_faults(std::vector<Fault>& faults) {
    if (faults_in_order(faults)) return;
    std::vector<std::size_t> order(faults.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Ties go by the original position, so the parallel sort is stable.
    tbb::parallel_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        return std::tuple(fault_key(faults[left]), left) < std::tuple(fault_key(faults[right]), right);
    });
    // Permuted in place, cycle by cycle: a second vector of every fault would
    // be the largest allocation of a run with many findings.
    std::vector<bool> placed(faults.size(), false);
    for (std::size_t start = 0; start < faults.size(); ++start) {
        if (placed[start]) continue;
        Fault held = std::move(faults[start]);
        std::size_t at = start;
        while (order[at] != start) {
            faults[at] = std::move(faults[order[at]]);
            placed[at] = true;
            at = order[at];
        }
        faults[at] = std::move(held);
        placed[at] = true;
    }
}

}  // namespace quorv::model
