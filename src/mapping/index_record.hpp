#pragma once
// The stored form of one file's share of the project index, the body of a
// map cache file record. It is binary: each record type's fields are
// declared once, in a table the writer and the reader walk in the same
// order. Integers and lengths are LEB128; a text is its length and bytes;
// where a value may be absent, 0 stands for none and every present value
// is written as 1 or more. A function's syntax is written as its length and
// bytes, so a reader can leave it unread until a walk asks for it. The
// definitions of a file share their import views: each view is stored once,
// ahead of the index, and named by its place.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mapping/index_model.hpp"
#include "support/result.hpp"

namespace quorv::mapping {

// Appends the stored form of `index`. Fails only at a path that is not
// valid UTF-8, with "path contains invalid UTF-8 characters".
support::Status write_index_record(const ProjectIndex& index, std::string& out);

// The index stored in the whole of `*bytes`; each function's syntax is left
// as its part of `bytes` and read on first use. With `placed`, every
// definition names that path instead of the one stored. Fails on bytes that
// end early, run on, or hold a value out of range.
support::Result<ProjectIndex> read_index_record(std::shared_ptr<const std::string> bytes,
                                                std::optional<SharedPath> placed = std::nullopt);

// A function's syntax from its stored bytes, all of them.
support::Result<FunctionSyntax> read_function_syntax_record(std::string_view bytes);

}  // namespace quorv::mapping
