/*
 * Builds a SvelteKit target by filling TargetBlock by position, so the values must follow its
 * member order; tooling stays empty.
 */
#include "configuration/target_block.hpp"

namespace quorv::configuration {

TargetBlock sveltekit_target_block(std::string name, std::string root, std::vector<std::string> tests) {
    return TargetBlock{
        std::move(name),      std::move(root),        {"src"}, std::move(tests), {}, {"sveltekit"}, {"QPSK"},
        TestLayout::Mirrored, model::Analyzer::Svelte};
}

}  // namespace quorv::configuration
