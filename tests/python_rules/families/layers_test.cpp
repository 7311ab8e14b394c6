/*
 * Checks the layer rules by feeding short Python sources, placed at chosen spots in an imagined
 * repository, to run_layer_rules. unit_context() describes where the importing unit lives,
 * answer() plants the repository facts a rule may ask for, and run() parses the source and reduces
 * the findings to comparable Seen values. Facts must be planted before the run that needs them.
 * Most cases use one unit, app/billing/payments/service.py, so whether an import is a sibling's or
 * another domain's is judged from there.
 */
#include "python_rules/families/layers.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python_rules/native_test_support.hpp"

namespace quorv::python_rules {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The parts of a finding the tests compare. No message means the finding brings no text of its
// own, and no path means it names no file; both are compared too, so an expected value that omits
// them fails if the rule sets them.
struct Seen {
    std::uint32_t line;
    std::uint32_t column;
    std::optional<std::string> message;
    std::optional<std::string> path = std::nullopt;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// GoogleTest finds this overload through the argument's namespace and uses it to print mismatches,
// which is why it must stay beside Seen.
void PrintTo(const Seen& seen, std::ostream* out) {
    *out << seen.line << ":" << seen.column << " " << seen.message.value_or("<catalogue>") << " "
         << seen.path.value_or("<unit>");
}

// A unit of the target /t, under the runtime root `root` (whose last part
// is the package), owned by the ownership root at the source root unless
// `owned` is false.
NativeRuleContext unit_context(std::vector<std::string> relative_parts, std::string root = "app", bool owned = true) {
    NativeRuleContext context;
    context.root_kind = configuration::RootKind::Runtime;
    context.target_root = "/t";
    // For "src/app" this gives "app". For "app" rfind returns npos, adding one wraps to zero, and
    // the whole string is kept.
    context.source_root_name = root.substr(root.rfind('/') + 1);
    context.relative_parts = relative_parts;
    // The root goes in as a single component even when it contains a slash, as "src/app" does.
    context.path_components = {root};
    context.path_components.insert(context.path_components.end(), relative_parts.begin(), relative_parts.end());
    context.source_roots = {{configuration::RootKind::Runtime, root},
                            {configuration::RootKind::Test, "tests"},
                            {configuration::RootKind::Tooling, "scripts"}};
    context.tooling_names = {"scripts"};
    // An unowned unit keeps the defaults of these four fields, and a test may then set ownership
    // roots that lie elsewhere.
    if (owned) {
        context.runtime_roots = {"/t/" + root};
        context.root_directory = "/t/" + root;
        context.domain_index = 0;
        // This is the number of components before the relative parts. For
        // app/billing/payments/service.py it is 4 - 3 = 1.
        context.unit_depth = context.path_components.size() - relative_parts.size();
    }
    return context;
}

// Records a positive answer for one repository question. The key is built from kind and subject,
// so the subject must be spelled exactly as the rule spells it. Cases that expect "no such file"
// plant nothing.
void answer(NativeRuleContext& context, RepositoryQueryKind kind, std::string subject) {
    context.repository_facts[repository_fact_key(kind, subject, "")] = {"true"};
}

// Gives the findings in the order the rule returned them, which the callers compare as well. Only
// the test of public main entries passes modules and entries.
std::vector<Seen> run(const std::string& code, const NativeRuleContext& context, const std::string& source,
                      std::span<const PythonModuleHandle> modules = {}, std::span<const std::string> entries = {}) {
    auto facts = testing::parse_python(source);
    if (!facts) return {};
    FamilyAnswer answered = run_layer_rules(NativeRuleInput{*facts, context, modules, entries}, code);
    auto* findings = std::get_if<NativeFindings>(&answered);
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // here and the null pointer is handled by the early return below.
    EXPECT_NE(findings, nullptr) << code << " was not answered with findings";
    std::vector<Seen> seen;
    if (findings == nullptr) return seen;
    for (const NativeFinding& finding : *findings) {
        EXPECT_EQ(finding.code, code);
        // Holds for each code run through this helper: a layer finding leaves its remediation
        // unset.
        EXPECT_FALSE(finding.remediation);
        seen.push_back({finding.line, finding.column, finding.message, finding.path});
    }
    return seen;
}

const std::vector<std::string> payments_service{"billing", "payments", "service.py"};

TEST(LayerRules, RefusesCodesThatAreNotItsOwn) {
    auto facts = testing::parse_python("import os\n");
    const NativeRuleContext context = unit_context(payments_service);
    // A code must match in full. "QFL10" is a cut-off code and "QFL0011" extends the real QFL001;
    // QFL106 to QFL108 share the letters of this family but belong to the dead-code rule.
    for (const char* code : {"QFL10", "QFL0011", "QFL106", "QFL107", "QFL108", "QFA001", "QFR001"}) {
        EXPECT_TRUE(is_not_mine(run_layer_rules(NativeRuleInput{*facts, context, {}}, code))) << code;
    }
}

TEST(LayerRules, RelativeAndStarImports) {
    const NativeRuleContext context = unit_context(payments_service);
    const std::string source = "from . import x\nfrom ..pkg import y\nfrom pkg import *\nfrom q import *\nimport pkg\n";
    EXPECT_THAT(run("QFL001", context, source), ElementsAre(Seen{1, 0, std::nullopt}, Seen{2, 0, std::nullopt}));
    EXPECT_THAT(run("QFL002", context, source), ElementsAre(Seen{3, 0, std::nullopt}, Seen{4, 0, std::nullopt}));
}

TEST(LayerRules, PackageInternalsAcrossSiblingsAndPackages) {
    struct Case {
        std::string code;
        std::string source;
        std::vector<Seen> expected;
    };
    // The unit is app.billing.payments.service. QFL101 covers internals of sibling packages in its
    // own domain, QFL102 those of other domains, and neither reports the unit's own _helpers or a
    // models module. Relative imports are resolved first and the message shows the full name: two
    // dots climb to app.billing, so ".._helpers.fmt" becomes app.billing._helpers.fmt.
    const std::vector<Case> cases{
        {"QFL101",
         "import app.billing.invoices._helpers.fmt\n",
         {{1, 0, "import 'app.billing.invoices._helpers.fmt' reaches into sibling internals"}}},
        {"QFL101", "import app.billing.invoices.models.invoice\n", {}},
        {"QFL101", "import app.billing.payments._helpers.fmt\n", {}},
        {"QFL102",
         "import app.shipping._helpers.rates\n",
         {{1, 0, "import 'app.shipping._helpers.rates' reaches into internal structure of 'app.shipping'"}}},
        {"QFL102", "import app.billing.invoices._helpers.fmt\n", {}},
        {"QFL102", "from app.shipping.models import Rate\n", {}},
        // One finding per statement, for its first reported target.
        {"QFL102",
         "import app.shipping._helpers.a, app.orders._helpers.b\n",
         {{1, 0, "import 'app.shipping._helpers.a' reaches into internal structure of 'app.shipping'"}}},
        {"QFL101", "from . import x\n", {}},
        // The domain's own helpers, seen from one of its subpackages.
        {"QFL101",
         "from .._helpers.fmt import y\n",
         {{1, 0, "import 'app.billing._helpers.fmt' reaches into sibling internals"}}},
        {"QFL101",
         "from ..invoices._helpers.fmt import y\n",
         {{1, 0, "import 'app.billing.invoices._helpers.fmt' reaches into sibling internals"}}},
    };
    const NativeRuleContext context = unit_context(payments_service);
    for (const Case& entry : cases) {
        EXPECT_EQ(run(entry.code, context, entry.source), entry.expected) << entry.code << " " << entry.source;
    }
}

TEST(LayerRules, PackageProbeKeepsTheLastPartInTheInnerPath) {
    // A module util.py shares the inner path of app/billing/service.py; a
    // package util/ is one level deeper.
    const std::string source = "import app.billing.util\n";
    // The unit sits directly in billing, so a plain module util.py would be its neighbour and not
    // a sibling package.
    const std::vector<std::string> service{"billing", "service.py"};
    NativeRuleContext context = unit_context(service);
    // This run must come before the fact is planted: with no answer for util/__init__.py, util
    // counts as a module and nothing is reported. The same source is reported once the answer
    // exists.
    EXPECT_THAT(run("QFL101", context, source), IsEmpty());
    // A root without "/" has an empty parent: the subject starts with "/".
    answer(context, RepositoryQueryKind::Exists, "/app/billing/util/__init__.py");
    EXPECT_THAT(run("QFL101", context, source),
                ElementsAre(Seen{1, 0, "import 'app.billing.util' reaches into sibling internals"}));

    // With a slash in the root its parent is "src", so this subject has no leading slash.
    NativeRuleContext nested = unit_context(service, "src/app");
    answer(nested, RepositoryQueryKind::Exists, "src/app/billing/util/__init__.py");
    EXPECT_THAT(run("QFL101", nested, source),
                ElementsAre(Seen{1, 0, "import 'app.billing.util' reaches into sibling internals"}));

    // The import names no _helpers part. Seen from payments, reaching the package invoices itself
    // is enough.
    NativeRuleContext sibling = unit_context(payments_service);
    answer(sibling, RepositoryQueryKind::Exists, "/app/billing/invoices/__init__.py");
    EXPECT_THAT(run("QFL101", sibling, "import app.billing.invoices\n"),
                ElementsAre(Seen{1, 0, "import 'app.billing.invoices' reaches into sibling internals"}));
}

TEST(LayerRules, UnitBeneathNoOwnershipRootHasNoDomain) {
    // An ownership root exists here, but it is shipping's and the unit lies outside it. QFL101 and
    // QFL102 stay silent on imports that they report for an owned unit. QFL104 still reports,
    // since the imported entry has a domain even though the unit has none.
    NativeRuleContext context = unit_context(payments_service, "app", false);
    context.runtime_roots = {"/t/app/shipping"};
    answer(context, RepositoryQueryKind::IsFile, "/app/shipping/main/_book.py");
    const std::string source =
        "import app.billing.invoices._helpers.fmt\nimport app.shipping._helpers.rates\n"
        "from app.shipping.main import _book\n";
    EXPECT_THAT(run("QFL101", context, source), IsEmpty());
    EXPECT_THAT(run("QFL102", context, source), IsEmpty());
    EXPECT_THAT(run("QFL104", context, source),
                ElementsAre(Seen{3, 0, "import 'app.shipping.main._book' reaches a domain-private main entry"}));
}

TEST(LayerRules, PrivateMainEntriesOfOtherDomains) {
    struct Case {
        std::string source;
        std::vector<Seen> expected;
    };
    // A finding needs one leading underscore, an existing file and a foreign domain. _missing has
    // no planted file, __book has one but starts with two underscores, book is public, and _own
    // belongs to the unit's own domain.
    const std::vector<Case> cases{
        {"from app.shipping.main import _book\n",
         {{1, 0, "import 'app.shipping.main._book' reaches a domain-private main entry"}}},
        {"import app.shipping.main._book\n",
         {{1, 0, "import 'app.shipping.main._book' reaches a domain-private main entry"}}},
        {"from app.shipping.main import _missing\n", {}},
        {"from app.shipping.main import __book\n", {}},
        {"from app.shipping.main import book\n", {}},
        {"from app.billing.main import _own\n", {}},
    };
    NativeRuleContext context = unit_context(payments_service);
    // The files for __book and _own are planted on purpose, so that those cases pass because of
    // the name and the domain and not because the file is absent.
    for (const char* subject :
         {"/app/shipping/main/_book.py", "/app/shipping/main/__book.py", "/app/billing/main/_own.py"}) {
        answer(context, RepositoryQueryKind::IsFile, subject);
    }
    for (const Case& entry : cases) EXPECT_EQ(run("QFL104", context, entry.source), entry.expected) << entry.source;
}

TEST(LayerRules, BarePackageImports) {
    struct Case {
        std::vector<std::string> relative_parts;
        std::string source;
        std::vector<Seen> expected;
    };
    // Importing names from the root package counts like importing the package itself, and a
    // statement with several names gives one finding. The package's own __init__.py is exempt, as
    // is a file under rules/exemplars, while one under rules/other is not.
    const std::vector<Case> cases{
        {{"billing", "service.py"}, "import app\n", {{1, 0, std::nullopt}}},
        {{"billing", "service.py"}, "from app import settings\n", {{1, 0, std::nullopt}}},
        // From-imports come first in the import table.
        {{"billing", "service.py"},
         "import app, os\nfrom app import (a, b)\n",
         {{2, 0, std::nullopt}, {1, 0, std::nullopt}}},
        {{"billing", "service.py"}, "import app.billing\nfrom app.billing import x\nfrom . import x\n", {}},
        // The file's own name is not what the rule compares with.
        {{"billing", "service.py"}, "import service\n", {}},
        {{"__init__.py"}, "import app\n", {}},
        {{"rules", "exemplars", "sample.py"}, "import app\n", {}},
        {{"rules", "other", "sample.py"}, "import app\n", {{1, 0, std::nullopt}}},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(run("QFL103", unit_context(entry.relative_parts), entry.source), entry.expected) << entry.source;
    }
    // Only the root kind changes what this shows: the same import is reported for a runtime unit.
    NativeRuleContext tooling = unit_context({"release.py"});
    tooling.root_kind = configuration::RootKind::Tooling;
    EXPECT_THAT(run("QFL103", tooling, "import app\n"), IsEmpty());
}

TEST(LayerRules, HelperPrivateClassesAcrossFiles) {
    struct Case {
        std::string source;
        std::vector<Seen> expected;
    };
    // Each underscored class imported from a _helpers path gives its own finding, so _Parser and
    // _Lexer yield two at 1:0 while Grammar yields none. An access is reported where its
    // expression starts, column 8 in "value = parsing._Parser", and only if the name before the
    // dot was bound by a helpers import; an alias made with "as" counts.
    const std::vector<Case> cases{
        {"from app.billing._helpers.parsing import _Parser, Grammar\n", {{1, 0, std::nullopt}}},
        {"from app.billing._helpers.parsing import _Parser, _Lexer\n", {{1, 0, std::nullopt}, {1, 0, std::nullopt}}},
        {"from app.billing._helpers import parsing\nvalue = parsing._Parser\n", {{2, 8, std::nullopt}}},
        {"from app.billing._helpers import parsing\nvalue = q._Parser\n", {}},
        {"import app._helpers._Cache\n", {{1, 0, std::nullopt}}},
        {"import app._helpers.cache as cache\nvalue = cache._Store\n", {{2, 8, std::nullopt}}},
        {"from app.billing import parsing\nvalue = parsing._Parser\n", {}},
        // The walk meets this access before the import nested in the function.
        {"value = parsing._Parser\ndef f():\n    from app._helpers import parsing\n", {}},
    };
    const NativeRuleContext context = unit_context(payments_service);
    for (const Case& entry : cases) EXPECT_EQ(run("QFL110", context, entry.source), entry.expected) << entry.source;
}

TEST(LayerRules, RuntimeImportsFromTooling) {
    const NativeRuleContext context = unit_context(payments_service);
    const std::string source =
        "import scripts.release\nfrom scripts import util\nfrom .scripts import util\n"
        "import scriptsx\nfrom scripts_other import x\n";
    EXPECT_THAT(run("QFL301", context, source), ElementsAre(Seen{2, 0, std::nullopt}, Seen{1, 0, std::nullopt}));
    NativeRuleContext test_unit = context;
    test_unit.root_kind = configuration::RootKind::Test;
    EXPECT_THAT(run("QFL301", test_unit, source), IsEmpty());
    NativeRuleContext without_tooling = context;
    // The names to look for come from the context. With none listed, even "import scripts.release"
    // passes.
    without_tooling.tooling_names.clear();
    EXPECT_THAT(run("QFL301", without_tooling, source), IsEmpty());
}

// A package's __init__.py is given the parts of the package, so below it has the same parts as
// app/billing/main.py and only the path tells them apart.
PythonModuleHandle project_module(std::string path, std::string root_kind, std::vector<std::string> parts,
                                  std::string source) {
    PythonModuleHandle handle =
        new_python_module_handle(std::move(path), configuration::parse_root_kind(root_kind).value(), std::move(parts),
                                 testing::parse_python(source));
    return update_python_module_handle(std::move(handle), true, 1, std::string("app"));
}

TEST(LayerRules, PublicMainEntriesNeedAnImporterOutsideTheirDomain) {
    // One module is meant to be reported. export is imported only from payments, inside its own
    // domain; report also has an importer in shipping; cli is listed as an entry module; _export
    // is private; and __init__.py and main.py are not entries in the main directory.
    const std::vector<PythonModuleHandle> modules{
        project_module("app/billing/main/export.py", "root", {"app", "billing", "main", "export"}, ""),
        project_module("app/billing/main/report.py", "root", {"app", "billing", "main", "report"}, ""),
        project_module("app/billing/main/cli.py", "root", {"app", "billing", "main", "cli"}, ""),
        project_module("app/billing/main/_export.py", "root", {"app", "billing", "main", "_export"}, ""),
        project_module("app/billing/main/__init__.py", "root", {"app", "billing", "main"}, ""),
        project_module("app/billing/main.py", "root", {"app", "billing", "main"}, ""),
        project_module("app/billing/payments/api.py", "root", {"app", "billing", "payments", "api"},
                       "from app.billing.main.export import run\nfrom app.billing.main import report\n"),
        project_module("app/shipping/api.py", "root", {"app", "shipping", "api"},
                       "from app.billing.main import report\n"),
    };
    const std::vector<std::string> entry_modules{"app.billing.main.cli"};
    const NativeRuleContext context = unit_context(payments_service);
    const std::string message = "public main entry has no importer outside its owning domain";
    // The finding concerns a file other than the unit, so it carries that file's path, with 0:0 as
    // its position.
    EXPECT_THAT(run("QFL105", context, "", modules, entry_modules),
                ElementsAre(Seen{0, 0, message, "app/billing/main/export.py"}));

    // A tooling importer counts whatever its domain.
    std::vector<PythonModuleHandle> with_tooling = modules;
    // One more importer, outside app, is enough to clear export, the single entry reported above.
    with_tooling.push_back(
        project_module("scripts/run.py", "tooling", {"scripts", "run"}, "import app.billing.main.export\n"));
    EXPECT_THAT(run("QFL105", context, "", with_tooling, entry_modules), IsEmpty());
}

}  // namespace
}  // namespace quorv::python_rules
