#[test]
fn given_cli_when_run_then_ok() {}
