#[test]
fn given_tool_when_run_then_ok() {}
