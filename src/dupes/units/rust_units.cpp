#include "dupes/units/rust_units.hpp"

namespace quorv::dupes {

// The Rust token layer is not in this build yet: the file is reported as
// not analysed rather than silently giving no units.
ExtractedUnits extract_rust_units(std::string_view, std::string_view, bool) { return {{}, {}, false}; }

}  // namespace quorv::dupes
