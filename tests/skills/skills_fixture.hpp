#pragma once

// Fixture repositories for the skills tests: files written into a fresh
// directory, the skill context loaded from it, and golden texts.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "build_paths.hpp"
#include "reporting/skills_options.hpp"
#include "skills/skill_context.hpp"
#include "support/temp_dir.hpp"

namespace quorv::skills::testing {

using Files = std::vector<std::pair<std::string, std::string>>;

class Repository : public quorv::test_support::TempDir {
public:
    explicit Repository(const Files& files = {}) {
        for (const auto& [path, text] : files) {
            if (path.ends_with("/"))
                std::filesystem::create_directories(this->path() / path);
            else
                write(path, text);
        }
    }

    support::Result<SkillContext> context(reporting::SkillsOptions options = {}) const {
        return load_configured_targets(path(), options, {});
    }

    SkillContext loaded(reporting::SkillsOptions options = {}) const {
        auto built = context(std::move(options));
        EXPECT_TRUE(built.has_value()) << (built ? "" : built.error());
        return built ? std::move(*built) : SkillContext{};
    }
};

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares with tests/skills/golden/<name>; QUORV_SKILLS_ACCEPT=1 rewrites
// the file from `actual` for review with `git diff`.
// The context's rule lists as a copy of its own to change: the built lists
// are shared with every context of alike rule settings.
inline catalogue::ProjectRuleCatalogue& own_rules(SkillContext& context) {
    auto copy = std::make_shared<catalogue::ProjectRuleCatalogue>(*context.rules);
    catalogue::ProjectRuleCatalogue& rules = *copy;
    context.rules = std::move(copy);
    return rules;
}

inline void expect_golden(const std::string& name, const std::string& actual) {
    const std::filesystem::path file = std::filesystem::path(quorv_test::source_dir) / "tests/skills/golden" / name;
    if (std::getenv("QUORV_SKILLS_ACCEPT") != nullptr) std::ofstream(file, std::ios::binary) << actual;
    EXPECT_EQ(actual, read_text(file)) << "golden " << name;
}

// An environment variable set for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) previous_ = old;
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ~ScopedEnvironment() {
        if (previous_)
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace quorv::skills::testing
