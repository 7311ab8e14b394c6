"""The repository custom-rule host: the `repository_rules` over all targets."""

from quorv._hosting.rule_host import answer_repository, serve


def run_repository_custom_rule_protocol() -> int:
    return serve(answer_repository)
