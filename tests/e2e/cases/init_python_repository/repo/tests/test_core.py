def test_run() -> None:
    assert True
