#pragma once

// One rule violation as a custom-rule host reports it.

#include <cstdint>
#include <optional>
#include <string>

namespace quorv::model {

enum class FindingSeverity { Blocking, Warning };

struct Finding {
    std::string code;
    std::string path;
    std::optional<std::uint32_t> line;
    std::optional<std::uint32_t> column;
    std::optional<std::string> symbol;
    std::string message;
    std::optional<std::string> remediation;
    FindingSeverity severity = FindingSeverity::Blocking;

    friend bool operator==(const Finding&, const Finding&) = default;
};

}  // namespace quorv::model
