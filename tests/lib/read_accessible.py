#!/usr/bin/python3
"""Reads a program's windows over AT-SPI as a screen reader does: every object's name, role, state and
place on the screen, depth first. Prints the names it read, one a line, and ends with 0 when the program
was found."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

MAX_OBJECTS = 4000


def find_application(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == name:
            return app
    return None


def read(root):
    names, stack = [], [root]
    while stack and len(names) < MAX_OBJECTS:
        node = stack.pop()
        if node is None:
            continue
        names.append(node.get_name() or "")
        node.get_role_name()
        node.get_state_set()
        try:
            node.get_extents(Atspi.CoordType.SCREEN)
        except GLib.Error:
            pass  # an object without a place on the screen
        count = node.get_child_count()
        stack.extend(node.get_child_at_index(i) for i in reversed(range(count)))
    return names


def main():
    # The program announces itself on the accessibility bus a moment after its start.
    deadline = time.monotonic() + 20
    app = find_application(sys.argv[1])
    while app is None and time.monotonic() < deadline:
        time.sleep(0.2)
        app = find_application(sys.argv[1])
    if app is None:
        print("application not found", file=sys.stderr)
        return 1
    for name in read(app):
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
