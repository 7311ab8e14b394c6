#include "web/syntax/syntax_tree.hpp"

#include <array>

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
