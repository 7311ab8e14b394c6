/*
 * Writes documents whose `files` elements are already compact text, one element a line.
 * `frame_document` turns a value tree into that form, `framed_size` can then size the buffer, and
 * `append_framed_document` writes it and empties the element list, so the size must be taken
 * first. Elements are either copied into the text or moved out as pieces, which `views` later puts
 * back in place.
 */
#include "support/json_framing.hpp"

#include <algorithm>
#include <cassert>

#include "support/parallel.hpp"

namespace quorv::support::json {

std::vector<std::string_view> SplicedText::views() const {
    std::vector<std::string_view> views;
    // Each piece adds at most one run of text and itself, and the tail adds one more.
    views.reserve(2 * pieces.size() + 1);
    const std::string_view whole = text;
    std::size_t written = 0;
    // With pieces a at 2 and b at 4 in a text of 6 bytes, the views are bytes 0-1, a, bytes 2-3,
    // b, bytes 4-5. Pieces at the same offset get no run between them.
    for (const auto& [offset, piece] : pieces) {
        if (offset > written) views.push_back(whole.substr(written, offset - written));
        written = std::max(written, offset);
        views.push_back(piece);
    }
    views.push_back(whole.substr(std::min(written, whole.size())));
    return views;
}

std::string SplicedText::joined() const {
    std::string whole;
    for (std::string_view view : views()) whole += view;
    return whole;
}

void append_object_with(std::string& out, const Object& object, bool sorted_keys, std::string_view key,
                        const std::function<void(std::string&)>& write) {
    std::vector<const Member*> order;
    order.reserve(object.members().size());
    for (const Member& member : object.members()) order.push_back(&member);
    // Only the pointers are sorted; the object keeps its own order.
    if (sorted_keys)
        std::sort(order.begin(), order.end(), [](const Member* a, const Member* b) { return a->key < b->key; });
    out += '{';
    for (std::size_t index = 0; index < order.size(); ++index) {
        if (index > 0) out += ',';
        append_string_literal(out, order[index]->key);
        out += ':';
        // `write` runs only where the key is met, so the object must already hold that member,
        // with any value.
        if (order[index]->key == key) {
            write(out);
        } else {
            append_value(out, order[index]->value, sorted_keys);
        }
    }
    out += '}';
}

void splice_framed_array(std::string& text, std::vector<std::string>& elements, SplicedText& spliced) {
    assert(&text == &spliced.text);
    append_framed_array(text, elements, [&text, &spliced](std::string& element) {
        // The offset is taken after the element's line feed is appended, so the piece lands right
        // behind it.
        spliced.pieces.emplace_back(text.size(), std::move(element));
    });
}

std::size_t framed_size(const FramedDocument& document) {
    // Brackets and the last line feed take 3 bytes, each element a line feed and at most a comma.
    // Elements of 10 and 20 bytes count as 37 and take 36.
    std::size_t size = write_compact(Value(document.members)).size() + 3;
    for (const std::string& file : document.files) size += file.size() + 2;
    return size;
}

void append_framed_document(std::string& out, FramedDocument& document, bool sorted_keys) {
    append_object_with(out, document.members, sorted_keys, "files", [&document](std::string& text) {
        if (document.spliced_into != nullptr) {
            splice_framed_array(text, document.files, *document.spliced_into);
        } else {
            append_framed_array(text, document.files, [&text](std::string& file) {
                text += file;
                // Swapping with a temporary gives up the buffer at once, which clearing the string
                // need not do.
                std::string().swap(file);
            });
        }
        document.files.clear();
    });
}

FramedDocument frame_document(Value document, bool sorted_keys) {
    FramedDocument framed;
    if (document.is_object()) framed.members = std::move(document.as_object());
    Value* files = framed.members.find("files");
    if (files == nullptr) {
        framed.members.set("files", nullptr);
        return framed;
    }
    if (files->is_array()) {
        // This refers into `framed.members`, so the member may become null only after the map has
        // finished with the elements.
        Array& elements = files->as_array();
        framed.files = ordered_parallel_map(std::span(elements), [sorted_keys](Value& element) {
            std::string text;
            append_value(text, element, sorted_keys);
            element = Value();
            return text;
        });
    }
    *files = nullptr;
    return framed;
}

}  // namespace quorv::support::json
