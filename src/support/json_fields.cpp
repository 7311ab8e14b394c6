/*
 * Writes texts as a compact JSON array, a comma before each element but the first; an empty span
 * gives `[]`.
 */
#include "support/json_fields.hpp"

#include "support/json.hpp"

namespace quorv::support::json {

void write_string_list_json(std::string& out, std::span<const std::string> values) {
    out += '[';
    for (std::size_t index = 0; index < values.size(); ++index) {
        if (index > 0) out += ',';
        append_string_literal(out, values[index]);
    }
    out += ']';
}

}  // namespace quorv::support::json
