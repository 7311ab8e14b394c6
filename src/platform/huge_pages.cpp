/*
 * Sets the huge-page tunable in GLIBC_TUNABLES and replaces the process by its own executable, at
 * once or when a kept request is later called in. The tunable's presence in the environment is
 * also the mark that stops a second restart: an image that finds it only tidies the variable and
 * carries on.
 */
#include "platform/huge_pages.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

namespace quorv::platform {

namespace {

constexpr const char* tunables_variable = "GLIBC_TUNABLES";
// Ends in "=" so that the whole name must match, while the value is left open.
constexpr std::string_view tunable_name = "glibc.malloc.hugetlb=";

// "always" needs no request and "never" grants none.
bool huge_pages_on_request() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text((std::istreambuf_iterator<char>(setting)), std::istreambuf_iterator<char>());
    // The kernel puts brackets round the mode in force. A file that cannot be read gives an empty
    // text, so the answer is false.
    return text.find("[madvise]") != std::string::npos;
}

bool sets_huge_pages(std::string_view tunables) {
    for (std::size_t start = 0; start <= tunables.size();) {
        std::size_t end = tunables.find(':', start);
        if (end == std::string_view::npos) end = tunables.size();
        if (tunables.substr(start, end - start).starts_with(tunable_name)) return true;
        // Steps over the colon; after the last entry this is size + 1, which ends the loop.
        start = end + 1;
    }
    return false;
}

char** kept_arguments = nullptr;

void set_tunables(const std::optional<std::string>& value) {
    if (value)
        ::setenv(tunables_variable, value->c_str(), 1);
    else
        ::unsetenv(tunables_variable);
}

}  // namespace

std::optional<std::string> tunables_with_huge_pages(std::optional<std::string_view> current) {
    if (!current || current->empty()) return std::string(huge_page_tunable);
    if (sets_huge_pages(*current)) return std::nullopt;
    return std::string(*current) + ":" + std::string(huge_page_tunable);
}

std::optional<std::string> tunables_without_added_huge_pages(std::string_view current) {
    if (current == huge_page_tunable) return std::nullopt;
    // With "a=1:glibc.malloc.hugetlb=1" this leaves "a=1"; an entry with another value stays.
    const std::string suffix = ":" + std::string(huge_page_tunable);
    if (current.ends_with(suffix)) current.remove_suffix(suffix.size());
    return std::string(current);
}

void restart_on_huge_pages(char** argv) {
    const char* raw = std::getenv(tunables_variable);
    // Copied, because setenv and unsetenv may invalidate what getenv returned.
    const std::optional<std::string> original = raw ? std::optional<std::string>(raw) : std::nullopt;
    if (original && sets_huge_pages(*original)) {
        // The started image, or the user chose: pass on what the user had.
        set_tunables(tunables_without_added_huge_pages(*original));
        return;
    }
    if (!huge_pages_on_request()) return;
    set_tunables(tunables_with_huge_pages(original));
    ::execv("/proc/self/exe", argv);
    // Reached only when execv failed, since on success it does not return.
    set_tunables(original);
}

void allow_restart_on_huge_pages(char** argv) {
    const char* raw = std::getenv(tunables_variable);
    if (raw != nullptr && sets_huge_pages(raw)) {
        set_tunables(tunables_without_added_huge_pages(raw));
        return;
    }
    kept_arguments = argv;
}

void restart_on_huge_pages_if_allowed() {
    // Emptied before use, so a second call finds nothing.
    char** argv = std::exchange(kept_arguments, nullptr);
    if (argv != nullptr) restart_on_huge_pages(argv);
}

}  // namespace quorv::platform
