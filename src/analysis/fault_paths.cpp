#include "analysis/fault_paths.hpp"

#include <algorithm>
#include <optional>

#include "repository_io/relative_path.hpp"
#include "support/unicode.hpp"

namespace quorv::analysis {

std::string fault_path(const std::filesystem::path& repository_root, const std::filesystem::path& target_root,
                       const std::string& path) {
    // Asked for every finding: a relative path is joined as text, which
    // answers the same for plain texts without building a path.
    const bool joins_as_text = !path.empty() && !path.starts_with('/');
    const std::optional<std::string> relative =
        joins_as_text ? repository_io::relative_text(target_root.native() + "/" + path, repository_root.native())
                      : repository_io::relative_path_text(target_root / path, repository_root);
    if (relative) return relative->empty() ? std::string(".") : support::unicode::to_valid_utf8(*relative);
    std::string whole = support::unicode::to_valid_utf8((target_root / path).string());
    std::ranges::replace(whole, '\\', '/');
    return whole;
}

}  // namespace quorv::analysis
