#pragma once
// A fact table slot: empty until the first request computes the table, then
// holding it for good. Concurrent first requests wait for the one computation.

#include <memory>
#include <mutex>

namespace quorv::python {

// T may be incomplete where the slot is declared; it must be complete where
// `get` is instantiated, that is in the table's own source.
template <class T>
class LazyTable {
public:
    template <class Compute>
    const T& get(Compute&& compute) const {
        std::call_once(once_, [&] { value_ = std::make_shared<const T>(compute()); });
        return *value_;
    }

private:
    mutable std::once_flag once_;
    mutable std::shared_ptr<const T> value_;
};

}  // namespace quorv::python
