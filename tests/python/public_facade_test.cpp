/*
 * Checks the rule that decides whether a module merely re-exports names from its own package. Each
 * row is a whole module source with the expected answer, and expect_facades parses it and asks
 * module_binds_public_name with the package name pkg. The tables go from imports and the __all__
 * declaration to aliases, subclasses, function wrappers, decorated forms and statements that rule
 * a module out. Rejected rows mostly differ from an accepted one in a single detail.
 */
#include <gtest/gtest.h>

#include "python/module_facts_fixture.hpp"
#include "python/public_facade.hpp"

namespace quorv::python {
namespace {

// A module source and whether it should count as a facade.
struct Case {
    const char* source;
    bool facade;
};

// All rows share the package name pkg, so an absolute import is internal only if it names pkg or
// something below it.
void expect_facades(std::initializer_list<Case> cases) {
    for (const Case& module : cases) {
        auto facts = testing::parse_snippet(module.source);
        EXPECT_EQ(module_binds_public_name(*facts, "pkg"), module.facade) << module.source;
    }
}

TEST(PublicFacade, AllSurfaceOfInternalImports) {
    // pkgx.core is refused though it starts with the same letters, because the match is by whole
    // name component. Docstrings and the __future__ import do no harm between the other
    // statements, but one listed name that the module does not bind fails it as a whole.
    expect_facades({
        {"from .core import run\n__all__ = [\"run\"]\n", true},
        {"from pkg.core import run\n__all__ = [\"run\"]\n", true},
        {"from pkg import run\n__all__ = (\"run\",)\n", true},
        {"from other.core import run\n__all__ = [\"run\"]\n", false},
        {"from pkgx.core import run\n__all__ = [\"run\"]\n", false},
        {"import pkg.core\n__all__ = [\"pkg\"]\n", true},
        {"from __future__ import annotations\n\"\"\"Doc.\"\"\"\nfrom .a import run\n\"\"\"Between.\"\"\"\n__all__ = "
         "[\"run\"]\n",
         true},
        {"from .core import run\n__all__ = [\"run\", \"missing\"]\n", false},
    });
}

TEST(PublicFacade, TheAllDeclaration) {
    // There must be exactly one declaration, a non-empty list or tuple of distinct string
    // literals. A set, a variable among the entries or += fails. An annotation is accepted unless
    // it contains a call.
    expect_facades({
        {"from .core import run\n", false},
        {"from .core import run\n__all__ = [\"run\"]\n__all__ = [\"run\"]\n", false},
        {"__all__ = []\n", false},
        {"from .core import run\n__all__ = (\"run\", \"run\")\n", false},
        {"from .core import run\n__all__ = {\"run\"}\n", false},
        {"from .core import run\n__all__ = [\"run\", name]\n", false},
        {"from .core import run\n__all__ += [\"run\"]\n", false},
        {"from .core import run\n__all__: list[str] = [\"run\"]\n", true},
        {"from .core import run\n__all__: make_type() = [\"run\"]\n", false},
    });
}

TEST(PublicFacade, ThinReExportForms) {
    // An alias may be plain or annotated, but it must itself be listed: Runner = run with only run
    // in __all__ fails. A subclass passes with a single base and a body of pass or a docstring; a
    // decorator, second base, metaclass or method fails it.
    expect_facades({
        {"from .core import run\nRunner = run\n__all__ = [\"Runner\"]\n", true},
        {"from .core import run\nRunner: type = run\n__all__ = [\"Runner\"]\n", true},
        {"from .core import run\nRunner = run\n__all__ = [\"run\"]\n", false},
        {"from .core import make\nRunner = make()\n__all__ = [\"Runner\"]\n", false},
        {"from . import core\nclass Settings(core.Settings):\n    pass\n__all__ = [\"Settings\"]\n", true},
        {"from . import core\nclass Settings(core.Settings):\n    \"\"\"Doc.\"\"\"\n__all__ = [\"Settings\"]\n", true},
        {"from . import core\n@final\nclass Settings(core.Settings):\n    pass\n__all__ = [\"Settings\"]\n", false},
        {"from . import core\nclass Settings(core.Settings, Other):\n    pass\n__all__ = [\"Settings\"]\n", false},
        {"from . import core\nclass Settings(core.Settings, metaclass=M):\n    pass\n__all__ = [\"Settings\"]\n",
         false},
        {"from . import core\nclass Settings(core.Settings):\n    def m(self): pass\n__all__ = [\"Settings\"]\n",
         false},
    });
}

TEST(PublicFacade, FunctionWrappers) {
    // A wrapper holds one forwarding call to something imported, whether returned, awaited or left
    // as a bare statement. The call may pass names, constants and starred names, but not the
    // result of another call. Calling through a parameter (client.run) or a local function (start)
    // fails, as do a list or call as default, a call in an annotation and an extra statement.
    expect_facades({
        {"from . import core\ndef run(path):\n    return core.run(path, mode=\"fast\")\n__all__ = [\"run\"]\n", true},
        {"from . import core\ndef run(path):\n    core.run(path)\n__all__ = [\"run\"]\n", true},
        {"from . import core\nasync def run(path):\n    _ = await core.run(*path)\n__all__ = [\"run\"]\n", true},
        {"from . import core\ndef run(path):\n    return core.run(build(path))\n__all__ = [\"run\"]\n", false},
        {"from . import core\ndef run(client):\n    return client.run()\n__all__ = [\"run\"]\n", false},
        {"from . import core\ndef start():\n    return core.start()\ndef run():\n    return start()\n"
         "__all__ = [\"run\", \"start\"]\n",
         false},
        {"from . import core\ndef run(x=[]):\n    return core.run(x)\n__all__ = [\"run\"]\n", false},
        {"from . import core\ndef run(x=default()):\n    return core.run(x)\n__all__ = [\"run\"]\n", false},
        {"from . import core\ndef run(x: make()):\n    return core.run(x)\n__all__ = [\"run\"]\n", false},
        {"from . import core\ndef run():\n    x = 1\n    return core.run(x)\n__all__ = [\"run\"]\n", false},
    });
}

TEST(PublicFacade, OverloadStubsAndContextManagers) {
    // A stub alone binds no wrapper, so run has nothing behind it.
    const char* overload_only =
        "from typing import overload\nfrom . import core\n@overload\ndef run(x: int) -> int: ...\n__all__ = "
        "[\"run\"]\n";
    // The same stub is accepted once a real wrapper of that name follows.
    const char* overload_and_wrapper =
        "from typing import overload\nfrom . import core\n@overload\ndef run(x: int) -> int: ...\n"
        "def run(x):\n    return core.run(x)\n__all__ = [\"run\"]\n";
    // The accepted shape: one with statement around the imported manager, whose body only yields
    // the bound name.
    const char* manager =
        "from contextlib import contextmanager\nfrom . import core\n@contextmanager\ndef transaction():\n"
        "    with core.transaction() as t:\n        yield t\n__all__ = [\"transaction\"]\n";
    // Yields u although the with statement binds t.
    const char* other_name =
        "from contextlib import contextmanager\nfrom . import core\n@contextmanager\ndef transaction():\n"
        "    with core.transaction() as t:\n        yield u\n__all__ = [\"transaction\"]\n";
    // The pass after the yield is enough to fail it.
    const char* second_statement =
        "from contextlib import contextmanager\nfrom . import core\n@contextmanager\ndef transaction():\n"
        "    with core.transaction() as t:\n        yield t\n        pass\n__all__ = [\"transaction\"]\n";
    // Same body as the accepted manager, but the decorator is written as an attribute of
    // contextlib instead of an imported name.
    const char* attribute_decorator =
        "import contextlib\nfrom . import core\n@contextlib.contextmanager\ndef transaction():\n"
        "    with core.transaction() as t:\n        yield t\n__all__ = [\"transaction\"]\n";
    expect_facades({
        {overload_only, false},
        {overload_and_wrapper, true},
        {manager, true},
        {other_name, false},
        {second_statement, false},
        {attribute_decorator, false},
    });
}

TEST(PublicFacade, AnythingExecutedFails) {
    // The import and __all__ are valid in all three rows, so the if block, the call and the
    // augmented assignment alone cause the refusal.
    expect_facades({
        {"from .core import run\nif TYPE_CHECKING:\n    from .a import b\n__all__ = [\"run\"]\n", false},
        {"from .core import run\nprint(\"x\")\n__all__ = [\"run\"]\n", false},
        {"from .core import run\nx += 1\n__all__ = [\"run\"]\n", false},
    });
}

}  // namespace
}  // namespace quorv::python
