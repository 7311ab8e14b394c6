#pragma once
// A position in a Python source: 1-based line, 0-based byte column.

#include <compare>
#include <cstdint>

namespace quorv::python {

struct SourcePosition {
    std::uint32_t line = 1;
    std::uint32_t column = 0;
    friend bool operator==(const SourcePosition&, const SourcePosition&) = default;
    friend auto operator<=>(const SourcePosition&, const SourcePosition&) = default;
};

}  // namespace quorv::python
