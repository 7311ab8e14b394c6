/*
 * Turns the text of a Svelte component into a MarkupTree in one pass from left to right, with
 * nodes that hold byte ranges of the text. The main loop looks at the byte under a shared cursor
 * and hands over to a reader for text, angle brackets or braces, which adds nodes and moves the
 * cursor past what it took. Open elements and blocks wait on a stack whose top is the parent of
 * new content; end tags and block closers pop it. Broken input does not stop the pass: it becomes
 * error, malformed or missing nodes, and reading goes on behind it. Whatever is still open at the
 * end of the text is closed there.
 */
#include "web/svelte/markup_reader.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "web/svelte/top_level_search.hpp"
#include "web/syntax/code_scan.hpp"

namespace quorv::web::svelte {

namespace {

using web::syntax::is_identifier_byte;
using web::syntax::matching_angle;
using web::syntax::matching_bracket;

constexpr std::size_t npos = std::string_view::npos;

// Tests fixed ASCII bytes rather than calling the locale-dependent isspace, so the bytes of a
// multibyte UTF-8 character are never taken for white space.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Decides whether `<` opens a tag at all. In `a < b` the space fails this test, so the `<` becomes
// a one-byte error and the rest stays text.
bool is_tag_name_start(char c) { return is_ascii_letter(c) || c == '_' || c == '$'; }

// Dotted names reach a component through a namespace object (<Icons.Close>).
bool is_tag_name_byte(char c) {
    // The colon admits names such as svelte:head. Each byte that may start a name must be accepted
    // here too, or a tag could get an empty name.
    return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '$' || c == '-' || c == '.' || c == ':' || c == '_';
}

// Defined by what ends a name, so directive forms such as on:click|once and non-ASCII bytes pass.
// The excluded bytes that read_attributes does not handle itself lead to its recovery branch.
bool is_attribute_name_byte(char c) {
    return !is_space(c) && c != '"' && c != '\'' && c != '>' && c != '/' && c != '=' && c != '{' && c != '}' &&
           c != '<' && c != '`';
}

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
    for (std::string_view n : names) {
        if (n == name) return true;
    }
    return false;
}

// The comparison is case-sensitive on purpose of the lookup: a component named Link is not the
// void element link and may have content.
bool is_void_element(std::string_view name) {
    // The size must match the list. A larger one would pad the array with empty views, and one_of
    // would then match an empty name.
    static constexpr std::array<std::string_view, 16> kVoid = {
        "area",  "base",   "br",   "col",  "command", "embed",  "hr",    "img",
        "input", "keygen", "link", "meta", "param",   "source", "track", "wbr",
    };
    return one_of(name, kVoid);
}

// Only the exact lower-case names count, so a component called Style has its content read as
// markup.
bool is_raw_text_element(std::string_view name) { return name == "script" || name == "style"; }

// A plain HTML element, which an end tag of an element around it may close.
bool is_regular_element(std::string_view name) {
    // False for Button, Icons.Close and svelte:head. Such elements are never closed silently by a
    // following start tag, and they stop the search for a matching open element in
    // open_element_named.
    return !name.empty() && name[0] >= 'a' && name[0] <= 'z' && name.find_first_of(":.") == npos;
}

// HTML elements whose end tag may be left out.
bool end_tag_optional(std::string_view name) {
    static constexpr std::array<std::string_view, 17> kOptional = {
        "p",   "li", "dt", "dd", "option", "optgroup", "rb",    "rp",       "rt",
        "rtc", "tr", "td", "th", "thead",  "tbody",    "tfoot", "colgroup",
    };
    return one_of(name, kOptional);
}

// Whether a start tag `next` ends the open element `open` whose end tag was left out.
bool start_tag_closes(std::string_view open, std::string_view next) {
    static constexpr std::array<std::string_view, 30> kParagraphEnders = {
        "address", "article", "aside", "blockquote", "details", "dialog", "div", "dl",  "fieldset", "figcaption",
        "figure",  "footer",  "form",  "h1",         "h2",      "h3",     "h4",  "h5",  "h6",       "header",
        "hgroup",  "hr",      "main",  "menu",       "nav",     "ol",     "p",   "pre", "section",  "table",
    };
    // The name ul is tested beside the table, so a change to the set of tags that end a paragraph
    // has to look at both places.
    if (open == "p") return next == "ul" || one_of(next, kParagraphEnders);
    if (open == "li") return next == "li";
    if (open == "dt" || open == "dd") return next == "dt" || next == "dd";
    if (open == "option") return next == "option" || next == "optgroup";
    if (open == "optgroup") return next == "optgroup";
    if (open == "rb" || open == "rp" || open == "rt" || open == "rtc") {
        return next == "rb" || next == "rp" || next == "rt" || next == "rtc";
    }
    if (open == "thead" || open == "tbody") return next == "tbody" || next == "tfoot";
    // Rules are applied repeatedly by read_start_tag. With tr and td open, a new tr first closes
    // the td by the next rule, then the old tr by this one.
    if (open == "tr") return next == "tr" || next == "tbody" || next == "tfoot";
    if (open == "td" || open == "th") return next == "td" || next == "th" || next == "tr";
    return false;
}

// Folds only A to Z, which lets `</SCRIPT>` end a `<script>` element. Other bytes must match
// exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A byte range of the text.
struct Span {
    // Half-open: start is the first byte, end is one past the last.
    std::size_t start = 0;
    std::size_t end = 0;
    // Uses >= so that a range whose start has passed its end also counts as empty.
    bool empty() const { return start >= end; }
};

struct Container {
    NodeId node;
    // A view into the text being read, so that text has to outlive the stack.
    std::string_view name;  // tag name, or block keyword
    bool block = false;
    bool regular = false;  // element: a plain HTML element
    // Lets read_block_branch reject a branch that comes twice or too late. It stays 0 after {:else
    // if}, since more branches may follow.
    int phase = 0;         // block: which branches it still takes
};

// Await phases: 0 pending, 1 after {:then}, 2 after {:catch}. If and each: 1 after {:else}.

enum class TagEnd { Closed, SelfClosed, EndOfText };

// Serves for one text and one read. The stack holds only containers that still await an end: void,
// self-closed and raw text elements are finished in read_start_tag and never pushed.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text), tree_(text) {}

