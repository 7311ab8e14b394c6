#pragma once

// The text report of a check run.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/check_result.hpp"
#include "support/piece_text.hpp"
#include "support/shared_text.hpp"

namespace quorv::reporting {

// The texts of files the run holds already, by absolute path: the report
// reads only the files it does not find here.
using HeldTexts = std::unordered_map<std::string, support::SharedText>;

struct ReportInput {
    std::optional<std::string> evaluation_line;
    std::vector<model::Fault> faults;
    std::vector<model::Fault> warnings;
    std::filesystem::path repository_root;
    std::vector<model::ThresholdUse> threshold_uses;
    std::uint64_t applied_exception_count = 0;
    bool use_color = false;
    bool show_warnings = false;
    const HeldTexts* held_texts = nullptr;
};

struct CheckSummary {
    support::PieceText text;
    bool has_faults = false;
};

// Collects, orders and counts the findings of every result, then renders.
CheckSummary render_check_summary(std::vector<model::CheckResult> results, const std::filesystem::path& repository_root,
                                  bool use_color, bool show_warnings, const HeldTexts* held_texts = nullptr);

// Takes the findings and releases each once it is rendered. Long excerpt
// lines are views into the file texts, held once however often shown.
support::PieceText report(ReportInput input);

// A line of a file read by a SourceLineCache, kept alive by its owner.
struct SharedLine {
    std::shared_ptr<const void> owner;
    std::string_view text;
};

// Source files read once per report: many diagnostics share a file.
class SourceLineCache {
public:
    explicit SourceLineCache(const HeldTexts* held = nullptr) : held_(held) {}
    std::optional<std::string> line(const std::filesystem::path& path, std::uint32_t line);
    std::optional<SharedLine> shared_line(const std::filesystem::path& path, std::uint32_t line);

private:
    struct File {
        support::SharedText text;
        bool readable = false;
        std::vector<std::size_t> line_starts;
    };
    std::optional<support::SharedText> whole_text(const std::filesystem::path& path) const;

    const HeldTexts* held_;
    std::map<std::filesystem::path, File> files_;
};

// One fault or warning block, lines joined with "\n", no trailing newline.
std::string render_diagnostic(const model::Fault& fault, const std::filesystem::path& repository_root, bool use_color,
                              SourceLineCache* cache = nullptr);

// The 1-based line of a UTF-8 file (line 0 reads as line 1), or nothing.
std::optional<std::string> read_source_line(const std::filesystem::path& path, std::uint32_t line);

// The lines of a "  = {label}: " note wrapped at 100 characters.
std::vector<std::string> wrap_report_text(std::string_view text, std::string_view label, bool use_color);

void dedup_threshold_uses(std::vector<model::ThresholdUse>& uses);

// The path as shown to users: relative to the root when beneath it,
// "/" separators, no leading "/" .
std::string display_path(std::string_view path, const std::filesystem::path& repository_root);

}  // namespace quorv::reporting
