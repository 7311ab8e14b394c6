"""The custom-check host: quorv starts it with the check's own arguments
and the names of the Python targets that declare custom rules in
QUORV_INTERNAL_CUSTOM_CHECK_TARGETS, and reads one reply of protocol 1.

Their rule settings come in QUORV_INTERNAL_CUSTOM_CHECK_RULES, a JSON
object by target name; the configuration file is read only for the
targets it leaves out.

The host performs the whole check of those targets: the quorv program
beside this interpreter runs their native analysis (under
QUORV_INTERNAL_HOSTED_CHECK=1 it writes its results instead of a report),
then each target's Python custom rules run over the same sources and add
their findings to the target's result. The native check starts before the
modules that load and run the rules are imported, so that their import
overlaps it."""

from __future__ import annotations

# Only what starting the native check takes is imported before it starts:
# the check is most of the host's time, and the rest (the JSON reader, the
# machinery of the rules) is imported while it runs.
import os
import sys

import quorv
from quorv._hosting.errors import HostError, outcome, taken

TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Sequence
    from typing import Any

CHECK_PROTOCOL = 1
_TARGETS_VARIABLE = "QUORV_INTERNAL_CUSTOM_CHECK_TARGETS"


def _target_names() -> list[str] | None:
    text = os.environ.get(_TARGETS_VARIABLE)
    if text is None:
        return []
    from quorv._hosting.json_codec import loads

    try:
        names = loads(text)
    except ValueError:
        return None
    if not isinstance(names, list) or not all(isinstance(name, str) for name in names):
        return None
    return names


def _native_program() -> str:
    program = os.path.join(os.path.dirname(sys.executable), "quorv")
    if not os.path.isfile(program):
        raise HostError(f"Could not find the quorv program beside {sys.executable}.")
    return program


class _NativeCheck:
    """The native check of the targets, its output read as it comes."""

    def __init__(self, argv: Sequence[str]) -> None:
        program = _native_program()
        environment = dict(os.environ, QUORV_INTERNAL_HOSTED_CHECK="1")
        stdout, self._stdout = os.pipe()
        stderr, self._stderr = os.pipe()
        self._readers = (stdout, stderr)
        # SIGPIPE and SIGXFSZ back to their defaults, which Python ignores;
        # the pipes' own ends, made non-inheritable, stay with the host.
        from _signal import SIGPIPE, SIGXFSZ

        try:
            self._pid = os.posix_spawn(program, [program, "check", *argv], environment,
                                       file_actions=[(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                                                     (os.POSIX_SPAWN_DUP2, self._stdout, 1),
                                                     (os.POSIX_SPAWN_DUP2, self._stderr, 2)],
                                       setsigdef=(SIGPIPE, SIGXFSZ))
        except OSError as error:
            self._close_all()
            raise HostError(f"Could not start the native check: {error}") from None
        finally:
            os.close(self._stdout)
            os.close(self._stderr)
        from quorv._hosting.pipes import widen_pipe

        widen_pipe(stdout)

    def _close_all(self) -> None:
        for descriptor in self._readers:
            os.close(descriptor)

    def outputs(self) -> tuple[bytes, bytes]:
        """Both outputs to their ends, read together so that neither pipe
        fills while the other is waited on. The check closes them before its
        process ends, which takes a while for its large heap."""
        import select

        chunks: dict[int, list[bytes]] = {descriptor: [] for descriptor in self._readers}
        poller = select.poll()
        for descriptor in self._readers:
            poller.register(descriptor, select.POLLIN)
        open_count = len(self._readers)
        while open_count:
            for descriptor, _ in poller.poll():
                data = os.read(descriptor, 1 << 20)
                if data:
                    chunks[descriptor].append(data)
                    continue
                poller.unregister(descriptor)
                os.close(descriptor)
                open_count -= 1
        stdout, stderr = self._readers
        return b"".join(chunks[stdout]), b"".join(chunks[stderr])

    def exit_code(self) -> int:
        _, status = os.waitpid(self._pid, 0)
        return os.waitstatus_to_exitcode(status)


def _check_failure(returncode: int, stderr: bytes) -> None:
    if returncode != 0:
        diagnostic = stderr.decode("utf-8", "replace").strip()
        raise HostError(diagnostic or f"The native check exited with code {returncode}.")


def _native_results(stdout: bytes) -> dict[str, Any]:
    """The native results of the targets and what their rules see of them."""
    from quorv._hosting import lazy_json

    try:
        document = lazy_json.loads(stdout)
    except (UnicodeDecodeError, ValueError) as error:
        raise HostError(f"The native check wrote no valid results: {error}") from None
    if not isinstance(document, dict) or not isinstance(document.get("results"), (list, lazy_json.LazyRecords)) or \
            not isinstance(document.get("targets"), list) or len(document["results"]) != len(document["targets"]):
        raise HostError("The native check wrote no valid results.")
    return document


def _run_custom_check_protocol(argv: Sequence[str] = ()) -> int:
    try:
        running: _NativeCheck | HostError = _NativeCheck(argv)
    except HostError as error:
        running = error
    from quorv._hosting.protocol import claim_reply_stream, write_reply

    reply_stream = claim_reply_stream()
    reply: dict[str, Any] = {
        "protocol": CHECK_PROTOCOL,
        "package_version": quorv.__version__,
        "results": [],
        "cache": None,
        "messages": [],
        "show_cache_stats": "--cache-stats" in argv,
    }
    try:
        try:
            names = _target_names()
            from quorv._hosting import hosted_rules

            # Read while the check runs too; a failure counts where it did.
            # The file only where quorv did not announce every target's rules.
            announced = outcome(hosted_rules.announced_rules)
            file_needed = not names or not isinstance(announced, dict) or not all(map(announced.__contains__, names))
            configuration = outcome(hosted_rules.project_configuration) if file_needed else None
        finally:
            if isinstance(running, _NativeCheck):
                stdout, stderr = running.outputs()
                # Decoded while the check's process ends; its exit code
                # still comes first.
                native = outcome(lambda: _native_results(stdout))
                returncode = running.exit_code()
        if names is None:
            raise HostError(f"{_TARGETS_VARIABLE} must hold a JSON array of target names.")
        if isinstance(running, HostError):
            raise running
        _check_failure(returncode, stderr)
        native = taken(native)
        # A failing custom rule still leaves the results gathered so far.
        reply["results"] = native["results"]
        reply["cache"] = native.get("cache")
        reply["messages"] = [text for text in native.get("messages") or [] if isinstance(text, str)]
        announced = taken(announced)
        # A file read and failed fails before any target, as it always did.
        if configuration is not None:
            configuration = taken(configuration)
        show_warnings = "--warn" in argv
        for index, target in enumerate(native["targets"]):
            hosted_rules.add_custom_findings(native["results"], index, target, show_warnings, configuration,
                                             announced)
    except HostError as error:
        reply["error"] = str(error)
    write_reply(reply_stream, reply)
    return 0
