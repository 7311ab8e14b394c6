"""The Rust custom-rule host."""

from quorv._hosting.rule_host import answer_target, serve


def run_rust_custom_rule_protocol() -> int:
    return serve(lambda payload, configuration: answer_target(payload, configuration, "rust_file"),
                 announced=True)
