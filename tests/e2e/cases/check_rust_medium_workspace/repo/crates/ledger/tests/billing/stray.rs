#[test]
fn given_stray_when_run_then_never() {}
