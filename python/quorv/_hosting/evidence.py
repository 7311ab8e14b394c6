"""What the custom rules of a target looked at, as the dependency evidence
of a host reply, and whether quorv may reuse the target's result. quorv's
cache identity of a target covers its sources and its rule files, so every
file the rules' code came from must be a rule file. A file they read is
either a source, or, where the reply's evidence reaches quorv (web and Rust
targets), any file below the target root, whose digest quorv checks again
before it replays the result."""

from __future__ import annotations

import hashlib
import posixpath
import sys
from collections.abc import Callable, Iterable
from pathlib import Path
from typing import Any

from quorv._hosting.configuration import TargetRules
from quorv._hosting.running import is_valid_project_path

PROJECT_REQUESTER = ".quorv-project-rule"


def _digest(data: bytes) -> str:
    return "sha256:" + hashlib.sha256(data).hexdigest()


def _inside(root: Path, file: Path) -> str | None:
    """`file` relative to `root`, "/" separated, or None outside it."""
    try:
        return file.resolve().relative_to(root.resolve()).as_posix()
    except (OSError, ValueError):
        return None


class Evidence:
    def __init__(self, settings: TargetRules, file_kind: str, subject_paths: Callable[[], Iterable[str]],
                 source_paths: Callable[[], Iterable[str]] | None) -> None:
        """`source_paths` is None when quorv checks every read file itself."""
        self._settings = settings
        self._file_kind = file_kind
        # Every source of the target is only gathered when a rule reads a
        # file that is no subject: gathering it decodes the whole facts.
        self._subject_paths = subject_paths
        self._subjects: set[str] | None = None
        self._source_paths = source_paths
        self._sources: set[str] | None = None
        self._reads: dict[str, str] = {}
        self._rule_files: dict[str, str] = {}
        self._modules_before = set(sys.modules)
        self.cacheable = True

    def read(self, path: str, data: bytes) -> None:
        """`context.read_text` of `path`, below the target root."""
        normal = posixpath.normpath(path.replace("\\", "/"))
        self._reads.setdefault(normal, _digest(data))
        # Outside the root, or absolute: nothing quorv can read again.
        if not is_valid_project_path(normal) or (self._source_paths is not None and not self._is_source(normal)):
            self.cacheable = False

    def _is_source(self, path: str) -> bool:
        if self._subjects is None:
            self._subjects = set(self._subject_paths())
        if path in self._subjects:
            return True
        if self._sources is None:
            self._sources = set(self._source_paths())
        return path in self._sources

    def rules_loaded(self) -> None:
        """The files of every module loaded since this record began: the
        rule files and what they import from inside the target."""
        root = self._settings.root
        for name in sorted(set(sys.modules) - self._modules_before):
            file = getattr(sys.modules.get(name), "__file__", None)
            if not isinstance(file, str):
                continue
            relative = _inside(root, Path(file))
            # Modules of the environment (the standard library, installed
            # packages) are not the project's to track.
            if relative is None:
                continue
            try:
                self._rule_files[relative] = _digest(Path(file).read_bytes())
            except OSError:
                self.cacheable = False
                continue
            if not self._covered_rule_file(relative):
                self.cacheable = False

    def _covered_rule_file(self, relative: str) -> bool:
        """Whether quorv digests the file among the target's rule inputs: a
        `rule_paths` file, a ".py" file below a `rule_paths` directory, or a
        ".py" file of the top-level package of a `rule_modules` entry."""
        root = self._settings.root
        for entry in self._settings.rule_paths:
            configured = _inside(root, root / entry)
            if configured is None:
                continue
            if relative == configured or (relative.endswith(".py") and relative.startswith(configured + "/")):
                return True
            if configured == "." and relative.endswith(".py"):
                return True
        for module in self._settings.rule_modules:
            top = module.split(".")[0]
            if relative == top + ".py" or (relative.endswith(".py") and relative.startswith(top + "/")):
                return True
        return False

    def records(self) -> list[dict[str, Any]]:
        records = [{"requester": PROJECT_REQUESTER, "kind": "tree_files", "query": path, "answer": digest}
                   for path, digest in sorted(self._rule_files.items())]
        records += [{"requester": PROJECT_REQUESTER, "kind": self._file_kind, "query": path, "answer": digest}
                    for path, digest in sorted(self._reads.items())]
        return records
