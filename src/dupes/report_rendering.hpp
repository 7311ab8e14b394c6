#pragma once

// The two forms of the dupes report: indented JSON and plain text; both
// show the first `top` clusters and count the rest.

#include <cstdint>
#include <string>

#include "dupes/pipeline.hpp"
#include "support/result.hpp"

namespace quorv::dupes {

support::Result<std::string> render_dupes_json(const DupesReport& report, std::uint64_t top);

std::string render_dupes_text(const DupesReport& report, std::uint64_t top);

}  // namespace quorv::dupes
