#pragma once
// A map kept in one array by open addressing, for the small keys and values
// the parser and the early errors look up at nearly every node: a bracket's
// offset, a name bound in a scope. It never allocates per entry, and
// clear() empties only the slots it filled, so one table serves one scope
// after another.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorv::web::syntax {

template <typename Key, typename Value, typename Hash>
class FlatTable {
public:
    const Value* find(const Key& key) const {
        if (slots_.empty()) return nullptr;
        const Slot& slot = slots_[slot_of(key)];
        return slot.used ? &slot.value : nullptr;
    }
    bool contains(const Key& key) const { return find(key) != nullptr; }
    // The value under `key`, a value-initialized one if it had none.
    Value& operator[](const Key& key) {
        if ((filled_.size() + 1) * 2 > slots_.size()) grow();
        std::size_t i = slot_of(key);
        if (!slots_[i].used) {
            slots_[i] = {key, Value{}, true};
            filled_.push_back(static_cast<std::uint32_t>(i));
        }
        return slots_[i].value;
    }
    // The slots it holds, filled or not.
    std::size_t capacity() const { return slots_.size(); }
    void clear() {
        for (std::uint32_t i : filled_) slots_[i] = {};
        filled_.clear();
    }

private:
    struct Slot {
        Key key{};
        Value value{};
        bool used = false;
    };
    // The slot holding `key`, or the free one where it would go.
    std::size_t slot_of(const Key& key) const {
        std::size_t mask = slots_.size() - 1;
        std::size_t i = Hash{}(key)&mask;
        while (slots_[i].used && !(slots_[i].key == key)) i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        filled_.clear();
        for (const Slot& slot : old) {
            if (slot.used) (*this)[slot.key] = slot.value;
        }
    }
    std::vector<Slot> slots_;  // a power of two of them, at most half used
    std::vector<std::uint32_t> filled_;
};

}  // namespace quorv::web::syntax
