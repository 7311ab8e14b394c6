#include <gtest/gtest.h>

#include <pthread.h>

#include <string>

#include "web/facts/web_module_facts.hpp"

namespace {

using namespace quorv::web;

struct Job {
    std::string text;
    bool accepted = false;
};

void* extract(void* argument) {
    auto* job = static_cast<Job*>(argument);
    job->accepted = extract_script_facts(job->text, WebSourceKind::Ts).has_value();
    return nullptr;
}

// Every pass over the tree keeps its own stack: nesting just below the limit
// is handled on a thread with a small native stack.
TEST(WebFactsWalks, NeedNoNativeStackForDeepNesting) {
    const std::size_t depth = 1200;
    std::string nested;
    for (std::size_t k = 0; k < depth; ++k) nested += "f(() => [";
    nested += "x";
    for (std::size_t k = 0; k < depth; ++k) nested += "])";
    Job job{"export const v = " + nested + ";\n", false};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, extract, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(job.accepted);
}

}  // namespace
