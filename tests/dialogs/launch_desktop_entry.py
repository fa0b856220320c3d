#!/usr/bin/python3
"""Starts a desktop entry as a desktop session starts its autostart entries: GLib reads the file, honours
TryExec and Hidden, and runs the words of Exec=; as GNOME's session does, an entry with
X-GNOME-Autostart-enabled=false is skipped. Exit code 0 when it started, 1 when it would not be."""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio  # noqa: E402

try:
    entry = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
except TypeError:  # not a desktop entry GLib can read
    entry = None
if entry is None or entry.get_is_hidden():
    sys.exit(1)
if entry.has_key("X-GNOME-Autostart-enabled") and not entry.get_boolean("X-GNOME-Autostart-enabled"):
    sys.exit(1)
sys.exit(0 if entry.launch([], None) else 1)
