/*
 * Turns a project index into a compact byte string and back. Both directions run on one list of
 * fields per record, so the order of those lists is the stored format. The writer puts the
 * distinct import views first and lets definitions name them by number; the reader rebuilds that
 * table before it reads the definitions. Expression levels and source texts are numbered as they
 * pass, so writer and reader must count in step. A function's syntax is a nested record with its
 * own numbering, which the index reader passes over and read_function_syntax_record decodes alone.
 */
#include "mapping/index_record.hpp"

#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "support/unicode.hpp"

namespace quorv::mapping {

namespace {

// ---- the fields of each record, in stored order -------------------------------

template <class Record>
struct StoredFields;

// One level of an expression; its parts, which share those of its child,
// and its child are written after it by the expression's own form, without
// recursion.
template <>
struct StoredFields<MappingExpression> {
    static constexpr auto members =
        std::tuple{&MappingExpression::kind, &MappingExpression::spelling, &MappingExpression::string_value};
};

// How a level's parts are stored: none, those of its child, those of its
// child and one more (written after), or a list (count + 3, then each).
enum class StoredParts : std::uint8_t { None, Child, ChildAndOne, ListBase };
template <>
struct StoredFields<MappingParameter> {
    static constexpr auto members = std::tuple{&MappingParameter::name, &MappingParameter::annotation};
};
template <>
struct StoredFields<MappingCall> {
    static constexpr auto members = std::tuple{&MappingCall::callee, &MappingCall::line};
};
template <>
struct StoredFields<MappingStatement> {
    static constexpr auto members = std::tuple{&MappingStatement::control_flow,  &MappingStatement::assigned_names,
                                               &MappingStatement::binding_name,  &MappingStatement::binding_annotation,
                                               &MappingStatement::binding_value, &MappingStatement::calls};
};
// Root of the nested syntax record, read with no index around it. Nothing below it refers to an
// import view, so that record needs no import table.
template <>
struct StoredFields<FunctionSyntax> {
    static constexpr auto members = std::tuple{&FunctionSyntax::line, &FunctionSyntax::parameters,
                                               &FunctionSyntax::returns, &FunctionSyntax::statements};
};
template <>
struct StoredFields<ImportView> {
    static constexpr auto members = std::tuple{&ImportView::symbols, &ImportView::modules};
};
template <>
struct StoredFields<ModuleImports> {
    static constexpr auto members = std::tuple{&ModuleImports::runtime, &ModuleImports::annotation};
};
template <>
struct StoredFields<ClassReference> {
    static constexpr auto members = std::tuple{&ClassReference::expression, &ClassReference::annotation};
};
template <>
struct StoredFields<FunctionDefinition> {
    static constexpr auto members =
        std::tuple{&FunctionDefinition::module_name, &FunctionDefinition::name,    &FunctionDefinition::path,
                   &FunctionDefinition::syntax,      &FunctionDefinition::imports, &FunctionDefinition::owning_class};
};
template <>
struct StoredFields<ClassDefinition> {
    static constexpr auto members = std::tuple{&ClassDefinition::module_name,
                                               &ClassDefinition::name,
                                               &ClassDefinition::path,
                                               &ClassDefinition::imports,
                                               &ClassDefinition::bases,
                                               &ClassDefinition::base_keys,
                                               &ClassDefinition::protocol,
                                               &ClassDefinition::class_attributes,
                                               &ClassDefinition::instance_attributes};
};
template <>
struct StoredFields<ProjectIndex> {
    static constexpr auto members =
        std::tuple{&ProjectIndex::functions, &ProjectIndex::classes, &ProjectIndex::protocol_implementations};
};

// MappingExpression meets this too, but the non-template `put` and `get` for it win overload
// resolution; its listed members are reached through `fields`, one level at a time.
template <class Record>
concept StoredRecord = requires {
    StoredFields<Record>::members;
};

// A fold over the comma operator runs left to right, so members are visited in list order, on
// which writer and reader both depend. Const is stripped for the lookup, so the writer's const
// records find the same list as the reader's mutable ones.
template <class Record, class Each>
void for_each_member(Record& record, Each&& each) {
    std::apply([&](auto... member) { (each(record.*member), ...); },
               StoredFields<std::remove_const_t<Record>>::members);
}

constexpr const char* malformed = "malformed map index record";

// ---- writing ----------------------------------------------------------------

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    bool failed() const { return failed_; }

