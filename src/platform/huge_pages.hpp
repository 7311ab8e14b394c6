#pragma once

// Heaps on transparent huge pages. Every first touch of a 4 KiB page is a
// fault, and under nested paging faults and TLB misses are dear: a check
// spends a third of its time there. glibc backs its heaps with huge pages
// when its `glibc.malloc.hugetlb` tunable is 1, but reads tunables only when
// a process starts, so the process starts itself once more with it set.

#include <optional>
#include <string>
#include <string_view>

namespace quorv::platform {

inline constexpr std::string_view huge_page_tunable = "glibc.malloc.hugetlb=1";

// The GLIBC_TUNABLES value that adds the huge-page tunable to `current`;
// nothing when `current` already sets that tunable, to any value.
std::optional<std::string> tunables_with_huge_pages(std::optional<std::string_view> current);

// `current` without the tunable that tunables_with_huge_pages appended;
// nothing when that leaves no tunable at all.
std::optional<std::string> tunables_without_added_huge_pages(std::string_view current);

// Where the kernel gives huge pages on request and GLIBC_TUNABLES does not
// set the tunable, replaces the process image by the same executable with
// the same arguments and the tunable set. In the started image (and when no
// restart happens or it fails) returns with GLIBC_TUNABLES as the user had
// it, for the child processes.
void restart_on_huge_pages(char** argv);

// For a command that knows only later whether it pays: keeps the arguments
// for restart_on_huge_pages_if_allowed. In the started image (or where the
// user set the tunable) it hands GLIBC_TUNABLES back at once and keeps none.
void allow_restart_on_huge_pages(char** argv);

// restart_on_huge_pages with the kept arguments, once; nothing without them.
void restart_on_huge_pages_if_allowed();

}  // namespace quorv::platform
