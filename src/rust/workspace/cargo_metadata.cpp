#include "rust/workspace/cargo_metadata.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "platform/child_process.hpp"
#include "support/unicode.hpp"

namespace quorv::rust {
namespace {

constexpr std::size_t metadata_capture_limit = 256u << 20;

std::string trimmed(std::string_view text) {
    return std::string(support::unicode::trim_white_space(support::unicode::to_valid_utf8(text)));
}

// Cargo writes the document as one line; anything before it is not ours.
std::string_view metadata_line(std::string_view output) {
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(start, end - start);
        if (line.starts_with("{")) return line;
        start = end + 1;
    }
    return {};
}

}  // namespace

std::string cargo_program() {
    const char* configured = std::getenv("CARGO");
    if (configured != nullptr && *configured != '\0') return configured;
    return "cargo";
}

support::Result<support::json::Value> run_cargo_metadata(const std::vector<std::string>& arguments) {
    platform::ChildProcessRequest request;
    request.program = cargo_program();
    request.arguments = arguments;
    request.deadline = std::chrono::duration_cast<std::chrono::milliseconds>(cargo_metadata_deadline);
    request.capture_limit = metadata_capture_limit;
    auto run = platform::run_child_process(request);
    if (!run) return std::unexpected(std::move(run.error()));
    const std::string diagnostic = trimmed(run->standard_error);
    const std::string detail = diagnostic.empty() ? std::string() : ": " + diagnostic;
    switch (run->end) {
        case platform::ChildEnd::TimedOut:
            return support::fail(fmt::format("cargo metadata did not finish within {} seconds and was stopped",
                                             cargo_metadata_deadline.count()));
        case platform::ChildEnd::OutputLimit:
            return support::fail(
                fmt::format("cargo metadata wrote more than {} MiB and was stopped", metadata_capture_limit >> 20));
        case platform::ChildEnd::Signalled:
            return support::fail(fmt::format("cargo metadata was ended by signal {}{}", run->status, detail));
        case platform::ChildEnd::Exited: break;
    }
    if (run->status != 0)
        return support::fail(fmt::format("cargo metadata exited with status {}{}", run->status, detail));
    std::string_view line = metadata_line(run->standard_output);
    if (line.empty()) return support::fail("cargo metadata wrote no metadata document");
    auto document = support::json::parse(line, support::json::ReadOptions{512});
    if (!document) return support::fail(fmt::format("cargo metadata wrote invalid JSON: {}", document.error()));
    if (!document->is_object()) return support::fail("cargo metadata wrote no metadata document");
    return std::move(*document);
}

}  // namespace quorv::rust
