import sqlite3


def list_tables():
    return sqlite3.connect("catalog.db")