    // The import views of the file, each once, then the index naming them.
    void index(const ProjectIndex& index) {
        // All views are noted before any definition is written, since a definition can only give
        // the number of a view already in the table.
        for (const auto& [key, function] : index.functions) note_imports(function.imports);
        for (const auto& [key, definition] : index.classes) note_imports(definition.imports);
        number(imports_.size());
        for (const ModuleImports* imports : imports_) put(*imports);
        put(index);
    }

    // Seven bits a byte, lowest first, with the top bit set on all but the last byte. 300 becomes
    // 0xAC 0x02: its low seven bits are 44, plus the flag 0x80, and 300 >> 7 is 2.
    void number(std::uint64_t value) {
        while (value >= 0x80) {
            out_ += static_cast<char>((value & 0x7F) | 0x80);
            value >>= 7;
        }
        out_ += static_cast<char>(value);
    }

    void put(bool flag) { out_ += flag ? '\1' : '\0'; }
    void put(std::uint32_t value) { number(value); }
    void put(ExpressionKind kind) { out_ += static_cast<char>(kind); }
    void put(const std::string& text) { bytes(text); }

    void put(const SharedPath& path) {
        const std::string& text = path.get().native();
        // The bytes are still written; the flag makes write_index_record report the failure once
        // the whole index has been passed through.
        if (!support::unicode::is_valid_utf8(text)) failed_ = true;
        bytes(text);
    }

    // Stored as 0 for no text and n + 1 for a text of n bytes, so an empty text (1) stays distinct
    // from an absent one (0).
    void put(const std::optional<std::string>& text) {
        if (!text) return number(0);
        number(text->size() + 1);
        out_ += *text;
    }

    // Each level from the outermost, each followed by what its child is:
    // none (0), a level written next (1), or a level written before (its
    // number + 2), so that a chain the record's expressions share is
    // written once.
    void put(const MappingExpression& expression) {
        level(expression);
        for (const MappingExpression* below = expression.child.get(); below != nullptr; below = below->child.get()) {
            // A known level ends the chain here, because all that lies below it was written along
            // with it the first time.
            if (auto known = levels_.find(below); known != levels_.end()) return number(known->second + 2);
            number(1);
            // Only levels reached through a child pointer get a number, counted from 0; the
            // outermost level gets none. The reader fills its table by the same rule.
            levels_.emplace(below, levels_.size());
            level(*below);
        }
        number(0);
    }

    void put(const std::optional<MappingExpression>& expression) {
        put(expression.has_value());
        if (expression) put(*expression);
    }

    // Empty (0), a new text of n bytes that the spelling is all of (2n + 1),
    // or a part of a text written before (its number + 1, doubled), which
    // the levels of one chain share.
    void put(const ExpressionText& text) {
        if (text.empty()) return number(0);
        if (auto known = sources_.find(text.source().get()); known != sources_.end()) {
            // For `a.b` over its child `a`, sharing one text that comes first in the record: `a.b`
            // is new and gives 7 and its three bytes, then `a` gives 2, 0, 1 (text 0, offset 0,
            // size 1).
            number((known->second + 1) * 2);
            number(text.offset());
            number(text.size());
            return;
        }
        // A part of a text not yet written is written as a text of its own.
        if (text.whole()) sources_.emplace(text.source().get(), written_sources_);
        // Counted even when the text was not entered in the table, since the reader numbers each
        // new text it meets. Without this, later references would point at the wrong text.
        ++written_sources_;
        number(text.size() * 2 + 1);
        out_ += text.view();
    }

    void put(const std::pair<std::string, std::string>& pair) {
        put(pair.first);
        put(pair.second);
    }

    template <class T>
    void put(const std::vector<T>& items) {
        number(items.size());
        for (const T& item : items) put(item);
    }

    void put(const TextSet& set) {
        number(set.size());
        for (const std::string& item : set) put(item);
    }

    template <class T>
    void put(const TextMap<T>& map) {
        number(map.size());
        for (const auto& [key, value] : map) {
            put(key);
            put(value);
        }
    }

    // Its length first, so that a reader can pass it by.
    void put(const FunctionSyntaxRef& syntax) {
        // The nested writer starts with empty tables, so its level and text numbers begin at 0, as
        // they do in the fresh Reader that decodes these bytes on their own. Numbers from this
        // writer's tables would mean nothing there. `syntax_` is scratch space, reused from one
        // function to the next. An unset syntax is stored as an empty one.
        syntax_.clear();
        Writer nested(syntax_);
        nested.put(*syntax);
        bytes(syntax_);
    }

