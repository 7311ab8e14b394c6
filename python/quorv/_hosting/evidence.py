"""What the custom rules of a target looked at, as the dependency evidence
of a host reply, and whether quorv may reuse the target's result. quorv's
cache identity of a target covers its sources and its rule files. A file
the rules read, or a project module their code came from, is either one of
those, or, where the reply's evidence reaches quorv (web and Rust targets),
any file below the target root, whose digest quorv checks again before it
replays the result."""

from __future__ import annotations

import os
import posixpath
import sys

from quorv._hosting.configuration import TargetRules
from quorv._hosting.running import is_valid_project_path

TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Callable, Iterable
    from pathlib import Path
    from typing import Any

try:
    # The interpreter's own SHA-256: importing hashlib loads OpenSSL, a
    # noticeable part of a host's start.
    from _sha2 import sha256 as _sha256
except ImportError:
    try:
        from _sha256 import sha256 as _sha256
    except ImportError:
        from hashlib import sha256 as _sha256

PROJECT_REQUESTER = ".quorv-project-rule"

# The modules of the host itself, taken when the first target's record
# begins: every module loaded later may be a target's, and a module stays
# loaded for the targets after the one that imported it first.
_host_modules: set[str] | None = None


def note_host_modules() -> None:
    """Takes the host's own modules, once: before any target's rules load."""
    global _host_modules
    if _host_modules is None:
        _host_modules = set(sys.modules)


def _digest(data: bytes) -> str:
    return "sha256:" + _sha256(data).hexdigest()


def _inside(root: str | Path, file: str) -> str | None:
    """`file` relative to `root`, "/" separated, or None outside it."""
    try:
        directory = os.path.realpath(root)
        resolved = os.path.realpath(file)
    except (OSError, ValueError):
        return None
    if resolved == directory:
        return "."
    directory = directory.rstrip("/") + "/"
    return resolved[len(directory):] if resolved.startswith(directory) else None


def _read_bytes(file: str) -> bytes:
    with open(file, "rb") as stream:
        return stream.read()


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
        note_host_modules()
        self.cacheable = True

    def read(self, path: str, data: bytes) -> None:
        """`context.read_text` of `path`, below the target root."""
        self._note_read(posixpath.normpath(path.replace("\\", "/")), _digest(data))

    def _note_read(self, path: str, digest: str) -> None:
        self._reads.setdefault(path, digest)
        # Outside the root, or absolute: nothing quorv can read again.
        if not is_valid_project_path(path) or (self._source_paths is not None and not self._is_source(path)):
            self.cacheable = False

    def _is_source(self, path: str) -> bool:
        if self._subjects is None:
            self._subjects = set(self._subject_paths())
        if path in self._subjects:
            return True
        if self._sources is None:
            self._sources = set(self._source_paths())
        return path in self._sources

    def rules_ran(self) -> None:
        """The files of every module the host did not load itself: the rule
        files and what they import from inside the target, while loading or
        while running."""
        root = self._settings.root
        for name in sorted(set(sys.modules) - (_host_modules or set())):
            file = getattr(sys.modules.get(name), "__file__", None)
            if not isinstance(file, str):
                continue
            relative = _inside(root, file)
            # Modules of the environment (the standard library, installed
            # packages) are not the project's to track.
            if relative is None:
                continue
            try:
                digest = _digest(_read_bytes(file))
            except OSError:
                self.cacheable = False
                continue
            self._rule_files[relative] = digest
            # A project module beside the rule files counts as a file the
            # rules read.
            if not self._covered_rule_file(relative):
                self._note_read(relative, digest)

    def _covered_rule_file(self, relative: str) -> bool:
        """Whether quorv digests the file among the target's rule inputs: a
        `rule_paths` file, a ".py" file below a `rule_paths` directory, or a
        ".py" file of the top-level package of a `rule_modules` entry."""
        root = self._settings.root
        for entry in self._settings.rule_paths:
            configured = _inside(root, os.path.join(root, entry))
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
