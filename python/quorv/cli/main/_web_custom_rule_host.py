"""The web custom-rule host (TypeScript, JavaScript and Svelte targets)."""

from quorv._hosting.rule_host import answer_target, serve


def run_web_custom_rule_protocol() -> int:
    return serve(lambda payload, configuration: answer_target(payload, configuration, "web_file"), announced=True)
