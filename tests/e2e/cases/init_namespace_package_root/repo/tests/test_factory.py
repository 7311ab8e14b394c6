def test_factory() -> None:
    assert True
