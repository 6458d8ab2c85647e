#!/usr/bin/python3
"""Reads korvex as a screen reader does, through AT-SPI (pyatspi): the names and roles of its
controls, the bus monitor's table with its headers and cell text, and the events sent while the
simulated board reports: new rows of the event log and of the monitor's table, and changes of the
bus state pane line by line. Run under run-with-atspi: atspi_check.py KORVEX_PROGRAM.
Exits 0 when every check holds, 1 with the failed checks listed."""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

LISTEN_SECONDS = 5
START_SECONDS = 15

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name and "korvex" in app.name:
            return app
    return None


def nodes(node, found=None):
    """Every node below `node`, not into lists and tables (their rows are many)."""
    if found is None:
        found = []
    found.append(node)
    if node.getRoleName() in ("list", "table"):
        return found
    for i in range(min(node.childCount, 100)):
        child = node.getChildAtIndex(i)
        if child is not None:
            nodes(child, found)
    return found


def named(app, role, name):
    return [n for n in nodes(app) if n.getRoleName() == role and n.name == name]


def main():
    program = sys.argv[1]
    korvex = subprocess.Popen([program, "--port1", "sim", "--port2", "sim"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return run(korvex)
    finally:
        korvex.terminate()
        try:
            korvex.wait(timeout=5)
        except subprocess.TimeoutExpired:
            korvex.kill()
            korvex.wait()


def run(korvex):
    app = None
    deadline = time.monotonic() + START_SECONDS
    while time.monotonic() < deadline and korvex.poll() is None:
        app = find_app()
        if app is not None and named(app, "list", "Event log"):
            break
        time.sleep(0.2)
    check(app is not None, "korvex is on the AT-SPI bus")
    if app is None:
        return 1

    for name in ("Event log", "Debugging names", "Debugging values"):
        check(len(named(app, "list", name)) == 1, "a list named '%s'" % name)
    panels = named(app, "panel", "Results")
    check(len(panels) == 1, "a panel named 'Results'")
    if panels:
        values = [panels[0].getChildAtIndex(i).name for i in range(panels[0].childCount)]
        check(len(values) > 0 and all(v and not v.endswith(" ") for v in values),
              "its values are named, without trailing spaces: %s" % values[:4])
        fields = [v.split(": ")[0] for v in values]
        check(len(fields) == len(set(fields)), "each value once")

    items = [n for n in nodes(app) if n.getRoleName() == "menu item" and n.name == "Bus Monitor"]
    check(len(items) == 1, "a menu item 'Bus Monitor'")
    if items:
        items[0].queryAction().doAction(0)
    monitor = []
    deadline = time.monotonic() + START_SECONDS
    while time.monotonic() < deadline and not monitor:
        monitor = named(app, "frame", "Bus Monitor")
        time.sleep(0.2)
    check(len(monitor) == 1, "the bus monitor is a window (frame) named 'Bus Monitor'")
    check(len(named(app, "combo box", "Device filter")) == 1, "a combo box named 'Device filter'")
    check(len(named(app, "push button", "Clear filter text")) == 1,
          "the text filter's clear button is named")
    tables = named(app, "table", "Bus traffic")
    check(len(tables) == 1, "a table named 'Bus traffic'")

    counts = {}
    state_changes = []

    def on_event(event):
        try:
            source = event.source
            key = (event.type.split(":")[0] + ":" + event.type.split(":")[1],
                   source.getRoleName(), source.name)
        except Exception:  # the source went away meanwhile
            return
        if event.type.startswith("object:children-changed") and "add" not in event.type:
            return
        counts[key] = counts.get(key, 0) + 1
        if key[2] == "Bus state" and event.type.startswith("object:text-changed:insert"):
            state_changes.append(str(event.any_data))

    pyatspi.Registry.registerEventListener(
        on_event, "object:row-inserted", "object:children-changed:add", "object:text-changed")
    GLib.timeout_add(LISTEN_SECONDS * 1000, lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(
        on_event, "object:row-inserted", "object:children-changed:add", "object:text-changed")

    def told(role, name):
        return sum(n for (kind, r, nm), n in counts.items()
                   if r == role and nm == name and kind in ("object:row-inserted",
                                                           "object:children-changed"))

    check(told("list", "Event log") > 0, "new event-log rows are told (%d)" % told("list", "Event log"))
    check(told("table", "Bus traffic") > 0,
          "new monitor rows are told (%d)" % told("table", "Bus traffic"))
    whole = ""
    states = [n for n in nodes(app) if n.getRoleName() == "text" and n.name == "Bus state"]
    if states:
        text = states[0].queryText()
        whole = text.getText(0, -1)
    check(len(state_changes) > 0 and all("\n" not in c and len(c) < len(whole)
                                         for c in state_changes),
          "the bus state changes line by line (%d changes, longest %d of %d characters)"
          % (len(state_changes), max([len(c) for c in state_changes] or [0]), len(whole)))

    if tables:
        table = tables[0].queryTable()
        headers = [table.getColumnHeader(c).name for c in range(table.nColumns)]
        check(headers == ["Time", "Port", "Direction", "Raw", "Device", "Explanation",
                          "Fixed message"], "the table's column headers: %s" % headers)
        check(table.nRows > 0, "the table has rows (%d)" % table.nRows)
        if table.nRows > 0:
            cell = table.getAccessibleAt(0, 3)
            raw = cell.queryText().getText(0, -1) if cell is not None else ""
            check(raw != "" and raw == cell.name, "a cell has the text interface: '%s'" % raw)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
