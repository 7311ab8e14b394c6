#include "python/module_facts.hpp"

#include "python/fact_tables.hpp"

namespace quorv::python {

PythonModuleFacts::PythonModuleFacts(Passkey, support::SharedText source, PythonVersion version)
    : source_(std::move(source)), tables_(std::make_unique<FactTableSlots>()), target_version_(version) {}

PythonModuleFacts::~PythonModuleFacts() = default;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

PythonModuleFactsHandle build_module_facts(support::SharedText source, PythonVersion version) {
    // Positions, excerpts and comment columns count from after a leading
    // byte order mark, as CPython's do.
    if (source.view().starts_with(kByteOrderMark)) source = source.without_prefix(kByteOrderMark.size());
    // The record holds the text: the parse keeps pointers into it.
    auto facts = std::make_shared<PythonModuleFacts>(PythonModuleFacts::Passkey{}, std::move(source), version);
    auto parsed = parse_python_module(facts->source_, version);
    if (!parsed) return nullptr;
    facts->parsed_ = std::move(*parsed);
    // Of the tokens only the comments are read again; the rest would stay
    // as long as the facts do, about as large as the tree itself.
    std::vector<syntax::Token>& tokens = facts->parsed_.tokens;
    std::erase_if(tokens, [](const syntax::Token& token) { return token.kind != syntax::TokenKind::Comment; });
    tokens.shrink_to_fit();
    facts->line_index_ = LineIndex::of(facts->source_);
    return facts;
}

}  // namespace quorv::python
