"""Host entry points that quorv starts. A host process never writes
bytecode, neither for these modules nor for the project's rules."""

import sys

sys.dont_write_bytecode = True
