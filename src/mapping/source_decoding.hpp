#pragma once
// Python source bytes to text: a UTF-8 byte-order mark, else a coding
// declaration on one of the first two lines, else UTF-8. UTF-8, ASCII and
// Latin-1 are decoded here; the other codecs Python names are decoded
// strictly by the C library's iconv. Line ends come out as line feeds only.

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace quorv::mapping {

// Fails with "Could not parse {path}: {problem}".
support::Result<std::string> decode_python_source(std::string_view path, std::string_view content);

}  // namespace quorv::mapping
