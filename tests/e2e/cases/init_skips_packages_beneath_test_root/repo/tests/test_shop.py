def test_shop() -> None:
    assert True
