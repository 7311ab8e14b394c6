#include "support/json_framing.hpp"

#include <algorithm>

#include "support/parallel.hpp"

namespace quorv::support::json {

void append_object_with(std::string& out, const Object& object, bool sorted_keys, std::string_view key,
                        const ValueWriter& write) {
    std::vector<const Member*> order;
    order.reserve(object.members().size());
    for (const Member& member : object.members()) order.push_back(&member);
    if (sorted_keys)
        std::sort(order.begin(), order.end(), [](const Member* a, const Member* b) { return a->key < b->key; });
    out += '{';
    for (std::size_t index = 0; index < order.size(); ++index) {
        if (index > 0) out += ',';
        append_string_literal(out, order[index]->key);
        out += ':';
        if (order[index]->key == key) {
            write(out);
        } else {
            append_value(out, order[index]->value, sorted_keys);
        }
    }
    out += '}';
}

std::size_t framed_size(const FramedDocument& document) {
    std::size_t size = write_compact(Value(document.members)).size() + 3;
    for (const std::string& file : document.files) size += file.size() + 2;
    return size;
}

void append_framed_document(std::string& out, FramedDocument& document, bool sorted_keys) {
    append_object_with(out, document.members, sorted_keys, "files", [&document](std::string& text) {
        append_framed_array(text, document.files, [&text](std::string& file) {
            text += file;
            std::string().swap(file);
        });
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
