import subprocess as sp

VERSION = sp.check_output(["git", "describe"])