    void put(const std::shared_ptr<const ModuleImports>& imports) {
        // Views are numbered from 1, with 0 for none. The search relies on index() having noted
        // the views of every function and class beforehand.
        std::size_t place = 0;
        while (place < imports_.size() && imports_[place] != imports.get()) ++place;
        number(imports == nullptr ? 0 : place + 1);
    }

    template <StoredRecord Record>
    void put(const Record& record) {
        fields(record);
    }

private:
    template <class Record>
    void fields(const Record& record) {
        for_each_member(record, [&](const auto& member) { put(member); });
    }

    void level(const MappingExpression& expression) {
        fields(expression);
        const DottedParts& parts = expression.parts;
        const MappingExpression* child = expression.child.get();
        if (parts.empty()) return number(static_cast<std::uint64_t>(StoredParts::None));
        // Sharing is judged by identity, not by text: parts with equal names that were built apart
        // are written out as a list.
        if (child != nullptr && parts.same(child->parts)) return number(static_cast<std::uint64_t>(StoredParts::Child));
        if (child != nullptr && parts.extends(child->parts)) {
            number(static_cast<std::uint64_t>(StoredParts::ChildAndOne));
            return put(parts.back());
        }
        // A list of one part is stored as 4. When the parts of `a.b` extend those of `a`, the
        // outer level stores 2 and "b", and the level for `a`, with no child to take from, stores
        // 4 and "a".
        number(parts.size() + static_cast<std::uint64_t>(StoredParts::ListBase));
        for (const std::string& part : parts.list()) put(part);
    }

    void bytes(std::string_view text) {
        number(text.size());
        out_ += text;
    }

    void note_imports(const std::shared_ptr<const ModuleImports>& imports) {
        if (imports == nullptr) return;
        // Views that are equal but held at different addresses each get an entry of their own.
        for (const ModuleImports* known : imports_)
            if (known == imports.get()) return;
        imports_.push_back(imports.get());
    }

    std::string& out_;
    bool failed_ = false;
    // This table and the two maps below use plain addresses as identities, so the index must stay
    // alive and unchanged until the writer is done.
    std::vector<const ModuleImports*> imports_;
    std::string syntax_;
    std::unordered_map<const MappingExpression*, std::size_t> levels_;
    std::unordered_map<const std::string*, std::size_t> sources_;
    // Runs ahead of `sources_.size()` once a part has been written as a text of its own, so the
    // map's size cannot replace it.
    std::size_t written_sources_ = 0;
};

// ---- reading ----------------------------------------------------------------

// Reads forward through `bytes`; the first fault marks the reader failed,
// and every later read gives an empty value.
class Reader {
public:
    // `owner` keeps alive the string `bytes` points into and is handed on to deferred syntaxes; a
    // function's own record holds none, so it may be null there. A given `placed` overrides the
    // stored paths. `placed_` is initialised from `last_path_` and must stay declared after it.
    Reader(std::string_view bytes, std::shared_ptr<const std::string> owner = nullptr,
           std::optional<SharedPath> placed = std::nullopt)
        : bytes_(bytes), owner_(std::move(owner)), last_path_(std::move(placed)), placed_(last_path_.has_value()) {}

    // Bytes left over count as a fault too: a record must be used up exactly.
    bool done() const { return !failed_ && at_ == bytes_.size(); }

    void index(ProjectIndex& index) {
        imports_.resize(count());
        for (auto& imports : imports_) {
            ModuleImports read;
            get(read);
            imports = std::make_shared<const ModuleImports>(std::move(read));
        }
        get(index);
    }

    std::uint64_t number() {
        std::uint64_t value = 0;
        // At most ten bytes are taken (shifts 0 to 63), so a long run of flagged bytes cannot
        // shift past the width of the value. Running out of bytes or shifts before an unflagged
        // byte fails. 0xAC 0x02 gives 44 + (2 << 7) = 300.
        for (int shift = 0; shift < 64 && at_ < bytes_.size(); shift += 7) {
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return value;
        }
        return fail(), 0;
    }

    // A count of items that each take a byte at least: never more than the
    // bytes left, so a damaged count cannot ask for memory.
    std::size_t count() {
        std::uint64_t items = number();
        if (items > left()) return fail(), 0;
        return static_cast<std::size_t>(items);
    }

    void get(bool& flag) {
        const std::uint64_t value = small();
        if (value > 1) fail();
        flag = value == 1;
    }

    void get(std::uint32_t& value) {
        std::uint64_t read = number();
        if (read > std::numeric_limits<std::uint32_t>::max()) fail();
        value = static_cast<std::uint32_t>(read);
    }

