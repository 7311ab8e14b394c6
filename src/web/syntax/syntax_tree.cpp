/*
 * Maps kind and field numbers to grammar names, finds children by a linear scan, and recycles
 * record buffers per thread. The name tables expand from the same macro lists as the enums, so a
 * value indexes its own name. A parse takes the thread's spare buffer and a SyntaxTree that goes
 * away offers its own back, so at most one buffer waits per thread.
 */
#include "web/syntax/syntax_tree.hpp"

#include <array>
#include <vector>

namespace quorv::web::syntax {

std::string_view node_kind_name(NodeKind kind) {
    static constexpr std::array<std::string_view, kNodeKindCount> kNames{
#define QUORV_WEB_KIND_NAME(Enumerator, hook, name) name,
        QUORV_WEB_NODE_KINDS(QUORV_WEB_KIND_NAME)
#undef QUORV_WEB_KIND_NAME
            "ERROR",
        "token",
    };
    auto index = static_cast<std::size_t>(kind);
    return index < kNames.size() ? kNames[index] : std::string_view();
}

namespace {

// `alive` turns false when the thread's storage goes; a tree destroyed
// after that (late in the thread's exit) keeps its buffer to itself.
struct SpareRecords {
    std::vector<NodeRecord> records;
    bool alive = true;
    ~SpareRecords() { alive = false; }
};

thread_local SpareRecords spare;

// Records of about a 3.5 MB source: what a larger file needed is not kept.
constexpr std::size_t kKeptRecords = std::size_t{1} << 20;

}  // namespace

// The buffer keeps its old size and stale records, so the caller must set the size itself.
std::vector<NodeRecord> take_spare_records() {
    if (!spare.alive) return {};
    std::vector<NodeRecord> records = std::move(spare.records);
    spare.records = {};
    return records;
}

void give_back_records(std::vector<NodeRecord>&& records) {
    // A refused buffer is not moved from and stays with the caller. With a spare of capacity 5000,
    // one of 800 or 5000 is refused and one of 9000 replaces it.
    if (!spare.alive || records.capacity() > kKeptRecords || records.capacity() <= spare.records.capacity()) return;
    spare.records = std::move(records);
}

std::string_view field_name(Field field) {
    static constexpr std::string_view kNames[] = {"",
#define QUORV_WEB_FIELD_NAME(name, text) text,
                                                  QUORV_WEB_FIELDS(QUORV_WEB_FIELD_NAME)
#undef QUORV_WEB_FIELD_NAME
    };
    auto index = static_cast<std::size_t>(field);
    return index < std::size(kNames) ? kNames[index] : std::string_view();
}

Node Node::child(Field f) const {
    for (Node c : children()) {
        if (c.record().field == f) return c;
    }
    return {};
}

Node Node::first_named_child() const {
    for (Node c : children()) {
        // A named comment has 1 | 4 = 5 here, not 1, so it fails along with unnamed tokens;
        // kMissing is not looked at.
        if ((c.record().flags & (kNamed | kExtra)) == kNamed) return c;
    }
    return {};
}

Node Node::child_of_kind(NodeKind k) const {
    for (Node c : children()) {
        if (c.record().kind == k) return c;
    }
    return {};
}

bool Node::has_token_child(std::string_view token) const {
    for (Node c : children()) {
        if (c.is_token(token)) return true;
    }
    return false;
}

}  // namespace quorv::web::syntax
