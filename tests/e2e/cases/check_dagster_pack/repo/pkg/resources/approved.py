import subprocess


def load_tables():
    return subprocess.run(["dbt", "ls"])