    void get(ExpressionKind& kind) {
        const std::uint64_t value = small();
        if (value > static_cast<std::uint64_t>(ExpressionKind::Other)) fail();
        kind = static_cast<ExpressionKind>(value);
    }

    void get(std::string& text) { text = bytes(count()); }

    // The definitions of a record name one file: its path is made once.
    void get(SharedPath& path) {
        // Read even when `placed_` makes its content irrelevant, to move past it. After a fault
        // the text is empty, yet `last_path_` still ends up set, so the dereference below holds.
        std::string_view text = bytes(count());
        if (!placed_ && (!last_path_ || text != last_path_->get().native()))
            last_path_ = SharedPath(std::filesystem::path(text));
        path = *last_path_;
    }

    void get(std::optional<std::string>& text) {
        // Not read through count(), because the stored value is one more than the length: for a
        // text that ends the record it would exceed the bytes left.
        const std::uint64_t length = number();
        if (length == 0) return text.reset();
        text.emplace(bytes(length - 1));
    }

    void get(MappingExpression& expression) {
        // `place` is where the next level goes. Only a level of an earlier
        // expression can be shared: one of this chain would close a cycle.
        std::shared_ptr<const MappingExpression>* place = &expression.child;
        const std::size_t first = levels_.size();
        std::vector<PendingParts> pending;
        level(expression, pending);
        while (!failed_) {
            const std::uint64_t next = number();
            if (next == 0) break;
            if (next >= 2) {
                // With four levels known at the start, `first` is 4: 2 to 5 name levels 0 to 3,
                // while 6 would name the first level of this chain, which is still being built.
                if (next - 2 >= first) return fail();
                *place = levels_[next - 2];
                break;
            }
            auto below = std::make_shared<MappingExpression>();
            level(*below, pending);
            // The level is still changed through `place` and `pending` after it enters the table,
            // but no number can reach it until this chain is finished.
            levels_.push_back(below);
            *place = below;
            place = &below->child;
        }
        // The parts taken from a child, from the bottom up.
        for (auto it = pending.rbegin(); it != pending.rend() && !failed_; ++it) {
            // The child's parts are complete by now: they were read as a list or as none, were
            // settled in an earlier turn of this loop, or belong to an earlier expression. Going
            // from the top down would copy parts not yet filled in.
            const MappingExpression* child = it->level->child.get();
            if (child == nullptr) return fail();
            it->level->parts = it->last ? child->parts.extended(std::move(*it->last)) : child->parts;
        }
    }

    void get(std::optional<MappingExpression>& expression) {
        bool present = false;
        get(present);
        if (!present) return expression.reset();
        get(expression.emplace());
    }

    void get(ExpressionText& text) {
        const std::uint64_t code = number();
        if (code == 0) return void(text = {});
        // 1 would be a new text of no bytes, which the writer stores as 0.
        if (code == 1) return fail();
        if (code % 2 == 1) {
            const std::uint64_t length = (code - 1) / 2;
            if (length > std::numeric_limits<std::uint32_t>::max()) return fail();
            auto source = std::make_shared<const std::string>(bytes(length));
            sources_.push_back(source);
            // The size comes from `sources_.back()` because `source` is moved from in the same
            // call, and the order in which arguments are evaluated is not fixed.
            text = ExpressionText(std::move(source), 0, sources_.back()->size());
            return;
        }
        const std::uint64_t place = code / 2 - 1;
        const std::uint64_t offset = number();
        const std::uint64_t size = number();
        if (place >= sources_.size()) return fail();
        const std::shared_ptr<const std::string>& source = sources_[place];
        // The offset is tested first so that the subtraction cannot wrap. In a text of 10 bytes,
        // offset 4 leaves 6, so a size of 7 is refused.
        if (offset > source->size() || size > source->size() - offset || size == 0) return fail();
        text = ExpressionText(source, offset, size);
    }

    void get(std::pair<std::string, std::string>& pair) {
        get(pair.first);
        get(pair.second);
    }

    template <class T>
    void get(std::vector<T>& items) {
        items.clear();
        items.resize(count());
        for (T& item : items) get(item);
    }

    void get(TextSet& set) {
        set.clear();
        for (std::size_t remaining = count(); remaining > 0 && !failed_; --remaining) {
            std::string item;
            get(item);
            // Items are stored in set order, so the end is the right hint and insertion stays
            // cheap. One out of order still lands in its place, and a repeated one is dropped.
            set.emplace_hint(set.end(), std::move(item));
        }
    }

