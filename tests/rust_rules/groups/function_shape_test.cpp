/*
 * Tests two checks on Rust functions by comparing rendered findings with expected lines.
 * check_function_shape is run on generated bodies just at or above each budget for parameters,
 * statements, locals and callees. check_function_parameters is run on handwritten snippets about
 * mutable references, static state and nested iterator closures. The small generators at the top
 * each raise one count while keeping others low, so that a row can cross a single limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rust_rules/file_group_fixture.hpp"

namespace quorv::rust_rules {
namespace {

using testing::GroupRun;
using testing::source_file;
using Lines = std::vector<std::string>;

constexpr RustFileKind module = RustFileKind::plain_module;

// The default text repeats one call, so any count of lines adds just one distinct callee. That is
// how 41 statements in an entry function can exceed the statement budget without also exceeding
// the callee budget.
std::string statements(int count, const char* text = "    tick();\n") {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// Each line adds one statement and one local named v0, v1 and so on, and no call, so lets(21)
// passes the limit for locals but stays well under the 40 statements allowed in an entry function.
std::string lets(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "    let v" + std::to_string(i) + " = 1;\n";
    return out;
}

// The number in the name makes every callee distinct: calls(19) gives c0 to c18, which leaves room
// for exactly one more before the limit of 20 is passed.
std::string calls(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "    c" + std::to_string(i) + "();\n";
    return out;
}

struct ShapeCase {
    const char* description;
    std::string path;
    // Given by hand and not derived from path, so a row must keep the two consistent, as the
    // mod.rs and lib.rs rows do.
    RustFileKind kind;
    std::string source;
    Lines expected;
};

// The limits are inclusive: 70 statements pass anywhere and 40 in an entry function, and 20 locals
// or 20 distinct callees pass there. Ten typed parameters stay within the declaration limit but
// already draw RSS120, and a receiver is not counted. A function over both statement budgets gets
// both findings, the global one first.
TEST(RustFunctionShape, BudgetsOfWidthLengthAndEntryFunctions) {
    // The entry budgets apply because this file lies inside a directory named main. The rows for
    // main/mod.rs, billing/main.rs and lib.rs show that an index, a file merely called main and a
    // crate root are exempt.
    const std::string entry = "crates/app/src/billing/main/issue.rs";
    // Several rows depend on exact sums. The nested blocks hold 20 + 20 + 15 + 15 = 70 ticks,
    // which alone would pass, so the finding shows that the surrounding statements count too. The
    // method in the local impl also has 70 and passes by itself, but its outer function goes over.
    // Four push calls on different receivers add one callee to 19 and pass at 20, while
    // Vec::new(String::new()) adds two and fails at 21. A closure body and a nested function add
    // nothing to the function around them.
    const ShapeCase cases[] = {
        {"ten typed parameters and a receiver",
         "crates/app/src/a.rs",
         module,
         "impl A {\n    fn f(&self, a: u8, b: u8, c: u8, d: u8, e: u8, f: u8, g: u8, h: u8, i: u8, j: u8) {}\n}\n",
         {"RSS120 2 function uses 10 positional parameters"}},
        {"eleven typed parameters",
         "crates/app/src/a.rs",
         module,
         "\nfn f(a: u8, b: u8, c: u8, d: u8, e: u8, f: u8, g: u8, h: u8, i: u8, j: u8, k: u8) {}\n",
         {"RSS010 2 function declares too many parameters", "RSS120 2 function uses 11 positional parameters"}},
        {"seventy statements pass", "crates/app/src/a.rs", module, "fn f() {\n" + statements(70) + "}\n", {}},
        {"seventy-one statements",
         "crates/app/src/a.rs",
         module,
         "fn f() {\n" + statements(71) + "}\n",
         {"RSS011 1 function exceeds the global statement budget"}},
        {"an entry function over the entry budget",
         entry,
         module,
         "fn f() {\n" + statements(41) + "}\n",
         {"RSS001 1 function exceeds the entry statement budget"}},
        {"an entry function over both budgets",
         entry,
         module,
         "fn f() {\n" + statements(71) + "}\n",
         {"RSS011 1 function exceeds the global statement budget",
          "RSS001 1 function exceeds the entry statement budget"}},
        {"forty statements in an entry function pass", entry, module, "fn f() {\n" + statements(40) + "}\n", {}},
        {"a main directory index is no entry module",
         "crates/app/src/billing/main/mod.rs",
         RustFileKind::mod_file,
         "fn f() {\n" + statements(41) + "}\n",
         {}},
        {"a file named main.rs is no entry module",
         "crates/app/src/billing/main.rs",
         module,
         "fn f() {\n" + statements(41) + "}\n",
         {}},
        {"a crate root is no entry module",
         "crates/app/src/lib.rs",
         RustFileKind::lib_entry,
         "fn f() {\n" + lets(21) + "}\n",
         {}},
        {"twenty-one locals in an entry function",
         entry,
         module,
         "fn f() {\n" + lets(21) + "}\n",
         {"RSS003 1 function juggles too many local variables"}},
        {"a destructuring let is one local",
         entry,
         module,
         "fn f() {\n" + lets(19) + "    let (a, b, c) = triple;\n}\n",
         {}},
        {"twenty-one distinct callees in an entry function",
         entry,
         module,
         "fn f() {\n" + calls(21) + "}\n",
         {"RSS002 1 function coordinates too many distinct callees"}},
        {"methods of one name are one callee, macros none",
         entry,
         module,
         "fn f() {\n" + calls(19) +
             "    a.push(1);\n    b.push(2);\n    push(3);\n    self.push(4);\n    println!(\"x\");\n"
             "    format!(\"y\");\n}\n",
         {}},
        {"spacing does not split a callee",
         entry,
         module,
         "fn f() {\n" + calls(19) + "    helpers::load(x);\n    helpers :: load(x);\n}\n",
         {}},
        {"nested calls count",
         entry,
         module,
         "fn f() {\n" + calls(19) + "    Vec::new(String::new());\n}\n",
         {"RSS002 1 function coordinates too many distinct callees"}},
        {"a closure body adds nothing",
         "crates/app/src/a.rs",
         module,
         "fn f() {\n    items.iter().for_each(|item| {\n" + statements(80, "        tick();\n") + "    });\n}\n",
         {}},
        {"blocks of every kind count their statements",
         "crates/app/src/a.rs",
         module,
         "fn f() {\n    if a {\n" + statements(20) + "    } else {\n" + statements(20) + "    }\n    loop {\n" +
             statements(15) + "    }\n    match x {\n        _ => {\n" + statements(15) + "        }\n    }\n}\n",
         {"RSS011 1 function exceeds the global statement budget"}},
        {"a nested function gets its own record, after the outer one",
         "crates/app/src/a.rs",
         module,
         "fn outer() {\n    fn inner() {\n" + statements(71) + "    }\n}\n",
         {"RSS011 2 function exceeds the global statement budget"}},
        {"impl methods inside a body count toward it",
         "crates/app/src/a.rs",
         module,
         "fn outer() {\n    impl A {\n        fn m() {\n" + statements(70) + "        }\n    }\n}\n",
         {"RSS011 1 function exceeds the global statement budget"}},
        {"a trait default method is not measured",
         "crates/app/src/a.rs",
         module,
         "trait T {\n    fn m() {\n" + statements(71) + "    }\n}\n",
         {}},
        {"the same method in an impl block is",
         "crates/app/src/a.rs",
         module,
         "impl T for A {\n    fn m() {\n" + statements(71) + "    }\n}\n",
         {"RSS011 2 function exceeds the global statement budget"}},
        {"a file without functions", "crates/app/src/a.rs", module, "struct A;\n", {}},
    };
    const GroupRun run;
    // A failed row prints its description and the loop goes on, so one run shows every row that is
    // off.
    for (const ShapeCase& c : cases)
        EXPECT_EQ(run(check_function_shape, source_file(c.path, c.source), c.kind), c.expected) << c.description;
}

TEST(RustFunctionShape, ConfiguredThresholdsApply) {
    GroupRun run;
    run.policy.max_arguments = 2;
    run.policy.max_global_statements = 1;
    const auto file = source_file("crates/app/src/a.rs",
                                  "fn f(a: u8, b: u8) {\n    a();\n}\nfn g(a: u8, b: u8, c: u8) {\n"
                                  "    a();\n    b();\n}\n");
    EXPECT_EQ(run(check_function_shape, file, module),
              (Lines{"RSS010 4 function declares too many parameters",
                     "RSS011 4 function exceeds the global statement budget"}));
}

struct ParameterCase {
    const char* description;
    const char* path;
    const char* source;
    Lines expected;
    // Set only by the row for a tooling crate, where a nested closure is reported as RSH006
    // instead of RSS131; the other rows rely on this default.
    bool tooling = false;
};

// Below _helpers, taking a mutable reference is reported even if it is returned. RSS110 depends on
// mutation: assigning through the parameter, calling push on it or passing it to a function
// counts, while buf.len(), buf.iter_mut() or handing it to another object's method does not. Two
// mutated parameters need two returned references, so an Option of one is not enough. Unlike the
// shape check, this one skips functions nested in bodies.
TEST(RustFunctionParameters, MutableReferencesStaticsAndNestedClosures) {
    const ParameterCase cases[] = {
        {"a helper mutating its parameter",
         "crates/app/src/orders/_helpers/sum.rs",
         "\nfn add(total: &mut u64, x: u64) { *total += x; }\n",
         {"RSS102 2 helper function accepts mutable-reference parameters",
          "RSS110 2 mutable-reference parameters are not all returned"}},
        {"the same outside helpers",
         "crates/app/src/orders/sum.rs",
         "fn add(total: &mut u64, x: u64) { *total += x; }\n",
         {"RSS110 1 mutable-reference parameters are not all returned"}},
        {"returned, in a helper",
         "crates/app/src/orders/_helpers/sum.rs",
         "fn add(total: &mut u64, x: u64) -> &mut u64 { *total += x; total }\n",
         {"RSS102 1 helper function accepts mutable-reference parameters"}},
        {"returned, elsewhere",
         "crates/app/src/orders/sum.rs",
         "fn add(total: &mut u64, x: u64) -> &mut u64 { *total += x; total }\n",
         {}},
        {"a returned lifetime-bound reference",
         "crates/app/src/a.rs",
         "fn f<'a>(a: &'a mut A) -> &'a mut A { a.push(1); a }\n",
         {}},
        {"a non-mutating method", "crates/app/src/a.rs", "fn f(buf: &mut Vec<Item>) { buf.len(); }\n", {}},
        {"passing a parameter on mutates it",
         "crates/app/src/a.rs",
         "fn f(buf: &mut Vec<Item>) { fill(buf); }\n",
         {"RSS110 1 mutable-reference parameters are not all returned"}},
        {"two mutated, a tuple of two returned",
         "crates/app/src/a.rs",
         "fn f(a: &mut A, b: &mut B) -> (&mut A, &mut B) { a.push(1); b[0] = 1; (a, b) }\n",
         {}},
        {"two mutated, an option of one returned",
         "crates/app/src/a.rs",
         "fn f(a: &mut A, b: &mut B) -> Option<&mut A> { (*a).clear(); consume(&mut b[..]); None }\n",
         {"RSS110 1 mutable-reference parameters are not all returned"}},
        {"wrapped and destructured parameters are no mutable references",
         "crates/app/src/a.rs",
         "fn f(a: Option<&mut A>, (b, c): (&mut B, u8), d: Box<D>) { fill(a); fill(b); d.push(1); }\n",
         {}},
        {"a method call receiver marks nothing",
         "crates/app/src/a.rs",
         "fn f(buf: &mut Vec<u8>) { buf.iter_mut().for_each(|slot| *slot = 1); other.extend_from_slice(buf); "
         "self.items().push(buf.len()); }\n",
         {}},
        {"four typed parameters and a receiver",
         "crates/app/src/a.rs",
         "impl A {\n    fn f(&self, a: u8, b: u8, c: u8, d: u8) {}\n}\n",
         {}},
        {"trait methods and functions in bodies are not checked",
         "crates/app/src/a.rs",
         "trait T {\n    fn f(a: u8, b: u8, c: u8, d: u8, e: u8) {}\n}\nfn g() {\n"
         "    fn h(a: u8, b: u8, c: u8, d: u8, e: u8) {}\n}\n",
         {}},
        {"interior mutation of a static",
         "crates/app/src/a.rs",
         "static COUNTER: AtomicUsize = AtomicUsize::new(0);\nfn f() {\n    COUNTER.fetch_add(1, Ordering::Relaxed);\n"
         "    COUNTER.load(Ordering::Relaxed);\n}\n",
         {"RSS130 3 function mutates static interior state"}},
        {"assignments to a static mut, compound ones too",
         "crates/app/src/a.rs",
         "static mut TOTAL: u64 = 0;\nfn f() {\n    unsafe { TOTAL = 0; }\n    unsafe { TOTAL += 1; }\n}\n",
         {"RSS130 3 function assigns to static state", "RSS130 4 function assigns to static state"}},
        {"only the method on the static itself",
         "crates/app/src/a.rs",
         "static CACHE: Mutex<u8> = Mutex::new(0);\nfn f() {\n    CACHE\n        .lock().unwrap().insert(key, "
         "value);\n}\n",
         {"RSS130 3 function mutates static interior state"}},
        {"two findings of one code on a line collapse",
         "crates/app/src/a.rs",
         "static A: Cell<u8> = Cell::new(0);\nfn f() {\n    A.set(1); A.set(2);\n}\n",
         {"RSS130 3 function mutates static interior state"}},
        {"statics in modules and bodies, and qualified paths, are not file statics",
         "crates/app/src/a.rs",
         "mod inner {\n    static STATE: u8 = 0;\n}\nstatic COUNTER: AtomicUsize = AtomicUsize::new(0);\n"
         "fn f() {\n    static LOCAL: Cell<u8> = Cell::new(0);\n    LOCAL.set(1);\n    crate::STATE = value;\n"
         "    self::COUNTER.store(0, order);\n}\n",
         {}},
        {"a nested adapter closure",
         "crates/app/src/a.rs",
         "fn f() {\n    rows.iter().map(|row| row.cells.iter()\n        .filter(|cell| cell.ok).count());\n}\n",
         {"RSS131 3 nested iterator closure hides control flow"}},
        {"a nested adapter closure in a tooling crate",
         "tools/gen/src/a.rs",
         "fn f() {\n    rows.iter().map(|row| row.cells.iter().filter(|cell| cell.ok).count());\n}\n",
         {"RSH006 2 nested iterator closure hides control flow"},
         true},
        {"three levels give two findings",
         "crates/app/src/a.rs",
         "fn f() {\n    a.iter().map(|x| {\n        x.iter().any(|y| {\n            y.iter().all(|z| z.ok)\n"
         "        })\n    });\n}\n",
         {"RSS131 3 nested iterator closure hides control flow",
          "RSS131 4 nested iterator closure hides control flow"}},
        {"flat adapters and closures outside adapters",
         "crates/app/src/a.rs",
         "fn f() {\n    rows.iter().map(|row| total(row));\n    rows.iter().map(summarise).map(|s| s.len());\n"
         "    spawn(move || items.iter().for_each(|item| handle(item)));\n"
         "    values.sort_by(|a, b| a.iter().map(|x| x).count().cmp(&b.len()));\n"
         "    a.iter().map_or(0, |x| x.iter().map(|y| y).count());\n}\n",
         {}},
        {"an adapter closure in the receiver is done before the argument",
         "crates/app/src/a.rs",
         "fn f() {\n    a.iter().map(|x| x).filter(|y| y.ok);\n}\n",
         {}},
    };
    for (const ParameterCase& c : cases) {
        const GroupRun run;
        const auto file = source_file(c.path, c.source);
        // The file carries its source root relative to the repository, while the input takes the
        // joined path.
        const std::filesystem::path source_root = run.repository_root / file.source_root;
        // The input is put together by hand because it has to carry the tooling flag, which the
        // GroupRun calls above do not pass. The kind is module for every row, since ParameterCase
        // has no field for it.
        const FileGroupInput input{run.repository_root, source_root,      file,     module,
                                   run.policy,          run.dependencies, c.tooling};
        // Renders the findings in the code, line and message form used by the expected lists, so
        // order matters in the comparison as well.
        EXPECT_EQ(testing::finding_lines(check_function_parameters(input)), c.expected) << c.description;
    }
}

}  // namespace
}  // namespace quorv::rust_rules
