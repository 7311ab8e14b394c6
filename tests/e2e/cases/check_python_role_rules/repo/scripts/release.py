def main() -> None:
    print("release")