    template <class T>
    void get(TextMap<T>& map) {
        map.clear();
        for (std::size_t remaining = count(); remaining > 0 && !failed_; --remaining) {
            std::string key;
            get(key);
            T value{};
            get(value);
            // The end hint fits keys stored in order; a repeated key keeps its last value.
            map.insert_or_assign(map.end(), std::move(key), std::move(value));
        }
    }

    void get(FunctionSyntaxRef& syntax) {
        // The syntax is passed over undecoded, so done() vouches for its length but not for its
        // content.
        std::string_view stored = bytes(count());
        if (!failed_) syntax = FunctionSyntaxRef::deferred(owner_, stored);
    }

    void get(std::shared_ptr<const ModuleImports>& imports) {
        const std::uint64_t place = number();
        if (place > imports_.size()) return fail();
        imports = place == 0 ? nullptr : imports_[place - 1];
    }

    template <StoredRecord Record>
    void get(Record& record) {
        fields(record);
    }

private:
    template <class Record>
    void fields(Record& record) {
        for_each_member(record, [&](auto& member) { get(member); });
    }

    // A level whose parts are its child's, and one more when `last` is set.
    struct PendingParts {
        // Points to the caller's expression or to one held by `levels_`; neither moves while the
        // chain is read, even when that vector grows.
        MappingExpression* level;
        std::optional<std::string> last;
    };

    void level(MappingExpression& expression, std::vector<PendingParts>& pending) {
        fields(expression);
        const std::uint64_t stored = number();
        if (stored == static_cast<std::uint64_t>(StoredParts::None)) return;
        // The child has not been read yet, so its parts can only be taken once the chain is
        // complete.
        if (stored == static_cast<std::uint64_t>(StoredParts::Child)) return pending.push_back({&expression, {}});
        if (stored == static_cast<std::uint64_t>(StoredParts::ChildAndOne)) {
            std::string last;
            get(last);
            return pending.push_back({&expression, std::move(last)});
        }
        const std::uint64_t size = stored - static_cast<std::uint64_t>(StoredParts::ListBase);
        // No parts are stored as None, never as an empty list. Each part takes a byte at least, so
        // a count above the bytes left is refused before the vector is made.
        if (size == 0 || size > left()) return fail();
        std::vector<std::string> parts(size);
        for (std::string& part : parts) get(part);
        expression.parts = DottedParts(parts);
    }

    // One raw byte, unlike number(), to match how flags and kinds are written.
    std::uint64_t small() {
        if (at_ == bytes_.size()) return fail(), 0;
        return static_cast<unsigned char>(bytes_[at_++]);
    }

    std::string_view bytes(std::uint64_t length) {
        if (failed_ || length > left()) return fail(), std::string_view{};
        std::string_view text = bytes_.substr(at_, length);
        at_ += length;
        return text;
    }

    std::size_t left() const { return bytes_.size() - at_; }

    // Moving to the end leaves no bytes, so later counts come out as zero and reads stop by
    // themselves, without a test of `failed_` in every caller.
    void fail() {
        failed_ = true;
        at_ = bytes_.size();
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
    std::shared_ptr<const std::string> owner_;
    std::vector<std::shared_ptr<const ModuleImports>> imports_;
    std::vector<std::shared_ptr<const MappingExpression>> levels_;
    std::vector<std::shared_ptr<const std::string>> sources_;
    std::optional<SharedPath> last_path_;
    // Whether every definition is placed at `last_path_`, whatever it names.
    bool placed_ = false;
};

}  // namespace

// Appends to `out` without clearing it, and a failure leaves the bytes there. The reader expects
// the string to hold exactly one record, so it should start empty.
support::Status write_index_record(const ProjectIndex& index, std::string& out) {
    Writer writer(out);
    writer.index(index);
    if (writer.failed()) return support::fail("path contains invalid UTF-8 characters");
    return {};
}

support::Result<ProjectIndex> read_index_record(std::shared_ptr<const std::string> bytes,
                                                std::optional<SharedPath> placed) {
    // Taken before `bytes` is moved from; the reader then shares the string, which keeps this view
    // valid. `bytes` must not be null.
    const std::string_view stored = *bytes;
    Reader reader(stored, std::move(bytes), std::move(placed));
    ProjectIndex index;
    reader.index(index);
    if (!reader.done()) return support::fail(malformed);
    return index;
}

// The result keeps no view of `bytes`, since names and spellings are copied out as they are read.
support::Result<FunctionSyntax> read_function_syntax_record(std::string_view bytes) {
    Reader reader(bytes);
    FunctionSyntax syntax;
    reader.get(syntax);
    if (!reader.done()) return support::fail(malformed);
    return syntax;
}

}  // namespace quorv::mapping