    // Every reader called here must move pos_ forward by at least one byte, even on broken input,
    // or the loop would not end. The tree is moved out at the end, so a Reader is good for a
    // single call.
    MarkupTree read() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '<') {
                read_angle();
            } else if (c == '{') {
                read_mustache();
            } else {
                read_text();
            }
        }
        // Has to run before the tree is moved out, since it still sets the ends of the open nodes.
        close_all_at_end();
        return std::move(tree_);
    }

private:
    // Worked out afresh on each call because closing an element changes the parent. Callers that
    // close something must do so before they ask for it.
    NodeId current() const { return stack_.empty() ? tree_.root() : stack_.back().node; }

    // Bounded by the text only, not by a tag. Callers working inside braces compare the result
    // with their own end; the closing brace is no white space and stops the scan.
    std::size_t skip_spaces(std::size_t at) const {
        while (at < text_.size() && is_space(text_[at])) ++at;
        return at;
    }

    Span trimmed(std::size_t start, std::size_t end) const {
        while (start < end && is_space(text_[start])) ++start;
        while (end > start && is_space(text_[end - 1])) --end;
        // For a blank range the first loop runs start up to end, so the result is an empty span at
        // the end of the range.
        return {start, end};
    }

    // `at` may equal the text size, which gives an empty view, but must not exceed it, as substr
    // would throw. Near the end the view is cut short and simply compares unequal.
    bool starts_with(std::size_t at, std::string_view s) const { return text_.substr(at, s.size()) == s; }

    // For recovery only: takes the first `>` without regard to quotes, or the end of the text when
    // there is none.
    std::size_t find_tag_end(std::size_t from) const {
        std::size_t gt = text_.find('>', from);
        return gt == npos ? text_.size() : gt + 1;
    }

    void read_text() {
        // A lone `}` is not a stop and stays part of the text. The caller has ruled out `<` and
        // `{` at pos_, so the node is never empty.
        std::size_t end = text_.find_first_of("<{", pos_);
        if (end == npos) end = text_.size();
        tree_.add(current(), NodeKind::Text, pos_, end);
        pos_ = end;
    }

    void read_angle() {
        if (starts_with(pos_, "<!--")) {
            // The search starts behind the opening four bytes, so the dashes of `<!-->` do not
            // serve as both opening and closing.
            std::size_t close = text_.find("-->", pos_ + 4);
            if (close == npos) {
                // An unclosed comment takes the rest of the text as one error, so nothing inside
                // it is read as markup.
                tree_.add(current(), NodeKind::Error, pos_, text_.size());
                pos_ = text_.size();
            } else {
                tree_.add(current(), NodeKind::Comment, pos_, close + 3);
                pos_ = close + 3;
            }
            return;
        }
        if (starts_with(pos_, "</")) {
            read_end_tag();
            return;
        }
        if (pos_ + 1 < text_.size() && is_tag_name_start(text_[pos_ + 1])) {
            read_start_tag();
            return;
        }
        // Only the `<` itself is the error. For `<!doctype html>` the bytes from the `!` on are
        // read as text in the next round.
        tree_.add(current(), NodeKind::Error, pos_, pos_ + 1);
        ++pos_;
    }

    std::size_t tag_name_end(std::size_t from) const {
        std::size_t end = from;
        while (end < text_.size() && is_tag_name_byte(text_[end])) ++end;
        return end;
    }

    // Start tags ---------------------------------------------------------

    void read_start_tag() {
        std::size_t start = pos_;
        std::size_t name_end = tag_name_end(pos_ + 1);
        std::string_view name = text_.substr(pos_ + 1, name_end - pos_ - 1);
        // Must come before the new element is added, so that current() is the right parent. It
        // stops at a block or a component: in `<li>{#if x}<li>` the second li nests inside the
        // block, while in `<li>a<li>` it closes the first.
        while (!stack_.empty() && !stack_.back().block && stack_.back().regular &&
               start_tag_closes(stack_.back().name, name)) {
            close_element_silently(start);
        }
        // Element and start tag begin with zero width, because children need a parent before the
        // end of the tag is known. Both ends are set after the attributes are read.
        NodeId element = tree_.add(current(), NodeKind::Element, start, start);
        NodeId tag = tree_.add(element, NodeKind::StartTag, start, start);
        tree_.add(tag, NodeKind::TagName, pos_ + 1, name_end);
        pos_ = name_end;
        bool raw = is_raw_text_element(name);
        // Cleared for each tag; the attribute readers set it when they have added a problem node
        // of their own.
        tag_had_problem_ = false;
        TagEnd how = read_attributes(tag, raw);
        tree_.edit(tag).end = pos_;
        tree_.edit(element).end = pos_;
        if (how == TagEnd::EndOfText) {
            // Turns the tag into an error only if no attribute has recorded a problem yet, so that
            // one cut-off tag is not reported twice.
            if (!tag_had_problem_) tree_.edit(tag).kind = NodeKind::Error;
            // The element is not pushed, so close_all_at_end adds no missing end tag to a tag that
            // never finished.
            return;
        }
        // Holds for any name, `<div/>` and `<script/>` included. Returning before the raw text
        // check keeps a self-closed script from swallowing what follows.
        if (how == TagEnd::SelfClosed) {
            tree_.edit(tag).kind = NodeKind::SelfClosingTag;
            return;
        }
        // Not pushed, so a later `</br>` finds no open element of that name and becomes an
        // erroneous end tag.
        if (is_void_element(name)) return;
        // Script and style content is consumed here in one go, so that `<` and `{` in code never
        // reach the main loop.
        if (raw) {
            read_raw_text(element, name);
            return;
        }
        stack_.push_back(Container{.node = element, .name = name, .regular = is_regular_element(name)});
    }

    // Reads up to and including the end of the tag and leaves pos_ behind it. Each round takes at
    // least one byte. `raw` only affects braces inside attribute values, which stay plain
    // characters on script and style.
    TagEnd read_attributes(NodeId tag, bool raw) {
        while (true) {
            pos_ = skip_spaces(pos_);
            if (pos_ >= text_.size()) return TagEnd::EndOfText;
            char c = text_[pos_];
            if (c == '>') {
                ++pos_;
                return TagEnd::Closed;
            }
            if (c == '/' && starts_with(pos_, "/>")) {
                pos_ += 2;
                return TagEnd::SelfClosed;
            }
            if (c == '{') {
                read_tag_mustache(tag);
            } else if (is_attribute_name_byte(c)) {
                read_attribute(tag, raw);
            } else {
                // Reached for a stray quote, a lone slash and the like. The tail stops before the
                // `>`, which the next round then reads as the end of the tag. A slash just before
                // that `>` belongs to the tail, so the tag counts as closed, not self-closed.
                std::size_t gt = text_.find('>', pos_);
                std::size_t end = gt == npos ? text_.size() : gt;
                tree_.add(tag, NodeKind::AttributeSequenceRecoveryTail, pos_, end);
                tag_had_problem_ = true;
                pos_ = end;
            }
        }
    }

    // {expression}, {...spread} or {@attach …} among the attributes.
    void read_tag_mustache(NodeId tag) {
        std::optional<std::size_t> close = matching_bracket(text_, pos_);
        if (!close) {
            // With no closing brace the end of the tag cannot be found either, so the node takes
            // the rest of the text and read_attributes then reports EndOfText.
            tree_.add(tag, NodeKind::IncompleteAttributeExpression, pos_, text_.size());
            tag_had_problem_ = true;
            pos_ = text_.size();
            return;
        }
        std::size_t open = pos_;
        std::size_t end = *close + 1;
        // Moved before the cases are told apart, so each return below leaves the cursor behind the
        // brace.
        pos_ = end;
        // For blank braces this span starts at the closing brace, so neither prefix test below can
        // match.
        Span inner = trimmed(open + 1, *close);
        if (starts_with(inner.start, "...")) {
            NodeId spread = tree_.add(tag, NodeKind::SpreadAttribute, open, end);
            // A spread with nothing after the three dots keeps its place in the tree but becomes
            // an error.
            if (!add_expression_value(spread, inner.start + 3, inner.end)) tree_.edit(spread).kind = NodeKind::Error;
            return;
        }
        if (starts_with(inner.start, "@")) {
            std::size_t word_end = inner.start + 1;
            while (word_end < inner.end && is_ascii_letter(text_[word_end])) ++word_end;
            std::string_view word = text_.substr(inner.start + 1, word_end - inner.start - 1);
            NodeId attach = tree_.add(tag, NodeKind::AttachTag, open, end);
            // `{@attach fn}` passes; `{@attach(fn)}` has the right word but no white space after
            // it and becomes an error.
            bool separated = word_end < inner.end && is_space(text_[word_end]);
            // The order matters: the expression child is only added once the word and the
            // separator are right.
            if (word != "attach" || !separated || !add_expression_value(attach, word_end, inner.end)) {
                tree_.edit(attach).kind = NodeKind::Error;
            }
            return;
        }
        // The shorthand `{name}`. Empty braces also end up here and give an expression without
        // code.
        add_expression(tag, open, *close, Field::None);
    }

    void read_attribute(NodeId tag, bool raw) {
        std::size_t start = pos_;
        std::size_t name_end = pos_;
        while (name_end < text_.size() && is_attribute_name_byte(text_[name_end])) ++name_end;
        // Ends at the name for now, which is final for an attribute without a value; the value
        // paths widen it.
        NodeId attribute = tree_.add(tag, NodeKind::Attribute, start, name_end);
        tree_.add(attribute, NodeKind::AttributeName, start, name_end, Field::Name);
        pos_ = name_end;
        // Looks ahead without moving pos_. In `<a b c>` no equals sign follows b, so the cursor
        // stays right after the name and c is read as the next attribute.
        std::size_t eq = skip_spaces(pos_);
        if (eq >= text_.size() || text_[eq] != '=') return;
        pos_ = skip_spaces(eq + 1);
        // `a=>` and `a=/>` have no value. The cursor is left on the tag's end so that
        // read_attributes can still close the tag normally.
        if (pos_ >= text_.size() || text_[pos_] == '>' || starts_with(pos_, "/>")) {
            tree_.add(attribute, NodeKind::AttributeExpectedEqualsTail, eq, eq + 1);
            tree_.edit(attribute).end = eq + 1;
            tag_had_problem_ = true;
            return;
        }
        if (text_[pos_] == '"' || text_[pos_] == '\'') {
            read_quoted_value(attribute, raw);
            tree_.edit(attribute).end = pos_;
            // A quoted value must be followed by white space or the end of the tag. In
            // `a="b"c="d"` the run `c="d"` becomes one problem node under the tag, not under the
            // attribute.
            if (pos_ < text_.size() && !is_space(text_[pos_]) && text_[pos_] != '>' && !starts_with(pos_, "/>")) {
                std::size_t end = pos_;
                while (end < text_.size() && !is_space(text_[end]) && text_[end] != '>' && !starts_with(end, "/>")) {
                    ++end;
                }
                tree_.add(tag, NodeKind::TagMissingWhitespaceTrailing, pos_, end);
                tag_had_problem_ = true;
                pos_ = end;
            }
            return;
        }
        read_unquoted_value(attribute, raw);
        tree_.edit(attribute).end = pos_;
    }

    // Expects pos_ on the opening quote and leaves it behind the closing one, or at the end of the
    // text if a quote or brace is never closed. The value's range includes its quotes.
    void read_quoted_value(NodeId attribute, bool raw) {
        char quote = text_[pos_];
        NodeId value = tree_.add(attribute, NodeKind::QuotedAttributeValue, pos_, pos_, Field::Value);
        std::size_t at = pos_ + 1;
        while (at < text_.size() && text_[at] != quote) {
            if (text_[at] == '{' && !raw) {
                std::optional<std::size_t> close = matching_bracket(text_, at);
                if (!close) {
                    tree_.add(value, NodeKind::IncompleteAttributeExpression, at, text_.size());
                    tag_had_problem_ = true;
                    tree_.edit(value).end = text_.size();
                    pos_ = text_.size();
                    return;
                }
                add_expression(value, at, *close, Field::None);
                // Jumping over the whole expression lets it contain the same quote character, as
                // in `"{f("x")}"`.
                at = *close + 1;
            } else {
                ++at;
            }
        }
        // The quote was never closed, so the value has run through the rest of the text and
        // becomes an error in place of a quoted value.
        if (at >= text_.size()) {
            tree_.edit(value).kind = NodeKind::Error;
            tag_had_problem_ = true;
            tree_.edit(value).end = text_.size();
            pos_ = text_.size();
            return;
        }
        tree_.edit(value).end = at + 1;
        pos_ = at + 1;
    }

    // Unquoted text, expressions, or both mixed (class=a{b}c).
    void read_unquoted_value(NodeId attribute, bool raw) {
        std::size_t start = pos_;
        // Collected first and added later: whether a wrapping value node is needed, and where it
        // ends, is known only after the scan.
        std::vector<std::pair<std::size_t, std::size_t>> expressions;  // open and close braces
        std::size_t at = pos_;
        bool incomplete = false;
        // A slash ends the value only as part of `/>`, so `href=a/b` is read whole.
        while (at < text_.size() && !is_space(text_[at]) && text_[at] != '>' && !starts_with(at, "/>")) {
            if (text_[at] == '{' && !raw) {
                std::optional<std::size_t> close = matching_bracket(text_, at);
                if (!close) {
                    incomplete = true;
                    break;
                }
                expressions.emplace_back(at, *close);
                // Skips the expression in one step, so the white space and the `>` in `on={() =>
                // x}` do not end the value.
                at = *close + 1;
            } else {
                ++at;
            }
        }
        // A value that is exactly one expression hangs directly on the attribute with no wrapper.
        // For `{b}` starting at 10 the brace closes at 12 and the scan stops at 13, so 12 + 1
        // matches; in `a{b}` the first brace is at 11, not 10, and the wrapper is used.
        if (!incomplete && expressions.size() == 1 && expressions[0].first == start &&
            expressions[0].second + 1 == at) {
            add_expression(attribute, start, expressions[0].second, Field::Value);
            pos_ = at;
            return;
        }
        NodeId value = tree_.add(attribute, NodeKind::AttributeValue, start, at, Field::Value);
        for (auto [open, close] : expressions) add_expression(value, open, close, Field::None);
        if (incomplete) {
            // The scan stopped on the unclosed brace, so this node runs from there to the end of
            // the text and the value is widened to cover it.
            tree_.add(value, NodeKind::IncompleteAttributeExpression, at, text_.size());
            tag_had_problem_ = true;
            at = text_.size();
            tree_.edit(value).end = at;
        }
        pos_ = at;
    }

    void read_raw_text(NodeId element, std::string_view name) {
        std::size_t content = pos_;
        std::size_t at = content;
        while (true) {
            // Each `</` is only a candidate. The content is not parsed, so an end tag inside a
            // string or comment of the script ends the element as well.
            std::size_t lt = text_.find("</", at);
            if (lt == npos) break;
            std::size_t name_end = lt + 2 + name.size();
            // The byte after the name must end it, so `</scripts>` does not close a script. The
            // size test comes first and keeps the later index in range.
            if (name_end <= text_.size() && ascii_iequal(text_.substr(lt + 2, name.size()), name) &&
                (name_end == text_.size() || is_space(text_[name_end]) || text_[name_end] == '>' ||
                 text_[name_end] == '/')) {
                // Empty content gets no node.
                if (lt > content) tree_.add(element, NodeKind::RawText, content, lt);
                std::size_t gt = skip_spaces(name_end);
                if (gt < text_.size() && text_[gt] == '>') {
                    NodeId end_tag = tree_.add(element, NodeKind::EndTag, lt, gt + 1);
                    tree_.add(end_tag, NodeKind::TagName, lt + 2, name_end);
                    pos_ = gt + 1;
                } else {
                    // An end tag with something after its name, such as `</script x>`, is recorded
                    // as an error but still ends the element.
                    pos_ = find_tag_end(name_end);
                    tree_.add(element, NodeKind::Error, lt, pos_);
                }
                tree_.edit(element).end = pos_;
                return;
            }
            // Goes on behind this `</`, which guarantees progress.
            at = lt + 2;
        }
        // No end tag was found, so all the remaining text is content and the main loop has nothing
        // left to read.
        if (text_.size() > content) tree_.add(element, NodeKind::RawText, content, text_.size());
        pos_ = text_.size();
        tree_.edit(element).end = pos_;
        // A component script without its end tag has a message of its own.
        if (name != "script") tree_.add_missing(element, NodeKind::EndTag, pos_);
    }

    // End tags -----------------------------------------------------------

    void read_end_tag() {
        std::size_t start = pos_;
        std::size_t name_start = pos_ + 2;
        // Covers `</>` and `</ a>`: nothing is closed, and the error runs to the next `>`.
        if (name_start >= text_.size() || !is_tag_name_start(text_[name_start])) {
            pos_ = find_tag_end(name_start);
            tree_.add(current(), NodeKind::Error, start, pos_);
            return;
        }
        std::size_t name_end = tag_name_end(name_start);
        std::size_t gt = skip_spaces(name_end);
        // An end tag may hold only white space after its name. `</div x>` is an error and leaves
        // the div open.
        if (gt >= text_.size() || text_[gt] != '>') {
            pos_ = find_tag_end(name_end);
            tree_.add(current(), NodeKind::Error, start, pos_);
            return;
        }
        std::size_t end = gt + 1;
        pos_ = end;
        std::string_view name = text_.substr(name_start, name_end - name_start);
        // Looked up before the stack is touched, so an end tag without a partner closes nothing.
        std::optional<std::size_t> open = open_element_named(name);
        if (!open) {
            NodeId erroneous = tree_.add(current(), NodeKind::ErroneousEndTag, start, end);
            tree_.add(erroneous, NodeKind::ErroneousEndTagName, name_start, name_end);
            return;
        }
        // With div, an if block and span open, `</div>` has index 0: the span is closed silently,
        // the block is marked malformed, and both end where the end tag starts. Only then is the
        // div on top.
        while (stack_.size() > *open + 1) {
            if (stack_.back().block) {
                close_block_unclosed(start);
            } else {
                close_element_silently(start);
            }
        }
        NodeId element = stack_.back().node;
        NodeId end_tag = tree_.add(element, NodeKind::EndTag, start, end);
        tree_.add(end_tag, NodeKind::TagName, name_start, name_end);
        tree_.edit(element).end = end;
        stack_.pop_back();
    }

    // The open element an end tag of `name` closes: the innermost of that
    // name, reached over plain HTML elements and blocks only.
    std::optional<std::size_t> open_element_named(std::string_view name) const {
        // Testing before the decrement lets the unsigned index count down to 0 without wrapping.
        for (std::size_t i = stack_.size(); i-- > 0;) {
            const Container& c = stack_[i];
            // Must come before the name test, since a block stores its keyword there and `key`
            // could equal a tag name.
            if (c.block) continue;
            if (c.name == name) return i;
            // The name is compared first, so a component can be closed by its own end tag. An open
            // component of another name ends the search: in `<div><Button></div>` the div is not
            // closed.
            if (!c.regular) return std::nullopt;
        }
        return std::nullopt;
    }

    // Needs a non-empty stack. Sets the element's end without an end tag or a missing node, so the
    // tree shows no problem.
    void close_element_silently(std::size_t at) {
        tree_.edit(stack_.back().node).end = at;
        stack_.pop_back();
    }

    // Closes the open elements on top whose end tag may be left out; false when there is none.
    bool close_optional_end_elements(std::size_t at) {
        bool closed = false;
        // Stops at the first container that does not qualify. Used around block tags, where `{#if
        // a}<li>x{/if}` is accepted without a `</li>`.
        while (!stack_.empty() && !stack_.back().block && stack_.back().regular &&
               end_tag_optional(stack_.back().name)) {
            close_element_silently(at);
            closed = true;
        }
        return closed;
    }

    // Also ends the element, but leaves a missing end tag in the tree for it, unlike
    // close_element_silently.
    void close_element_missing_end(std::size_t at) {
        NodeId element = stack_.back().node;
        tree_.add_missing(element, NodeKind::EndTag, at);
        tree_.edit(element).end = at;
        stack_.pop_back();
    }

    void close_block_unclosed(std::size_t at) {
        NodeId block = stack_.back().node;
        // The children stay in place; only the kind of the block changes.
        mark_malformed(block);
        tree_.edit(block).end = at;
        stack_.pop_back();
    }

    // A nameless snippet keeps its kind: its missing name is the problem to report.
    void mark_malformed(NodeId block) {
        if (tree_.node(block).kind == NodeKind::SnippetBlock && tree_.child_by_field(block, Field::Name) == kNoNode) {
            return;
        }
        tree_.edit(block).kind = NodeKind::MalformedBlock;
    }

    // At the end of the text even elements with an optional end tag, such as p, get a missing end
    // tag; the leniency of close_optional_end_elements applies at block tags only.
    void close_all_at_end() {
        while (!stack_.empty()) {
            if (stack_.back().block) {
                close_block_unclosed(text_.size());
            } else {
                close_element_missing_end(text_.size());
            }
        }
    }

    // Expressions --------------------------------------------------------

    // Code without the white space around it, except the line feed after its
    // last line, which ends a line comment there.
    Span code_span(std::size_t start, std::size_t end) const {
        Span code = trimmed(start, end);
        if (!code.empty()) {
            // In `{a // x` + line feed + `}` the trimmed code is 1 to 7 and the feed is at 7,
            // below the end 8, so the code becomes 1 to 8. Without the feed, text appended after
            // the code would fall into the comment. A failed search gives npos, which is never
            // below end.
            std::size_t feed = text_.find('\n', code.end);
            if (feed < end) code.end = feed + 1;
        }
        return code;
    }

    // {content}, with the braces at `open` and `close`.
    NodeId add_expression(NodeId parent, std::size_t open, std::size_t close, Field field) {
        NodeId expression = tree_.add(parent, NodeKind::Expression, open, close + 1, field);
        Span code = code_span(open + 1, close);
        // Blank braces leave an expression node with no content child.
        if (!code.empty()) tree_.add(expression, NodeKind::Code, code.start, code.end, Field::Content);
        return expression;
    }

    // An expression slot over the range; false when it is blank.
    bool add_expression_value(NodeId parent, std::size_t start, std::size_t end) {
        Span code = code_span(start, end);
        // Adds nothing when blank and leaves it to the caller whether that is an error, a
        // malformed block or fine.
        if (code.empty()) return false;
        NodeId value = tree_.add(parent, NodeKind::ExpressionValue, code.start, code.end);
        tree_.add(value, NodeKind::Code, code.start, code.end, Field::Content);
        return true;
    }

    // A binding pattern over the range; a blank one has no content.
    void add_pattern(NodeId parent, std::size_t start, std::size_t end) {
        Span code = code_span(start, end);
        if (code.empty()) {
            // A zero-width node marks that the pattern's place was there but empty, for instance
            // after `as`.
            tree_.add(parent, NodeKind::Pattern, code.start, code.start);
            return;
        }
        NodeId pattern = tree_.add(parent, NodeKind::Pattern, code.start, code.end);
        tree_.add(pattern, NodeKind::Code, code.start, code.end, Field::Content);
    }

    // Mustaches in content ------------------------------------------------

    void read_mustache() {
        // A closing tag holds a keyword, never code: `{/` begins no regular expression.
        std::optional<std::size_t> close;
        // Takes the first `}` for closing tags, since the bracket matcher might take the slash for
        // the start of a regular expression and run past the brace.
        if (starts_with(pos_, "{/")) {
            std::size_t brace = text_.find('}', pos_);
            if (brace != npos) close = brace;
        } else {
            close = matching_bracket(text_, pos_);
        }
        if (!close) {
            // Without a closing brace the rest of the text becomes one error, as no later point is
            // known to be outside the braces.
            tree_.add(current(), NodeKind::Error, pos_, text_.size());
            pos_ = text_.size();
            return;
        }
        std::size_t open = pos_;
        pos_ = *close + 1;
        // Empty braces give a zero byte and fall to the default case. The sigil must touch the
        // brace: `{ #if x}` is read as an expression.
        char sigil = open + 1 < *close ? text_[open + 1] : '\0';
        switch (sigil) {
            case '#': read_block_open(open, *close); return;
            case ':': read_block_branch(open, *close); return;
            case '/': read_block_close(open, *close); return;
            case '@': read_tag(open, *close); return;
            default: add_expression(current(), open, *close, Field::None); return;
        }
    }

    // The keyword after the sigil, and where the rest begins; the keyword must
    // end the tag or be followed by white space.
    std::optional<std::pair<std::string_view, std::size_t>> keyword(std::size_t open, std::size_t close) const {
        std::size_t start = open + 2;
        std::size_t end = start;
        while (end < close && is_ascii_letter(text_[end])) ++end;
        // `{#if(x)}` yields nothing because the parenthesis touches the word. In `{:else}` the
        // word ends at the brace, and the returned rest equals close.
        if (end == start || (end < close && !is_space(text_[end]))) return std::nullopt;
        return std::pair{text_.substr(start, end - start), end};
    }

    void add_malformed(std::size_t open, std::size_t close) {
        // A leaf that opens nothing, so a closing tag meant for it will not find it on the stack.
        tree_.add(current(), NodeKind::MalformedBlock, open, close + 1);
    }

    void read_block_open(std::size_t open, std::size_t close) {
        auto word = keyword(open, close);
        if (!word) {
            add_malformed(open, close);
            return;
        }
        auto [name, rest] = *word;
        NodeKind kind;
        if (name == "if") {
            kind = NodeKind::IfBlock;
        } else if (name == "each") {
            kind = NodeKind::EachBlock;
        } else if (name == "await") {
            kind = NodeKind::AwaitBlock;
        } else if (name == "key") {
            kind = NodeKind::KeyBlock;
        } else if (name == "snippet") {
            kind = NodeKind::SnippetBlock;
        } else {
            add_malformed(open, close);
            return;
        }
        // Covers just the opening tag at first; the end moves when the block is closed.
        NodeId block = tree_.add(current(), kind, open, close + 1);
        int phase = 0;
        bool ok = true;
        switch (kind) {
            case NodeKind::IfBlock:
            case NodeKind::KeyBlock: ok = add_expression_value(block, rest, close); break;
            case NodeKind::EachBlock: ok = read_each_parts(block, rest, close); break;
            // The only kind that sets the phase here, because `then` or `catch` can already stand
            // in the opening tag.
            case NodeKind::AwaitBlock: ok = read_await_parts(block, rest, close, phase); break;
            default: ok = read_snippet_parts(block, rest, close); break;
        }
        if (!ok) {
            mark_malformed(block);
            // A malformed block is not opened, and its content goes to the surrounding parent. A
            // nameless snippet keeps its kind in mark_malformed and is pushed, so its {/snippet}
            // still finds a partner.
            if (tree_.node(block).kind == NodeKind::MalformedBlock) return;
        }
        // Stores the keyword as the name, which read_block_close compares with the word after the
        // slash.
        stack_.push_back(Container{.node = block, .name = name, .block = true, .phase = phase});
    }

    // expression [as pattern [, index] [(key)]] or expression [, index]
    bool read_each_parts(NodeId block, std::size_t start, std::size_t end) {
        // The search functions return offsets into the view they are given, so each result is
        // added to that view's start to get a text position.
        std::string_view code = text_.substr(start, end - start);
        std::optional<std::size_t> as = find_top_level_word(code, "as", true);
        if (!as) {
            // Without `as` a comma can only introduce the index, as in `{#each items, i}`.
            std::optional<std::size_t> comma = find_top_level_byte(code, ",");
            std::size_t expression_end = comma ? start + *comma : end;
            if (!add_expression_value(block, start, expression_end)) return false;
            if (comma) add_pattern(block, expression_end + 1, end);
            return true;
        }
        if (!add_expression_value(block, start, start + *as)) return false;
        // Traced for `{#each items as item, i (item.id)}`: start is 6 and `as` is found at offset
        // 7, so the pattern starts at 15. The comma is at 20, the index runs from 21 to 24, and
        // the key's parentheses are at 24 and 32. Nothing is left before the brace at 33.
        std::size_t after = start + *as + 2;
        std::string_view tail = text_.substr(after, end - after);
        std::optional<std::size_t> stop = find_top_level_byte(tail, ",(");
        std::size_t pattern_end = stop ? after + *stop : end;
        add_pattern(block, after, pattern_end);
        std::size_t at = pattern_end;
        if (at < end && text_[at] == ',') {
            std::string_view index = text_.substr(at + 1, end - at - 1);
            std::optional<std::size_t> paren = find_top_level_byte(index, "(");
            std::size_t index_end = paren ? at + 1 + *paren : end;
            add_pattern(block, at + 1, index_end);
            at = index_end;
        }
        if (at < end && text_[at] == '(') {
            // Cutting the text at the tag's end keeps the match inside the tag, and starting the
            // view at 0 keeps text positions valid.
            std::optional<std::size_t> key_close = matching_bracket(text_.substr(0, end), at);
            if (!key_close || !add_expression_value(block, at + 1, *key_close)) return false;
            at = *key_close + 1;
        }
        // Anything left over, such as a word after the key, makes the block malformed.
        return trimmed(at, end).empty();
    }

    // expression [then [pattern]] or expression [catch [pattern]]
    bool read_await_parts(NodeId block, std::size_t start, std::size_t end, int& phase) {
        std::string_view code = text_.substr(start, end - start);
        std::optional<std::size_t> then = find_top_level_word(code, "then");
        std::optional<std::size_t> catch_at = find_top_level_word(code, "catch");
        std::optional<std::size_t> branch = then;
        std::size_t word_length = 4;
        phase = 1;
        // The earlier word wins: the block has one inline branch, and a second keyword further on
        // belongs to its pattern. The length added below is that of the chosen word, 4 or 5.
        if (!then || (catch_at && *catch_at < *then)) {
            branch = catch_at;
            word_length = 5;
            phase = 2;
        }
        if (!branch) {
            // No inline branch: the block starts with its pending content and may still take
            // {:then} and {:catch}.
            phase = 0;
            return add_expression_value(block, start, end);
        }
        if (!add_expression_value(block, start, start + *branch)) return false;
        std::size_t after = start + *branch + word_length;
        // The pattern is optional, so a bare `then` adds no node, whereas a blank pattern in an
        // each block leaves an empty one.
        if (!trimmed(after, end).empty()) add_pattern(block, after, end);
        return true;
    }

    // name [<type parameters>] (parameters)
    bool read_snippet_parts(NodeId block, std::size_t start, std::size_t end) {
        std::size_t at = skip_spaces(start);
        std::size_t name_end = at;
        // A name cannot start with a digit; then no name node is added, which mark_malformed later
        // looks for.
        if (name_end < end && !(text_[name_end] >= '0' && text_[name_end] <= '9')) {
            while (name_end < end && is_identifier_byte(static_cast<unsigned char>(text_[name_end]))) ++name_end;
        }
        if (name_end > at) tree_.add(block, NodeKind::SnippetName, at, name_end, Field::Name);
        at = skip_spaces(name_end);
        // Ends at the tag's closing brace but starts at 0, so the matchers cannot leave the tag
        // and their results are text positions.
        std::string_view head = text_.substr(0, end);
        if (at < end && text_[at] == '<') {
            std::optional<std::size_t> angle = matching_angle(head, at);
            if (!angle) return false;
            tree_.add(block, NodeKind::SnippetTypeParameters, at, *angle + 1);
            at = skip_spaces(*angle + 1);
        }
        if (at >= end || text_[at] != '(') return false;
        std::optional<std::size_t> paren = matching_bracket(head, at);
        if (!paren) return false;
        // Empty parentheses are valid and give no parameters node.
        if (*paren > at + 1) tree_.add(block, NodeKind::SnippetParameters, at + 1, *paren);
        return trimmed(*paren + 1, end).empty();
    }

    void read_block_branch(std::size_t open, std::size_t close) {
        auto word = keyword(open, close);
        // Runs first so that in `{#if a}<li>x{:else}` the block is on top again. Any other open
        // element, such as a div, stays on top and makes the branch an orphan.
        close_optional_end_elements(open);
        // Points into the stack, so nothing may be pushed or popped while it is in use.
        Container* block = !stack_.empty() && stack_.back().block ? &stack_.back() : nullptr;
        if (!word || !block) {
            tree_.add(current(), NodeKind::OrphanBranch, open, close + 1);
            return;
        }
        auto [name, rest] = *word;
        NodeKind kind = tree_.node(block->node).kind;
        Span tail = trimmed(rest, close);
        bool else_if = false;
        if (name == "else" && !tail.empty()) {
            std::string_view t = text_.substr(tail.start, tail.end - tail.start);
            // Accepts `if` alone or followed by white space, so `{:else iffy}` is malformed. A
            // bare `{:else if}` passes here and fails later for its blank expression.
            else_if = t.starts_with("if") && (t.size() == 2 || is_space(t[2]));
            if (!else_if) {
                add_malformed(open, close);
                return;
            }
        }
        bool accepted = false;
        if (name == "else") {
            // An if block takes any number of {:else if} and then one {:else}; an each block takes
            // only a plain {:else}.
            accepted = (kind == NodeKind::IfBlock || (kind == NodeKind::EachBlock && !else_if)) && block->phase == 0;
        } else if (name == "then") {
            accepted = kind == NodeKind::AwaitBlock && block->phase == 0;
        } else if (name == "catch") {
            // Allowed both from pending and after {:then}, but once only. A {:then} after {:catch}
            // is refused because the phase is then 2.
            accepted = kind == NodeKind::AwaitBlock && block->phase < 2;
        }
        if (!accepted) {
            tree_.add(current(), NodeKind::OrphanBranch, open, close + 1);
            return;
        }
        // A marker inside the block, not a container: the content after it becomes its siblings,
        // as the block stays on top of the stack.
        NodeId branch = tree_.add(block->node, NodeKind::BlockBranch, open, close + 1);
        if (else_if) {
            if (!add_expression_value(branch, tail.start + 2, tail.end))
                tree_.edit(branch).kind = NodeKind::MalformedBlock;
            // Returns without changing the phase, which keeps the block open for further else
            // branches.
            return;
        }
        if (name == "else") {
            block->phase = 1;
        } else {
            block->phase = name == "then" ? 1 : 2;
            if (!tail.empty()) add_pattern(branch, tail.start, tail.end);
        }
    }

    void read_block_close(std::size_t open, std::size_t close) {
        std::size_t start = open + 2;
        std::size_t end = start;
        while (end < close && is_ascii_letter(text_[end])) ++end;
        std::string_view name = text_.substr(start, end - start);
        std::optional<std::size_t> target;
        // Only white space may follow the keyword; `{/if x}` is malformed and closes nothing.
        if (!name.empty() && trimmed(end, close).empty()) {
            // Finds the innermost block with this keyword and, unlike open_element_named, passes
            // over open components too.
            for (std::size_t i = stack_.size(); i-- > 0;) {
                if (stack_[i].block && stack_[i].name == name) {
                    target = i;
                    break;
                }
            }
        }
        if (!target) {
            add_malformed(open, close);
            return;
        }
        // With if, div, each and li open, `{/if}` closes the li silently, marks the each block
        // malformed and gives the div a missing end tag. All three end where the closing tag
        // starts, and the if is then on top.
        while (stack_.size() > *target + 1) {
            if (stack_.back().block) {
                close_block_unclosed(open);
            } else if (!close_optional_end_elements(open)) {
                close_element_missing_end(open);
            }
        }
        NodeId block = stack_.back().node;
        tree_.add(block, NodeKind::BlockClose, open, close + 1);
        tree_.edit(block).end = close + 1;
        stack_.pop_back();
    }

    // {@html …}, {@render …}, {@const … = …}, {@debug …}
    void read_tag(std::size_t open, std::size_t close) {
        auto word = keyword(open, close);
        std::size_t end = close + 1;
        if (!word) {
            tree_.add(current(), NodeKind::Error, open, end);
            return;
        }
        auto [name, rest] = *word;
        if (name == "html" || name == "render") {
            NodeId tag = tree_.add(current(), name == "html" ? NodeKind::HtmlTag : NodeKind::RenderTag, open, end);
            if (!add_expression_value(tag, rest, close)) tree_.edit(tag).kind = NodeKind::Error;
            return;
        }
        if (name == "debug") {
            NodeId tag = tree_.add(current(), NodeKind::DebugTag, open, end);
            // The result is ignored because `{@debug}` without arguments is valid.
            add_expression_value(tag, rest, close);
            return;
        }
        if (name == "const") {
            NodeId tag = tree_.add(current(), NodeKind::ConstTag, open, end);
            // The offset counts from rest. In `{@const a = b}` rest is 7 and the sign is at offset
            // 3, so the pattern covers 7 to 10 and the expression starts at 11.
            std::optional<std::size_t> eq = find_top_level_assignment(text_.substr(rest, close - rest));
            if (!eq) {
                tree_.edit(tag).kind = NodeKind::Error;
                return;
            }
            add_pattern(tag, rest, rest + *eq);
            // With nothing after the sign the tag becomes an error but keeps its pattern child.
            if (!add_expression_value(tag, rest + *eq + 1, close)) tree_.edit(tag).kind = NodeKind::Error;
            return;
        }
        // Any other word after the `@`, `{@attach}` included, is an error in content; attach is
        // only accepted among attributes.
        tree_.add(current(), NodeKind::Error, open, end);
    }

    std::string_view text_;
    MarkupTree tree_;
    // The next unread byte; never beyond the size of the text.
    std::size_t pos_ = 0;
    // Innermost container last. Parents of an entry lie below it, so closing one means first
    // closing all above it.
    std::vector<Container> stack_;
    bool tag_had_problem_ = false;
};

}  // namespace

// A new Reader for each call, so no cursor, stack or flag carries over from one text to the next.
MarkupTree read_markup(std::string_view text) { return Reader(text).read(); }

}  // namespace quorv::web::svelte
