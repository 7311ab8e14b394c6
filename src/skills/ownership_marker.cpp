/*
 * Turns an Ownership record into its marker line and back, and supplies the canonical JSON texts
 * and the digest used for fingerprints. One field table serves both directions, so the writer and
 * the reader agree on the keys.
 */
#include "skills/ownership_marker.hpp"

#include "support/json_record_table.hpp"
#include "support/sha256.hpp"

namespace quorv::skills {

namespace {

namespace json = support::json;

// Every key is required and no other is allowed; the text is written with
// its keys sorted, whatever the order here.
constexpr json::FieldRow<Ownership> ownership_fields[] = {
    json::field<&Ownership::schema>("schema"),
    json::field<&Ownership::identity>("identity"),
    json::field<&Ownership::owner>("owner"),
    json::field<&Ownership::input_fingerprint>("input_fingerprint"),
    json::field<&Ownership::content_fingerprint>("content_fingerprint"),
};
constexpr auto ownership_table = json::record_table({"struct Ownership", std::nullopt, true}, ownership_fields);

}  // namespace

std::string write_ascii_canonical_json(const support::json::Value& value) {
    return support::json::write_canonical(value, true);
}

// Strings are tracked so that only structural separators get a blank: {"a":[1,2],"b":"x:y"}
// becomes {"a": [1, 2], "b": "x:y"}.
std::string write_spaced_canonical_json(const support::json::Value& value) {
    const std::string compact = write_ascii_canonical_json(value);
    std::string out;
    out.reserve(compact.size() + compact.size() / 4);
    bool in_string = false;
    bool escaped = false;
    for (char c : compact) {
        out += c;
        if (in_string) {
            // The character after a backslash is passed over before it can count as a quote or as
            // another backslash. An escaped quote therefore does not end the string, while the
            // quote after an escaped backslash does.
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
    std::string line(kOwnerMarkerPrefix);
    line += write_ascii_canonical_json(json::record_value(ownership_table, ownership));
    line += kOwnerMarkerSuffix;
    return line;
}

// Takes the JSON alone, without the marker's prefix and suffix. Malformed text, a non-object, a
// record mismatch and an unsupported schema give the same empty result, so a caller cannot tell
// them apart.
std::optional<Ownership> read_ownership_json(std::string_view text) {
    auto value = json::parse(text);
    if (!value || !value->is_object()) return std::nullopt;
    Ownership ownership;
    if (!json::read_value_record(*value, ownership_table, ownership)) return std::nullopt;
    if (ownership.schema != 1 && ownership.schema != 2) return std::nullopt;
    return ownership;
}

}  // namespace quorv::skills
