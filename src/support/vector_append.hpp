#pragma once

#include <iterator>
#include <vector>

namespace quorv::support {

// Moves `more`'s elements to the end of `out`.
template <class T>
void append_moved(std::vector<T>& out, std::vector<T>&& more) {
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace quorv::support
