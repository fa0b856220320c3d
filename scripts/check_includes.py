#!/usr/bin/env python3
"""Checks the #include lines under src: no two units (a .h with its .cpp) include each other, directly or
round a longer cycle, and every unit includes only its own folder and the folders of lower levels, never
a folder beside it on the same level or one above it. No Qt in src/jobs, and no widgets in the folders
that the program without a window is made of.
Prints each fault and exits with 1 when there is one."""
import os
import re
import sys

# The folders by level, from the ground up.
LEVELS = {
    "jobs": 0, "lib": 0,
    "eventlog": 1,
    "run": 2,
    "mail": 3, "export": 3, "screen": 3, "conditions": 3,
    "mailhelper": 4, "history": 4, "process": 4, "dialogs": 4,
    "schedule": 5, "historyview": 5,
    "cli": 6,
    "window": 7,
    "app": 8,
}
NO_WIDGETS = {"jobs", "eventlog", "run", "mail", "conditions", "mailhelper", "export", "history", "process", "schedule", "cli"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
WIDGET_HEADERS = {"QWidget", "QDialog", "QMainWindow", "QApplication", "QLabel", "QPushButton",
                  "QMessageBox", "QtWidgets"}


def unit_of(path):
    return re.sub(r"\.(h|cpp|h\.in)$", "", path)


def folder_of(path, root):
    folder = os.path.relpath(path, root).split(os.sep)[0]
    if folder not in LEVELS:
        sys.exit(f"{path}: folder {folder} has no level in scripts/check_includes.py")
    return folder


def read_sources(root):
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith((".h", ".cpp", ".h.in")):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    files[path] = INCLUDE.findall(f.read())
    return files


def cycles(graph):
    """The strongly connected parts with more than one unit (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    for start in graph:
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            for nxt in successors:
                if nxt not in index:
                    index[nxt] = low[nxt] = len(index)
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph[nxt]))))
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    part = []
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        part.append(member)
                        if member == node:
                            break
                    if len(part) > 1:
                        found.append(sorted(part))
    return found


def main(root):
    files = read_sources(root)
    by_name = {}
    for path in files:
        by_name.setdefault(os.path.basename(path), []).append(path)
    faults = []
    graph = {unit_of(p): set() for p in files}
    for path, includes in files.items():
        folder = folder_of(path, root)
        for kind, name in includes:
            base = os.path.basename(name)
            if kind == "<":
                if folder == "jobs" and base.startswith("Q"):
                    faults.append(f"{path}: Qt header <{name}> in the job folder")
                if folder in NO_WIDGETS and (base in WIDGET_HEADERS or name.startswith("QtWidgets/")):
                    faults.append(f"{path}: widget header <{name}> in a folder without widgets")
                continue
            targets = by_name.get(base, [])
            if len(targets) != 1:
                continue  # generated or outside src
            target = targets[0]
            target_folder = folder_of(target, root)
            if target_folder != folder and LEVELS[target_folder] >= LEVELS[folder]:
                faults.append(f"{path}: includes {target} from a folder that is not below its own")
            if unit_of(target) != unit_of(path):
                graph[unit_of(path)].add(unit_of(target))
    for part in cycles(graph):
        faults.append("include cycle: " + " <-> ".join(part))
    for fault in faults:
        print(fault)
    print(f"{len(files)} files, {len(graph)} units: " + (f"{len(faults)} fault(s)" if faults else "no fault"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")))
