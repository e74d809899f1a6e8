"""The AT-SPI drive of the real program (tests/app/accessibility_tree.py runs it), by screen:

session   the X server, buses, card and program; the waits; Qt's warnings in its log
tree      the accessibility tree: describe(), roles, states, Page, Checker
keys      key presses (AT-SPI, xdotool), the X input focus, FocusWatch and ValueWatch
rounds    Tab rounds, and a window a keyboard opens and closes (window_by_keys())
backup    BACKUP: a backup run and the changes window
restore   RESTORE: the wizard, a whole restore, the backup browser
browse    BROWSE: lists, search, pending edits, the sidebar by keys, a song's preview
sheets    the way by keys to the controls that open BROWSE's sheets
editor    the sample editor, its plug-in windows, popovers, MIDI window and staging sheet
settings  the settings window and the notices
windows   WINDOWS, the table of the windows opened and closed by keys, and walk_windows()
setup     the first-start setup by keys
menus     the menu bar and quitting
runs      the full drive and the short one for the build users run"""
