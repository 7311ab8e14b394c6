#pragma once

// Writing a text to a file descriptor: whole, in order, many pieces per
// call. Its packed pieces are unpacked on a few workers into buffers used
// over and over, each written as soon as every byte before it is: a
// replayed report of tens of megabytes never lies in memory whole, and its
// first bytes go out while the rest is still being unpacked.

#include "support/piece_text.hpp"

namespace quorv::platform {

// The errno of the write that failed (EIO for a piece that would not
// unpack), or 0 once every byte is written. Nothing after a failure is
// written.
int write_text(int fd, const support::PieceText& text);

}  // namespace quorv::platform
