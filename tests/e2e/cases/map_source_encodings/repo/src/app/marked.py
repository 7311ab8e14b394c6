"""Marked as UTF-8."""


def brew():
    étape()


def étape():
    pass
