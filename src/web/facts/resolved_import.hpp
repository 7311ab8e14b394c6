#pragma once

// An import specifier of a web module and the file it names, as the web
// target's preparation resolved it.

#include <optional>
#include <string>

namespace quorv::web {

// The target-relative file; none for a package import or a file outside the
// target's sources.
struct ResolvedImport {
    std::string specifier;
    std::optional<std::string> resolved;
    friend bool operator==(const ResolvedImport&, const ResolvedImport&) = default;
};

}  // namespace quorv::web
