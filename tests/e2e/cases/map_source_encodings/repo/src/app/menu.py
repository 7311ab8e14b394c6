# -*- coding: latin-1 -*-
"""Café menu."""
from app.marked import brew


def café():
    brew()
    déjà()


def déjà():
    pass
