#include "skills/ownership_marker.hpp"

#include "support/sha256.hpp"

namespace quorv::skills {

std::string write_ascii_canonical_json(const support::json::Value& value) {
    return support::json::write_canonical(value, true);
}

std::string write_spaced_canonical_json(const support::json::Value& value) {
    const std::string compact = write_ascii_canonical_json(value);
    std::string out;
    out.reserve(compact.size() + compact.size() / 4);
    bool in_string = false;
    bool escaped = false;
    for (char c : compact) {
        out += c;
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '"') {
                in_string = false;
            } else if (c == '\\') {
                escaped = true;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == ',' || c == ':') {
            out += ' ';
        }
    }
    return out;
}

std::string sha256_hex_digest(std::string_view bytes) { return support::sha256_hex(bytes); }

std::string render_ownership_marker(const Ownership& ownership) {
    support::json::Object object;
    object.set("content_fingerprint", ownership.content_fingerprint);
    object.set("identity", ownership.identity);
    object.set("input_fingerprint", ownership.input_fingerprint);
    object.set("owner", ownership.owner);
    object.set("schema", ownership.schema);
    std::string line(kOwnerMarkerPrefix);
    line += write_ascii_canonical_json(support::json::Value(std::move(object)));
    line += kOwnerMarkerSuffix;
    return line;
}

}  // namespace quorv::skills
