#pragma once

// Documents too large to build whole for a host: written member by member
// into one buffer, the elements of their large arrays (a facts document's
// `files`) one a line. Compact
// JSON has no line feed of its own, so a reader can find every element
// without reading the others and decode only those it needs (the companion
// package reads its requests so).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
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

// A text handed over whole whose largest pieces are never copied into
// it: each stays a buffer of its own, beside the offset of `text` where it
// belongs (offsets never decrease; pieces at one offset follow each other
// in turn), and a gathering write puts them in place.
struct SplicedText {
    std::string text;
    std::vector<std::pair<std::size_t, std::string>> pieces;

    // The whole text in the order it is written, pointing into this one.
    std::vector<std::string_view> views() const;
    std::string joined() const;
};

// Writes one member's value straight into the text.
using ValueWriter = std::function<void(SplicedText&)>;

// Appends `object` compactly, keys sorted byte-wise when `sorted_keys`;
// the value of the member `key` comes from `write` instead of the tree.
void append_object_with(std::string& out, const Object& object, bool sorted_keys, std::string_view key,
                        const std::function<void(std::string&)>& write);

// A document whose `files` elements are written already, each compact; the
// other members, and "files" in its place with any value, are in `members`.
struct FramedDocument {
    Object members;
    std::vector<std::string> files;
    // When set, the document is written into its text, and the elements
    // are handed to it as pieces instead of copied.
    SplicedText* spliced_into = nullptr;
};

// Appends a framed array of elements written already, as
// `append_framed_array` would: into `text`, which must be `spliced`'s own,
// each element handed to `spliced` as a piece where it stands.
void splice_framed_array(std::string& text, std::vector<std::string>& elements, SplicedText& spliced);

// About how many bytes the document takes written (never fewer): enough to
// reserve its buffer once.
std::size_t framed_size(const FramedDocument& document);

// Appends the document, its keys sorted when `sorted_keys`, with a line
// feed before every element of `files` and before the closing bracket. The
// elements are released as they are copied (or handed over as pieces), so
// the text is held once.
void append_framed_document(std::string& out, FramedDocument& document, bool sorted_keys);

// The framed form of a built document: its `files` elements written on the
// workers (an absent or non-array `files` frames as empty).
FramedDocument frame_document(Value document, bool sorted_keys);

}  // namespace quorv::support::json
