#pragma once

// The directories a source walk listed, each with every name its listing
// gave: what is asked later of the file system below the sources is
// answered from them instead of listing each directory again.

#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace quorv::analysis {

struct ListedDirectory {
    static constexpr std::size_t kNoParent = std::numeric_limits<std::size_t>::max();

    // Canonical: the walk starts at a canonical root and enters no links.
    std::string path;
    // Every name but "." and "..", with the type the listing gave it.
    std::vector<std::pair<std::string, unsigned char>> names;
    // Whether a file was opened through it, which needs search permission.
    bool searched = false;
    // The listing that named this directory, earlier in the list; none for
    // the directory a walk started at.
    std::size_t parent = kNoParent;
};

using DirectoryListings = std::vector<ListedDirectory>;

}  // namespace quorv::analysis
