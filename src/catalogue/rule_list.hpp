#pragma once

// One list of rule records of a project catalogue. A built-in record is
// shared with the process-wide catalogue, which lives until the process
// ends, instead of being copied into every list of every target; only a
// record the list changes (configured options) or a host's record is owned.
// Reads like a vector of records.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "model/rule_metadata.hpp"

namespace quorv::catalogue {

class RuleList {
    using Entry = std::shared_ptr<const model::RuleMetadata>;
    using Entries = std::vector<Entry>;

public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = model::RuleMetadata;
        using difference_type = std::ptrdiff_t;
        using pointer = const model::RuleMetadata*;
        using reference = const model::RuleMetadata&;

        const_iterator() = default;
        explicit const_iterator(Entries::const_iterator at) : at_(at) {}

        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type offset) const { return *at_[offset]; }
        const_iterator& operator++() { return ++at_, *this; }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() { return --at_, *this; }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type offset) { return at_ += offset, *this; }
        const_iterator& operator-=(difference_type offset) { return at_ -= offset, *this; }
        friend const_iterator operator+(const_iterator it, difference_type offset) { return it += offset; }
        friend const_iterator operator+(difference_type offset, const_iterator it) { return it += offset; }
        friend const_iterator operator-(const_iterator it, difference_type offset) { return it -= offset; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

    private:
        Entries::const_iterator at_;
    };
    using iterator = const_iterator;
    using value_type = model::RuleMetadata;
    using size_type = std::size_t;

    RuleList() = default;
    // Owns the records.
    RuleList(std::vector<model::RuleMetadata> records) {  // NOLINT(google-explicit-constructor)
        entries_.reserve(records.size());
        for (model::RuleMetadata& record : records) push_back(std::move(record));
    }

    // Refers to `rule` without copying it: `rule` must outlive every list
    // holding it, as the built-in catalogue's records do.
    void share(const model::RuleMetadata& rule) { entries_.emplace_back(Entry(), &rule); }
    void push_back(model::RuleMetadata rule) {
        entries_.push_back(std::make_shared<const model::RuleMetadata>(std::move(rule)));
    }
    // A new empty record owned by the list, to fill in.
    model::RuleMetadata& emplace_back() {
        auto owned = std::make_shared<model::RuleMetadata>();
        model::RuleMetadata& record = *owned;
        entries_.push_back(std::move(owned));
        return record;
    }
    // The record at `index` made the list's own, so that changing it
    // changes no other list.
    model::RuleMetadata& own(size_type index) {
        auto owned = std::make_shared<model::RuleMetadata>(*entries_[index]);
        model::RuleMetadata& record = *owned;
        entries_[index] = std::move(owned);
        return record;
    }
    // Appends the records of `other`, sharing what it shares or owns.
    void append(const RuleList& other) {
        entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
    }
    void reserve(size_type count) { entries_.reserve(count); }

    template <class Predicate>
    void erase_if(Predicate predicate) {
        std::erase_if(entries_, [&predicate](const Entry& entry) { return predicate(*entry); });
    }

    const_iterator begin() const { return const_iterator(entries_.begin()); }
    const_iterator end() const { return const_iterator(entries_.end()); }
    size_type size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const model::RuleMetadata& operator[](size_type index) const { return *entries_[index]; }
    const model::RuleMetadata& front() const { return *entries_.front(); }
    const model::RuleMetadata& back() const { return *entries_.back(); }

    friend bool operator==(const RuleList& a, const RuleList& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    Entries entries_;
};

}  // namespace quorv::catalogue
