"""Starts Debian's screen reader, Orca, as its own launcher does, less the launcher's process
checks: it neither refuses to start beside another Orca nor ends one, and keeps the name of the
Python that runs it, so no launcher looking for processes named orca ends it either.

Usage: orca_launch.py DEBUG_LOG PREFERENCES_FOLDER
Orca writes its debug log (every line it speaks among them) to DEBUG_LOG and keeps its settings
in PREFERENCES_FOLDER; braille and key echo are off."""

import sys

sys.path.insert(1, "/usr/lib/python3/dist-packages")

from orca import debug  # noqa: E402

debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(sys.argv[1], "w", buffering=1)

from orca import orca  # noqa: E402

manager = orca.getSettingsManager()
manager.activate(sys.argv[2], {"enableBraille": False, "enableBrailleMonitor": False,
                               "enableKeyEcho": False, "enableEchoByCharacter": False,
                               "enableEchoByWord": False})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
