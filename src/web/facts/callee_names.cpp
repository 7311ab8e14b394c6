#include "web/facts/callee_names.hpp"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "web/facts/facts_context.hpp"
#include "web/syntax/typed_nodes.hpp"

namespace quorv::web {

using syntax::Field;
using syntax::Node;
using syntax::NodeKind;

namespace {

// A link of a dotted name: a static member access, outside optional chains.
bool is_static_member_access(Node at) {
    return at.is(NodeKind::MemberExpression) && !syntax::has_optional_link(at) &&
           at.child(Field::property).is(NodeKind::PropertyIdentifier);
}

}  // namespace

std::string dotted_callee_name(Node expression) {
    if (is_written_dotted_name(expression.text())) return std::string(expression.text());
    // The chain of static member accesses down to its root, read back outwards.
    std::vector<Node> properties;
    Node at = expression;
    while (is_static_member_access(at)) {
        properties.push_back(at.child(Field::property));
        at = at.child(Field::object);
    }
    std::string name(at.text());
    for (auto it = properties.rbegin(); it != properties.rend(); ++it) {
        name += '.';
        name += it->text();
    }
    return name;
}

// A name is built only for a chain of accesses: any other expression is
// named by its own text (a wrapped function, most often the whole module).
std::string_view dotted_callee_name(Node expression, std::string& scratch) {
    std::string_view text = expression.text();
    if (expression.is(NodeKind::Identifier)) return text;  // most callees: a name, as written
    if (is_written_dotted_name(text) || !is_static_member_access(expression)) return text;
    scratch = dotted_callee_name(expression);
    return scratch;
}

namespace {

constexpr auto kDottedNameByte = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
                   c == '.';
    }
    return table;
}();

}  // namespace

bool is_written_dotted_name(std::string_view text) {
    for (char c : text) {
        if (!kDottedNameByte[static_cast<unsigned char>(c)]) return false;
    }
    return true;
}

namespace {

// The same for a type that is no union or intersection.
bool is_immutable_member_type(Node t) {
    switch (t.kind()) {
        case NodeKind::ArrayType:
        case NodeKind::TupleType: return false;
        case NodeKind::GenericType:
        case NodeKind::TypeIdentifier: {
            std::string_view name = t.is(NodeKind::GenericType) ? t.child(Field::name).text() : t.text();
            return !(name == "Array" || name == "Map" || name == "Set" || name == "WeakMap" || name == "WeakSet");
        }
        default: return true;
    }
}

}  // namespace

bool is_immutable_property_type(Node type) {
    // Most types are no union or intersection: they are answered without a stack.
    if (!type.is(NodeKind::UnionType) && !type.is(NodeKind::IntersectionType)) return is_immutable_member_type(type);
    std::vector<Node> stack{type};
    while (!stack.empty()) {
        Node t = stack.back();
        stack.pop_back();
        if (t.is(NodeKind::UnionType) || t.is(NodeKind::IntersectionType)) {
            for (Node c : t.children()) {
                if (c.is_named() && !c.is_comment()) stack.push_back(c);
            }
        } else if (!is_immutable_member_type(t)) {
            return false;
        }
    }
    return true;
}

std::string key_name(Node key) { return std::string(key.text()); }

std::optional<syntax::CallView> fact_call(Node node) {
    if (!node.is(NodeKind::CallExpression)) return std::nullopt;
    std::optional<syntax::CallView> call = syntax::call_view(node);
    if (!call || call->callee.is(NodeKind::Import)) return std::nullopt;
    return call;
}

bool is_fact_call(Node node) { return fact_call(node).has_value(); }

namespace {

// One look-up and one sum a record, without a branch: tokens and other
// kinds interleave past any prediction. The calls are counted in the low
// half, the literals in the high one; four sums run side by side. The same
// pass fills `slots` with `unread`, four slots a store, where a fill of its
// own would read through the table's memory once more.
RecordCounts count_records(const std::vector<syntax::NodeRecord>& records, std::uint32_t* slots, std::uint32_t unread) {
    static constexpr auto kWeights = [] {
        std::array<std::uint64_t, syntax::kNodeKindCount> weights{};
        weights[static_cast<std::size_t>(NodeKind::CallExpression)] = 1;
        weights[static_cast<std::size_t>(NodeKind::String)] = std::uint64_t{1} << 32;
        weights[static_cast<std::size_t>(NodeKind::TemplateString)] = std::uint64_t{1} << 32;
        return weights;
    }();
    auto weight = [&](std::size_t i) { return kWeights[static_cast<std::size_t>(records[i].kind)]; };
    const std::uint32_t four_unread[4] = {unread, unread, unread, unread};
    std::uint64_t sums[4] = {};  // a tree has fewer than 2^32 records
    std::size_t i = 0;
    for (; i + 4 <= records.size(); i += 4) {
        sums[0] += weight(i);
        sums[1] += weight(i + 1);
        sums[2] += weight(i + 2);
        sums[3] += weight(i + 3);
        std::memcpy(slots + i, four_unread, sizeof four_unread);
    }
    for (; i < records.size(); ++i) {
        sums[0] += weight(i);
        slots[i] = unread;
    }
    const std::uint64_t counted = sums[0] + sums[1] + sums[2] + sums[3];
    return {counted & 0xFFFFFFFFu, counted >> 32};
}

}  // namespace

FactCallTable::FactCallTable(const syntax::SyntaxTree& tree)
    : slots_(std::make_unique_for_overwrite<std::uint32_t[]>(tree.records().size())),
      counts_(count_records(tree.records(), slots_.get(), kUnread)) {
    calls_.reserve(counts_.calls);
}

const FactCall* FactCallTable::read(Node node) const {
    std::uint32_t& slot = slots_[node.index()];
    std::optional<syntax::CallView> call = fact_call(node);
    if (!call) {
        slot = kNoCall;
        return nullptr;
    }
    std::string scratch;
    std::string_view name = dotted_callee_name(call->callee, scratch);
    if (!scratch.empty()) name = built_names_.emplace_front(std::move(scratch));
    slot = static_cast<std::uint32_t>(calls_.size());
    return &calls_.emplace_back(FactCall{*call, name});
}

bool is_direct_call(Node node) { return is_fact_call(node) && !syntax::in_optional_chain(node); }

}  // namespace quorv::web
