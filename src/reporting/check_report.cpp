/*
 * Merges the results of several analyzers into one printed report and says whether it holds
 * faults. The summary function gathers and sorts the findings, then moves them into report, which
 * renders runs of findings with the same path in parallel and adds the closing lines. Long source
 * lines and caret indents are shared with the text they come from instead of copied, so pieces of
 * the report keep file texts alive through their owners. Rendering consumes the findings: their
 * slots remain for counting, but their contents are gone. The order of the input decides the order
 * of the text.
 */
#include "reporting/check_report.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "model/analyzer.hpp"
#include "model/fault_order.hpp"
#include "platform/file_bytes.hpp"
#include "reporting/colors.hpp"
#include "repository_io/relative_path.hpp"
#include "support/json.hpp"
#include "support/printable_text.hpp"
#include "support/process_end.hpp"
#include "support/unicode.hpp"

namespace quorv::reporting {

namespace unicode = support::unicode;
using model::Fault;
using model::ThresholdUse;

namespace {

// Counted in code points, not bytes, and without colour codes.
constexpr std::size_t kWrapWidth = 100;
// As wide as the prefix "  = help: ", so continued help text lines up below its first line.
const std::string kContinuation(10, ' ');

std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
    return fmt::format("{} {}", count, count == 1 ? one : many);
}

std::string optional_number(const std::optional<std::uint32_t>& value) {
    return value ? fmt::to_string(*value) : std::string("-");
}

// The reason is written as a JSON string literal, so quotes and line breaks in it cannot split the
// line.
std::string threshold_override_line(const ThresholdUse& use) {
    std::string reason;
    support::json::append_string_literal(reason, use.reason);
    return fmt::format("Threshold override: {}={} path={} pattern={} order={} reason={}", use.threshold,
                       use.effective_value, use.repository_path, use.matched_pattern, use.override_order, reason);
}

// Shorter lines are copied: a view costs about as much as their text.
constexpr std::size_t kSharedLineBytes = 512;

// The break goes in front of the line, so a block does not end in one and the caller decides what
// stands between blocks.
void append_line(std::string& out, std::string_view line) {
    out += '\n';
    out += line;
}

void append_line(support::PieceText& out, std::string_view line) { append_line(out.tail(), line); }

// The owner travels with a shared view, because the cache that read the file is gone before the
// report is written out.
void append_source(support::PieceText& out, const SharedLine& source) {
    if (source.text.size() < kSharedLineBytes)
        out += source.text;
    else
        out.append_shared(source.owner, source.text);
}

// Caret lines of wide columns are views into one run of spaces, grown by
// doubling: every finding deep in a minified line would otherwise hold its
// own copy of that many spaces.
void append_indent(support::PieceText& out, std::shared_ptr<const std::string>& spaces, std::size_t width) {
    if (width < kSharedLineBytes) {
        out.tail().append(width, ' ');
        return;
    }
    // A new string replaces the old one instead of resizing it, since earlier carets still view
    // the old one. With 600 spaces held, a width of 700 makes 1200 and a width of 2000 makes 2000.
    if (!spaces || spaces->size() < width)
        spaces = std::make_shared<const std::string>(std::max(width, spaces ? 2 * spaces->size() : 0), ' ');
    out.append_shared(spaces, std::string_view(*spaces).substr(0, width));
}

// The fault must have a line, which is dereferenced here without a test.
void append_excerpt(support::PieceText& out, const Fault& fault, const SharedLine& source,
                    std::shared_ptr<const std::string>& spaces, bool use_color) {
    // The column is the number of spaces before the caret: column 4 marks the fifth character. A
    // missing column marks the start of the line.
    const std::size_t indent = fault.column.value_or(0);
    std::string gutter = use_color ? fmt::format("{}  |{}", kDim, kReset) : std::string("  |");
    append_line(out, gutter);
    if (use_color) {
        fmt::format_to(std::back_inserter(out.tail()), "\n{}{} |{} ", kDim, *fault.line, kReset);
        append_source(out, source);
        fmt::format_to(std::back_inserter(out.tail()), "\n{}  |{} ", kDim, kReset);
        append_indent(out, spaces, indent);
        fmt::format_to(std::back_inserter(out.tail()), "{}^{}", kOrange, kReset);
    } else {
        fmt::format_to(std::back_inserter(out.tail()), "\n{} | ", *fault.line);
        append_source(out, source);
        out += "\n  | ";
        append_indent(out, spaces, indent);
        out += '^';
    }
    append_line(out, gutter);
}

}  // namespace

