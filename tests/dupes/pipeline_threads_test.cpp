/*
 * Checks that the search for duplicates gives the same report whatever number of threads it runs
 * on. Three generators write small source texts that vary with an index, and mixed_run collects
 * them into one in-memory run of 48 files. The test searches that run and renders the result to
 * JSON twice, once in a one-thread arena and once in an eight-thread one, and compares the two
 * strings.
 */
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dupes/pipeline.hpp"
#include "dupes/report_rendering.hpp"

namespace quorv::dupes {
namespace {

// Variants of one function per language: copies, renamed copies and copies
// with a line or two changed, so that every kind of link is made.
std::string python_variant(int i) {
    // Indexes 0, 3, 6 and 9 share the name total_0, but the factor i % 5 below gives them 0, 3, 1
    // and 4, so no two of the twelve Python texts are equal.
    std::string body = "def total_" + std::to_string(i % 3 == 0 ? 0 : i) + "(items, rate):\n    subtotal = 0\n";
    body += "    for item in items:\n        if item.quantity <= 0:\n            continue\n";
    if (i % 4 == 1) body += "        if item.cancelled:\n            continue\n";
    body += "        price = item.price * item.quantity\n        subtotal = subtotal + price * " +
            std::to_string(i % 5) + "\n";
    body += "    tax = subtotal * rate\n    log_total(tax, len(items))\n    return round(subtotal + tax, 2)\n";
    return body;
}

std::string rust_variant(int i) {
    // The text depends on i % 2 and on whether i % 3 is 1, so it repeats: 0, 2, 6 and 8 give
    // identical functions, while 0 and 3 differ in the name alone.
    std::string body = "pub fn total_" + std::to_string(i % 2) + "(items: &[Item], rate: f64) -> f64 {\n";
    body += "    let mut subtotal = 0.0;\n    for item in items {\n        if item.quantity == 0 {\n";
    body += "            continue;\n        }\n";
    if (i % 3 == 1) body += "        if item.cancelled {\n            continue;\n        }\n";
    body += "        subtotal += item.price * item.quantity as f64;\n    }\n";
    body += "    let tax = subtotal * rate;\n    log_total(tax, items.len());\n    (subtotal + tax).round()\n}\n";
    return body;
}

std::string web_variant(int i, bool typed) {
    std::string body = std::string("export function total") + (i % 2 ? "A" : "B") +
                       (typed ? "(items: Item[], rate: number): number {\n" : "(items, rate) {\n");
    body +=
        "  let subtotal = 0;\n  for (const item of items) {\n    if (item.quantity <= 0) {\n      continue;\n    }\n";
    if (i % 3 == 2) body += "    if (item.cancelled) {\n      continue;\n    }\n";
    body += "    subtotal = subtotal + item.price * item.quantity;\n  }\n";
    body += "  const tax = subtotal * rate;\n  logTotal(tax, items.length);\n  return Math.round(subtotal + tax);\n}\n";
    return body;
}

DupesRun mixed_run() {
    DupesRun run;
    // A dozen files a language keep every fingerprint rare (held by fewer than 26 units).
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(100 + i);
        run.files.push_back({"a/m" + n + ".py", "a/m" + n + ".py", python_variant(i), Language::Python});
        run.files.push_back({"b/m" + n + ".rs", "b/m" + n + ".rs", rust_variant(i), Language::Rust});
        run.files.push_back({"c/m" + n + ".ts", "c/m" + n + ".ts", web_variant(i, true), Language::Typescript});
        run.files.push_back({"d/m" + n + ".svelte", "d/m" + n + ".svelte",
                             "<script>\n" + web_variant(i + 1, false) + "</script>\n", Language::Svelte});
    }
    // The loop mixes the languages; sorting groups them by directory, and the equal-width numbers
    // 100 to 111 keep index order within each.
    std::sort(run.files.begin(), run.files.end(),
              [](const DupesFile& a, const DupesFile& b) { return a.path < b.path; });
    return run;
}

TEST(DupesPipeline, SameReportWithOneAndEightThreads) {
    const DupesRun run = mixed_run();
    reporting::DupesOptions options;
    options.langs = {"javascript", "python", "rust", "svelte", "typescript"};
    options.min_tokens = 20;
    options.min_similarity = 0.7;
    options.diff = true;
    options.top = 1000;
    auto report_with = [&](int threads) {
        // The arena caps the threads open to parallel work started inside execute, so the search
        // has to stay within the lambda.
        tbb::task_arena arena(threads);
        return arena.execute([&] {
            auto report = find_duplicate_clusters(run, options);
            EXPECT_TRUE(report.has_value());
            return render_dupes_json(*report, options.top).value_or("");
        });
    };
    const std::string one = report_with(1);
    EXPECT_EQ(one, report_with(8));
    // Two failed renderings would both be empty strings and compare equal; finding these words
    // shows that the compared report has real content.
    for (const char* kind : {"\"exact\"", "\"renamed\"", "\"near-miss\"", "\"svelte\"", "\"rust\""})
        EXPECT_NE(one.find(kind), std::string::npos) << kind;
}

}  // namespace
}  // namespace quorv::dupes
