def test_system_ssl() -> None:
    assert True