// The form of a path for the reader, not for opening the file: an absolute path below the root
// becomes relative to it, and one outside stays absolute.
std::string display_path(std::string_view path, const std::filesystem::path& repository_root) {
    std::filesystem::path stored{std::string(path)};
    std::string shown;
    if (stored.is_absolute()) {
        if (auto relative = repository_io::relative_path_text(stored, repository_root))
            shown = *relative;
        else
            shown = std::string(path);
    } else {
        shown = std::string(path);
        // A relative path is already repository-relative; strip leading "/".
        while (!shown.empty() && shown.front() == '/') shown.erase(0, 1);
    }
    // Separators are changed before the escaping, so that nothing the escaping writes is altered.
    std::replace(shown.begin(), shown.end(), '\\', '/');
    return support::escape_control_characters(unicode::to_valid_utf8(shown));
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::optional<std::string> read_whole_utf8_file(const std::filesystem::path& path) {
    // A finding may name a directory or a FIFO: the read refuses what is no
    // regular file from the opened descriptor, one path lookup per file,
    // where the report of a hosted check reads thousands.
    auto text = platform::read_file_bytes(path);
    if (!text || !unicode::is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

}  // namespace

// Reads the whole file for one line; several lines of a file are better asked of one
// SourceLineCache.
std::optional<std::string> read_source_line(const std::filesystem::path& path, std::uint32_t line) {
    SourceLineCache single_file;
    return single_file.line(path, line);
}

std::optional<std::string> SourceLineCache::line(const std::filesystem::path& path, std::uint32_t line) {
    auto shared = shared_line(path, line);
    if (!shared) return std::nullopt;
    return std::string(shared->text);
}

// Texts already held come first, which saves the read and shows the excerpt from the text that was
// held. The key is the native path exactly as spelled. A held text that is not UTF-8 gives nothing
// and does not fall back to the disk.
std::optional<support::SharedText> SourceLineCache::whole_text(const std::filesystem::path& path) const {
    if (held_ != nullptr)
        if (auto found = held_->find(path.native()); found != held_->end()) {
            if (!unicode::is_valid_utf8(found->second)) return std::nullopt;
            return found->second;
        }
    auto text = read_whole_utf8_file(path);
    if (!text) return std::nullopt;
    return support::SharedText(std::move(*text));
}

// The text and its line starts are made at the first request for a path, and later requests for
// other lines only look them up. The entry is inserted before the read, so a file that cannot be
// read is remembered as such and not tried again.
std::optional<SharedLine> SourceLineCache::shared_line(const std::filesystem::path& path, std::uint32_t line) {
    auto [it, inserted] = files_.try_emplace(path);
    File& file = it->second;
    if (inserted) {
        if (auto text = whole_text(path)) {
            // Python positions do not count a leading byte order mark.
            if (path.extension() == ".py" && text->view().starts_with(kByteOrderMark))
                *text = text->without_prefix(kByteOrderMark.size());
            const std::string_view bytes = *text;
            // Offsets rather than views, so they stay valid when the text is moved into the entry
            // below. "a\nb\n" gives 0 and 2: a break at the very end opens no further line.
            file.line_starts.push_back(0);
            // Each line end is searched for, not every byte of the file tested in turn.
            for (std::size_t at = bytes.find('\n'); at != std::string_view::npos && at + 1 < bytes.size();
                 at = bytes.find('\n', at + 1))
                file.line_starts.push_back(at + 1);
            file.text = std::move(*text);
            file.readable = true;
        }
    }
    if (!file.readable) return std::nullopt;
    const std::string_view text = file.text;
    // Lines count from one; zero is read as the first line instead of wrapping around.
    std::size_t index = std::max<std::uint32_t>(line, 1) - 1;
    // An empty file still has the start 0 recorded, so it needs its own test. A line past the end,
    // as when the file has shrunk since the check, gives no excerpt.
    if (text.empty() || index >= file.line_starts.size()) return std::nullopt;
    std::size_t start = file.line_starts[index];
    std::size_t end = text.find('\n', start);
    std::size_t stop = end == std::string::npos ? text.size() : end;
    std::size_t length = stop - start;
    // A carriage return is dropped only as half of a "\r\n" pair; one at the end of an
    // unterminated last line stays.
    if (end != std::string::npos && length > 0 && text[stop - 1] == '\r') --length;
    return SharedLine{file.text.keeper(), text.substr(start, length)};
}

// Fills lines greedily with the words of the text, so white space between words shrinks to one
// space and line breaks in it are lost. The first line starts with the label, the others with the
// continuation indent, and the result has at least one line.
std::vector<std::string> wrap_report_text(std::string_view text, std::string_view label, bool use_color) {
    const std::string prefix = fmt::format("  = {}: ", label);
    std::vector<std::string> lines;
    std::string current = prefix;
    std::size_t width = unicode::code_point_count(prefix);
    bool holds_word = false;

    auto push_and_continue = [&] {
        lines.push_back(current);
        current = kContinuation;
        width = kContinuation.size();
        holds_word = false;
    };

    for (std::string_view word : unicode::split_white_space(text)) {
        std::size_t word_width = unicode::code_point_count(word);
        // The separating space counts: at width 50 with a word on the line, a word of 49 still
        // fits as 50 + 1 + 49 = 100, and one of 50 does not.
        if (width + (holds_word ? 1 : 0) + word_width <= kWrapWidth) {
            if (holds_word) current += ' ';
            current += word;
            width += (holds_word ? 1 : 0) + word_width;
            holds_word = true;
            continue;
        }
        // A line that holds only its prefix is not ended here, so an overlong word starts right
        // after the label.
        if (holds_word) push_and_continue();
        std::string_view rest = word;
        while (!rest.empty()) {
            // A word longer than a line is cut. After "  = help: " a word of 200 code points gives
            // pieces of 90, 90 and 20, and the last line stays open for the next word. A prefix
            // that fills the line by itself leaves no room, so it is pushed as it stands and the
            // word begins on the next line.
            std::size_t room = width >= kWrapWidth ? 0 : kWrapWidth - width;
            std::string_view chunk = unicode::take_code_points(rest, room);
            current += chunk;
            width += unicode::code_point_count(chunk);
            rest.remove_prefix(chunk.size());
            if (width < kWrapWidth) {
                holds_word = true;
                break;
            }
            push_and_continue();
        }
    }
    // A cut word that ends exactly at the width leaves a bare continuation line, which is dropped.
    // A text without words still yields its label.
    if (holds_word || lines.empty()) lines.push_back(current);

    if (use_color) {
        // Colours come after the wrapping, because their codes would otherwise count as width. The
        // uncoloured prefix is cut off and written anew.
        std::string rest = lines.front().substr(prefix.size());
        lines.front() = fmt::format("  {}= {}:{} {}", kDim, label, kReset, rest);
    }
    return lines;
}

namespace {

// What the diagnostics of one path share: the shown path, the file to read
// excerpts from, and each wrapped remediation (one rule's note repeats for
// every finding of it in the file).
struct PathFrame {
    PathFrame(const std::filesystem::path& repository_root, std::string_view path)
        : shown(display_path(path, repository_root)), file(repository_root / std::string(path)) {}

    std::string shown;
    // Read against the root, never against the current directory.
    std::filesystem::path file;
    // Index 0 holds notes labelled "help" and index 1 those labelled "warning", as one text can
    // appear under both. The keys are views into the remediation texts of the faults, so the
    // entries must go before the faults do.
    std::array<std::unordered_map<std::string_view, std::string>, 2> notes;
    std::shared_ptr<const std::string> caret_spaces;
};

// Each line brings its own leading break, so the note can be added directly to the end of a block.
std::string wrapped_note(std::string_view text, std::string_view label, bool use_color) {
    std::string note;
    for (const std::string& line : wrap_report_text(text, label, use_color)) append_line(note, line);
    return note;
}

// A message can name files, whose names may hold any byte but "/"; the line
// breaks of a message that quotes a tool's output stay.
std::string printable_message(std::string_view message) {
    std::string out;
    for (std::size_t start = 0;;) {
        // Without a further break, end is npos and the length exceeds the text; substr clamps it
        // to what is left.
        const std::size_t end = message.find('\n', start);
        out += support::escape_control_characters(message.substr(start, end - start));
        if (end == std::string_view::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

// Writes one block: label and message, location, excerpt, note. The excerpt is left out when the
// fault has no line or the cache cannot supply it; the location then still shows, with "-" for a
// missing number. The frame must be that of the fault's own path.
void append_diagnostic_in(support::PieceText& out, const Fault& fault, PathFrame& frame, bool use_color,
                          SourceLineCache& cache) {
    std::string label = fault.alias_of ? fmt::format("{} (alias {})", fault.code, *fault.alias_of) : fault.code;
    std::string line_text = optional_number(fault.line), column_text = optional_number(fault.column);
    const std::string message = printable_message(fault.message);
    auto head = std::back_inserter(out.tail());
    if (use_color) {
        fmt::format_to(head, "{}{}{}  {}", kOrange, label, kReset, message);
        fmt::format_to(head, "\n{} --> {}:{}:{}{}", kDim, frame.shown, line_text, column_text, kReset);
    } else {
        fmt::format_to(head, "{}  {}", label, message);
        fmt::format_to(head, "\n --> {}:{}:{}", frame.shown, line_text, column_text);
    }
    if (fault.line) {
        if (auto source = cache.shared_line(frame.file, *fault.line))
            append_excerpt(out, fault, *source, frame.caret_spaces, use_color);
    }
    if (fault.remediation) {
        auto& notes = frame.notes[fault.warning ? 1 : 0];
        auto found = notes.find(*fault.remediation);
        if (found == notes.end())
            found = notes
                        .emplace(*fault.remediation,
                                 wrapped_note(*fault.remediation, fault.warning ? "warning" : "help", use_color))
                        .first;
        out += found->second;
    } else if (fault.warning) {
        // With a remediation the note's label already marks the warning; without one this line is
        // what tells it from a fault.
        append_line(out, use_color ? fmt::format("  {}= warning{}", kDim, kReset) : std::string("  = warning"));
    }
}

}  // namespace

// For a single finding. Passing a cache lets calls for the same file share one read; without it
// the file is read for this call alone.
std::string render_diagnostic(const Fault& fault, const std::filesystem::path& repository_root, bool use_color,
                              SourceLineCache* cache) {
    SourceLineCache single_use;
    PathFrame frame(repository_root, fault.path);
    support::PieceText block;
    append_diagnostic_in(block, fault, frame, use_color, cache ? *cache : single_use);
    return block.str();
}

namespace {

// The diagnostic blocks of the faults, then of the warnings, one text per
// run of one path. Runs render in parallel, each reading its file once;
// they are joined in order, so the text never depends on scheduling. Each
// finding is released once rendered.
std::vector<support::PieceText> render_diagnostic_runs(ReportInput& input) {
    std::vector<Fault*> ordered;
    ordered.reserve(input.faults.size() + input.warnings.size());
    for (Fault& fault : input.faults) ordered.push_back(&fault);
    for (Fault& warning : input.warnings) ordered.push_back(&warning);
    // Where each run begins, found in stretches on the workers.
    std::vector<char> begins_run(ordered.size(), 0);
    // Each worker writes only the elements of its own range. They are chars because the packed
    // bits of vector<bool> share bytes, which several threads may not write at once. Looking back
    // at index - 1 across a range is fine, as the paths are only read here.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, ordered.size(), 4096),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t index = range.begin(); index != range.end(); ++index)
                              begins_run[index] = index == 0 || ordered[index]->path != ordered[index - 1]->path;
                      });
    std::vector<std::size_t> run_starts;
    for (std::size_t index = 0; index < ordered.size(); ++index)
        if (begins_run[index]) run_starts.push_back(index);
    // The end serves as a last start, so each run reaches up to the next entry: paths a, a, b, b,
    // c give 0, 2, 4, 5 and three runs. An empty list gives only 0 and no run.
    run_starts.push_back(ordered.size());

    std::vector<support::PieceText> runs(run_starts.size() - 1);
    tbb::parallel_for(std::size_t{0}, runs.size(), [&](std::size_t run) {
        // Cache and frame belong to one run, so the workers share no changing state and need no
        // lock.
        SourceLineCache cache(input.held_texts);
        PathFrame frame(input.repository_root, ordered[run_starts[run]]->path);
        support::PieceText& out = runs[run];
        for (std::size_t index = run_starts[run]; index < run_starts[run + 1]; ++index) {
            if (index != run_starts[run]) out += "\n\n";
            append_diagnostic_in(out, *ordered[index], frame, input.use_color, cache);
        }
        // The notes are keyed by views into the remediation texts, which the next loop frees.
        frame.notes = {};
        // Only the contents are released. The lists keep their length, because report takes the
        // counts of the summary from it.
        for (std::size_t index = run_starts[run]; index < run_starts[run + 1]; ++index) *ordered[index] = Fault{};
    });
    return runs;
}

}  // namespace

support::PieceText report(ReportInput input) {
    std::vector<support::PieceText> runs = render_diagnostic_runs(input);
    // Blocks stand apart by a blank line; the closing "Applied" and
    // "Evaluation:" lines follow the line before them directly.
    std::string closing;
    auto start_block = [&](std::string_view block_start) {
        // The very first block of the report gets no break in front of it.
        if (runs.empty() && closing.empty()) return;
        const bool tight = block_start.starts_with("Applied") || block_start.starts_with("Evaluation:");
        closing += tight ? "\n" : "\n\n";
    };
    auto add_block = [&](std::string_view block) {
        start_block(block);
        closing += block;
    };

    std::string summary = "Found " + plural(input.faults.size(), "fault", "faults");
    // The flag governs this count alone; warnings present in the input have been rendered either
    // way.
    if (input.show_warnings) summary += " and " + plural(input.warnings.size(), "warning", "warnings");
    // Warnings alone leave the summary green.
    if (input.use_color) summary = fmt::format("{}{}{}", input.faults.empty() ? kGreen : kOrange, summary, kReset);
    add_block(summary);

    if (input.evaluation_line)
        add_block(input.use_color ? fmt::format("{}{}{}", kDim, *input.evaluation_line, kReset)
                                  : *input.evaluation_line);
    if (input.applied_exception_count != 0)
        add_block("Applied " + plural(input.applied_exception_count, "rule exception", "rule exceptions"));
    if (!input.threshold_uses.empty()) {
        add_block("Applied " + plural(input.threshold_uses.size(), "threshold override", "threshold overrides"));
        for (const ThresholdUse& use : input.threshold_uses) add_block(threshold_override_line(use));
    }
    closing += '\n';
    // The runs, a blank line between neighbours, then the closing lines.
    support::PieceText text;
    for (std::size_t index = 0; index < runs.size(); ++index) {
        // The same gap as between the findings inside a run, so the border between runs does not
        // show.
        if (index != 0) text += "\n\n";
        text.append(std::move(runs[index]));
    }
    text += closing;
    // Emptied by the rendering, but walking a list this long costs more
    // than the process has left to run.
    support::drop_at_process_end(std::move(input.faults));
    return text;
}

// Removes equal neighbours only, so the list must be sorted beforehand.
void dedup_threshold_uses(std::vector<ThresholdUse>& uses) {
    uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
}

// Adds up the counts of all results, merges their findings into one input and renders it. The
// results are taken by value and emptied on the way, which keeps large lists from existing twice.
CheckSummary render_check_summary(std::vector<model::CheckResult> results, const std::filesystem::path& repository_root,
                                  bool use_color, bool show_warnings, const HeldTexts* held_texts) {
    std::uint64_t selected = 0, excluded = 0, applied = 0;
    std::optional<std::string_view> excluded_noun;
    ReportInput input;
    input.held_texts = held_texts;
    std::size_t fault_count = 0, warning_count = 0;
    // The totals are needed before anything is moved, since the take step compares each list with
    // them.
    for (const model::CheckResult& result : results) {
        fault_count += result.faults.size();
        warning_count += result.warnings.size();
    }
    // The one result that holds them all hands its lists over whole; others
    // are moved in and freed at once rather than through the rendering.
    auto take = [](std::vector<Fault>& into, std::vector<Fault>& from, std::size_t total) {
        // Equality means that no other result has findings of this kind, so the target is still
        // empty and the swap loses nothing. With a total of zero both sides are empty.
        if (from.size() == total) {
            into.swap(from);
            return;
        }
        into.reserve(total);
        std::move(from.begin(), from.end(), std::back_inserter(into));
        std::vector<Fault>().swap(from);
    };
    for (model::CheckResult& result : results) {
        selected += result.selected;
        excluded += result.excluded;
        applied += result.applied_exceptions;
        const std::string_view noun = model::analyzer_descriptor(result.analyzer).excluded_files_noun;
        // One noun is kept as long as the results agree on it. The first that differs turns it
        // into "source files", and a later noun cannot turn it back.
        excluded_noun = !excluded_noun || *excluded_noun == noun ? noun : std::string_view("source files");
        take(input.faults, result.faults, fault_count);
        take(input.warnings, result.warnings, warning_count);
        std::move(result.threshold_uses.begin(), result.threshold_uses.end(), std::back_inserter(input.threshold_uses));
    }
    // The sorting has to precede the rendering, which follows the order of these lists and starts
    // a new run, with a new read of the file, wherever the path changes.
    model::sort_faults(input.faults);
    model::sort_faults(input.warnings);
    // Brings equal uses together for the removal of duplicates that follows.
    std::stable_sort(input.threshold_uses.begin(), input.threshold_uses.end());
    dedup_threshold_uses(input.threshold_uses);
    // With 40 selected and 2 excluded this reads "Evaluation: 40 of 42", the noun, then "(2
    // excluded by config)". Without exclusions the line is left out.
    if (excluded != 0)
        input.evaluation_line = fmt::format("Evaluation: {} of {} {} ({} excluded by config)", selected,
                                            selected + excluded, excluded_noun.value_or("source files"), excluded);
    input.repository_root = repository_root;
    input.applied_exception_count = applied;
    input.use_color = use_color;
    input.show_warnings = show_warnings;
    // Read before the input is moved away in the next line. Warnings do not count as faults here.
    bool has_faults = !input.faults.empty();
    return CheckSummary{report(std::move(input)), has_faults};
}

}  // namespace quorv::reporting
