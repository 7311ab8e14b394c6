/*
 * Runs `cargo metadata` as a child process under a deadline and a byte cap on each stream, and
 * turns its output into a JSON object or one text that says what went wrong. The checks follow the
 * life of the run: launch, deadline and caps first, then the exit status, then the document line,
 * its JSON and its top-level type. A later check can rely on the earlier ones, and the message
 * names the first thing that failed.
 */
#include "rust/workspace/cargo_metadata.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "platform/process_run.hpp"
#include "support/unicode.hpp"

namespace quorv::rust {
namespace {

// Both shifts are done in 32-bit unsigned arithmetic and widened afterwards: 256u << 20 is
// 268435456, but 4096u << 20 would already wrap to 0.
constexpr std::uint64_t metadata_stdout_limit = 256u << 20;
constexpr std::uint64_t metadata_stderr_limit = 4u << 20;

std::string trimmed(std::string_view text) {
    return std::string(support::unicode::trim_white_space(support::unicode::to_valid_utf8(text)));
}

// Cargo writes the document as one line; anything before it is not ours.
std::string_view metadata_line(std::string_view output) {
    // A last line without a newline counts too, as `end` then becomes the size of the output. The
    // result is a view into `output`, and empty when no line starts with "{".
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

std::string failure_text(const platform::GroupRunFailure& failure, const std::string& program) {
    using Kind = platform::GroupRunFailure::Kind;
    switch (failure.kind) {
        case Kind::Timeout:
            return fmt::format("cargo metadata did not finish within {} seconds and was stopped",
                               cargo_metadata_deadline.count());
        case Kind::CaptureLimit:
            return fmt::format("cargo metadata wrote more than {} bytes to its {} and was stopped", failure.limit,
                               failure.stream == platform::OutputStream::Stdout ? "standard output" : "standard error");
        case Kind::Launch: return fmt::format("could not start {}: {}", program, failure.detail);
        default: return fmt::format("cargo metadata could not be run: {}", failure.detail);
    }
}

}  // namespace

std::string cargo_program() {
    const char* configured = std::getenv("CARGO");
    if (configured != nullptr && *configured != '\0') return configured;
    return "cargo";
}

support::Result<support::json::Value> run_cargo_metadata(const std::vector<std::string>& arguments) {
    platform::GroupRun run;
    const std::string program = cargo_program();
    run.command.program = program;
    run.command.arguments = arguments;
    run.stdout_limit = metadata_stdout_limit;
    run.stderr_limit = metadata_stderr_limit;
    run.timeout.seconds = static_cast<std::uint64_t>(cargo_metadata_deadline.count());
    auto captured = platform::run_in_process_group(run);
    if (!captured) return support::fail(failure_text(captured.error(), program));
    if (captured->exit_code != 0) {
        // Standard error is quoted only for a failing exit status; what a successful run writes
        // there is dropped.
        const std::string diagnostic = trimmed(captured->stderr_bytes);
        return support::fail(fmt::format("cargo metadata exited with status {}{}", captured->exit_code,
                                         diagnostic.empty() ? std::string() : ": " + diagnostic));
    }
    // `line` points into `captured`, so `captured` has to stay alive and unchanged until the parse
    // is done.
    std::string_view line = metadata_line(captured->stdout_bytes);
    if (line.empty()) return support::fail("cargo metadata wrote no metadata document");
    auto document = support::json::parse(line, support::json::ReadOptions{512});
    if (!document) return support::fail(fmt::format("cargo metadata wrote invalid JSON: {}", document.error()));
    if (!document->is_object()) return support::fail("cargo metadata wrote no metadata document");
    return std::move(*document);
}

}  // namespace quorv::rust
