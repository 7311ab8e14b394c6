#pragma once

// Documents too large to build whole for a host: written member by member
// into one buffer, the elements of their large arrays (a facts document's
// `files`) one a line. Compact
// JSON has no line feed of its own, so a reader can find every element
// without reading the others and decode only those it needs (the companion
// package reads its requests so).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace quorv::support::json {

// Appends a framed array: a line feed before every element, which
// `write_element` appends, and one before the closing bracket.
template <class Range, class WriteElement>
void append_framed_array(std::string& out, Range&& elements, WriteElement&& write_element) {
    out += '[';
    bool first = true;
    for (auto&& element : elements) {
        if (!first) out += ',';
        first = false;
        out += '\n';
        write_element(element);
    }
    out += "\n]";
}

// Appends the compact form of `value`, keys sorted byte-wise at every depth
// when `sorted_keys` (the canonical form).
void append_value(std::string& out, const Value& value, bool sorted_keys);

// Writes one member's value straight into the buffer.
using ValueWriter = std::function<void(std::string&)>;

// Appends `object` compactly, keys sorted byte-wise when `sorted_keys`;
// the value of the member `key` comes from `write` instead of the tree.
void append_object_with(std::string& out, const Object& object, bool sorted_keys, std::string_view key,
                        const ValueWriter& write);

// A document whose `files` elements are written already, each compact; the
// other members, and "files" in its place with any value, are in `members`.
struct FramedDocument {
    Object members;
    std::vector<std::string> files;
};

// About how many bytes the document takes written (never fewer): enough to
// reserve its buffer once.
std::size_t framed_size(const FramedDocument& document);

// Appends the document, its keys sorted when `sorted_keys`, with a line
// feed before every element of `files` and before the closing bracket. The
// elements are released as they are copied, so the text is held once.
void append_framed_document(std::string& out, FramedDocument& document, bool sorted_keys);

// The framed form of a built document: its `files` elements written on the
// workers (an absent or non-array `files` frames as empty).
FramedDocument frame_document(Value document, bool sorted_keys);

}  // namespace quorv::support::json
