#pragma once

// The record and value types of a pointer to a data member, for the field
// tables that name a field by its member.

namespace quorv::support::json {

template <class Member>
struct MemberOf;
template <class Record, class T>
struct MemberOf<T Record::*> {
    using record = Record;
    using type = T;
};

}  // namespace quorv::support::json
